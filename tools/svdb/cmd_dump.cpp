#include <iostream>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "refdb/records_dump.h"
#include "tools/svdb/command.h"

namespace sovir::svdb {
namespace {

int CmdDump(const Args& a) {
  if (a.positional.size() != 3) return Usage("dump needs DBDIR TABLE");
  std::string table;
  if (auto rc = TableArg(a.positional[1], a.positional[2], true, table)) return *rc;
  const std::string name = Join(a.positional[1], table + ".DAT");
  Bytes file;
  if (!ReadTableFile(name, file)) return ReportPending("cannot read " + name);
  // A file of another format version is not dumped as if it were ours.
  if (file.size() >= static_cast<size_t>(kDataHeaderSize)) {
    DataHeader h = DataHeader::Decode(file.data());
    if (h.version != kFormatVersion) {
      Msg().currentFile = name;
      SetPendingError(252);
      return ReportPending("cannot dump " + name + " (format version " + std::to_string(h.version) +
                           ")");
    }
  }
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
