// The outside texts the sketch manager and the material selection read,
// from arbitrary bytes: a clipboard block of the sheet format (another
// program may have put anything there), the viewer's command line setting,
// and a material's name from the database.
//
// Properties:
//   - a path is read from a clipboard block only when a zero byte lies
//     within its first 256 bytes, and it is the text before that zero;
//     a path written into a block reads back the same;
//   - the viewer's argument vector holds the file path once, whole, and
//     never more arguments than the setting has words plus one;
//   - a name's markers are at most four, in order, each "(" and digits
//     inside the name with a code from 1 to 65535; filling them all leaves
//     no marker where they were.
#include <algorithm>
#include <cstring>
#include <span>

#include "engine/material.h"
#include "fuzz/fuzz_support.h"
#include "workstation/core/sketches.h"

using namespace sovir;
using sovir::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  const std::span<const uint8_t> bytes(data, size);

  const std::optional<std::string> path = PathFromClipboardBlock(bytes);
  const size_t window = std::min(size, kSketchClipboardBlock);
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, window));
  if (path && !zero) Fail("a path from a block without its zero");
  if (zero && zero != data && !path) Fail("a terminated path refused", zero - data);
  if (path) {
    if (*path != std::string(reinterpret_cast<const char*>(data), zero - data))
      Fail("a path that is not the text before the zero");
    const std::vector<uint8_t> block = SheetClipboardBlock(*path);
    if (PathFromClipboardBlock(block) != path) Fail("a path written and read back");
  }

  // The first half as the setting, the rest as the sheet's path.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string setting = text.substr(0, size / 2), file = "/p/" + text.substr(size / 2);
  const std::vector<std::string> args = SketchCommand(setting, file);
  size_t holding = 0;
  for (const std::string& a : args) holding += a.find(file) != std::string::npos;
  if (!args.empty() && holding == 0) Fail("the path lost from the command");
  const size_t words = std::count(setting.begin(), setting.end(), ' ') +
                       std::count(setting.begin(), setting.end(), '\t') + 1;
  if (args.size() > words + 1) Fail("more arguments than words", args.size(), words);

  std::vector<MaterialMarker> markers = FindMaterialMarkers(text);
  if (markers.size() > kMaxMaterialMarkers) Fail("more than four markers", markers.size());
  size_t after = 0;
  for (const MaterialMarker& m : markers) {
    if (m.offset < after || m.offset + m.length > size || m.length < 2 || text[m.offset] != '(')
      Fail("a marker outside its name", m.offset, m.length);
    if (m.code == 0) Fail("a marker of concept 0");
    after = m.offset + m.length;
  }
  std::string filled = text;
  for (auto m = markers.rbegin(); m != markers.rend(); ++m) FillMaterialMarker(filled, *m, "v");
  if (filled.size() != size - [&] {
        size_t n = 0;
        for (const MaterialMarker& m : markers) n += m.length - 1;
        return n;
      }())
    Fail("a filled name of the wrong length");
  return 0;
}
