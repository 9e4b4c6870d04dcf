// The data of the operation card: for each operation its printed fields,
// its class (machining, inspection, fitter's work), and its content lines
// (transitions, tools, cutting regimes) or its inspection lines.
//
// Every value of a line is kept on its own and only set into its cell when
// printed, so no value can push another out of place.
// Line letters and texts are CP1251.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "documents/core/headervalues.h"
#include "documents/core/operationvalues.h"
#include "documents/core/planimage.h"
#include "documents/core/settings.h"

namespace sovir::documents {

constexpr int kOperationCard = 4;  // "Операционная карта"

// A cutting-regime line's values, each formatted, blank when not shown.
struct RegimeValues {
  std::string pi, db, l, t, i, s, n, v;
};
// The regime line as one text for a reader (the values between ";").
std::string RegimeText(const RegimeValues& r);

struct CardTransition {
  std::string text;                         // without a leading "$" and without the control code
  bool numbered = true;                     // false: the text began with "$"
  std::string controlCode;                  // the 8 characters after "@", when the text had one
  std::optional<double> mainTime, auxTime;  // То (285), Тв (286)
  std::optional<RegimeValues> regime;       // when the transition has a regime line
  std::vector<Tool> tools;                  // in plan order
};

struct CardOperation {
  // The printed fields by name: Ceh, Уч, Рм, KodOper, MI, ОбДок, Опер,
  // NameOper, Материал, Твердость, КОИД, KodOb, ЧПУ, ОбПрог, То, Тв, Тпз,
  // Тшт, СОЖ.
  Variables fields;
  std::string registration = " ";  // 2049, one blank when missing
  std::optional<int64_t> code;     // 102
  std::string listText;            // number + three blanks + name
  std::vector<CardTransition> transitions;
};

// The plan's operations in route order.
std::vector<CardOperation> ReadCardOperations(const PlanImage& plan);

enum class OperationCardKind { Machining, Inspection, Fitter };

struct OperationCardOptions {
  // 1: forms 3 and 2А, 2: forms 2 and 2А (machining), 3: the system's own
  // form "3 САПР" / "2A САПР", which has no inspection or fitter's card.
  int form = 1;
  bool separators = false;        // "Строки-разделители"
  bool fitter = false;            // "Карта слесарных работ"
  bool inspection = false;        // "Карта контроля"
  std::set<size_t> checked = {};  // indices of the checked operations; none: all
};

// The card an operation is printed on: the fitter's card when its code is
// in the fitter's range and that card is asked for, else the inspection
// card likewise, else the machining card.
OperationCardKind CardKindOf(const CardOperation& op, const DocumentSettings& s,
                             const OperationCardOptions& o);

// Characters of a content line on a form at a font size.
size_t OperationLineWidth(int form, int fontSize);

// Line letters.
extern const std::string kLetterP;  // "Р": regime lines

struct OperationLine {
  std::string letter;  // О, Т or Р; empty for the blank line of an empty operation
  std::string text;    // О and Т lines
  // With the short-line layout (answer 186), a transition's last line
  // carries its То and Тв (3 decimals; blank when missing).
  bool timed = false;
  std::string mainTime, auxTime;
  RegimeValues regime;  // Р lines
};

struct ContentOptions {
  size_t width = 152;
  bool timesOnLines = false;  // answer 186 greater than 0
  bool regimeLines = false;   // answer 187 is 1
};

// The machining or fitter's card lines of an operation: each transition
// numbered "n." (none for a "$" text) and broken to the width (18 less with
// times on lines), then its tools by kind as Т lines, then its regime line.
// An operation without lines gets one line of seven blanks.
std::vector<OperationLine> OperationContentLines(const CardOperation& op, const ContentOptions& c);

struct InspectionLine {
  std::string per;   // transition number and text, 42 characters
  std::string in;    // measuring tool, 40 characters
  std::string pk;    // control code
  std::string totv;  // time: То, else Тв, 2 decimals
};
constexpr size_t kInspectionTextWidth = 42;
constexpr size_t kInspectionToolWidth = 40;

// The inspection card lines of an operation: per transition, its text and
// its tools side by side line by line, the control code and the time on
// its first line. An operation without lines gets one line of seven blanks.
std::vector<InspectionLine> InspectionLines(const CardOperation& op);

// The form number and the standard's text of a card's first and later
// sheets ("3 САПР" / "2A САПР" on the system's form).
struct CardTitles {
  std::string firstNN, laterNN;
  std::string firstGost, laterGost;
};
CardTitles TitlesOf(OperationCardKind kind, int form);

}  // namespace sovir::documents
