#include "documents/core/routecard.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "documents/core/textbreak.h"
#include "foundation/cp1251.h"
#include "foundation/values.h"
#include "refdb/concept_codes.h"

namespace sovir::documents {

const std::string kLetterO = W("О");
const std::string kLetterT = W("Т");

namespace {

namespace c = concepts;

Variables OperationFields(const ValueBlock& op, const ValueBlock& second) {
  Variables f;
  f["Ceh"] = WholeOrBlank(op, second, c::kWorkshop, 9999, 4);
  f["Уч"] = WholeOrBlank(op, second, c::kSection, 99, 2);
  f["Рм"] = WholeOrBlank(op, second, c::kWorkplace, 99, 2);
  std::optional<double> number = Number(op, second, c::kOperationNumber);
  f["Опер"] = number ? Padded(std::llround(*number), 4) : "";
  const std::string name = First(Text(op, second, c::kOperationName), 30);
  f["NameOper"] = name;
  std::optional<double> code = Number(op, second, c::kOperationCode);
  std::string kod;
  if (code && std::llround(*code) != 65535) kod = " " + Padded(std::llround(*code), 4);
  f["Код"] = kod + " " + name;
  f["Код_оборудования"] = First(Text(op, second, c::kEquipmentCode), 14) + "      " +
                          First(Text(op, second, c::kEquipmentName), 50);
  f["См"] = WholeOrBlank(op, second, c::kShift, 255);
  f["Проф"] = First(Text(op, second, c::kProfession), 6);
  f["Р"] = WholeOrBlank(op, second, c::kGrade, 255);
  f["Ут"] = WholeOrBlank(op, second, c::kWorkingConditions, 9999);
  f["Кр"] = WholeOrBlank(op, second, c::kWorkers, 255);
  f["КОИД"] = WholeOrBlank(op, second, c::kPartsAtOnce, 255);
  f["Ен"] = WholeOrBlank(op, second, c::kNormUnit, 9999);
  f["Оп"] = WholeOrBlank(op, second, c::kBatchSize, 9999);
  f["Кшт"] = Decimals(op, second, c::kPieceCoefficient, 1, 999999.999);
  f["Тпз"] = Decimals(op, second, c::kOperationSetupTime, 2, 99999.9999);
  f["Тшт"] = Decimals(op, second, c::kPieceTimeTotal, 2, 99999.9999);
  return f;
}

Transition ReadTransition(const ValueBlock& b) {
  Transition t;
  std::string text = FindText(b, c::kTransitionText);
  if (!text.empty() && text[0] == '@') {
    t.routeLevel = true;
    text.erase(0, 1);
  }
  if (!text.empty() && text[0] == '$') text.erase(0, 1);
  std::optional<int64_t> level = FindWhole(b, c::kRouteLevel);
  if (level && *level == 1) t.routeLevel = true;
  t.text = text;
  return t;
}

void Append(std::vector<CardLine>& out, const std::string& letter, const std::string& text,
            size_t maxLen) {
  for (std::string& line : BreakText(text, maxLen)) out.push_back({letter, std::move(line)});
}

}  // namespace

std::vector<RouteOperation> ReadRouteOperations(const PlanImage& plan) {
  std::vector<RouteOperation> ops;
  const std::vector<PlanNode>& nodes = plan.nodes;
  ForEachOperation(plan, [&](size_t i, const ValueBlock& op, const ValueBlock& second) {
    RouteOperation r;
    r.fields = OperationFields(op, second);
    r.document = TrimBlanks(Text(op, second, c::kOperationDocument));
    r.listText = r.fields["Опер"] + "   " + r.fields["NameOper"];
    for (size_t j = i + 1; j < nodes.size() && nodes[j].kind != kOperationEndKind; ++j) {
      if (nodes[j].kind == kTransitionKind) {
        r.transitions.push_back(ReadTransition(nodes[j].block));
      } else if (nodes[j].kind == kToolKind && !r.transitions.empty()) {
        Transition& t = r.transitions.back();
        t.tools.push_back(ReadTool(nodes[j].block, t.tools));
      }
      // Sub-operation markers (41, 42), kit entries and regimes print nothing.
    }
    ops.push_back(std::move(r));
  });
  return ops;
}

std::vector<CardLine> ContentLines(const RouteOperation& op, size_t maxLen, bool transitionsOnly) {
  std::vector<CardLine> out;
  for (const Transition& t : op.transitions) {
    if (t.routeLevel) continue;
    Append(out, kLetterO, t.text, maxLen);
    if (transitionsOnly) continue;
    for (const std::string& group : ToolGroups(t.tools)) Append(out, kLetterT, group, maxLen);
  }
  return out;
}

std::vector<CardLine> RouteLevelLines(const RouteOperation& op, size_t maxLen) {
  std::vector<CardLine> out;
  for (const Transition& t : op.transitions)
    if (t.routeLevel) Append(out, kLetterO, t.text, maxLen);
  return out;
}

std::vector<CardLine> ToolListLines(const RouteOperation& op, size_t maxLen) {
  std::set<std::tuple<int, int, std::string>> distinct;
  for (const Transition& t : op.transitions)
    for (const Tool& tool : t.tools) {
      auto [known, kind] = KindOrder(tool.kind);
      distinct.emplace(known, kind, tool.designation);
    }
  std::string text;
  for (const auto& [known, kind, designation] : distinct)
    text += (text.empty() ? "" : "; ") + designation;
  std::vector<CardLine> out;
  Append(out, kLetterT, text, maxLen);
  return out;
}

std::vector<std::string> DocumentPieces(const std::string& document, size_t first, size_t rest) {
  std::vector<std::string> pieces{First(document, first)};
  for (size_t at = first; at < document.size(); at += rest)
    pieces.push_back(document.substr(at, rest));
  return pieces;
}

CardLayout LayoutOfForm(int form) {
  if (form == 3) return {85, 80, 195, "3 ", W("3Б"), 4};
  return {120, 60, 195, form == 2 ? "2 " : "1 ", W("1Б"), 3};
}

std::vector<CardBand> CardBands(const std::vector<RouteOperation>& ops, const CardOptions& o) {
  const CardLayout layout = LayoutOfForm(o.form);
  std::vector<CardBand> bands;
  auto add = [&](BandKind kind, size_t op, Variables values) {
    bands.push_back({kind, op, std::move(values)});
    if (o.separators) bands.push_back({BandKind::Separator, op, {}});
  };
  const bool all = o.checked.empty();
  for (size_t i = 0; i < ops.size(); ++i) {
    const RouteOperation& op = ops[i];
    const bool checked = o.checked.count(i) > 0;
    if (o.kind == CardKind::RouteOperation && !checked && !all) continue;
    for (const CardLine& l : RouteLevelLines(op, layout.maxLen))
      add(BandKind::RouteLevel, i, {{"PP", l.text}});
    const std::vector<std::string> pieces =
        DocumentPieces(op.document, layout.firstKod, layout.nextKod);
    Variables line = op.fields;
    line["OD"] = pieces[0];
    add(BandKind::Operation, i, std::move(line));
    for (size_t p = 1; p < pieces.size(); ++p) add(BandKind::Document, i, {{"ObDoc", pieces[p]}});
    add(BandKind::Equipment, i, op.fields);
    const bool content = o.kind == CardKind::RouteOperation || checked;
    if (content) {
      std::vector<CardLine> lines = ContentLines(op, layout.maxLen, o.toolsAfter);
      if (o.toolsAfter)
        for (CardLine& l : ToolListLines(op, layout.maxLen)) lines.push_back(std::move(l));
      for (CardLine& l : lines) add(BandKind::Content, i, {{"AB", l.letter}, {"PPP", l.text}});
    }
    add(BandKind::Closing, i, {});
  }
  return bands;
}

}  // namespace sovir::documents
