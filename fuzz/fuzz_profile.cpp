// The profile store's INI text from arbitrary bytes. Properties: whatever the
// file holds, writing it back and reading it again gives the same text; a
// value written reads back as written, in the same and in a re-read store;
// every value that could be read before is still read the same afterwards.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/profile.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;

const std::string_view kKeys[] = {kIntegratorKey, kOptionsKey,
                                  "Software\\Pelsar\\SOVIR\\Sovir Integrator\\Profiles\\001"};
const std::string_view kNames[] = {"DBPath", "TPPath", "CurrentProfile", "SelectTools",
                                   "DraftExtension"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: which value to write; the rest: the file, then after a NUL
  // the text to write.
  uint8_t pick = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t nul = rest.find('\0');
  std::string_view file = rest.substr(0, nul);
  std::string text =
      nul == std::string_view::npos ? std::string("x") : std::string(rest.substr(nul + 1));

  Registry r;
  r.Parse(file);
  std::string once = r.Serialize();
  Registry again;
  again.Parse(once);
  if (again.Serialize() != once) Fail("writing back a read store changed it");

  std::string_view key = kKeys[pick % 3];
  std::string_view name = kNames[(pick / 3) % 5];
  bool asFlag = (pick & 0x80) != 0;
  Registry edited;
  edited.Parse(once);
  edited.Write(key, name, asFlag ? RegValue::OfBool(pick & 1) : RegValue::OfText(text));
  Registry reread;
  reread.Parse(edited.Serialize());
  for (const Registry* s : {&edited, &reread}) {
    if (asFlag) {
      if (s->ReadBool(key, name) != std::optional<bool>((pick & 1) != 0)) Fail("flag lost");
    } else if (s->ReadText(key, name) != std::optional<std::string>(text)) {
      Fail("text lost");
    }
  }
  // Values of the other keys are untouched.
  for (std::string_view k : kKeys)
    for (std::string_view n : kNames) {
      if (k == key && n == name) continue;
      if (again.ReadText(k, n) != reread.ReadText(k, n) ||
          again.ReadBool(k, n) != reread.ReadBool(k, n))
        Fail("another value changed");
    }
  return 0;
}
