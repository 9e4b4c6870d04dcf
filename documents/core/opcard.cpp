#include "documents/core/opcard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "documents/core/routecard.h"
#include "documents/core/textbreak.h"
#include "foundation/cp1251.h"
#include "foundation/values.h"
#include "refdb/concept_codes.h"

namespace sovir::documents {

const std::string kLetterP = W("Р");

namespace {

namespace c = concepts;

constexpr uint16_t kCardMaterial = 2018;  // the material as the operation card prints it
constexpr double kTimeBound = 99999.9999;
constexpr size_t kControlCodeSize = 8;
constexpr size_t kShorterForTimes = 18;

const std::string kBlankLine(7, ' ');

// A regime value: shown when greater than 0 and below the bound.
bool Shown(std::optional<double> v) {
  return v && *v > 0 && *v < kTimeBound;
}

std::string Whole(std::optional<double> v) {
  return Shown(v) ? std::to_string(std::llround(*v)) : "";
}

std::string UpToThree(std::optional<double> v) {
  return Shown(v) ? UpToThreeDecimals(*v) : "";
}

// The value from the first of the blocks that has it.
std::optional<double> FirstNumber(std::initializer_list<const ValueBlock*> blocks, uint16_t code) {
  for (const ValueBlock* b : blocks)
    if (b)
      if (std::optional<double> v = FindNumber(*b, code)) return v;
  return std::nullopt;
}

// The operation's hardness; the design data's when the operation has none.
std::string Hardness(const ValueBlock& op, const ValueBlock& second, const ValueBlock& design) {
  const bool own = Number(op, second, c::kHardnessFrom).has_value();
  auto value = [&](uint16_t code) {
    return own ? Number(op, second, code) : FindNumber(design, code);
  };
  std::optional<double> from = value(c::kHardnessFrom);
  if (!from) return "";
  static const char* const kScales[] = {"HB", "HRC", "HV"};
  std::optional<double> scale = value(c::kHardnessKind);
  const int64_t s = scale ? std::llround(*scale) : 0;
  std::string text = s >= 0 && s <= 2 ? kScales[s] : "";
  char buf[64];
  std::snprintf(buf, sizeof buf, " %.2f", *from);
  text += buf;
  if (std::optional<double> to = value(c::kHardnessTo)) {
    std::snprintf(buf, sizeof buf, "-%.2f", *to);
    text += buf;
  }
  return text;
}

Variables CardFields(const ValueBlock& op, const ValueBlock& second, const ValueBlock& design) {
  Variables f;
  f["Ceh"] = WholeOrBlank(op, second, c::kWorkshop, 9999, 4);
  f["Уч"] = WholeOrBlank(op, second, c::kSection, 99, 2);
  f["Рм"] = WholeOrBlank(op, second, c::kWorkplace, 99, 2);
  f["KodOper"] = WholeOrBlank(op, second, c::kOperationCode, 9999999);
  f["MI"] = std::string(1, ' ');  // assigning " " trips a false -Wrestrict of GCC 12
  f["ОбДок"] = TrimBlanks(Text(op, second, c::kOperationDocument));
  std::optional<double> number = Number(op, second, c::kOperationNumber);
  f["Опер"] = number ? Padded(std::llround(*number), 4) : "";
  f["NameOper"] = First(Text(op, second, c::kOperationName), 30);
  f["Материал"] = First(FindText(design, kCardMaterial), 50);
  f["Твердость"] = Hardness(op, second, design);
  f["КОИД"] = WholeOrBlank(op, second, c::kPartsAtOnce, 255);
  f["KodOb"] = Text(op, second, c::kEquipmentCode);
  f["ЧПУ"] = Text(op, second, c::kEquipmentName);
  f["ОбПрог"] = Text(op, second, c::kOperationProgram);
  f["То"] = Decimals(op, second, c::kOperationMainTime, 3, kTimeBound);
  f["Тв"] = Decimals(op, second, c::kOperationAuxTime, 3, kTimeBound);
  f["Тпз"] = Decimals(op, second, c::kOperationSetupTime, 3, kTimeBound);
  f["Тшт"] = Decimals(op, second, c::kPieceTimeTotal, 3, kTimeBound);
  f["СОЖ"] = Text(op, second, c::kCoolant);
  return f;
}

CardTransition ReadCardTransition(const ValueBlock& b) {
  CardTransition t;
  std::string text = FindText(b, c::kTransitionText);
  if (!text.empty() && text[0] == '$') {
    t.numbered = false;
    text.erase(0, 1);
  }
  const size_t at = text.find('@');
  if (at != std::string::npos) {
    t.controlCode = text.substr(at + 1, kControlCodeSize);
    text.erase(at, 1 + t.controlCode.size());
  }
  t.text = text;
  t.mainTime = FindNumber(b, c::kMainTime);
  t.auxTime = FindNumber(b, c::kAuxiliaryTime);
  return t;
}

RegimeValues ReadRegime(const ValueBlock& regime, const ValueBlock& transition,
                        const std::vector<const ValueBlock*>& tools) {
  RegimeValues r;
  std::optional<double> pi = FirstNumber({&regime, &transition}, c::kToolNumber);
  for (size_t i = 0; !pi && i < tools.size(); ++i) pi = FindNumber(*tools[i], c::kToolNumber);
  if (pi && *pi >= 1 && *pi <= 99998) r.pi = std::to_string(std::llround(*pi));
  r.db = Decimals(FirstNumber({&transition, &regime}, c::kDiameter), 2, kTimeBound);
  r.l = UpToThree(FirstNumber({&transition, &regime}, c::kLength));
  r.t = UpToThree(FirstNumber({&regime, &transition}, c::kDepth));
  r.i = Whole(FirstNumber({&regime, &transition}, c::kPasses));
  r.s = UpToThree(FirstNumber({&regime, &transition}, c::kFeed));
  r.n = Whole(FirstNumber({&regime, &transition}, c::kSpeed));
  r.v = UpToThree(FirstNumber({&regime, &transition}, c::kVelocity));
  return r;
}

OperationLine Plain(const std::string& letter, std::string text) {
  OperationLine l;
  l.letter = letter;
  l.text = std::move(text);
  return l;
}

// "n. " before a numbered transition's text.
std::string NumberedText(const CardTransition& t, int& number) {
  return t.numbered ? std::to_string(++number) + ". " + t.text : t.text;
}

}  // namespace

std::string RegimeText(const RegimeValues& r) {
  return r.pi + ";" + r.db + "; " + r.l + ";" + r.t + ";" + r.i + ";" + r.s + ";" + r.n + ";" + r.v;
}

std::vector<CardOperation> ReadCardOperations(const PlanImage& plan) {
  std::vector<CardOperation> ops;
  const std::vector<PlanNode>& nodes = plan.nodes;
  ForEachOperation(plan, [&](size_t i, const ValueBlock& op, const ValueBlock& second) {
    CardOperation r;
    r.fields = CardFields(op, second, plan.design);
    const std::string registration = TrimBlanks(FindText(op, c::kRegistration));
    if (!registration.empty()) r.registration = registration;
    if (std::optional<int64_t> code = FindWhole(op, c::kOperationCode)) r.code = code;
    r.listText = r.fields["Опер"] + "   " + r.fields["NameOper"];
    const ValueBlock* transition = nullptr;
    std::vector<const ValueBlock*> toolBlocks;
    for (size_t j = i + 1; j < nodes.size() && nodes[j].kind != kOperationEndKind; ++j) {
      const PlanNode& n = nodes[j];
      if (n.kind == kTransitionKind) {
        r.transitions.push_back(ReadCardTransition(n.block));
        transition = &n.block;
        toolBlocks.clear();
      } else if (n.kind == kToolKind && transition) {
        CardTransition& t = r.transitions.back();
        t.tools.push_back(ReadTool(n.block, t.tools));
        toolBlocks.push_back(&n.block);
      } else if (n.kind == kRegimeKind && transition && !r.transitions.back().regime) {
        r.transitions.back().regime = ReadRegime(n.block, *transition, toolBlocks);
      }
    }
    ops.push_back(std::move(r));
  });
  return ops;
}

OperationCardKind CardKindOf(const CardOperation& op, const DocumentSettings& s,
                             const OperationCardOptions& o) {
  if (o.form == 3 || !op.code) return OperationCardKind::Machining;
  if (o.fitter && s.fitter.Contains(*op.code)) return OperationCardKind::Fitter;
  if (o.inspection && s.inspection.Contains(*op.code)) return OperationCardKind::Inspection;
  return OperationCardKind::Machining;
}

size_t OperationLineWidth(int form, int fontSize) {
  // Widths by font size below 10, 10 and 11, 12, 14, any other.
  static constexpr size_t kWide[] = {190, 152, 125, 110, 100};
  static constexpr size_t kNarrow[] = {120, 105, 90, 70, 60};
  const size_t* w = form == 3 ? kNarrow : kWide;
  if (fontSize < 10) return w[0];
  if (fontSize <= 11) return w[1];
  if (fontSize == 12) return w[2];
  if (fontSize == 14) return w[3];
  return w[4];
}

std::vector<OperationLine> OperationContentLines(const CardOperation& op, const ContentOptions& o) {
  std::vector<OperationLine> out;
  const size_t width =
      o.timesOnLines ? (o.width > kShorterForTimes ? o.width - kShorterForTimes : 1) : o.width;
  int number = 0;
  for (const CardTransition& t : op.transitions) {
    const size_t first = out.size();
    for (std::string& line : BreakText(NumberedText(t, number), width))
      out.push_back(Plain(kLetterO, std::move(line)));
    if (o.timesOnLines) {
      if (out.size() == first) out.push_back(Plain(kLetterO, ""));
      OperationLine& last = out.back();
      last.timed = true;
      last.mainTime = Decimals(t.mainTime, 3, kTimeBound);
      last.auxTime = Decimals(t.auxTime, 3, kTimeBound);
    }
    for (const std::string& group : ToolGroups(t.tools))
      for (std::string& line : BreakText(group, o.width))
        out.push_back(Plain(kLetterT, std::move(line)));
    if (o.regimeLines && t.regime) {
      OperationLine r;
      r.letter = kLetterP;
      r.regime = *t.regime;
      out.push_back(std::move(r));
    }
  }
  if (out.empty()) out.push_back(Plain("", kBlankLine));
  return out;
}

std::vector<InspectionLine> InspectionLines(const CardOperation& op) {
  std::vector<InspectionLine> out;
  int number = 0;
  for (const CardTransition& t : op.transitions) {
    const std::vector<std::string> text = BreakText(NumberedText(t, number), kInspectionTextWidth);
    std::vector<Tool> tools = t.tools;
    std::stable_sort(tools.begin(), tools.end(), [](const Tool& a, const Tool& b) {
      return KindOrder(a.kind) < KindOrder(b.kind);
    });
    std::vector<std::string> toolLines;
    for (const Tool& tool : tools)
      for (std::string& line : BreakText(tool.designation, kInspectionToolWidth))
        toolLines.push_back(std::move(line));
    const size_t count = std::max({text.size(), toolLines.size(), size_t{1}});
    for (size_t k = 0; k < count; ++k) {
      InspectionLine l;
      if (k < text.size()) l.per = text[k];
      if (k < toolLines.size()) l.in = toolLines[k];
      if (k == 0) {
        l.pk = t.controlCode;
        l.totv = Decimals(t.mainTime ? t.mainTime : t.auxTime, 2, kTimeBound);
      }
      out.push_back(std::move(l));
    }
  }
  if (out.empty()) out.push_back({kBlankLine, "", "", ""});
  return out;
}

CardTitles TitlesOf(OperationCardKind kind, int form) {
  switch (kind) {
    case OperationCardKind::Fitter:
      return {"1", W("1А"), W("3.1407-86 ФОРМА 1"), W("3.1407-86 ФОРМА 1А")};
    case OperationCardKind::Inspection:
      return {"2", W("2А"), W("3.1502-85 ФОРМА 2"), W("3.1502-85 ФОРМА 2А")};
    case OperationCardKind::Machining:
      break;
  }
  // The system's own form keeps the Latin A of its later sheets.
  if (form == 3) return {W("3 САПР"), W("2A САПР"), "", ""};
  if (form == 2) return {"2", W("2А"), W("3.1404-86 ФОРМА 2"), W("3.1404-86 ФОРМА 2А")};
  return {"3", W("2А"), W("3.1404-86 ФОРМА 3"), W("3.1404-86 ФОРМА 2А")};
}

}  // namespace sovir::documents
