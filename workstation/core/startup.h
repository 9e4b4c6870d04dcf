// The workstation's start-up settings: the sketch settings, the current
// profile and the command line, read once when the program starts; the
// profile writes when a plan is opened, created or saved under another name.
//
// Command line (after the program name): [folder [name [switches...]]].
// The folder replaces the plan folder of the profile's TPPath; a switch is
// "/" + one of C N R T (automatic concretization, time norming, cutting
// regimes, automatic tool selection) + nothing or "+" (on) or anything else
// (off). Other letters and a lone "/" are ignored. A switch that changes a
// flag writes the new value into the profile key that was read.
//
// Profile texts are CP1251; folders and names here are native file names.
// Not thread-safe, like the rest of the core.
#pragma once

#include <string>
#include <vector>

#include "foundation/profile.h"

namespace sovir {

struct StartupSettings {
  // As read from the current profile (key, DBPath, TPPath: CP1251), the
  // four flags after the command-line switches.
  ProfileSettings profile;
  std::string dbFolder;    // DBPath as a native folder name
  std::string planFolder;  // the folder of TPPath, or the first argument
  std::string planName;    // the second argument
  bool nameGiven = false;  // a non-empty second argument
  SketchSettings sketch;
  std::string tempFolder;  // $TMPDIR, else /tmp
};

// `args`: the command line without the program name.
StartupSettings ReadStartupSettings(const std::vector<std::string>& args);

// A plan was opened, created or saved under another name: TPPath := folder
// (a '/' added when missing) + name, and the four flags, in `profileKey`.
void WritePlanToProfile(const std::string& profileKey, const std::string& folder,
                        const std::string& name, bool tools, bool norming, bool regimes,
                        bool concretization);

// The workstation's command line split into its options and the arguments
// for ReadStartupSettings. Options ("--screenshot FILE", "--size WxH") are
// recognised only before the first other argument, and "--" ends them, so
// that a plan or folder named like an option is never taken for one.
struct CommandLine {
  std::vector<std::string> args;  // folder, name, switches
  std::string screenshot;         // empty: no screenshot
  int width = 1280;               // the screenshot's window size
  int height = 860;
};

// `argv`: the command line without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& argv);

}  // namespace sovir
