#include "documents/report/textfit.h"

#include <algorithm>

#include "documents/report/fontwidths.h"

namespace sovir::report {

long TextWidth(std::string_view cp1251, int size, bool bold) {
  const uint16_t* table = bold ? kSerifBold : kSerifRegular;
  long long units = 0;
  for (unsigned char c : cp1251) units += table[c];
  // units/em * size/10 pt * 25.4/72 mm, in 0.001 mm.
  return static_cast<long>(units * size * 25400 / (static_cast<long long>(kFontUnitsPerEm) * 720));
}

Fitted FitText(std::string_view cp1251, int size, bool bold, int width, Fit rule) {
  Fitted f;
  f.size = size;
  const long room = static_cast<long>(std::max(0, width - 2 * kTextPadding)) * 100;
  const long natural = TextWidth(cp1251, size, bold);
  if (natural <= room) return f;
  if (rule == Fit::Exact) {
    f.overflow = true;
    return f;
  }
  f.condensed = true;
  const long stretch = room * 100 / natural;
  if (stretch >= kMinStretch) {
    f.stretch = static_cast<int>(stretch);
    return f;
  }
  f.stretch = kMinStretch;
  if (rule == Fit::Condense) {
    f.overflow = true;
    return f;
  }
  const int smallest = std::max(kMinSize, size * kMinSizePercent / 100);
  // Widths grow with the size, so the largest size that fits is found by
  // stepping down a tenth of a point at a time from the estimate.
  int s = static_cast<int>(static_cast<long long>(size) * room * 100 / (natural * kMinStretch));
  s = std::min(s, size);
  while (s >= smallest && TextWidth(cp1251, s, bold) * kMinStretch / 100 > room) --s;
  if (s < smallest) {
    f.size = smallest;
    f.smaller = smallest < size;
    f.overflow = true;
    return f;
  }
  f.size = s;
  f.smaller = true;
  f.stretch = static_cast<int>(std::min<long>(100, room * 100 / TextWidth(cp1251, s, bold)));
  return f;
}

}  // namespace sovir::report
