/*
 * Converts between CP1251 bytes and UTF-8 through kHigh, the code point for each byte from 0x80 to
 * 0xFF, while bytes below 0x80 pass through unchanged in both directions. Cp1251ToUtf8 reads kHigh
 * forward and encodes each code point with AppendUtf8. Utf8ToCp1251 decodes UTF-8 by hand and
 * looks each code point up in a reverse map. That map is built from the same table on first use
 * and is then shared by every later call. UpperCp1251 works on CP1251 bytes directly and needs no
 * conversion.
 */
#include "foundation/cp1251.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace sovir {
namespace {

// Unicode code points of the bytes 0x80..0xFF.
constexpr std::array<uint16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Writes at most three bytes, so it only covers code points below 0x10000, which holds for every
// kHigh entry. For example, 0x0410 is below 0x800 and so becomes 0xC0|0x10, 0x80|0x10, that is D0
// 90.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The map is built on the first call and kept after that. The 0xFFFD entry is left out, so a
// U+FFFD in UTF-8 input becomes '?' and never turns into the byte it stands for in kHigh.
const std::unordered_map<uint32_t, char>& Reverse() {
  static const std::unordered_map<uint32_t, char> map = [] {
    std::unordered_map<uint32_t, char> m;
    for (int i = 0; i < 128; ++i)
      if (kHigh[i] != 0xFFFD) m.emplace(kHigh[i], static_cast<char>(0x80 + i));
    return m;
  }();
  return map;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Each high byte grows to two or three UTF-8 bytes, so twice the input size covers most text.
  // The reserve is only a capacity hint.
  out.reserve(cp1251.size() * 2);
  for (unsigned char c : cp1251) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      AppendUtf8(out, kHigh[c - 0x80]);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8, bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  bool ok = true;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Finds the sequence length from the lead byte. A continuation byte (10xxxxxx) or a byte of
    // 0xF8 or more has no length and gives -1. A four-byte sequence decodes to a code point above
    // 0xFFFF, which no table entry has, so it ends as '?'.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    uint32_t cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool valid = extra > 0;
    for (int k = 1; valid && k <= extra; ++k) {
      // A sequence cut off by the end of the input is invalid.
      if (i + k >= utf8.size()) {
        valid = false;
        break;
      }
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!valid) {
      out.push_back('?');
      ok = false;
      ++i;
      continue;
    }
    // Any valid sequence that has no CP1251 byte also counts as lossy, just like a malformed one.
    i += extra + 1;
    auto it = Reverse().find(cp);
    if (it == Reverse().end()) {
      out.push_back('?');
      ok = false;
    } else {
      out.push_back(it->second);
    }
  }
  if (lossless) *lossless = ok;
  return out;
}

std::string UpperCp1251(std::string_view text) {
  // Lower-case letters outside а..я and their capitals: ё ђ ѓ љ њ ќ ћ џ ў ј ґ є ї і ѕ.
  static constexpr std::pair<uint8_t, uint8_t> kOther[] = {
      {0xB8, 0xA8}, {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C},
      {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3},
      {0xB4, 0xA5}, {0xBA, 0xAA}, {0xBF, 0xAF}, {0xB3, 0xB2}, {0xBE, 0xBD}};
  std::string out(text);
  for (char& ch : out) {
    auto c = static_cast<uint8_t>(ch);
    // Both ranges sit exactly 32 above their capitals: 'a' (0x61) becomes 0x41, 0xE0 becomes 0xC0
    // and 0xFF becomes 0xDF. Every other byte goes through the linear search in kOther and stays
    // as it is when no pair matches.
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) {  // a..z, а..я
      ch = static_cast<char>(c - 32);
      continue;
    }
    for (auto [lower, upper] : kOther)
      if (c == lower) {
        ch = static_cast<char>(upper);
        break;
      }
  }
  return out;
}

}  // namespace sovir
