#include "tools/svdb/command.h"

#include <iostream>

#include "foundation/cp1251.h"
#include "foundation/messages.h"

namespace sovir::svdb {

std::string Args::Option(const std::string& name, const std::string& fallback) const {
  auto it = options.find(name);
  return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

namespace {
std::vector<CommandInfo>& Registry() {
  static std::vector<CommandInfo> commands;
  return commands;
}
}  // namespace

bool RegisterCommand(const CommandInfo& info) {
  Registry().push_back(info);
  return true;
}

const std::vector<CommandInfo>& Commands() {
  return Registry();
}

bool OptionTakesValue(const std::string& name) {
  static const char* kWithValue[] = {"--set", "--answers", "--db", "--plan"};
  for (const char* n : kWithValue)
    if (name == n) return true;
  return false;
}

bool KnownOption(const std::string& name) {
  static const char* kFlags[] = {"--json", "--extra", "--verbal", "--listing", "--text"};
  for (const char* n : kFlags)
    if (name == n) return true;
  return OptionTakesValue(name);
}

int Usage(const std::string& why) {
  std::cerr << "svdb: " << why << "\nTry 'svdb --help'.\n";
  return 2;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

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

int ReportPending(const std::string& what) {
  int code = TakeError();
  std::string text = CatalogueText(code);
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

}  // namespace sovir::svdb
