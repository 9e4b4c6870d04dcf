#include "documents/core/opcardreport.h"

#include <map>

#include "documents/report/layout.h"
#include "foundation/cp1251.h"

namespace sovir::documents {
namespace {

constexpr const char* kEmptyLine = "Пусто";
constexpr const char* kSeparatorLine = "Разд";
constexpr const char* kTimedLine = "Овр";
constexpr const char* kRegimeLine = "Р";
constexpr const char* kInspectionLine = "К";

report::Values Utf8Names(const Variables& v) {
  return report::Values(v.begin(), v.end());
}

// The machining and fitter's card lines as the templates' kinds and fields.
report::Line ContentLine(const OperationLine& l) {
  if (l.letter == kLetterP)
    return {kRegimeLine,
            {{"AB", l.letter},
             {"ПИ", l.regime.pi},
             {"DB", l.regime.db},
             {"L", l.regime.l},
             {"t", l.regime.t},
             {"i", l.regime.i},
             {"S", l.regime.s},
             {"n", l.regime.n},
             {"v", l.regime.v}}};
  if (l.timed)
    return {kTimedLine, {{"AB", l.letter}, {"PPP", l.text}, {"То", l.mainTime}, {"Тв", l.auxTime}}};
  return {l.letter == kLetterT ? "Т" : "О", {{"AB", l.letter}, {"PPP", l.text}}};
}

report::Line InspectionBand(const InspectionLine& l) {
  return {kInspectionLine,
          {{"PER", l.per}, {"KodTo", ""}, {"IN", l.in}, {"PK", l.pk}, {"TOTV", l.totv}}};
}

// A band taller than a sheet is placed over sheets and only noted.
int Fatal(int layoutError) {
  return layoutError == report::kLayoutBandTooTall ? 0 : layoutError;
}

}  // namespace

std::string OperationCardTemplate(OperationCardKind kind, int form) {
  switch (kind) {
    case OperationCardKind::Inspection:
      return "oper-control";
    case OperationCardKind::Fitter:
      return "oper-fitter";
    case OperationCardKind::Machining:
      break;
  }
  return form == 3 ? "oper-sapr" : form == 2 ? "oper-form2" : "oper-form3";
}

report::Supplies OperationCardSupplies() {
  report::Supplies s;
  for (const auto& [name, value] : HeaderValues(PlanImage{}, DocumentSettings{}, ""))
    s.variables.insert(name);
  for (const char* v : {"NN", "cGOST", "Sles", "Kontr", "TK", "FontSize", "FontName"})
    s.variables.insert(v);
  // The fields of an operation without values are all the fields there are.
  PlanImage one;
  one.nodes.push_back({kOperationKind, 0, {}});
  const std::vector<CardOperation> ops = ReadCardOperations(one);
  for (const auto& [name, value] : ops.at(0).fields) s.variables.insert(name);
  for (const char* k : {"О", "Т"}) s.lines[k] = {"AB", "PPP"};
  s.lines[kTimedLine] = {"AB", "PPP", "То", "Тв"};
  s.lines[kRegimeLine] = {"AB", "ПИ", "DB", "L", "t", "i", "S", "n", "v"};
  s.lines[kInspectionLine] = {"PER", "KodTo", "IN", "PK", "TOTV"};
  s.lines[kEmptyLine] = {};
  s.lines[kSeparatorLine] = {};
  return s;
}

OperationCardOptions DefaultOperationCardOptions(const DocumentsSession& s) {
  OperationCardOptions o;
  o.separators = s.settings.separators;
  o.fitter = true;
  o.inspection = true;
  return o;
}

LaidOut LayOutOperationCard(const DocumentsSession& s, const OperationCardOptions& o) {
  const report::Supplies supplies = OperationCardSupplies();
  return LayOutOperationCard(s, o, [&supplies](const std::string& name) {
    return report::LoadBuiltinTemplate(name, supplies);
  });
}

LaidOut LayOutOperationCard(const DocumentsSession& s, const OperationCardOptions& o,
                            const TemplateLoader& load) {
  LaidOut out;
  std::map<std::string, report::FormTemplate> forms;
  auto formOf = [&](const std::string& name) -> const report::FormTemplate* {
    auto it = forms.find(name);
    if (it != forms.end()) return &it->second;
    report::TemplateResult loaded = load(name);
    if (!loaded.form) {
      out.error = loaded.error;
      out.detail = loaded.detail;
      return nullptr;
    }
    loaded.form->size = s.fontSize * 10;  // the report font's size is the template's own
    return &forms.emplace(name, std::move(*loaded.form)).first->second;
  };
  const std::vector<CardOperation> ops = ReadCardOperations(s.image);
  const ContentOptions content{OperationLineWidth(o.form, s.fontSize),
                               s.settings.operationCardLayout > 0, s.settings.cuttingLines};
  report::Values common = Utf8Names(s.header);
  common["FontSize"] = std::to_string(s.fontSize);
  common["FontName"] = s.fontName;
  common["TK"] = "";

  // One operation's sheets appended to the card.
  auto layOut = [&](const CardOperation* op) {
    const OperationCardKind kind =
        op ? CardKindOf(*op, s.settings, o) : OperationCardKind::Machining;
    const report::FormTemplate* form = formOf(OperationCardTemplate(kind, o.form));
    if (!form) return;
    const CardTitles titles = TitlesOf(kind, o.form);
    report::Values variables = common;
    if (op) {
      for (const auto& [name, value] : op->fields) variables[name] = value;
      variables["RegNMK"] = op->registration;
    }
    variables["NN"] = titles.firstNN;
    variables["cGOST"] = titles.firstGost;
    const bool inFitter = op && op->code && s.settings.fitter.Contains(*op->code);
    const bool inInspection = op && op->code && s.settings.inspection.Contains(*op->code);
    variables["Sles"] = inFitter ? "1" : "0";
    variables["Kontr"] = inInspection ? "1" : "0";
    report::Layout layout(*form, std::move(variables));
    layout.SetNextSheetValues({{"NN", titles.laterNN}, {"cGOST", titles.laterGost}});
    std::vector<report::Line> lines;
    if (op && kind == OperationCardKind::Inspection) {
      for (const InspectionLine& l : InspectionLines(*op)) lines.push_back(InspectionBand(l));
    } else if (op) {
      for (const OperationLine& l : OperationContentLines(*op, content))
        lines.push_back(ContentLine(l));
    }
    for (const report::Line& line : lines) {
      if (out.error == 0) out.error = Fatal(layout.AddLine(line));
      if (out.error == 0 && o.separators) out.error = layout.AddSeparator(kSeparatorLine);
    }
    if (out.error == 0)
      out.error = Fatal(layout.FillSheet(kEmptyLine, o.separators ? kSeparatorLine : ""));
    report::Document doc = layout.Finish();
    const int offset = static_cast<int>(out.pages.pages.size());
    for (report::FitNote& f : doc.fitted) {
      f.page += offset;
      out.pages.fitted.push_back(std::move(f));
    }
    for (report::Page& p : doc.pages) out.pages.pages.push_back(std::move(p));
  };

  const bool all = o.checked.empty();
  for (size_t i = 0; i < ops.size() && out.error == 0; ++i)
    if (all || o.checked.count(i)) layOut(&ops[i]);
  // A plan without operations still prints the card's first sheet.
  if (out.pages.pages.empty() && out.error == 0) layOut(nullptr);
  if (s.fontName != "Times New Roman") out.pages.family = Cp1251ToUtf8(s.fontName);
  return out;
}

}  // namespace sovir::documents
