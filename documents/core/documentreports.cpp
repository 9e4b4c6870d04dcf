#include "documents/core/documentreports.h"

#include "documents/core/doclist.h"
#include "documents/core/kitcard.h"
#include "documents/core/toolinglist.h"
#include "documents/report/layout.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "refdb/concept_codes.h"
#include "refdb/opening.h"

namespace sovir::documents {
namespace {

constexpr const char* kEmptyLine = "Пусто";
constexpr const char* kSeparatorLine = "Разд";

// What a form prints in its corner: the standard, the form's number on the
// first sheet and on the following ones.
struct FormMark {
  const char* standard;
  const char* first;
  const char* next;
};

FormMark MarkOf(int document, int form) {
  const bool second = form == 2;
  switch (document) {
    case kTitlePage:
      return {"ГОСТ 3.1105-84  Форма", second ? "2" : "1", second ? "2" : "1"};
    case kReserveTitle:
      return {"ГОСТ 3.1105-84  Форма", "2", "2"};
    case kKitCard:
      return second ? FormMark{"ГОСТ 3.1407-86  Форма", "1", "1а"}
                    : FormMark{"ГОСТ 3.1123-84  Форма", "7", "7а"};
    case kToolingList:
      return {"ГОСТ 3.1122-84  Форма", second ? "2" : "3", second ? "2а" : "3а"};
    case kDocumentList:
      return {"ГОСТ 3.1122-84  Форма", second ? "4" : "5", second ? "4а" : "5а"};
    case kChangeRegister:
      return second ? FormMark{"Р 50-92-88  Форма", "4", "4"}
                    : FormMark{"ГОСТ 2.503-90  Форма", "3", "3"};
  }
  return {"", "", ""};
}

// Lays the lines out: separators after numbered lines when asked, the last
// sheet filled with empty lines.
class Feed {
 public:
  Feed(report::Layout& layout, bool separators) : layout_(layout), separators_(separators) {}
  void Band(const report::Band& band) {
    if (error_) return;
    report::Band b = band;
    if (separators_) b.push_back({kSeparatorLine, {}});
    error_ = Fatal(layout_.AddBand(b));
  }
  void Line(const char* kind, report::Values values) { Band({{kind, std::move(values)}}); }
  int Finish() {
    if (!error_) error_ = Fatal(layout_.FillSheet(kEmptyLine, separators_ ? kSeparatorLine : ""));
    return error_;
  }

 private:
  // A band taller than a sheet is placed over sheets and only noted.
  static int Fatal(int e) { return e == report::kLayoutBandTooTall ? 0 : e; }
  report::Layout& layout_;
  bool separators_;
  int error_ = 0;
};

void FeedTooling(const DocumentsSession& s, int form, Feed& feed) {
  const size_t nameWidth = form == 2 ? 40 : 80, codeWidth = 22;
  for (const ToolingLine& l : ToolingLines(s.operations, nameWidth, codeWidth)) {
    if (l.first)
      feed.Line("Т", {{"Опер", l.operation}, {"IO", l.name}, {"SIO", l.code}});
    else if (l.name.empty() && l.code.empty())
      feed.Line(kEmptyLine, {});
    else
      feed.Line("ТТ", {{"TT", l.name}, {"STT", l.code}});
  }
}

void FeedDocList(const DocumentsSession& s, Feed& feed) {
  for (const DocListLine& l : DocListLines(s.image)) {
    if (l.code.empty()) {
      feed.Line("Док", {{"ObDoc", l.designation}});
      continue;
    }
    // The name column tells the documents by their names in the list.
    const int named = l.code == W("ОК") ? 4 : kToolingList;
    feed.Line("Г",
              {{"ObDoc", l.designation}, {"KodDoc", l.code}, {"NameDoc", DocumentName(named)}});
  }
}

void FeedKit(const DocumentsSession& s, Feed& feed) {
  for (const KitLine& l : KitLines(s.image, s.operations)) {
    report::Values main(l.fields.begin(), l.fields.end());
    report::Values extra;
    for (const char* f : {"RazP", "ObshP", "TaktP"}) {
      extra[f] = main[f];
      main.erase(f);
    }
    report::Band band{{"К", main}};
    if (l.extraLine) band.push_back({"Я", extra});
    feed.Band(band);
  }
}

void FeedRegister(const DocumentOptions& o, Feed& feed) {
  static const char* const kFields[kRegisterFields] = {"Изм",     "Изменен", "Замен",   "Новых",
                                                       "аннулир", "всего",   "НомерДок"};
  for (const RegisterRow& row : o.registerRows) {
    report::Values v;
    for (int f = 0; f < kRegisterFields; ++f) v[kFields[f]] = row[f];
    feed.Line("Р", std::move(v));
  }
}

}  // namespace

bool IsSheetDocument(int document) {
  switch (document) {
    case kTitlePage:
    case kToolingList:
    case kKitCard:
    case kChangeRegister:
    case kDocumentList:
    case kReserveTitle:
      return true;
  }
  return false;
}

std::vector<std::string> FormCaptions(int document) {
  switch (document) {
    case kTitlePage:
      return {"ФОРМА  1   ГОСТ  3.1105-84 ", "ФОРМА  2   ГОСТ  3.1105-84 "};
    case kReserveTitle:
      return {"ФОРМА  2   ГОСТ  3.1105-84"};
    case kKitCard:
      return {"ФОРМЫ  7,7А  ГОСТ 3.1123-84", "ФОРМЫ  1,1А  ГОСТ 3.1407-86  "};
    case kToolingList:
      return {"ФОРМЫ  3,3А   ГОСТ  3.1122-84 ", "ФОРМЫ  2,2А   ГОСТ  3.1122-84  "};
    case kDocumentList:
      return {"ФОРМЫ  5,5А   ГОСТ  3.1122-84  ", "ФОРМЫ  4,4А   ГОСТ  3.1122-84  "};
    case kChangeRegister:
      return {"ФОРМА  3   ГОСТ  2.503-90  ", "Р50-92-88   ФОРМА  4 САПР  "};
  }
  return {};
}

bool HasLines(int document) {
  return IsSheetDocument(document) && document != kTitlePage && document != kReserveTitle;
}

std::string DocumentTemplate(int document, int form) {
  switch (document) {
    case kTitlePage:
      return form == 2 ? "title-form2" : "title-form1";
    case kReserveTitle:
      return "title-reserve";
    case kKitCard:
      return "kit";
    case kToolingList:
      return form == 2 ? "tooling-form2" : "tooling-form1";
    case kDocumentList:
      return "doclist";
    case kChangeRegister:
      return "register";
  }
  return "";
}

report::Supplies DocumentSupplies() {
  report::Supplies s;
  for (const auto& [name, value] : HeaderValues(PlanImage{}, DocumentSettings{}, ""))
    s.variables.insert(name);
  for (const char* v : {"NN", "Gost", "FontSize", "FontName", "ObKompl", "GlTehn"})
    s.variables.insert(v);
  std::set<std::string> kit;
  for (const KitField& f : kKitFields) kit.insert(f.name);
  s.lines["К"] = kit;
  s.lines["Я"] = {"RazP", "ObshP", "TaktP"};
  s.lines["Т"] = {"Опер", "IO", "SIO"};
  s.lines["ТТ"] = {"TT", "STT"};
  s.lines["Г"] = {"ObDoc", "KodDoc", "NameDoc"};
  s.lines["Док"] = {"ObDoc"};
  s.lines["Р"] = {"Изм", "Изменен", "Замен", "Новых", "аннулир", "всего", "НомерДок"};
  s.lines[kEmptyLine] = {};
  s.lines[kSeparatorLine] = {};
  return s;
}

DocumentOptions DefaultDocumentOptions(const DocumentsSession& s, int document) {
  DocumentOptions o;
  o.document = document;
  o.separators = s.settings.separators && HasLines(document);
  if (s.tables && IsTableOpen(s.tables->firm)) {
    o.registerNumber = ReadSettingText(s.tables->firm, 18, o.registerNumber);
    o.setDesignation = ReadSettingText(s.tables->firm, 46, o.setDesignation);
  }
  // Printing never creates the register; only its editor does.
  if (document == kChangeRegister && !s.plan.name.empty() && FileExists(RegisterPath(s.plan)))
    ReadRegister(RegisterPath(s.plan), o.registerRows);
  return o;
}

report::Values DocumentVariables(const DocumentsSession& s, const DocumentOptions& o) {
  report::Values v(s.header.begin(), s.header.end());
  const FormMark mark = MarkOf(o.document, o.form);
  v["Gost"] = W(mark.standard);
  v["NN"] = W(mark.first);
  v["FontSize"] = std::to_string(s.fontSize);
  v["FontName"] = s.fontName;
  v["GlTehn"] = o.chiefTechnologist;
  v["ObKompl"] = o.setDesignation;
  if (o.document == kToolingList)
    v["RegNMK"] = FindText(s.image.common, concepts::kToolingListNumber);
  if (o.document == kDocumentList)
    v["RegNMK"] = FindText(s.image.common, concepts::kDocumentListNumber);
  if (o.document == kChangeRegister) v["RegNMK"] = o.registerNumber;
  return v;
}

LaidOut LayOutDocument(const DocumentsSession& s, const DocumentOptions& o) {
  report::TemplateResult loaded =
      report::LoadBuiltinTemplate(DocumentTemplate(o.document, o.form), DocumentSupplies());
  if (!loaded.form) {
    LaidOut out;
    out.error = loaded.error;
    out.detail = loaded.detail;
    return out;
  }
  return LayOutDocument(s, o, *loaded.form);
}

LaidOut LayOutDocument(const DocumentsSession& s, const DocumentOptions& o,
                       const report::FormTemplate& given) {
  LaidOut out;
  report::FormTemplate form = given;
  form.size = s.fontSize * 10;
  report::Layout layout(form, DocumentVariables(s, o));
  layout.SetNextSheetValues({{"NN", W(MarkOf(o.document, o.form).next)}});
  Feed feed(layout, o.separators && HasLines(o.document));
  switch (o.document) {
    case kToolingList:
      FeedTooling(s, o.form, feed);
      break;
    case kDocumentList:
      FeedDocList(s, feed);
      break;
    case kKitCard:
      FeedKit(s, feed);
      break;
    case kChangeRegister:
      FeedRegister(o, feed);
      break;
  }
  out.error = HasLines(o.document) ? feed.Finish() : 0;
  out.pages = layout.Finish();
  if (s.fontName != "Times New Roman") out.pages.family = Cp1251ToUtf8(s.fontName);
  return out;
}

}  // namespace sovir::documents
