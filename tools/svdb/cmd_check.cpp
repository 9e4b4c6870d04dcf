#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/indexbuild.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "foundation/tablecheck.h"
#include "refdb/records_dump.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

int CmdCheck(const Args& a) {
  if (a.positional.size() < 2) return Usage("check needs DBDIR");
  const std::string& dir = a.positional[1];
  std::vector<std::string> tables;
  for (size_t i = 2; i < a.positional.size(); ++i) {
    std::string t;
    if (auto rc = TableArg(dir, a.positional[i], true, t)) return *rc;
    tables.push_back(t);
  }
  if (tables.empty() && !TablesIn(dir, tables)) {
    std::cerr << "svdb: cannot read the folder " << dir << "\n";
    return 1;
  }
  bool sound = true;
  JsonWriter j(std::cout);
  if (a.Json()) {
    j.BeginObject();
    j.Key("tables").BeginArray();
  }
  for (auto& t : tables) {
    TableCheckResult r = CheckTable(Join(dir, t));
    // Every record of a known table must also fit its layout. A file that
    // cannot be read is reported by the tree checks already.
    Bytes file;
    if (FindTableLayout(t) && ReadTableFile(Join(dir, t + ".DAT"), file)) {
      for (std::string& p : RecordLayoutProblems(t, file)) r.problems.push_back(std::move(p));
    }
    TakeError();
    sound = sound && r.Sound();
    if (a.Json()) {
      j.BeginObject();
      j.Key("table").String(t);
      j.Key("records").Int(r.records);
      j.Key("problems").BeginArray();
      for (auto& p : r.problems) j.String(p);
      j.EndArray();
      j.EndObject();
    } else {
      for (auto& p : r.problems) std::cout << t << ": " << p << "\n";
    }
  }
  // Leftovers of a stopped writer do no harm to the tables; they are only
  // counted here, and the next table write removes them.
  int leftovers = CountStaleTempFiles(dir);
  if (a.Json()) {
    j.EndArray();
    j.Key("sound").Bool(sound);
    j.Key("leftovers").Int(leftovers);
    j.EndObject();
    std::cout << "\n";
  } else {
    if (sound) std::cout << tables.size() << " table(s) checked, all sound\n";
    if (leftovers > 0)
      std::cout << leftovers
                << " temporary file(s) left by a stopped program; the next table write "
                   "removes them\n";
  }
  return sound ? 0 : 1;
}

}  // namespace
}  // namespace sovir::svdb

namespace sovir::svdb {
SVDB_COMMAND("check", CmdCheck,
             "svdb check DBDIR [TABLE...] [--json]\n"
             "    Verify every table found in DBDIR (or the named ones): headers, version,\n"
             "    date stamps, the index tree (levels, counts, check bytes, ascending keys,\n"
             "    parent keys), that every record is indexed exactly once, and that every\n"
             "    record of a known table fits its layout. Prints one line per problem,\n"
             "    and the number of temporary files a stopped program left in DBDIR;\n"
             "    exit status 0 only when everything is sound.\n");
}  // namespace sovir::svdb
