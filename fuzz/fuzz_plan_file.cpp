// Plan files from arbitrary bytes.
//
// The input is a whole plan file (N.KTP). Properties:
//   - the byte reader never reads outside the input; the blocks it gives lie
//     one after another from byte 10, each within the input, and when it
//     accepts the file the last block ends exactly at its end;
//   - OpenPlan on the same bytes (database type taken from the header, so
//     that the blocks are read) either refuses with the system's message or
//     builds one line per block (kit card entries before any transition
//     aside) and ends at the same place as the byte reader: it accepts
//     exactly the files the reader accepts;
//   - a plan that opened saves into a file that the reader accepts, with the
//     same blocks in the same order.
#include <cstring>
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

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// The blocks OpenPlan turns into lines or kit card entries, in the order a
// save writes them: all but the options and stray end lines, kit card entries
// (only after a transition) right after their transition's earlier ones.
std::vector<const FileBlock*> KeptBlocks(const PlanFileImage& image) {
  std::vector<const FileBlock*> kept;
  size_t kitAt = 0;
  bool transitionSeen = false;
  for (const FileBlock& b : image.blocks) {
    uint8_t kind = b.block.Kind();
    if (kind == kOptionsKind || kind == kOperationEndKind) continue;
    if (kind == kKitEntryKind) {
      if (!transitionSeen) continue;
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(kitAt++), &b);
      continue;
    }
    kept.push_back(&b);
    if (kind == kTransitionKind) {
      transitionSeen = true;
      kitAt = kept.size();
    }
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  PlanFileImage image;
  std::string error;
  const bool whole = ReadPlanBytes({data, size}, image, error);
  size_t end = kPlanHeaderSize;
  for (const FileBlock& b : image.blocks) {
    if (b.position != end) Fail("blocks do not follow one another", b.position, end);
    end += b.block.Size() + kBlockChecksumSize;
    if (end > size) Fail("block beyond the input", end, size);
  }
  if (whole && size >= kPlanHeaderSize && end != size)
    Fail("accepted file not read to its end", end, size);

  const std::string folder = sovir::fuzz::WorkDir() + "/plans/";
  const std::string dir = PlanFolder(folder, "P");
  std::filesystem::create_directories(dir);
  const std::string ktp = PlanFilePath(folder, "P", ".KTP");
  sovir::fuzz::WriteFile(ktp, data, size);
  Session().db.type = size >= 6 ? GetU16(data + 4) : 0;

  bool opened = false;
  size_t lines = 0;
  Guard([&] {
    opened = OpenPlan(folder, "P", false);
    if (!opened) return;
    for (PlanLine* l = Plan().first; l; l = l->next) {
      if (l->kind != kOperationEndKind) ++lines;
      for (PlanLine* c = l->firstChild; c; c = c->next) ++lines;
    }
  });
  const bool headerSound = size >= kPlanHeaderSize && GetU16(data + 6) == kFormatVersion;
  if (opened && !whole) Fail("a file the reader refuses was opened");
  if (whole && headerSound && !opened) Fail("a sound plan file did not open");
  if (opened) {
    std::vector<const FileBlock*> kept = KeptBlocks(image);
    if (lines != kept.size()) Fail("lines and blocks differ", lines, kept.size());
    Guard([&] {
      Plan().modified = true;
      SavePlan();
    });
    PlanFileImage saved;
    std::string savedError;
    if (!ReadPlanBytes(ReadFile(ktp), saved, savedError)) Fail("the saved plan does not read back");
    std::vector<const FileBlock*> savedKept = KeptBlocks(saved);
    if (savedKept.size() != kept.size())
      Fail("the saved plan lost blocks", savedKept.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
      if (savedKept[i]->block.bytes != kept[i]->block.bytes) Fail("a saved block differs", i);
  }
  Guard([] { ClosePlanFiles(); });
  ResetContexts();
  ClearPlan();
  std::filesystem::remove_all(dir);
  sovir::fuzz::EndInput();
  return 0;
}
