#include <iostream>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "refdb/records_dump.h"
#include "tools/svdb/command.h"

namespace sovir::svdb {
namespace {

int CmdDump(const Args& a) {
  if (a.positional.size() != 3) return Usage("dump needs DBDIR TABLE");
  const std::string& table = a.positional[2];
  if (!ValidTableName(table)) return Usage("bad table name '" + table + "'");
  const std::string name = Join(a.positional[1], table + ".DAT");
  Bytes file;
  if (!ReadTableFile(name, file)) return ReportPending("cannot read " + name);
  std::vector<std::string> notes;
  std::string error;
  if (!DumpTable(table, file, std::cout, notes, error)) {
    std::cerr << "svdb: " << name << ": " << error << "\n";
    return 1;
  }
  for (const std::string& n : notes) std::cerr << "svdb: " << table << ": kept raw, " << n << "\n";
  return 0;
}

}  // namespace

SVDB_COMMAND("dump", CmdDump,
             "svdb dump DBDIR TABLE\n"
             "    Print TABLE as JSON Lines: a first line {\"header\": {...}} with every\n"
             "    data-header field, then one object per record in data-file order, with\n"
             "    the field names of docs/record-layouts.md and texts in UTF-8. A record\n"
             "    that does not fit its layout is printed as {\"key\": K, \"raw\": \"hex\"}\n"
             "    and named on standard error. 'svdb load' reads the output back.\n");

}  // namespace sovir::svdb
