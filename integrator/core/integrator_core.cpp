#include "integrator/core/integrator_core.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/profile.h"
#include "foundation/values.h"
#include "plan/planfiles.h"
#include "plan/plansummary.h"

namespace sovir {

namespace {

constexpr int kNotAPlanFile = 1101;
constexpr int kBadProfileName = 1600;
constexpr int kProfileNameUsed = 1601;
constexpr int kCannotDeleteCurrent = 1602;

const std::string kProfilesKey = std::string(kIntegratorKey) + "\\Profiles";

bool IsProfileNumber(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The key the settings go to: the current profile's (created when missing),
// or the integrator key itself when no profile is current.
std::string CurrentKey(Registry& r) {
  r.CreateKey(kIntegratorKey);
  std::string name = r.ReadText(kIntegratorKey, "CurrentProfile").value_or("");
  if (name.empty()) return std::string(kIntegratorKey);
  std::string key = kProfilesKey + "\\" + name;
  r.CreateKey(key);
  return key;
}

std::string TextOrCreated(Registry& r, const std::string& key, std::string_view name,
                          const std::string& fallback) {
  if (std::optional<std::string> v = r.ReadText(key, name)) return *v;
  r.Write(key, name, RegValue::OfText(fallback));
  return fallback;
}

bool FlagOrCreated(Registry& r, const std::string& key, std::string_view name) {
  if (std::optional<bool> v = r.ReadBool(key, name)) return *v;
  r.Write(key, name, RegValue::OfBool(true));
  return true;
}

// Splits the plan path of the fields (CP1251) into the remembered folder and
// name (native), a relative path taken from the current folder, and reads
// the plan's options and part.
void ReadPlan(IntegratorFields& fields) {
  fields.planFolder.clear();
  fields.planName.clear();
  fields.partText.clear();
  const std::string native = Cp1251ToUtf8(fields.tpPath);
  if (TrimBlanks(native).empty()) return;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(native, ec);
  std::string folder, name;
  if (ec || !SplitPlanPath(full.string(), folder, name)) return;
  fields.planFolder = folder;
  fields.planName = name;

  PlanOptionsAndPart plan = ReadPlanOptionsAndPart(PlanFilePath(folder, name, ".KTP"));
  if (!plan.exists) return;
  if (plan.badHeader) {
    Msg().currentFile = PlanFilePath(folder, name, ".KTP");
    CheckError(kNotAPlanFile);
    return;
  }
  bool* flags[4] = {&fields.tools, &fields.norming, &fields.regimes, &fields.concretization};
  for (int i = 0; i < 4; ++i)
    if (plan.options[i]) *flags[i] = *plan.options[i];
  fields.partText = plan.partText;
}

}  // namespace

void LoadCurrentProfile(IntegratorFields& fields) {
  fields.planFolder.clear();
  fields.planName.clear();
  fields.partText.clear();
  bool planSet = false;
  UpdateRegistry([&](Registry& r) {
    const std::string key = CurrentKey(r);
    fields.dbPath = TextOrCreated(r, key, "DBPath", fields.dbPath);
    fields.tpPath = TextOrCreated(r, key, "TPPath", fields.tpPath);
    planSet = !fields.tpPath.empty();
    if (planSet) return;
    fields.tools = FlagOrCreated(r, key, "SelectTools");
    fields.norming = FlagOrCreated(r, key, "NormFlag");
    fields.regimes = FlagOrCreated(r, key, "Regimes");
    fields.concretization = FlagOrCreated(r, key, "AutoConc");
  });
  if (planSet) ReadPlan(fields);
}

void SaveCurrentProfile(const IntegratorFields& fields) {
  UpdateRegistry([&](Registry& r) {
    const std::string key = CurrentKey(r);
    r.Write(key, "DBPath", RegValue::OfText(fields.dbPath));
    r.Write(key, "TPPath", RegValue::OfText(fields.tpPath));
    r.Write(key, "SelectTools", RegValue::OfBool(fields.tools));
    r.Write(key, "NormFlag", RegValue::OfBool(fields.norming));
    r.Write(key, "Regimes", RegValue::OfBool(fields.regimes));
    r.Write(key, "AutoConc", RegValue::OfBool(fields.concretization));
  });
}

void SetPlanPath(IntegratorFields& fields, const std::string& text) {
  fields.tpPath = text;
  ReadPlan(fields);
  UpdateRegistry([&](Registry& r) { r.Write(CurrentKey(r), "TPPath", RegValue::OfText(text)); });
}

std::string NormalizeDbPath(const std::string& text) {
  std::string path = TrimBlanks(text);
  if (!path.empty() && path.back() != ':' && path.back() != '/') path.push_back('/');
  return path;
}

int AddProfile(const std::string& name, std::string& keyName) {
  const std::string display = TrimBlanks(name);
  if (display.empty()) return kBadProfileName;
  int result = 0;
  // Listing and writing under one lock: two integrators adding at once
  // cannot take the same number.
  UpdateRegistry([&](Registry& r) {
    std::set<long> used;
    for (const std::string& key : r.SubKeys(kProfilesKey)) {
      if (!IsProfileNumber(key)) continue;
      if (r.ReadText(kProfilesKey + "\\" + key, "ProfName").value_or("") == display) {
        result = kProfileNameUsed;
        return;
      }
      // Longer numbers cannot be among the smallest free ones.
      if (key.size() <= 9) used.insert(std::stol(key));
    }
    long number = 1;
    while (used.count(number)) ++number;
    keyName = std::to_string(number);
    if (keyName.size() < 3) keyName.insert(0, 3 - keyName.size(), '0');
    r.Write(kProfilesKey + "\\" + keyName, "ProfName", RegValue::OfText(display));
  });
  return result;
}

int DeleteProfile(const std::string& keyName) {
  int result = 0;
  UpdateRegistry([&](Registry& r) {
    // Only numbered keys are profiles: anything else could name the
    // Profiles key itself or a key outside it.
    if (!IsProfileNumber(keyName)) return;
    std::string current = r.ReadText(kIntegratorKey, "CurrentProfile").value_or("");
    if (current == keyName) {
      result = kCannotDeleteCurrent;
      return;
    }
    r.DeleteKey(kProfilesKey + "\\" + keyName);
  });
  return result;
}

void MakeProfileCurrent(const std::string& keyName) {
  WriteProfileValue(kIntegratorKey, "CurrentProfile", std::string_view(keyName));
}

std::string CurrentProfileName() {
  return LoadRegistry().ReadText(kIntegratorKey, "CurrentProfile").value_or("");
}

std::vector<std::string> WorkstationArguments(const IntegratorFields& fields) {
  if (fields.planName.empty()) return {};
  auto flag = [](const char* sw, bool on) { return std::string(sw) + (on ? "" : "-"); };
  return {fields.planFolder,          fields.planName,
          flag("/T", fields.tools),   flag("/N", fields.norming),
          flag("/R", fields.regimes), flag("/C", fields.concretization)};
}

}  // namespace sovir
