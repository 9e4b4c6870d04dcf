// svdb: the command-line tool over a reference database folder.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/indexbuild.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "foundation/tablecheck.h"
#include "resources/catalogues.h"
#include "tools/svdb/output.h"

using namespace sovir;

namespace {

const char* kHelp = R"(svdb - command-line tool for a reference database folder

Usage:
  svdb index DBDIR TABLE [--json]
      Build the main index TABLE.IDX of TABLE.DAT (and KMSTRUCT2.IDX over the
      parent key at record offset 8 for KMSTRUCT). The new index replaces the
      old one only when complete.
  svdb find DBDIR TABLE KEY [--extra] [--json]
      Search TABLE for the first key not less than KEY (in the additional
      index TABLE2.IDX with --extra) and print the found key, whether it is
      exact, the record's address and the record's bytes in hex.
      --json prints {"found": true, "key": ..., "exact": ..., "address": ...,
      "record": "hex"}, or {"found": false} when every key is smaller.
  svdb check DBDIR [TABLE...] [--json]
      Verify every table found in DBDIR (or the named ones): headers, version,
      date stamps, the index tree (levels, counts, check bytes, ascending keys,
      parent keys) and that every record is indexed exactly once. Prints one
      line per problem; exit status 0 only when everything is sound.
  svdb --help
      This text.

Table names are the upper-case file names without extension (CONSEPT, FIRM,
...). Texts are printed in UTF-8. Exit status: 0 success, 1 failure, 2 usage.
)";

struct Args {
  std::vector<std::string> positional;
  bool json = false;
  bool extra = false;
  bool help = false;
  std::string unknown;
};

Args Parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--json")
      a.json = true;
    else if (s == "--extra")
      a.extra = true;
    else if (s == "--help" || s == "-h")
      a.help = true;
    else if (s.size() > 1 && s[0] == '-' && s[1] == '-')
      a.unknown = s;
    else
      a.positional.push_back(s);
  }
  return a;
}

int Usage(const std::string& why) {
  std::cerr << "svdb: " << why << "\nTry 'svdb --help'.\n";
  return 2;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Workstation numbering of the tables (display names 2801..2817).
int TableNumber(const std::string& name) {
  static const char* kTables[] = {"CONSEPT", "CONSVAL", "MATERIAL", "OPERAT",   "LINK",  "FIRM",
                                  "CODES",   "OBORUD",  "PHCONT",   "PRTAB",    "OBMOD", "TOOLS",
                                  "COMMTAB", "SLIDES",  "KOMPMAT",  "KMSTRUCT", "KMLINK"};
  for (int i = 0; i < 17; ++i)
    if (name == kTables[i]) return i + 1;
  return 0;
}

bool ValidTableName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Reports a code left pending by the core (one without a severity digit).
int ReportPending(const std::string& what) {
  int code = TakeError();
  std::string text = SovirApp()->GetText(code);
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') text.erase(0, 1);
  std::cerr << "svdb: " << what << ": error " << code;
  if (code == 2) std::cerr << " (file not found)";
  if (!text.empty())
    std::cerr << " -- " << Cp1251ToUtf8(ExpandPlaceholders(text));
  else if (!Msg().currentFile.empty())
    std::cerr << " (" << Msg().currentFile << ")";
  std::cerr << "\n";
  return 1;
}

int CmdIndex(const Args& a) {
  if (a.positional.size() != 3) return Usage("index needs DBDIR TABLE");
  const std::string& table = a.positional[2];
  if (!ValidTableName(table)) return Usage("bad table name '" + table + "'");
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
  if (a.json) {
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

int CmdFind(const Args& a) {
  if (a.positional.size() != 4) return Usage("find needs DBDIR TABLE KEY");
  const std::string& table = a.positional[2];
  if (!ValidTableName(table)) return Usage("bad table name '" + table + "'");
  int64_t key = 0;
  try {
    size_t used = 0;
    key = std::stoll(a.positional[3], &used, 10);
    if (used != a.positional[3].size()) throw std::invalid_argument("key");
  } catch (const std::exception&) {
    return Usage("KEY must be a signed 64-bit integer");
  }
  std::string base = Join(a.positional[1], table);
  SetShareMode(ShareMode::SharedRead);
  TableHandle t;
  OpenTable(t, TableNumber(table), base);
  if (ErrorPending()) return ReportPending("cannot open table " + base);
  int selector = 0;
  if (a.extra) {
    OpenExtraIndex(t, base + "2.IDX");
    if (ErrorPending()) return ReportPending("cannot open " + base + "2.IDX");
    selector = 1;
  }
  int64_t found = key;
  bool ok = FindKey(t, found, selector);
  if (ErrorPending()) return ReportPending("search failed");
  if (!ok) {
    if (a.json)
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
  if (a.json) {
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
  if (a.json) {
    j.BeginObject();
    j.Key("tables").BeginArray();
  }
  for (auto& t : tables) {
    TableCheckResult r = CheckTable(Join(dir, t));
    sound = sound && r.Sound();
    if (a.json) {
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
  if (a.json) {
    j.EndArray();
    j.Key("sound").Bool(sound);
    j.EndObject();
    std::cout << "\n";
  } else if (sound) {
    std::cout << tables.size() << " table(s) checked, all sound\n";
  }
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  MessageCatalogue catalogue;
  catalogue.Load(resources::svdbCatalogue());
  TSovirAppClass app(std::move(catalogue));
  ConsoleDialogs dialogs(std::cerr, std::cin, ::isatty(0) && ::isatty(2));
  SetDialogs(&dialogs);

  Args a = Parse(argc, argv);
  if (a.help) {
    std::cout << kHelp;
    return 0;
  }
  if (!a.unknown.empty()) return Usage("unknown option " + a.unknown);
  if (a.positional.empty()) return Usage("no command");
  const std::string& cmd = a.positional[0];
  int rc;
  if (cmd == "index")
    rc = CmdIndex(a);
  else if (cmd == "find")
    rc = CmdFind(a);
  else if (cmd == "check")
    rc = CmdCheck(a);
  else
    return Usage("unknown command '" + cmd + "'");
  TakeError();
  CloseAllFiles();
  return rc;
}
