// svdb profile: lists the profiles of the profile store and sets one up from
// a script (the quick start points a profile at the demo database this way).
#include <filesystem>
#include <iostream>
#include <string>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/profile.h"
#include "plan/planfiles.h"
#include "plan/plansummary.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

int List(const Args& a) {
  const std::string current = CurrentProfileName();
  if (a.Json()) {
    JsonWriter j(std::cout);
    j.BeginObject().Key("registry").String(RegistryPath());
    j.Key("current").String(Cp1251ToUtf8(current)).Key("profiles").BeginArray();
    for (const ProfileEntry& p : ListProfiles())
      j.BeginObject()
          .Key("key")
          .String(Cp1251ToUtf8(p.keyName))
          .Key("name")
          .String(Cp1251ToUtf8(p.profName))
          .EndObject();
    j.EndArray().EndObject();
    std::cout << "\n";
    return 0;
  }
  std::cout << "registry: " << RegistryPath() << "\n";
  for (const ProfileEntry& p : ListProfiles())
    std::cout << (p.keyName == current ? "* " : "  ") << Cp1251ToUtf8(p.keyName) << "  "
              << Cp1251ToUtf8(p.profName) << "\n";
  return 0;
}

// The profile with that display name, created when missing, made current,
// with its database folder and plan. Its other values are created by the
// programs as they read it.
int Use(const Args& a) {
  if (a.positional.size() != 3) return Usage("profile use needs NAME");
  bool lossless = true;
  const std::string name = Utf8ToCp1251(a.positional[2], &lossless);
  // Profile texts are CP1251: a name it cannot hold would be stored as "?".
  if (!lossless)
    return Usage("profile use: the name '" + a.positional[2] +
                 "' has characters that Windows-1251 does not have");
  std::string key;
  for (const ProfileEntry& p : ListProfiles())
    if (p.profName == name) key = p.keyName;
  if (key.empty()) {
    int code = AddProfile(name, key);
    if (code != 0) {
      std::cerr << "svdb: " << code << " -- " << Cp1251ToUtf8(CatalogueText(code)) << "\n";
      return 1;
    }
  }
  MakeProfileCurrent(key);
  // The other programs start in other folders: the profile holds full paths.
  auto full = [](const std::string& path) {
    return Utf8ToCp1251(std::filesystem::absolute(path).lexically_normal().string());
  };
  const std::string profileKey = OpenCurrentProfileKey();
  bool saved = true;
  if (a.Flag("--db"))
    saved &= WriteProfileValue(profileKey, "DBPath", NormalizeDbPath(full(a.Option("--db"))));
  if (a.Flag("--plan")) {
    const std::string plan = full(a.Option("--plan"));
    saved &= WriteProfileValue(profileKey, "TPPath", plan);
    // The design options follow the plan's own, as the integrator takes
    // them when a plan is chosen: otherwise the workstation would find the
    // profile's defaults differing from the plan and mark it changed.
    const PlanPath where = SplitPlanPath(plan);
    const std::string file = PlanFilePath(where.folder, where.name, ".KTP");
    PlanOptionsAndPart options = ReadPlanOptionsAndPart(file);
    if (options.badHeader) {
      std::cerr << "svdb: profile use: " << Cp1251ToUtf8(file) << " is not a plan file\n";
      return 1;
    }
    static const char* const kFlags[4] = {"SelectTools", "NormFlag", "Regimes", "AutoConc"};
    for (int i = 0; i < 4; ++i)
      if (options.options[i])
        saved &= WriteProfileValue(profileKey, kFlags[i], *options.options[i]);
  }
  // What the store holds now, read back: a store that cannot be written
  // (a folder, a file over its size limit) must not pass for success.
  bool listed = false;
  for (const ProfileEntry& p : ListProfiles())
    listed = listed || (p.keyName == key && p.profName == name);
  saved = saved && listed && CurrentProfileName() == key;
  if (!saved) {
    std::cerr << "svdb: profile use: the profile store " << RegistryPath() << " was not written\n";
    return 1;
  }
  std::cout << "profile " << Cp1251ToUtf8(key) << " \"" << a.positional[2] << "\" is current in "
            << RegistryPath() << "\n";
  return 0;
}

int CmdProfile(const Args& a) {
  if (a.positional.size() < 2) return Usage("profile needs list or use");
  if (a.positional[1] == "list") return List(a);
  if (a.positional[1] == "use") return Use(a);
  return Usage("unknown profile command " + a.positional[1]);
}

}  // namespace

SVDB_COMMAND("profile", CmdProfile,
             "svdb profile list [--json]\n"
             "    Lists the profiles of the profile store ($SOVIR_REGISTRY, else\n"
             "    ~/.config/sovir/registry.ini); the current one is marked with '*'.\n"
             "svdb profile use NAME [--db DBDIR] [--plan PLANPATH]\n"
             "    Makes the profile with the display name NAME current (adding it when\n"
             "    there is none) and sets its database folder and its plan (the plan\n"
             "    folder + plan name, without .KM3) as full paths; the four design\n"
             "    options are taken from the plan when it exists.\n");

}  // namespace sovir::svdb
