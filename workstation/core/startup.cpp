#include "workstation/core/startup.h"

#include <cstddef>
#include <cstdlib>

#include "foundation/cp1251.h"
#include "foundation/platform.h"

namespace sovir {

namespace {

// The flag a switch letter selects; null for other letters.
bool* SwitchFlag(ProfileSettings& p, char letter, const char*& valueName) {
  switch (letter) {
    case 'C':
      valueName = "AutoConc";
      return &p.autoConc;
    case 'N':
      valueName = "NormFlag";
      return &p.normFlag;
    case 'R':
      valueName = "Regimes";
      return &p.regimes;
    case 'T':
      valueName = "SelectTools";
      return &p.selectTools;
    default:
      return nullptr;
  }
}

}  // namespace

StartupSettings ReadStartupSettings(const std::vector<std::string>& args) {
  StartupSettings s;
  s.sketch = ReadSketchSettings();
  s.profile = ReadProfile(ProfileReader::Workstation);
  s.dbFolder = Cp1251ToUtf8(s.profile.dbPath);
  s.planFolder = Cp1251ToUtf8(SplitPlanPath(s.profile.tpPath).folder);

  if (!args.empty()) s.planFolder = args[0];
  if (args.size() >= 2 && !args[1].empty()) {
    s.planName = args[1];
    s.nameGiven = true;
  }
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '/') continue;
    const char* valueName = nullptr;
    bool* flag = SwitchFlag(s.profile, a[1], valueName);
    if (!flag) continue;
    const bool on = a.size() == 2 || a[2] == '+';
    if (*flag == on) continue;
    *flag = on;
    WriteProfileValue(s.profile.key, valueName, on);
  }

  s.tempFolder = TempFolder();
  return s;
}

void WritePlanToProfile(const std::string& profileKey, const std::string& folder,
                        const std::string& name, bool tools, bool norming, bool regimes,
                        bool concretization) {
  const std::string path = WithSlash(folder) + name;
  UpdateRegistry([&](Registry& r) {
    r.Write(profileKey, "TPPath", RegValue::OfText(Utf8ToCp1251(path)));
    r.Write(profileKey, "SelectTools", RegValue::OfBool(tools));
    r.Write(profileKey, "NormFlag", RegValue::OfBool(norming));
    r.Write(profileKey, "Regimes", RegValue::OfBool(regimes));
    r.Write(profileKey, "AutoConc", RegValue::OfBool(concretization));
  });
}

CommandLine ParseCommandLine(const std::vector<std::string>& argv) {
  CommandLine c;
  size_t i = 0;
  for (; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--screenshot" && i + 1 < argv.size()) {
      c.screenshot = argv[++i];
    } else if (a == "--size" && i + 1 < argv.size()) {
      const std::string& wh = argv[++i];
      const size_t x = wh.find('x');
      if (x != std::string::npos) {
        c.width = std::atoi(wh.substr(0, x).c_str());
        c.height = std::atoi(wh.substr(x + 1).c_str());
      }
    } else {
      break;  // the first positional argument ends the options
    }
  }
  c.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
  return c;
}

}  // namespace sovir
