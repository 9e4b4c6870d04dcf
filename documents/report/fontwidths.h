// The advance widths of Liberation Serif for the CP1251 codes (generated
// table, fontwidths.cpp), in font units of kFontUnitsPerEm.
#pragma once

#include <cstdint>

namespace sovir::report {

constexpr int kFontUnitsPerEm = 2048;
extern const uint16_t kSerifRegular[256];
extern const uint16_t kSerifBold[256];

}  // namespace sovir::report
