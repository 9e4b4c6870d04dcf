#include "integrator/core/integrator_core.h"

#include <filesystem>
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

std::vector<std::string> WorkstationArguments(const IntegratorFields& fields) {
  if (fields.planName.empty()) return {};
  auto flag = [](const char* sw, bool on) { return std::string(sw) + (on ? "" : "-"); };
  return {"--",
          fields.planFolder,
          fields.planName,
          flag("/T", fields.tools),
          flag("/N", fields.norming),
          flag("/R", fields.regimes),
          flag("/C", fields.concretization)};
}

}  // namespace sovir
