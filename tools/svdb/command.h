// svdb's commands: each lives in its own cmd_*.cpp and registers itself with
// SVDB_COMMAND. The shared helpers here parse arguments and report errors the
// core left pending.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sovir::svdb {

struct Args {
  std::vector<std::string> positional;                      // command name first
  std::map<std::string, std::vector<std::string>> options;  // "--set" -> values
  bool Flag(const std::string& name) const { return options.count(name) > 0; }
  bool Json() const { return Flag("--json"); }
  // The last value of an option, or `fallback`.
  std::string Option(const std::string& name, const std::string& fallback = "") const;
};

using CommandFn = int (*)(const Args&);

struct CommandInfo {
  const char* name;
  CommandFn fn;
  const char* usage;  // "NAME ARGS..." line(s) and a description, for --help
};

bool RegisterCommand(const CommandInfo& info);
const std::vector<CommandInfo>& Commands();

// Options that take a value ("--set X"); every other "--name" is a flag.
// Commands that add such options list them here.
bool OptionTakesValue(const std::string& name);
// Every option svdb knows (flags and options with a value); new flags are
// added to the list in command.cpp.
bool KnownOption(const std::string& name);

int Usage(const std::string& why);
std::string Join(const std::string& dir, const std::string& name);
// Workstation numbering of the tables (display names 2801..2817); 0 unknown.
int TableNumber(const std::string& name);
bool ValidTableName(const std::string& name);
// The tables of a folder: the names of its *.DAT files, sorted; false when
// the folder cannot be read.
bool TablesIn(const std::string& dir, std::vector<std::string>& names);
// A table named on the command line, upper-cased (table names are upper-case
// file names, typed in any case). Returns an exit status when it cannot be
// used: 2 for a malformed name; with `mustExist`, 1 and the tables DIR does
// have when it has no NAME.DAT.
std::optional<int> TableArg(const std::string& dir, const std::string& given, bool mustExist,
                            std::string& table);
// Reads a whole file named on the command line. Only a regular file is
// read: a folder, a pipe or a device is refused with a message on standard
// error, as is a file that cannot be read; false then.
bool ReadInputFile(const std::string& path, std::string& out);
// Prints a code the core left pending (one without a severity digit) with
// its catalogue text, clears it, and returns exit status 1.
int ReportPending(const std::string& what);

}  // namespace sovir::svdb

#define SVDB_CONCAT2(a, b) a##b
#define SVDB_CONCAT(a, b) SVDB_CONCAT2(a, b)
#define SVDB_COMMAND(...)                                   \
  static const bool SVDB_CONCAT(svdbRegistered, __LINE__) = \
      ::sovir::svdb::RegisterCommand({__VA_ARGS__})
