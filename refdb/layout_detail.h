// Small helpers shared by the record visitors (refdb/layout*.cpp).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "refdb/layout.h"

namespace sovir::layout_detail {

constexpr size_t kLinkEntrySize = 9;
constexpr size_t kCellSize = 7;

inline bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// The bytes with their trailing zeros dropped: how slack is kept.
inline Bytes TrimZeros(const uint8_t* p, size_t n) {
  while (n > 0 && p[n - 1] == 0) --n;
  return Bytes(p, p + n);
}

inline Real48 RealAt(const uint8_t* p) {
  Real48 r;
  std::memcpy(r.data(), p, r.size());
  return r;
}

inline std::string Quoted(const char* name) {
  return std::string("field '") + name + "': ";
}

}  // namespace sovir::layout_detail
