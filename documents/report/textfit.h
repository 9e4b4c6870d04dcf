// Text measuring and fitting without a font engine: the advance widths of
// Liberation Serif (regular and bold, metric-compatible with the forms'
// font) for every CP1251 character, generated from the font files by
// scripts/gen_font_widths.py into fontwidths.cpp.
//
// A text too wide for its box is first condensed (down to kMinStretch
// percent), then set smaller (down to kMinSizePercent of its size, still
// condensed), and only then reported as overflowing; it is never clipped.
#pragma once

#include <string_view>

#include "documents/report/formtemplate.h"

namespace sovir::report {

constexpr int kMinStretch = 75;      // percent
constexpr int kMinSizePercent = 70;  // of the nominal size
constexpr int kMinSize = 50;         // 0.1 pt; never smaller than 5 pt

// The advance width of a CP1251 text at `size` (0.1 pt), in 0.001 mm.
// Italic is measured as upright: the forms set no italic text.
long TextWidth(std::string_view cp1251, int size, bool bold);

// How a text is set in a box of `width` (0.1 mm).
struct Fitted {
  int size = 0;
  int stretch = 100;
  bool smaller = false;
  bool condensed = false;
  bool overflow = false;
};

// The room a text leaves on each side of its box: 0.5 mm.
constexpr int kTextPadding = 5;

Fitted FitText(std::string_view cp1251, int size, bool bold, int width, Fit rule);

}  // namespace sovir::report
