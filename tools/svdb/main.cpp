// svdb: the command-line tool over a reference database folder. Each command
// is in its own cmd_*.cpp; this file sets up the application object and
// dispatches.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "plan/protocol.h"
#include "resources/catalogues.h"
#include "tools/svdb/command.h"
#include "tools/svdb/program_codec.h"

using namespace sovir;
using namespace sovir::svdb;

namespace {

void PrintHelp() {
  std::cout << "svdb - command-line tool for a reference database folder\n\nUsage:\n";
  std::vector<CommandInfo> commands = Commands();
  std::sort(commands.begin(), commands.end(), [](const CommandInfo& a, const CommandInfo& b) {
    return std::string(a.name) < b.name;
  });
  for (const CommandInfo& c : commands) std::cout << "  " << c.usage;
  std::cout << "  svdb --help\n    This text.\n\n"
               "Table names are the upper-case file names without extension (CONSEPT, FIRM,\n"
               "...). Texts are printed in UTF-8. Exit status: 0 success, 1 failure, 2 usage.\n";
}

}  // namespace

int main(int argc, char** argv) {
  MessageCatalogue catalogue;
  catalogue.Load(resources::svdbCatalogue());
  // The workstation's application object, so that the engine's protocol
  // lines have a home: the evaluating commands collect them, every other
  // command shows them on stderr.
  TSovirApp app(std::move(catalogue));
  app.echo = [](const std::string& line) {
    if (!line.empty()) std::cerr << "protocol: " << Cp1251ToUtf8(line) << "\n";
  };
  ConsoleDialogs dialogs(std::cerr, std::cin, ::isatty(0) && ::isatty(2));
  SetDialogs(&dialogs);
  InstallProgramCodec();

  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--help" || s == "-h") {
      PrintHelp();
      return 0;
    }
    if (s.size() > 2 && s[0] == '-' && s[1] == '-') {
      size_t eq = s.find('=');
      std::string name = s.substr(0, eq);
      if (!KnownOption(name)) return Usage("unknown option " + name);
      if (eq != std::string::npos) {
        a.options[name].push_back(s.substr(eq + 1));
      } else if (OptionTakesValue(name)) {
        if (i + 1 >= argc) return Usage("option " + name + " needs a value");
        a.options[name].push_back(argv[++i]);
      } else {
        a.options[name];
      }
    } else {
      a.positional.push_back(s);
    }
  }
  if (a.positional.empty()) return Usage("no command");
  for (const CommandInfo& c : Commands()) {
    if (a.positional[0] != c.name) continue;
    int rc = c.fn(a);
    TakeError();
    CloseAllFiles();
    return rc;
  }
  return Usage("unknown command '" + a.positional[0] + "'");
}
