// Breaking the texts of transitions and tools into document lines of a
// given width in characters (CP1251 texts, one byte a character).
//
// Words are taken whole. A word ends at a blank and before "!", "(", ","
// and "-", which begin the next word. A bracketed reference such as
// "(12,14-К3" (digits separated by commas, an optional hyphen, the letter
// К or А and digits) is one word. A word longer than the width is cut at
// the width. Words separated by blanks are joined with one blank; the
// others are joined without one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sovir::documents {

std::vector<std::string> BreakText(std::string_view text, size_t width);

}  // namespace sovir::documents
