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
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

int CmdIndex(const Args& a) {
  if (a.positional.size() != 3) return Usage("index needs DBDIR TABLE");
  std::string table;
  if (auto rc = TableArg(a.positional[1], a.positional[2], true, table)) return *rc;
  std::string dataName = Join(a.positional[1], table) + ".DAT";
  SetShareMode(ShareMode::Exclusive);
  RecordFile data;
  OpenDataFile(data, static_cast<uint8_t>(TableNumber(table)), dataName);
  if (ErrorPending()) return ReportPending("cannot open " + dataName);
  std::vector<std::string> built;
  BuildIndex(data, 0, "");
  built.push_back(IndexNameFor(dataName, ""));
  if (!ErrorPending() && table == "KMSTRUCT") {
    BuildIndex(data, 8, "2");
    built.push_back(IndexNameFor(dataName, "2"));
  }
  if (ErrorPending()) return ReportPending("cannot build the index of " + dataName);
  CloseRecordFile(data);  // the check below takes its own shared lock
  TableCheckResult r = CheckTable(Join(a.positional[1], table));
  if (!r.Sound()) {
    for (auto& p : r.problems) std::cerr << "svdb: " << table << ": " << p << "\n";
    return 1;
  }
  if (a.Json()) {
    JsonWriter j(std::cout);
    j.BeginObject();
    j.Key("table").String(table);
    j.Key("records").Int(r.records);
    j.Key("indexes").BeginArray();
    for (auto& b : built) j.String(b);
    j.EndArray();
    j.EndObject();
    std::cout << "\n";
  } else {
    for (auto& b : built) std::cout << b << ": " << r.records << " records indexed\n";
  }
  return 0;
}

}  // namespace
}  // namespace sovir::svdb

namespace sovir::svdb {

SVDB_COMMAND("index", CmdIndex,
             "svdb index DBDIR TABLE [--json]\n"
             "    Build the main index TABLE.IDX of TABLE.DAT (and KMSTRUCT2.IDX over the\n"
             "    parent key at record offset 8 for KMSTRUCT). The new index replaces the\n"
             "    old one only when complete.\n");
}  // namespace sovir::svdb
