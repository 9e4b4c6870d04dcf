// Windows-1251 <-> UTF-8. Every stored text is CP1251; conversion happens only
// at the edges (windows, command-line output, source literals).
#pragma once

#include <string>
#include <string_view>

namespace sovir {

// CP1251 bytes to UTF-8. The one unassigned byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-8 to CP1251. A character that CP1251 cannot hold, or a malformed UTF-8
// sequence, becomes '?'; `lossless` (when given) is set to false then.
std::string Utf8ToCp1251(std::string_view utf8, bool* lossless = nullptr);

// Shorthand for source literals: W("Текст") is the CP1251 form of the literal.
inline std::string W(std::string_view utf8) {
  return Utf8ToCp1251(utf8);
}

// CP1251 text in upper case: Latin, Russian (ё too) and the other Cyrillic
// letters of the code page; every other byte as it is.
std::string UpperCp1251(std::string_view text);

}  // namespace sovir
