#include <iostream>
#include <sstream>
#include <string>

#include "foundation/messages.h"
#include "refdb/records_dump.h"
#include "refdb/tablewriter.h"
#include "tools/svdb/command.h"

namespace sovir::svdb {
namespace {

int CmdLoad(const Args& a) {
  if (a.positional.size() != 4) return Usage("load needs DBDIR TABLE FILE");
  std::string table;
  if (auto rc = TableArg(a.positional[1], a.positional[2], false, table)) return *rc;
  const std::string& source = a.positional[3];
  std::istringstream file;
  if (source != "-") {
    std::string text;
    if (!ReadInputFile(source, text)) return 1;
    file.str(std::move(text));
  }
  LoadedTable loaded;
  std::string error;
  // Everything is parsed before the table is touched: bad input writes nothing.
  if (!ParseTableDump(table, source == "-" ? std::cin : file, loaded, error)) {
    std::cerr << "svdb: " << source << ": " << error << "\n";
    return 1;
  }
  TableWriteOptions options;
  if (loaded.haveHeader) {
    options.header = &loaded.header;
  } else {
    const TableLayout* layout = FindTableLayout(table);
    options.longPrefix = layout && layout->prefixWidth == 4;
  }
  const std::string name = Join(a.positional[1], table + ".DAT");
  WriteTableFile(name, loaded.payloads, options);
  if (ErrorPending()) return ReportPending("cannot write " + name);
  std::cout << table << ": " << loaded.payloads.size() << " records loaded\n";
  return 0;
}

}  // namespace

SVDB_COMMAND("load", CmdLoad,
             "svdb load DBDIR TABLE FILE\n"
             "    Rewrite TABLE whole from FILE ('-' for standard input) in the form\n"
             "    'svdb dump' prints, and rebuild its indexes. A header line restores the\n"
             "    data header byte for byte; without one the table gets the\n"
             "    administrator's header. Bad input is refused with its line number and\n"
             "    nothing is written.\n");

}  // namespace sovir::svdb
