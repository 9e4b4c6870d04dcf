#include <dirent.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/indexbuild.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "foundation/tablecheck.h"
#include "refdb/records_dump.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

std::vector<std::string> TablesIn(const std::string& dir, bool& ok) {
  std::vector<std::string> names;
  ok = true;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    ok = false;
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".DAT") == 0)
      names.push_back(n.substr(0, n.size() - 4));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int CmdCheck(const Args& a) {
  if (a.positional.size() < 2) return Usage("check needs DBDIR");
  const std::string& dir = a.positional[1];
  std::vector<std::string> tables(a.positional.begin() + 2, a.positional.end());
  if (tables.empty()) {
    bool ok;
    tables = TablesIn(dir, ok);
    if (!ok) {
      std::cerr << "svdb: cannot read the folder " << dir << "\n";
      return 1;
    }
  }
  for (auto& t : tables)
    if (!ValidTableName(t)) return Usage("bad table name '" + t + "'");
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
