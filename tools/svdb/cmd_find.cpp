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
#include "refdb/records_dump.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

// The text fields a record is found by.
constexpr const char* kNameFields[] = {"name", "designation"};

// svdb find DBDIR TABLE --name TEXT: every record whose name or designation
// holds TEXT, in any case, in data-file order.
int FindByName(const Args& a, const std::string& table) {
  const std::string name = Join(a.positional[1], table + ".DAT");
  const std::string wanted = UpperCp1251(Utf8ToCp1251(a.Option("--name")));
  if (wanted.empty()) return Usage("--name takes a text");
  const TableLayout* layout = FindTableLayout(table);
  if (!layout) return Usage("records of " + table + " have no name to search");
  Bytes file;
  if (!ReadTableFile(name, file)) return ReportPending("cannot read " + name);
  DataHeader header;
  std::vector<Bytes> payloads;
  std::string error;
  if (!SplitDataFile(file, header, payloads, error)) {
    std::cerr << "svdb: " << name << ": " << error << "\n";
    return 1;
  }
  JsonWriter j(std::cout);
  if (a.Json()) j.BeginArray();
  int found = 0;
  for (const Bytes& p : payloads) {
    Json record = RecordToJsonLine(layout, p);
    bool match = false;
    for (const char* field : kNameFields)
      if (const Json* f = record.Find(field); f && f->IsString())
        match = match || UpperCp1251(Utf8ToCp1251(f->AsString())).find(wanted) != std::string::npos;
    if (!match) continue;
    ++found;
    const Json* key = record.Find("key");
    if (a.Json()) {
      j.BeginObject().Key("key").Int(key && key->IsInt() ? key->AsInt() : 0);
      for (const char* field : kNameFields)
        if (const Json* f = record.Find(field); f && f->IsString())
          j.Key(field).String(f->AsString());
      j.EndObject();
      continue;
    }
    std::cout << (key && key->IsInt() ? key->AsInt() : 0);
    for (const char* field : kNameFields)
      if (const Json* f = record.Find(field); f && f->IsString() && !f->AsString().empty())
        std::cout << "  " << f->AsString();
    std::cout << "\n";
  }
  if (a.Json()) {
    j.EndArray();
    std::cout << "\n";
  } else if (found == 0) {
    std::cout << "no record of " << table << " has \"" << a.Option("--name")
              << "\" in its name or designation\n";
  }
  return 0;
}

int CmdFind(const Args& a) {
  if (a.Flag("--name")) {
    if (a.positional.size() != 3) return Usage("find --name needs DBDIR TABLE");
    std::string table;
    if (auto rc = TableArg(a.positional[1], a.positional[2], true, table)) return *rc;
    return FindByName(a, table);
  }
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
             "    \"record\": \"hex\"}, or {\"found\": false} when every key is smaller.\n"
             "svdb find DBDIR TABLE --name TEXT [--json]\n"
             "    Print the key, name and designation of every record of TABLE whose name\n"
             "    or designation holds TEXT, in any case (--json: an array of objects).\n");
}  // namespace sovir::svdb
