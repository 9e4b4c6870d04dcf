// Plan summaries from arbitrary bytes.
//
// The input is a whole plan file (N.KTP). Properties, checked against the
// full byte reader (ReadPlanBytes):
//   - the summary never reads outside the input;
//   - its status follows the header: shorter than 10 bytes a read error,
//     a wrong header sum a bad format, otherwise readable with the header's
//     version as "V.VV";
//   - the part name and designation are those of the last title block the
//     full reader finds before any damage;
//   - the integrator's reading agrees: a bad header exactly when the summary
//     is not readable, the options of the last options block before the
//     first title block, and that title block's texts in its part text;
//   - reading the same bytes from a file gives the same summary.
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/bytes.h"
#include "foundation/values.h"
#include "fuzz/fuzz_support.h"
#include "plan/block.h"
#include "plan/planfiles.h"
#include "plan/plansummary.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;

std::string Text(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  return v ? AsText(*v) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  const std::span<const uint8_t> file(data, size);
  PlanSummary s = PlanSummaryFromBytes(file);
  PlanOptionsAndPart r = PlanOptionsAndPartFromBytes(file);

  PlanFileImage image;
  std::string error;
  ReadPlanBytes(file, image, error);
  if (size < kPlanHeaderSize) {
    if (s.status != PlanSummary::ReadError) Fail("a short file is not a read error", size);
  } else {
    uint16_t sum = 0;
    for (size_t i = 0; i < 8; ++i) sum = static_cast<uint16_t>(sum + data[i]);
    const bool sound = GetU16(data + 8) == sum;
    if (s.status != (sound ? PlanSummary::Ok : PlanSummary::BadFormat))
      Fail("status against the header", s.status);
    if (sound) {
      const uint16_t v = GetU16(data + 6);
      char expected[16];
      std::snprintf(expected, sizeof expected, "%d.%02d", v / 100, v % 100);
      if (s.version != expected) Fail("version text", v);
    }
  }
  if (r.badHeader != (s.status != PlanSummary::Ok))
    Fail("the two readers judge the header differently");
  if (!r.exists) Fail("bytes of a file that exists read as missing");

  if (s.status == PlanSummary::Ok) {
    const ValueBlock* lastTitle = nullptr;
    const ValueBlock* firstTitle = nullptr;
    std::optional<bool> options[4];
    for (const FileBlock& b : image.blocks) {
      if (b.block.Kind() == kTitleKind) {
        lastTitle = &b.block;
        if (!firstTitle) firstTitle = &b.block;
      }
      if (b.block.Kind() == kOptionsKind && !firstTitle)
        for (int i = 0; i < 4; ++i)
          if (std::optional<Value> v = FindEntry(b.block, static_cast<uint16_t>(4 + i)))
            options[i] = AsInteger(*v) == 1;
    }
    if (s.hasTitle != (lastTitle != nullptr)) Fail("title block seen differently");
    if (lastTitle && (s.partName != Text(*lastTitle, kPartNameCode) ||
                      s.designation != Text(*lastTitle, kPartDesignationCode)))
      Fail("part texts differ from the last title block");
    if (!lastTitle && (!s.partName.empty() || !s.designation.empty()))
      Fail("part texts without a title");
    for (int i = 0; i < 4; ++i)
      if (r.options[i] != options[i]) Fail("options differ", i);
    if (firstTitle) {
      const std::string d = Text(*firstTitle, kPartDesignationCode);
      const std::string n = Text(*firstTitle, kPartNameCode);
      const std::string expected = TrimBlanks(n).empty()   ? d
                                   : TrimBlanks(d).empty() ? n
                                                           : d + " - " + n;
      if (r.partText != expected) Fail("part text");
    } else if (!r.partText.empty()) {
      Fail("part text without a title");
    }
  }

  const std::string path = sovir::fuzz::WorkDir() + "/P.KTP";
  sovir::fuzz::WriteFile(path, data, size);
  PlanSummary fromFile = ReadPlanSummary(path);
  if (fromFile.status != s.status || fromFile.version != s.version ||
      fromFile.partName != s.partName || fromFile.designation != s.designation ||
      fromFile.hasTitle != s.hasTitle)
    Fail("the file reads differently from its bytes");
  sovir::fuzz::RemoveFile(path);
  sovir::fuzz::EndInput();
  return 0;
}
