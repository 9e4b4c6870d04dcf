#include "tools/svdb/command.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
  static const char* kWithValue[] = {"--set",  "--answers", "--db",     "--plan",
                                     "--name", "--width",   "--machine"};
  for (const char* n : kWithValue)
    if (name == n) return true;
  return false;
}

bool KnownOption(const std::string& name) {
  static const char* kFlags[] = {"--json",       "--extra",   "--verbal",  "--listing", "--text",
                                 "--equipment",  "--tools",   "--regimes", "--norms",   "--all",
                                 "--pick-first", "--dry-run", "--replace"};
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

bool TablesIn(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".DAT") == 0)
      names.push_back(n.substr(0, n.size() - 4));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

std::optional<int> TableArg(const std::string& dir, const std::string& given, bool mustExist,
                            std::string& table) {
  table = given;
  for (char& c : table)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!ValidTableName(table)) return Usage("bad table name '" + given + "'");
  if (!mustExist) return std::nullopt;
  struct stat st {};
  if (::stat(Join(dir, table + ".DAT").c_str(), &st) == 0) return std::nullopt;
  std::vector<std::string> names;
  std::cerr << "svdb: " << dir << " has no table " << table;
  if (TablesIn(dir, names) && !names.empty()) {
    std::cerr << "; its tables:";
    for (const std::string& n : names) std::cerr << " " << n;
  } else {
    std::cerr << " (and no other table either)";
  }
  std::cerr << "\n";
  return 1;
}

bool ReadInputFile(const std::string& path, std::string& out) {
  out.clear();
  // Non-blocking: a pipe under the name must not hang the tool.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    std::cerr << "svdb: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    std::cerr << "svdb: " << path << " is not a file\n";
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      std::cerr << "svdb: cannot read " << path << ": " << std::strerror(errno) << "\n";
      ::close(fd);
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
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
