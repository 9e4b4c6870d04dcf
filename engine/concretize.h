// Transition concretization: a transition's text (concept 2056) is a
// template whose markers stand for the part's values and for alternative
// wordings. Concretization chooses the wordings, asks for the concepts the
// template needs, computes every value marker and writes the finished text
// back into the transition. No windows: questions go through the Dialogs
// interface (choices through ChooseFromList); a window that shows the text
// and highlights the marker being worked on installs a MarkerHighlight.
//
// Texts are CP1251 byte strings. Markers, in the bytes of the text:
//   "(A"            a substitution marker (A Latin or Cyrillic, either case);
//   "(25,T3,-K40,!" a value marker: a base concept's digits, or a first item
//                   T n, then items ",F n" (formula), ",K n" (added concept),
//                   ",-K n" (subtracted), ",T n" (allowance table), ",!"
//                   (tolerance flag, ends the marker). K and T are Latin or
//                   Cyrillic, F Latin only, all in either case.
// A closing ")" after a marker is ordinary text and stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/values.h"
#include "refdb/records_operations.h"

namespace sovir {

struct PlanLine;

constexpr size_t kMaxMarkers = 255;

// Token classes of the scanner.
enum class TokenKind { Blanks, Word, Substitution, Value };

struct TextToken {
  TokenKind kind = TokenKind::Word;
  size_t start = 0;   // byte offset in the scanned text
  size_t length = 0;  // bytes
};

// Splits `text` into runs of blanks, words and markers, left to right.
std::vector<TextToken> ScanText(std::string_view text);

// A marker found in a text laid out in lines: the line (from 0), the start
// within the line and the length, and the offset in the whole text.
struct TextMarker {
  TokenKind kind = TokenKind::Value;  // Substitution or Value
  int line = 0;
  size_t column = 0;
  size_t length = 0;
  size_t offset = 0;  // in the text as given to FindMarkers
};

// The markers of `text` laid out word by word into lines of at most
// `lineWidth` characters (0: one line), in text order, at most kMaxMarkers.
std::vector<TextMarker> FindMarkers(std::string_view text, size_t lineWidth = 0);

// Computes a value marker; `parameters` are the marker's characters after
// the "(". Results: 1 computed; 2 a concept has no value (the user
// declined); 7 not computable. `tolerance` is the caller's tolerance flag:
// a "!" item clears it, so later markers of one text no longer carry it.
int ComputeMarker(std::string_view parameters, Value& value, bool& tolerance);

// Replaces the value markers of `text` by their values in text order (a
// marker not computable by "???"); a value put in is not scanned again.
// `tolerance` starts the caller's tolerance flag of ComputeMarker. Results:
// 1 every marker computed; 2 a concept was declined (the text is then
// partly filled); 7 one or more markers left "???".
int FillValueMarkers(std::string& text, bool tolerance);

// Results of concretizing one transition.
constexpr int kConcretized = 1;       // accepted and written back
constexpr int kConcretizeCancel = 2;  // cancelled, declined or failed
constexpr int kNothingToConcretize = 5;
constexpr int kConcretizeValueFailed = 7;  // a value marker left "???"

// Concretizes the transition `line` (kind 40). The caller has the
// operation's frames in the context (the transitions editor works on its
// line this way); the transition's own frame is pushed here and kept with
// result 1, discarded otherwise (the line then keeps its old text).
int ConcretizeTransition(PlanLine* line);

// Entry point from the main editor: loads the transition's operation header
// and second line, runs ConcretizeTransition, explains a text without
// markers (and offers the database text back), then pops the part-level
// frames and commits or undoes the part model's surface changes.
int ConcretizeLine(PlanLine* line);

// Ends the part model's surface work of a concretization: with result 1 the
// surfaces it created or changed are kept (and the selection stays),
// otherwise they are undone. Every caller of ConcretizeTransition calls it
// once the transition's frames are popped.
void FinishSurfaces(int result);

// The transition's text rebuilt from its PHCONT record (key 103): text 1
// without its "#" and "*" appendices. False when the record is missing
// (message 1172).
bool TransitionTemplate(int64_t key, std::string& text);
// The same from the record itself.
std::string TemplateText(const PhcontRecord& record);

// The window that shows the text while it is concretized: told which
// marker is worked on, and when the highlight stops.
class MarkerHighlight {
 public:
  virtual ~MarkerHighlight() = default;
  virtual void Show(const std::string& caption, const std::string& text) = 0;
  virtual void Highlight(const TextMarker& marker) = 0;
  virtual void Stop() = 0;
};

// The current highlight; none by default. The caller keeps ownership.
void SetMarkerHighlight(MarkerHighlight* highlight);

}  // namespace sovir
