#include "documents/core/routecardreport.h"

#include "documents/report/layout.h"
#include "foundation/cp1251.h"

namespace sovir::documents {
namespace {

// The templates' line kinds for each band of a card, forms 1 and 2 / form 3.
struct Kinds {
  const char* operation;
  const char* equipment;
};
constexpr Kinds kFormKinds[2] = {{"А", "Б"}, {"В", "Г"}};
constexpr const char* kDocumentLine = "Док";
constexpr const char* kRouteLevelLine = "@";
constexpr const char* kContentLines[2] = {"О", "Т"};
constexpr const char* kEmptyLine = "Пусто";
constexpr const char* kSeparatorLine = "Разд";

report::Values Utf8Names(const Variables& v) {
  return report::Values(v.begin(), v.end());
}

const char* KindOf(const CardBand& band, int form) {
  const Kinds& k = kFormKinds[form == 3 ? 1 : 0];
  switch (band.kind) {
    case BandKind::Operation:
      return k.operation;
    case BandKind::Equipment:
      return k.equipment;
    case BandKind::Document:
      return kDocumentLine;
    case BandKind::RouteLevel:
      return kRouteLevelLine;
    case BandKind::Content:
      return band.values.at("AB") == kLetterT ? kContentLines[1] : kContentLines[0];
    case BandKind::Closing:
      return kEmptyLine;
    case BandKind::Separator:
      return kSeparatorLine;
  }
  return kEmptyLine;
}

// A band taller than a sheet is placed over sheets and only noted.
int Fatal(int layoutError) {
  return layoutError == report::kLayoutBandTooTall ? 0 : layoutError;
}

}  // namespace

std::string RouteCardTemplate(int form) {
  return "route-form" + std::to_string(form == 2 || form == 3 ? form : 1);
}

report::Supplies RouteCardSupplies() {
  report::Supplies s;
  for (const auto& [name, value] : HeaderValues(PlanImage{}, DocumentSettings{}, ""))
    s.variables.insert(name);
  for (const char* v : {"NN", "FontSize", "FontName"}) s.variables.insert(v);
  // The fields of an operation without values are all the fields there are.
  std::set<std::string> fields;
  PlanImage one;
  one.nodes.push_back({kOperationKind, 0, {}});
  const std::vector<RouteOperation> ops = ReadRouteOperations(one);
  for (const auto& [name, value] : ops.at(0).fields) fields.insert(name);
  fields.insert("OD");
  for (const Kinds& k : kFormKinds) {
    s.lines[k.operation] = fields;
    s.lines[k.equipment] = fields;
  }
  s.lines[kDocumentLine] = {"ObDoc"};
  s.lines[kRouteLevelLine] = {"PP"};
  for (const char* k : kContentLines) s.lines[k] = {"AB", "PPP"};
  s.lines[kEmptyLine] = {};
  s.lines[kSeparatorLine] = {};
  return s;
}

CardOptions DefaultCardOptions(const DocumentsSession& s, int document) {
  CardOptions o;
  o.kind = document == kRouteCard ? CardKind::Route : CardKind::RouteOperation;
  o.separators = s.settings.separators;
  return o;
}

LaidOut LayOutRouteCard(const DocumentsSession& s, const CardOptions& o) {
  report::TemplateResult loaded =
      report::LoadBuiltinTemplate(RouteCardTemplate(o.form), RouteCardSupplies());
  if (!loaded.form) {
    LaidOut out;
    out.error = loaded.error;
    out.detail = loaded.detail;
    return out;
  }
  return LayOutRouteCard(s, o, std::move(*loaded.form));
}

LaidOut LayOutRouteCard(const DocumentsSession& s, const CardOptions& o,
                        report::FormTemplate form) {
  LaidOut out;
  // The report font's size is the template's own size.
  form.size = s.fontSize * 10;
  const CardLayout shape = LayoutOfForm(o.form);
  report::Values variables = Utf8Names(s.header);
  variables["NN"] = shape.firstNN;
  variables["FontSize"] = std::to_string(s.fontSize);
  variables["FontName"] = s.fontName;
  report::Layout layout(form, std::move(variables));
  layout.SetNextSheetValues({{"NN", shape.laterNN}});
  const std::vector<CardBand> bands = CardBands(s.operations, o);
  for (size_t i = 0; i < bands.size() && out.error == 0; ++i) {
    const CardBand& b = bands[i];
    if (b.kind == BandKind::Separator) {
      out.error = Fatal(layout.AddSeparator(kSeparatorLine));
      continue;
    }
    // An operation's line, its document lines and its equipment line (with
    // their separators) stay together on one sheet.
    report::Band band{{KindOf(b, o.form), Utf8Names(b.values)}};
    if (b.kind == BandKind::Operation) {
      while (i + 1 < bands.size()) {
        const BandKind next = bands[i + 1].kind;
        if (next != BandKind::Document && next != BandKind::Equipment &&
            next != BandKind::Separator)
          break;
        ++i;
        band.push_back({KindOf(bands[i], o.form), Utf8Names(bands[i].values)});
        if (next == BandKind::Equipment) {
          if (i + 1 < bands.size() && bands[i + 1].kind == BandKind::Separator)
            band.push_back({KindOf(bands[++i], o.form), {}});
          break;
        }
      }
    }
    out.error = Fatal(layout.AddBand(band));
  }
  if (out.error == 0)
    out.error = Fatal(layout.FillSheet(kEmptyLine, o.separators ? kSeparatorLine : ""));
  out.pages = layout.Finish();
  if (s.fontName != "Times New Roman") out.pages.family = Cp1251ToUtf8(s.fontName);
  return out;
}

}  // namespace sovir::documents
