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
#include "foundation/values.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

int CmdFind(const Args& a) {
  if (a.positional.size() != 4) return Usage("find needs DBDIR TABLE KEY");
  std::string table;
  if (auto rc = TableArg(a.positional[1], a.positional[2], true, table)) return *rc;
  int64_t key = 0;
  if (!ParseInteger(a.positional[3], key)) return Usage("KEY must be a signed 64-bit integer");
  std::string base = Join(a.positional[1], table);
  SetShareMode(ShareMode::SharedRead);
  TableHandle t;
  OpenTable(t, TableNumber(table), base);
  if (ErrorPending()) return ReportPending("cannot open table " + base);
  int selector = 0;
  if (a.Flag("--extra")) {
    OpenExtraIndex(t, base + "2.IDX");
    if (ErrorPending()) return ReportPending("cannot open " + base + "2.IDX");
    selector = 1;
  }
  int64_t found = key;
  bool ok = FindKey(t, found, selector);
  if (ErrorPending()) return ReportPending("search failed");
  if (!ok) {
    if (a.Json())
      std::cout << "{\"found\": false}\n";
    else
      std::cout << "not found: every key is smaller than " << key << "\n";
    return 0;
  }
  int64_t address = RawFilePos(t) - (t.variable ? kDataHeaderSize : 0);
  if (!t.variable) address = RecordNo(t);
  std::vector<uint8_t> buf(std::max<uint64_t>(1, std::min<uint64_t>(t.data.size, 64u << 20)));
  size_t size = buf.size();
  ReadRecord(t, buf.data(), size);
  if (ErrorPending()) return ReportPending("cannot read the record");
  std::string hex = Hex(buf.data(), size);
  if (a.Json()) {
    JsonWriter j(std::cout);
    j.BeginObject();
    j.Key("found").Bool(true);
    j.Key("key").Int(found);
    j.Key("exact").Bool(found == key);
    j.Key("address").Int(address);
    j.Key("record").String(hex);
    j.EndObject();
    std::cout << "\n";
  } else {
    std::cout << "key: " << found << (found == key ? " (exact)" : " (next greater)") << "\n"
              << "address: " << address << "\n"
              << "record (" << size << " bytes): " << hex << "\n";
  }
  return 0;
}

}  // namespace
}  // namespace sovir::svdb

namespace sovir::svdb {
SVDB_COMMAND("find", CmdFind,
             "svdb find DBDIR TABLE KEY [--extra] [--json]\n"
             "    Search TABLE for the first key not less than KEY (in the additional\n"
             "    index TABLE2.IDX with --extra) and print the found key, whether it is\n"
             "    exact, the record's address and the record's bytes in hex. --json prints\n"
             "    {\"found\": true, \"key\": ..., \"exact\": ..., \"address\": ...,\n"
             "    \"record\": \"hex\"}, or {\"found\": false} when every key is smaller.\n");
}  // namespace sovir::svdb
