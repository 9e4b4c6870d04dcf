// Form templates: a printed form described as data (a JSON file in
// documents/templates/, UTF-8, compiled into the programs), checked when it
// is loaded against what the document program says it supplies.
// Standard library only. docs/report-templates.md describes the format.
//
// A template holds the page (size in 0.1 mm), the default font, the line
// pitch, named blocks of frames, captions and fields (absolute positions on
// the page), two sheet variants ("first" and "next") each naming its blocks
// and its body area, and the body's line kinds, each a row of cells placed
// at a fixed x with a width, an alignment and a fit rule.
//
// Names of fields and variables are UTF-8 as written in the template (and
// in the document program's source); captions are turned into CP1251 when
// loaded, like every text of the core.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "documents/report/pagemodel.h"

namespace sovir::report {

// What may fill a text: one rule per cell or field.
enum class Fit {
  Shrink,    // condensed, then set smaller, then reported ("shrink")
  Condense,  // condensed, then reported ("condense")
  Exact,     // reported at once when too wide ("exact")
};

// A caption (fixed text) or a field (filled from a variable in a block, from
// the line's values in a body line) in a box.
struct FormText {
  Box box;
  std::string text;   // a caption, CP1251; empty for a field
  std::string field;  // the variable or line field, empty for a caption
  int size = 0;       // 0.1 pt; 0 = the template's size
  bool bold = false;
  bool italic = false;
  Align align = Align::Left;
  VAlign valign = VAlign::Middle;
  bool vertical = false;
  Fit fit = Fit::Shrink;
};

struct Block {
  std::string name;
  bool fromStandard = false;  // dimensions from the standard, else estimates
  std::vector<RectItem> rects;
  std::vector<LineItem> lines;
  std::vector<FormText> texts;
};

// One row of the body. Cells' x are page positions; their y and height come
// from the line's place. `rules` are the x of vertical lines drawn over the
// line's height.
struct LineKind {
  std::string name;  // "А", "Б", "О", "Т", "М", ...
  bool fromStandard = false;
  bool numbered = true;  // takes the next line number when placed
  int height = 0;        // 0.1 mm; 0 = the template's pitch
  std::vector<FormText> cells;
  std::vector<int> rules;
};

struct Body {
  int left = 0, right = 0, top = 0, bottom = 0;
  int firstNumber = 1;   // the number of the sheet's first numbered line
  bool rowLines = true;  // pre-printed row lines every pitch across the body
};

struct SheetVariant {
  std::vector<std::string> blocks;
  Body body;
};

struct FormTemplate {
  std::string name;
  int pageWidth = 2970, pageHeight = 2100;
  // What may be printed on: the page less its margins ("margins": left,
  // top, right, bottom). Nothing of the form lies outside.
  Box printable{0, 0, 2970, 2100};
  int size = 100;           // 0.1 pt
  int pitch = 85;           // 0.1 mm
  std::string numberField;  // the field a numbered line's number fills
  int numberDigits = 2;
  std::map<std::string, Block> blocks;
  SheetVariant first, next;
  std::map<std::string, LineKind> lines;
};

// What a document program supplies to a template: its variables (for the
// blocks' fields) and, per line kind, the fields of its lines. "Sheet" (the
// sheet's number) and "Sheets" (the sheet count) are always supplied by the
// layout, and so is the template's number field on numbered lines.
struct Supplies {
  std::set<std::string> variables;
  std::map<std::string, std::set<std::string>> lines;
};

// Reasons a template is refused; 0 is none.
enum TemplateError : int {
  kTemplateOk = 0,
  kTemplateSyntax = 1,       // not JSON, a member of the wrong type, a missing member
  kTemplateOffPage = 2,      // a box or line off the page or in its margins, a cell off the body
  kTemplateOverlap = 3,      // two cells of a line, or two texts of a sheet, overlap
  kTemplateUnknownName = 4,  // a field or variable not supplied, a block or kind not defined
  kTemplateNotFound = 5,     // no compiled-in template of that name
};

struct TemplateResult {
  std::optional<FormTemplate> form;
  int error = kTemplateOk;
  std::string detail;  // what and where, UTF-8
};

// Parses and checks a template text against what the program supplies.
TemplateResult LoadTemplate(std::string_view json, const Supplies& supplies);

// The compiled-in templates: the source of one by name (the file name
// without ".json"), empty when there is none; and all names.
std::string_view TemplateSource(std::string_view name);
std::vector<std::string> TemplateNames();

// LoadTemplate on a compiled-in template.
TemplateResult LoadBuiltinTemplate(std::string_view name, const Supplies& supplies);

}  // namespace sovir::report
