// Part models (N.DET) from arbitrary bytes, opened with a sound plan.
//
// The input is a whole part-model file. Properties:
//   - the plan opens with it, or the opening refuses it with the system's
//     message (a part model that does not read is a damaged plan);
//   - when it opens, every surface listed can be selected by its
//     designation and read, and a surface added, committed and saved comes
//     back, with the listed ones, from the saved part model.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "fuzz/fuzz_support.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;
using sovir::fuzz::Guard;

// A plan file of its header alone: version 302, database type 0.
std::vector<uint8_t> EmptyPlan() {
  std::vector<uint8_t> out(kPlanHeaderSize, 0);
  PutU16(out.data() + 6, kFormatVersion);
  uint16_t sum = 0;
  for (int i = 0; i < 8; ++i) sum = static_cast<uint16_t>(sum + out[static_cast<size_t>(i)]);
  PutU16(out.data() + 8, sum);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  const std::string folder = sovir::fuzz::WorkDir() + "/plans/";
  const std::string dir = PlanFolder(folder, "P");
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> plan = EmptyPlan();
  sovir::fuzz::WriteFile(PlanFilePath(folder, "P", ".KTP"), plan.data(), plan.size());
  sovir::fuzz::WriteFile(PlanFilePath(folder, "P", ".DET"), data, size);
  Session().db.type = 0;
  Session().options.autoConc = 1;

  bool opened = false;
  Guard([&] { opened = OpenPlan(folder, "P", false) && PartModel().open; });
  if (opened) {
    std::vector<std::string> names;
    for (const Surface& s : PartModel().surfaces) names.push_back(s.designation);
    for (const std::string& n : names) {
      bool selected = false;
      Guard([&] {
        selected = SelectSurface(n);
        if (selected) {
          SurfaceValue(2067);
          CloseSurface();
        }
      });
      if (!selected && !ErrorPending()) Fail("a listed surface cannot be selected");
    }
    const std::string added = "ZZFUZZ";
    bool saved = false;
    Guard([&] {
      if (SelectSurface(added)) return;
      NewSurface(added);
      SetSurfaceValue(2067, Value::Text(added));
      CloseSurface();
      CommitSurfaces();
      SavePlan();
      saved = !ErrorPending();
    });
    Guard([] { ClosePlanFiles(); });
    if (saved) {
      Guard([&] { opened = OpenPlan(folder, "P", false) && PartModel().open; });
      if (!opened) Fail("a saved part model does not open again");
      bool found = false;
      for (const Surface& s : PartModel().surfaces) found = found || s.designation == added;
      if (!found) Fail("the added surface is not in the saved part model");
      if (PartModel().surfaces.size() < names.size()) Fail("the save lost surfaces");
    }
  }
  Guard([] { ClosePlanFiles(); });
  ResetContexts();
  ClearPlan();
  std::filesystem::remove_all(dir);
  sovir::fuzz::EndInput();
  return 0;
}
