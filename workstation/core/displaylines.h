// The main editor's display lines: each plan line is shown as zero or more
// text lines, each marked with a code letter. The formatters here make those
// lines from the plan lines' blocks; the editor's line list
// (workstation/core/mainedit_model.h) keeps them in route order.
//
// Codes (CP1251 bytes) and what makes them:
//   В  operation line (20): place, number, code, name, program      header 3050
//   Г  operation line (20): document designation, registration no.  3051
//   Д  second line (30): equipment, coolant, hardness              3052
//   Е  second line (30): norm fields                                3053 / 3054
//   О  transition (40): its text (2056) wrapped, one or more lines  3055 / 3060
//   Р  regimes (70), with D, L, Тв, То of its transition            3059
//   Т  tools (50) of a transition, all in one text, wrapped         3056 / 3061
//   S  sub-operation begin or end (41, 42): the marker text         3058
//   -  end of operation (255)                                       3057
// The second of each pair of headers is norming mode 2 (any mode but 1).
// Д and Е refer to the operation line, not to the second line. The first
// tool line of a transition makes the Т lines of all its tools; the others
// make none. Other plan lines (10, 11, kit entries) have no display lines.
//
// Texts are CP1251; widths are counted in characters (= bytes). Wrapped
// texts are cut into pieces of at most the text column's width at blanks; a
// word longer than the width is cut at the width.
//
// Tool texts carry the list control's markup: a set tool (1981 = 1) is
// opened with "&1" (drawn marked); "&" closes the mark before an ordinary
// tool on the same line; a line broken inside a set tool's text ends with
// "& " and the next line opens the mark again with "&1". Markup is not
// counted in the width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sovir {

struct PlanLine;

// Line codes, CP1251.
constexpr uint8_t kCodeOperation = 0xC2;   // В
constexpr uint8_t kCodeDocument = 0xC3;    // Г
constexpr uint8_t kCodeEquipment = 0xC4;   // Д
constexpr uint8_t kCodeNorms = 0xC5;       // Е
constexpr uint8_t kCodeTransition = 0xCE;  // О
constexpr uint8_t kCodeRegimes = 0xD0;     // Р
constexpr uint8_t kCodeTools = 0xD2;       // Т
constexpr uint8_t kCodeSubOperation = 'S';
constexpr uint8_t kCodeOperationEnd = '-';

// The colour tag of operation lines (the list control's colour markup).
inline constexpr const char* kOperationColourTag = "%$FF0000%";
constexpr int kValueFieldWidth = 10;

struct TFullListItem {
  uint8_t code = 0;       // which kind of display line (above)
  uint8_t shown = 0;      // letter of the first column: the code, a blank for S
  uint8_t bookmark = 0;   // 0/1
  std::string text;       // the line's text without the code
  std::string colourTag;  // kOperationColourTag on В lines, else empty
  // О and Т lines: the transition's code, Тв and Тнш (mode 1) or То
  // (mode 2), each left-aligned in 10 characters; empty on other lines.
  std::string values;
  PlanLine* line = nullptr;    // the plan line the line stands for
  PlanLine* source = nullptr;  // the plan line it was made from (Д, Е: the second line)
};

// Norming mode 1 or 2 from the plan's norming form (concept 1957).
inline int NormingModeOf(int32_t normingForm) {
  return normingForm == 1 ? 1 : 2;
}

// The display lines of one plan line, with no bookmarks.
std::vector<TFullListItem> BuildDisplayLines(PlanLine* line, int textColumn, int normingMode);

// The header shown over the text column while `item` is current: the
// catalogue text of its code and norming mode; for О lines the values'
// code, Тв and last time laid into positions 38-47, 53-62 and 68-77
// (counted from 1), for Т lines Тв and the last time into 53-62 and 68-77.
std::string DisplayHeader(const TFullListItem& item, int normingMode);

// Word wrapping of a text to `width` characters (no wrapping when width is
// below 1): [begin, end) of each piece in the text, trailing blanks of a
// piece left out. An empty text gives one empty piece.
std::vector<std::pair<size_t, size_t>> WrapRanges(std::string_view text, int width);
std::vector<std::string> WrapText(std::string_view text, int width);

// The plan lines around a line: the operation (20) a line belongs to, the
// transition (40) a tool or regime line belongs to (the transition itself
// for a transition), and the first tool line of a transition's tools. Null
// when there is none.
PlanLine* OperationOf(PlanLine* line);
PlanLine* TransitionOf(PlanLine* line);
PlanLine* FirstToolLine(PlanLine* line);

}  // namespace sovir
