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
    const std::string key = CurrentProfileKey(r);
    fields.dbPath = TextCreated(r, key, "DBPath", fields.dbPath);
    fields.tpPath = TextCreated(r, key, "TPPath", fields.tpPath);
    planSet = !fields.tpPath.empty();
    if (planSet) return;
    fields.tools = FlagCreated(r, key, "SelectTools");
    fields.norming = FlagCreated(r, key, "NormFlag");
    fields.regimes = FlagCreated(r, key, "Regimes");
    fields.concretization = FlagCreated(r, key, "AutoConc");
  });
  if (planSet) ReadPlan(fields);
}

void SaveCurrentProfile(const IntegratorFields& fields) {
  UpdateRegistry([&](Registry& r) {
    const std::string key = CurrentProfileKey(r);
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
  UpdateRegistry(
      [&](Registry& r) { r.Write(CurrentProfileKey(r), "TPPath", RegValue::OfText(text)); });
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
