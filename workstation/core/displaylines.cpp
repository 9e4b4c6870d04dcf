#include "workstation/core/displaylines.h"

#include <algorithm>
#include <optional>

#include "foundation/messages.h"
#include "foundation/values.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"

namespace sovir {
namespace {

using namespace concepts;

constexpr size_t kValuesCode = 37, kValuesAux = 52, kValuesLast = 67;  // header positions from 0
constexpr int kHeaderWidth = 77;
constexpr int kPlainEquipmentWidth = 78;
constexpr int kToolKinds = 7;

std::string Blanks(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}
std::string Cut(const std::string& text, size_t n) {
  return text.substr(0, n);
}
std::string Pad(const std::string& text, int width) {
  return PadRight(text, ' ', width);
}

// The values of a line's block and, when given, a second block asked after it.
class Fields {
 public:
  explicit Fields(const ValueBlock& first, const ValueBlock* second = nullptr)
      : first_(first), second_(second) {}

  std::optional<Value> Get(uint16_t code) const {
    if (std::optional<Value> v = FindEntry(first_, code)) return v;
    return second_ ? FindEntry(*second_, code) : std::nullopt;
  }
  std::string Text(uint16_t code) const {
    std::optional<Value> v = Get(code);
    return v ? ValueToText(*v) : std::string();
  }
  std::optional<int64_t> Integer(uint16_t code) const {
    std::optional<Value> v = Get(code);
    if (!v || v->Letter() == 'C') return std::nullopt;
    return AsLong(*v);
  }
  std::optional<NumberPayload> Number(uint16_t code) const {
    std::optional<Value> v = Get(code);
    if (!v) return std::nullopt;
    switch (v->Letter()) {
      case 'R':
      case 'O':
        return v->NumberPart();
      case 'I':
      case 'K':
        return RealToNumber(static_cast<double>(AsLong(*v)));
      default:
        return std::nullopt;
    }
  }

 private:
  const ValueBlock& first_;
  const ValueBlock* second_;
};

ValueBlock BlockOf(const PlanLine* line) {
  ValueBlock b;
  // An unreadable block has been reported; its line is still shown, blank.
  if (!line || !ReadLineBlock(line, b)) InitBlock(b, line ? line->kind : 0);
  return b;
}

// Zero-padded digits; blanks when missing or equal to `none`.
std::string Digits(std::optional<int64_t> v, int width, std::optional<int64_t> none = {}) {
  if (!v || v == none) return Blanks(width);
  if (*v < 0) return Pad(std::to_string(*v), width);
  return PadLeft(std::to_string(*v), '0', width);
}

// A number with `decimals`, padded to `width`; blanks unless it is positive
// (and not above `limit` when one is given; a stored real of the limit
// itself may come back a hair above it).
std::string PositiveNumber(std::optional<NumberPayload> n, int decimals, int width,
                           double limit = 0) {
  if (!n) return Blanks(width);
  const double x = NumberToReal(*n);
  if (!(x > 0) || (limit > 0 && x > limit * (1 + 1e-9))) return Blanks(width);
  return Pad(FormatNumber(*n, 0, decimals), width);
}

// An integer in [from, to], padded; blanks otherwise.
std::string CountIn(std::optional<int64_t> v, int64_t from, int64_t to, int width) {
  if (!v || *v < from || *v > to) return Blanks(width);
  return Pad(std::to_string(*v), width);
}

TFullListItem Item(uint8_t code, PlanLine* line, PlanLine* source, std::string text) {
  TFullListItem item;
  item.code = code;
  item.shown = code == kCodeSubOperation ? ' ' : code;
  item.text = std::move(text);
  item.line = line;
  item.source = source;
  return item;
}

// --- operation ---

std::string OperationText(const Fields& f) {
  const std::optional<int64_t> code = f.Integer(kOperationCode);
  std::string text =
      Digits(f.Integer(kWorkshop), 4, 9999) + " " + Digits(f.Integer(kSection), 2, 99) + "  " +
      Digits(f.Integer(kWorkplace), 2, 99) + "  " + Digits(f.Integer(kOperationNumber), 4) + " ";
  text += code && *code != 65535 ? " " + Digits(code, 4) : Blanks(5);
  text +=
      "  " + Pad(Cut(f.Text(kOperationName), 30), 32) + Pad(Cut(f.Text(kOperationProgram), 24), 24);
  return text;
}

std::string DocumentText(const Fields& f) {
  return Pad(Cut(f.Text(kOperationDocument), 55), 58) + Pad(f.Text(kRegistration), 16);
}

// The text of a hardness kind: the comment of its entry in the value list
// of concept 140; empty when the list or the value is not there.
std::string HardnessKindText(const Value& v) {
  DesignSession& s = Session();
  if (!s.databaseOpen) return {};
  std::optional<ConseptRecord> record = ReadConcept(s.tables.consept, kHardnessKind);
  if (!record) return {};
  std::optional<std::vector<ValueListEntry>> list = ReadValueList(s.tables.consval, *record);
  if (!list) return {};
  // The list writes numbers with five decimals; compare in that form.
  const std::string wanted = TrimBlanks(
      v.Letter() == 'R' || v.Letter() == 'O' ? FormatNumber(v.NumberPart(), 0, 5) : ValueToText(v));
  for (const ValueListEntry& e : *list) {
    const size_t bar = e.text.find('|');
    if (TrimBlanks(e.text.substr(0, bar)) != wanted) continue;
    return bar == std::string::npos ? std::string() : e.text.substr(bar + 1);
  }
  return {};
}

std::string EquipmentText(const Fields& f) {
  std::string text = Pad(Cut(f.Text(kEquipmentCode), 14), 15) +
                     Pad(Cut(f.Text(kEquipmentName), 18), 19) + Pad(Cut(f.Text(kCoolant), 25), 26);
  std::optional<Value> kind = f.Get(kHardnessKind);
  if (!kind) return Pad(text, kPlainEquipmentWidth);
  text += Pad(HardnessKindText(*kind), 7);
  for (uint16_t code : {kHardnessFrom, kHardnessTo})
    text += Pad(PositiveNumber(f.Number(code), 1, 5, 999.9), 6);
  return text;
}

struct NormField {
  uint16_t code;
  int width1, width2;        // by norming mode
  int decimals1, decimals2;  // for numbers; -1 the value's own text form
  size_t cut;                // texts: first characters only (0 all)
};

constexpr NormField kNormFields[] = {
    {kShift, 4, 4, -1, -1, 0},           {kProfession, 7, 6, -1, -1, 5},
    {kGrade, 6, 4, -1, -1, 0},           {kWorkingConditions, 6, 5, -1, -1, 0},
    {kWorkers, 4, 4, -1, -1, 0},         {kPartsAtOnce, 5, 4, -1, -1, 0},
    {kNormUnit, 6, 5, -1, -1, 0},        {kBatchSize, 6, 5, -1, -1, 0},
    {kPieceCoefficient, 11, 4, 3, 1, 0}, {kOperationSetupTime, 11, 9, 4, 4, 0},
};
constexpr NormField kNormTimes1[] = {{kPieceTimeTotal, 10, 0, 4, 0, 0}};
constexpr NormField kNormTimes2[] = {{kOperationMainTime, 0, 9, 0, 4, 0},
                                     {kOperationAuxTime, 0, 9, 0, 4, 0},
                                     {kPieceTimeTotal, 0, 8, 0, 4, 0}};

std::string NormValue(const Fields& f, const NormField& field, int mode) {
  std::optional<Value> v = f.Get(field.code);
  if (!v) return {};
  const int decimals = mode == 1 ? field.decimals1 : field.decimals2;
  if ((v->Letter() == 'R' || v->Letter() == 'O') && decimals >= 0)
    return FormatNumber(v->NumberPart(), 0, decimals);
  std::string text = ValueToText(*v);
  return field.cut ? Cut(text, field.cut) : text;
}

std::string NormsText(const Fields& f, int mode) {
  std::string text;
  auto add = [&](const NormField& field) {
    text += Pad(NormValue(f, field, mode), mode == 1 ? field.width1 : field.width2);
  };
  for (const NormField& field : kNormFields) add(field);
  if (mode == 1)
    for (const NormField& field : kNormTimes1) add(field);
  else
    for (const NormField& field : kNormTimes2) add(field);
  return text;
}

// --- transition, regimes, tools ---

// A time of the values field: 4 decimals within (0, 999.9999], else blank.
std::string ValueTime(const Fields& f, uint16_t code) {
  return PositiveNumber(f.Number(code), 4, kValueFieldWidth, 999.9999);
}

std::string TransitionValues(const Fields& f, int mode) {
  std::optional<int64_t> key = f.Integer(kTransitionKey);
  return Pad(key ? std::to_string(*key) : std::string(), kValueFieldWidth) +
         ValueTime(f, kAuxiliaryTime) + ValueTime(f, mode == 1 ? kPieceTime : kMainTime);
}

std::string RegimesText(const Fields& r, const Fields& t, int mode) {
  std::string text =
      CountIn(r.Integer(kToolNumber), 1, 999, 3) + "  " +
      PositiveNumber(t.Number(kDiameter), 2, 7) + "  " + PositiveNumber(t.Number(kLength), 2, 8) +
      "  " + PositiveNumber(r.Number(kDepth), 2, 6) + "  " + CountIn(r.Integer(kPasses), 1, 99, 2) +
      " " + PositiveNumber(r.Number(kFeed), 3, 8) + " " + PositiveNumber(r.Number(kSpeed), 2, 7) +
      " " + PositiveNumber(r.Number(kVelocity), 2, 7);
  if (mode != 1)
    text += " " + PositiveNumber(t.Number(kAuxiliaryTime), 4, 7) + " " +
            PositiveNumber(t.Number(kMainTime), 4, 0);
  return text;
}

struct Tool {
  std::string designation;
  int kind;
  bool set;
};

// The tool lines of a transition, from its first tool line on.
std::vector<Tool> ToolsFrom(PlanLine* first) {
  std::vector<Tool> tools;
  int kind = 1;  // a tool without a kind is listed with the one before it
  for (PlanLine* l = first; l && (l->kind == kToolKind || l->kind == kRegimeKind); l = l->next) {
    if (l->kind != kToolKind) continue;
    ValueBlock b = BlockOf(l);
    Fields f(b);
    if (std::optional<int64_t> k = f.Integer(kToolKindNumber)) kind = static_cast<int>(*k);
    tools.push_back({TrimBlanks(f.Text(kToolDesignation)), kind, f.Integer(kToolSet) == 1});
  }
  // Kinds 1 to 7 in order; any other kind after them.
  std::stable_sort(tools.begin(), tools.end(), [](const Tool& a, const Tool& b) {
    auto rank = [](int k) { return k >= 1 && k <= kToolKinds ? k : kToolKinds + 1; };
    return rank(a.kind) < rank(b.kind);
  });
  return tools;
}

// The tools' text wrapped to the width, with the set markup.
std::vector<std::string> ToolPieces(const std::vector<Tool>& tools, int width) {
  std::string plain;
  std::vector<size_t> owner;  // the tool of every character
  for (size_t i = 0; i < tools.size(); ++i) {
    const std::string s = tools[i].designation + "; ";
    plain += s;
    owner.insert(owner.end(), s.size(), i);
  }
  const auto ranges = WrapRanges(plain, width);
  std::vector<std::string> pieces;
  for (size_t r = 0; r < ranges.size(); ++r) {
    const auto [begin, end] = ranges[r];
    std::string out;
    bool marked = false;
    for (size_t p = begin; p < end; ++p) {
      const bool set = tools[owner[p]].set;
      if (set && !marked) out += "&1";
      if (!set && marked) out += "&";
      marked = set;
      out += plain[p];
    }
    const bool broken =
        r + 1 < ranges.size() && end > begin && owner[ranges[r + 1].first] == owner[end - 1];
    if (marked && broken) out += "& ";
    pieces.push_back(std::move(out));
  }
  return pieces;
}

void AddWrapped(std::vector<TFullListItem>& out, uint8_t code, PlanLine* line,
                const std::vector<std::string>& pieces, const std::string& values) {
  for (const std::string& piece : pieces) {
    TFullListItem item = Item(code, line, line, piece);
    item.values = values;
    out.push_back(std::move(item));
  }
}

}  // namespace

std::vector<std::pair<size_t, size_t>> WrapRanges(std::string_view text, int width) {
  std::vector<std::pair<size_t, size_t>> out;
  const size_t n = text.size();
  auto trimmedEnd = [&](size_t begin, size_t end) {
    while (end > begin && text[end - 1] == ' ') --end;
    return end;
  };
  if (width < 1) return {{0, trimmedEnd(0, n)}};
  const size_t w = static_cast<size_t>(width);
  size_t p = 0;
  while (p < n) {
    if (n - p <= w) {
      const size_t end = trimmedEnd(p, n);
      if (end > p) out.push_back({p, end});
      break;
    }
    // The last blank that still lets the piece before it fit; none: cut.
    size_t cut = p + w;
    for (size_t q = p + w; q > p; --q)
      if (text[q] == ' ') {
        cut = q;
        break;
      }
    const size_t end = trimmedEnd(p, cut);
    if (end > p) out.push_back({p, end});
    p = cut;
    while (p < n && text[p] == ' ') ++p;
  }
  if (out.empty()) out.push_back({0, 0});
  return out;
}

std::vector<std::string> WrapText(std::string_view text, int width) {
  std::vector<std::string> pieces;
  for (const auto& [begin, end] : WrapRanges(text, width))
    pieces.emplace_back(text.substr(begin, end - begin));
  return pieces;
}

PlanLine* OperationOf(PlanLine* line) {
  for (PlanLine* l = line; l; l = l->prev) {
    if (l->kind == kOperationKind) return l;
    if (l != line && l->kind == kOperationEndKind) return nullptr;
  }
  return nullptr;
}

PlanLine* TransitionOf(PlanLine* line) {
  if (!line) return nullptr;
  if (line->kind == kTransitionKind) return line;
  if (line->kind != kToolKind && line->kind != kRegimeKind) return nullptr;
  PlanLine* l = line->prev;
  while (l && (l->kind == kToolKind || l->kind == kRegimeKind)) l = l->prev;
  return l && l->kind == kTransitionKind ? l : nullptr;
}

PlanLine* FirstToolLine(PlanLine* line) {
  if (!line) return nullptr;
  PlanLine* start = line;
  if (line->kind == kTransitionKind) {
    start = line->next;
  } else if (line->kind == kToolKind || line->kind == kRegimeKind) {
    while (start->prev && (start->prev->kind == kToolKind || start->prev->kind == kRegimeKind))
      start = start->prev;
  } else {
    return nullptr;
  }
  for (PlanLine* l = start; l && (l->kind == kToolKind || l->kind == kRegimeKind); l = l->next)
    if (l->kind == kToolKind) return l;
  return nullptr;
}

std::vector<TFullListItem> BuildDisplayLines(PlanLine* line, int textColumn, int normingMode) {
  std::vector<TFullListItem> out;
  if (!line) return out;
  const int mode = normingMode == 1 ? 1 : 2;
  switch (line->kind) {
    case kOperationKind: {
      ValueBlock b = BlockOf(line);
      Fields f(b);
      TFullListItem op = Item(kCodeOperation, line, line, OperationText(f));
      op.colourTag = kOperationColourTag;
      out.push_back(std::move(op));
      out.push_back(Item(kCodeDocument, line, line, DocumentText(f)));
      break;
    }
    case kEquipmentKind: {
      PlanLine* operation = OperationOf(line);
      ValueBlock second = BlockOf(line);
      ValueBlock head;
      if (operation) head = BlockOf(operation);
      Fields f(second, operation ? &head : nullptr);
      PlanLine* shownAs = operation ? operation : line;
      out.push_back(Item(kCodeEquipment, shownAs, line, EquipmentText(f)));
      out.push_back(Item(kCodeNorms, shownAs, line, NormsText(f, mode)));
      break;
    }
    case kTransitionKind: {
      ValueBlock b = BlockOf(line);
      Fields f(b);
      AddWrapped(out, kCodeTransition, line, WrapText(f.Text(kTransitionText), textColumn),
                 TransitionValues(f, mode));
      break;
    }
    case kSubOperationBeginKind:
    case kSubOperationEndKind: {
      ValueBlock b = BlockOf(line);
      out.push_back(Item(kCodeSubOperation, line, line, Fields(b).Text(kTransitionText)));
      break;
    }
    case kToolKind: {
      if (FirstToolLine(line) != line) break;  // shown with the first tool line
      PlanLine* transition = TransitionOf(line);
      ValueBlock tb;
      if (transition) tb = BlockOf(transition);
      AddWrapped(out, kCodeTools, line, ToolPieces(ToolsFrom(line), textColumn),
                 TransitionValues(Fields(tb), mode));
      break;
    }
    case kRegimeKind: {
      PlanLine* transition = TransitionOf(line);
      ValueBlock rb = BlockOf(line);
      ValueBlock tb;
      if (transition) tb = BlockOf(transition);
      out.push_back(Item(kCodeRegimes, line, line, RegimesText(Fields(rb), Fields(tb), mode)));
      break;
    }
    case kOperationEndKind:
      out.push_back(Item(kCodeOperationEnd, line, line, std::string()));
      break;
    default:
      break;
  }
  return out;
}

std::string DisplayHeader(const TFullListItem& item, int normingMode) {
  const bool mode1 = normingMode == 1;
  int number = 0;
  switch (item.code) {
    case kCodeOperation:
      number = 3050;
      break;
    case kCodeDocument:
      number = 3051;
      break;
    case kCodeEquipment:
      number = 3052;
      break;
    case kCodeNorms:
      number = mode1 ? 3053 : 3054;
      break;
    case kCodeTransition:
      number = mode1 ? 3055 : 3060;
      break;
    case kCodeRegimes:
      number = 3059;
      break;
    case kCodeTools:
      number = mode1 ? 3056 : 3061;
      break;
    case kCodeSubOperation:
      number = 3058;
      break;
    case kCodeOperationEnd:
      number = 3057;
      break;
    default:
      return {};
  }
  std::string header = CatalogueText(number);
  const bool transition = item.code == kCodeTransition;
  if ((!transition && item.code != kCodeTools) || item.values.size() < 3 * kValueFieldWidth)
    return header;
  header = Pad(header, kHeaderWidth);
  auto lay = [&](size_t at, size_t field) {
    header.replace(at, kValueFieldWidth, item.values, field * kValueFieldWidth, kValueFieldWidth);
  };
  if (transition) lay(kValuesCode, 0);
  lay(kValuesAux, 1);
  lay(kValuesLast, 2);
  return header;
}

}  // namespace sovir
