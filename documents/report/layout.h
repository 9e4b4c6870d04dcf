// The layout: a document program feeds bands of lines; the layout places
// them on sheets of a form template and returns the page model.
// Standard library only; not thread-safe (one layout per document run).
//
// Sheets: the first sheet of a group uses the template's "first" variant,
// the following ones "next". A band goes whole onto one sheet: when it does
// not fit the free space left, the sheet is closed and the band starts the
// next. Numbered lines are numbered as they are placed, from the sheet
// variant's first number, so a band moved to the next sheet takes that
// sheet's numbers and no number is skipped. "Sheet" and "Sheets" are filled
// after the whole document is laid out.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "documents/report/formtemplate.h"
#include "documents/report/pagemodel.h"

namespace sovir::report {

// Field or variable name (UTF-8) -> text (CP1251).
using Values = std::map<std::string, std::string>;

struct Line {
  std::string kind;
  Values values;
};
using Band = std::vector<Line>;

// Errors of feeding, 0 is none.
enum LayoutError : int {
  kLayoutOk = 0,
  kLayoutUnknownKind = 10,  // a line kind the template does not have
  kLayoutBandTooTall = 11,  // a band higher than a whole body: placed over sheets
};

class Layout {
 public:
  // REQUIRES: `form` outlives the layout. `variables` fill the blocks.
  Layout(const FormTemplate& form, Values variables);

  // Places a band's lines together on one sheet (see above). A band taller
  // than a whole sheet's body is split across sheets and reported.
  int AddBand(const Band& band);
  int AddLine(const Line& line) { return AddBand(Band{line}); }

  // One line of `kind` when it fits the sheet; dropped otherwise (a
  // separator never starts a sheet).
  int AddSeparator(std::string_view kind);

  // Lines of `kind` down to the end of the current sheet, each followed by a
  // separator of `separator` when that is not empty; as many as fit whole
  // (rounded down), so filler never starts a sheet.
  int FillSheet(std::string_view kind, std::string_view separator = {});

  // Values that take the place of the group's variables on its following
  // sheets (the form number of a following sheet, "1Б"); kept for later
  // groups.
  void SetNextSheetValues(Values values) { nextValues_ = std::move(values); }

  // Closes the current sheet; the next band starts a group on a "first"
  // sheet with these variables.
  void StartGroup(Values variables);

  // The free space left on the current sheet, 0.1 mm (the whole body when
  // no sheet is open yet).
  int FreeSpace() const;
  // The number the next numbered line would take on the current sheet.
  int NextNumber() const;

  // Completes the totals and returns the pages (at least one) and the texts
  // that had to be fitted. The layout is spent afterwards.
  Document Finish();

 private:
  struct Sheet {
    Page page;
    bool first = true;
    int cursor = 0;  // y of the next line
    int number = 1;
    Values variables;
  };
  void OpenSheet(bool first);
  const Body& CurrentBody() const;
  bool Fits(int height) const;
  int LineHeight(const LineKind& kind) const;
  void Place(const LineKind& kind, const Line& line);
  void CloseSheet();

  const FormTemplate& form_;
  Values variables_;
  Values nextValues_;
  std::vector<Sheet> sheets_;
  bool open_ = false;
  bool nextIsFirst_ = true;
  std::vector<FitNote> fitted_;
};

}  // namespace sovir::report
