#include "engine/concretize.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "engine/commontables.h"
#include "engine/formula.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/table.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/partmodel.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"

namespace sovir {
namespace {

constexpr int kEmptySurface = 1041;          // box
constexpr int kNoAllowanceValue = 1045;      // box and protocol
constexpr int kFormulaFailed = 1049;         // protocol
constexpr int kFormulaTooDeep = 1003;        // protocol
constexpr int kConcretizationFailed = 1170;  // box
constexpr int kNoSubstitutionRecord = 1171;  // protocol
constexpr int kNoTransitionRecord = 1172;    // protocol
constexpr int kAutomaticCaption = 3128;
constexpr int kCaption = 3129;
constexpr int kChooseSubstitution = 3131;
constexpr int kFinishedRight = 3132;
constexpr int kNoVariableText = 3133;
constexpr int kRestoreFromDatabase = 3134;

constexpr uint16_t kBaseValue = 110;
constexpr uint16_t kAllowance = 17;
constexpr uint16_t kEnteredAllowance = 1998;
constexpr uint16_t kChoiceConcepts[] = {117, 118, 1978};

MarkerHighlight* g_highlight = nullptr;

// Marker letters in CP1251: Latin and Cyrillic А, К, Т and Latin F, either case.
bool IsA(char c) {
  return c == 'A' || c == 'a' || c == '\xC0' || c == '\xE0';
}
bool IsK(char c) {
  return c == 'K' || c == 'k' || c == '\xCA' || c == '\xEA';
}
bool IsT(char c) {
  return c == 'T' || c == 't' || c == '\xD2' || c == '\xF2';
}
bool IsF(char c) {
  return c == 'F' || c == 'f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t SkipDigits(std::string_view t, size_t p) {
  while (p < t.size() && IsDigit(t[p])) ++p;
  return p;
}

// The end of the item whose comma is at p; p when no complete item starts
// there (the comma then belongs to the text after the marker).
size_t ItemEnd(std::string_view t, size_t p, bool& last) {
  if (p + 1 >= t.size() || t[p] != ',') return p;
  const char c = t[p + 1];
  if (c == '!') {
    last = true;
    return p + 2;
  }
  size_t letter = p + 1;
  if (c == '-') {
    if (p + 2 >= t.size() || !IsK(t[p + 2])) return p;
    letter = p + 2;
  } else if (!IsF(c) && !IsK(c) && !IsT(c)) {
    return p;
  }
  const size_t end = SkipDigits(t, letter + 1);
  return end == letter + 1 ? p : end;
}

// The kind of the token that starts with the "(" at p, and its end.
TokenKind MarkerAt(std::string_view t, size_t p, size_t& end) {
  if (p + 1 >= t.size()) return TokenKind::Word;
  const char c = t[p + 1];
  if (IsA(c)) {
    end = p + 2;
    return TokenKind::Substitution;
  }
  size_t q;
  if (IsDigit(c))
    q = SkipDigits(t, p + 1);
  else if (IsT(c) && p + 2 < t.size() && IsDigit(t[p + 2]))
    q = SkipDigits(t, p + 2);
  else
    return TokenKind::Word;
  for (bool last = false; !last;) {
    const size_t e = ItemEnd(t, q, last);
    if (e == q) break;
    q = e;
  }
  end = q;
  return TokenKind::Value;
}

int32_t ReadNumber(std::string_view t, size_t& p) {
  int64_t n = 0;
  for (; p < t.size() && IsDigit(t[p]); ++p)
    if (n <= 0xFFFFFFF) n = n * 10 + (t[p] - '0');
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

// The parts of a value marker (its characters after the "(").
struct MarkerItems {
  bool hasBase = false;
  int32_t base = 0;  // 0 when the code does not fit a concept code
  int32_t formula = 0;
  int32_t added = 0;
  double sign = 1;
  int32_t table = 0;
  bool tolerance = false;
};

MarkerItems ParseMarker(std::string_view t) {
  MarkerItems m;
  size_t p = 0;
  if (p < t.size() && IsDigit(t[p])) {
    m.hasBase = true;
    const int32_t n = ReadNumber(t, p);
    m.base = n > 0xFFFF ? 0 : n;
  }
  while (p < t.size()) {
    if (t[p] == ',') ++p;
    double sign = 1;
    for (; p < t.size() && (t[p] == '-' || t[p] == '+'); ++p)
      if (t[p] == '-') sign = -1;
    if (p >= t.size()) break;
    const char c = t[p++];
    if (c == '!') {
      m.tolerance = true;
      continue;
    }
    const int32_t n = ReadNumber(t, p);
    if (IsF(c)) {
      m.formula = n;
    } else if (IsK(c)) {
      m.added = n;
      m.sign = sign;
    } else if (IsT(c)) {
      m.table = n;
    } else {
      break;
    }
  }
  return m;
}

std::string Text(int number) {
  return ExpandPlaceholders(CatalogueText(number));
}

void Report(int code, int32_t number) {
  Msg().intParam = number;
  CheckError(code);
}

// The nominal of a number value as a real; false for a text.
bool Nominal(const Value& v, double& out) {
  Value r;
  if (v.Letter() == 'C' || !ConvertValue(v, 'R', r)) return false;
  out = NumberToReal(r.NumberPart());
  return true;
}

Value WithNominal(const Value& v, double nominal) {
  if (v.Letter() == 'O')
    return Value::Tolerance(RealToNumber(nominal), v.UpperDeviation(), v.LowerDeviation(),
                            v.Designation());
  return Value::Real(nominal);
}

// Allowance of table n: from the table, else entered by the user as 1998.
// 1 found, 2 a concept was declined, 7 none.
int Allowance(int32_t n, Value& allowance) {
  const int r = LookUpAllowance(n, allowance);
  if (r == 2) return 2;
  double nominal = 0;
  if (r == 1 && Nominal(allowance, nominal) && nominal != 0) return 1;
  Report(kNoAllowanceValue, n);
  std::optional<Value> entered = LookUpConcept(kEnteredAllowance);
  if (!entered) return 7;  // declined: the marker shows it was not computed
  RemoveConcept(kEnteredAllowance);
  return ConvertValue(*entered, 'O', allowance) ? 1 : 7;
}

// The PHCONT text 1 split at its appendices: after the first "#" the
// substitution keys, after the first "*" the concept codes.
struct TemplateParts {
  std::string text;
  std::vector<int64_t> keys;
  std::vector<uint16_t> concepts;
};

void SplitAppendices(std::string_view t, std::string& text, std::vector<int64_t>& keys,
                     std::vector<uint16_t>& concepts) {
  const size_t cut = t.find_first_of("#*");
  text.assign(t.substr(0, cut));
  if (cut == std::string_view::npos) return;
  for (size_t p = cut; p < t.size();) {
    const char list = t[p++];
    size_t q = p;
    while (q < t.size() && t[q] != '#' && t[q] != '*') ++q;
    int64_t n = 0;
    const std::string item = TrimBlanks(t.substr(p, q - p));
    if (ParseInteger(item, n) && n > 0) {
      if (list == '#')
        keys.push_back(n);
      else if (n <= 0xFFFF)
        concepts.push_back(static_cast<uint16_t>(n));
    }
    p = q;
  }
}

TemplateParts ReadTemplate(const PhcontRecord& r) {
  TemplateParts parts;
  std::string_view t = r.text.text;
  if (!t.empty() && t[0] == '@') t.remove_prefix(1);  // the route-level mark
  SplitAppendices(t, parts.text, parts.keys, parts.concepts);
  parts.text = TrimTrailing(parts.text, ' ');
  return parts;
}

std::optional<PhcontRecord> TransitionRecord(int64_t key) {
  if (key <= 0) return std::nullopt;
  std::optional<PhcontRecord> r = ReadTransition(Session().tables.phcont, key);
  if (!r) {
    Msg().currentKey = key;
    CheckError(kNoTransitionRecord);
  }
  return r;
}

// The transition's own frame for one concretization. When the line's frame
// is on top (an editor's working line), a spacer frame keeps LineFrame from
// taking it over, so that a cancelled run can drop its frame and leave the
// editor's values as they were.
class TransitionScope {
 public:
  explicit TransitionScope(PlanLine* line) {
    const FrameId found = FrameOfLine(line);
    if (found != kNoFrame && found == TopFrame())
      spacer_ = PushContext(kTransitionKind, nullptr) != kNoFrame;
    frame_.emplace(line);
  }
  ~TransitionScope() noexcept(false) {
    if (!keep_ && frame_ && *frame_ && frame_->Frame() < FrameCount()) {
      while (TopFrame() > frame_->Frame()) PopContext();
      DiscardContexts(kTransitionKind, false);
    }
    frame_.reset();
    if (spacer_ && FrameCount() > 0 && FrameOwner(TopFrame()) == nullptr &&
        FrameLevel(TopFrame()) == kTransitionKind)
      PopContext();
  }
  TransitionScope(const TransitionScope&) = delete;
  TransitionScope& operator=(const TransitionScope&) = delete;

  explicit operator bool() const { return frame_ && *frame_ && frame_->Pushed(); }
  void Keep() { keep_ = true; }

 private:
  std::optional<LineFrame> frame_;
  bool spacer_ = false;
  bool keep_ = false;
};

void StoreText(const std::string& text) {
  StoreConceptAt(concepts::kTransitionText, Value::Text(text), kTransitionKind);
}

std::optional<TextMarker> FirstMarker(const std::string& text, TokenKind kind, size_t from) {
  for (const TextMarker& m : FindMarkers(text))
    if (m.kind == kind && m.offset >= from) return m;
  return std::nullopt;
}

void Highlight(const TextMarker& m) {
  if (g_highlight) g_highlight->Highlight(m);
}

// Substitution markers in text order; false when the user cancels.
bool Substitute(std::string& text, std::vector<int64_t> keys, std::vector<uint16_t>& requests) {
  size_t from = 0;
  for (size_t made = 0;; ++made) {
    const std::optional<TextMarker> m = FirstMarker(text, TokenKind::Substitution, from);
    if (!m) return true;
    std::vector<std::vector<std::string>> rows;
    for (int64_t key : keys) {
      std::optional<PhcontRecord> r = ReadTransition(Session().tables.phcont, key);
      if (!r) {
        Msg().currentKey = key;
        CheckError(kNoSubstitutionRecord);
      }
      rows.push_back({r ? r->extraText.text : std::string()});
    }
    Highlight(*m);
    const std::string caption = Text(kChooseSubstitution);
    const std::optional<int> row = CurrentDialogs().ChooseFromList(caption, {caption}, rows, 0);
    if (!row || *row < 0 || static_cast<size_t>(*row) >= rows.size()) return false;
    std::string_view chosen = rows[static_cast<size_t>(*row)][0];
    while (!chosen.empty() && chosen[0] == '*') chosen.remove_prefix(1);
    std::string wording;
    SplitAppendices(chosen, wording, keys, requests);
    text.replace(m->offset, m->length, wording);
    from = m->offset + wording.size();
    if (made < std::size(kChoiceConcepts))
      StoreConceptAt(kChoiceConcepts[made], Value::Integer(*row + 1), kTransitionKind);
    StoreText(text);
  }
}

// The part model's surface the transition works on; false when declined.
bool SelectWorkedSurface(bool& selectedHere) {
  for (;;) {
    std::optional<Value> v = LookUpConcept(kSurfaceDesignationCode);
    if (!v) return false;
    const std::string designation = TrimBlanks(AsText(*v)).substr(0, kMaxSurfaceDesignation);
    if (designation.empty()) {
      CheckError(kEmptySurface);
      RemoveConcept(kSurfaceDesignationCode);
      continue;
    }
    const PartModelState& pm = PartModel();
    std::optional<Value> current;
    if (pm.selected) current = FindEntry(pm.buffer, kSurfaceDesignationCode);
    if (current && TrimBlanks(AsText(*current)) == designation) return true;
    if (!SelectSurface(designation)) NewSurface(designation);
    selectedHere = true;
    return true;
  }
}

}  // namespace

std::vector<TextToken> ScanText(std::string_view t) {
  std::vector<TextToken> tokens;
  for (size_t i = 0; i < t.size();) {
    size_t end = i + 1;
    TokenKind kind = TokenKind::Word;
    if (t[i] == ' ') {
      kind = TokenKind::Blanks;
      while (end < t.size() && t[end] == ' ') ++end;
    } else if (t[i] != '(' || (kind = MarkerAt(t, i, end)) == TokenKind::Word) {
      end = i + 1;
      while (end < t.size() && t[end] != ' ' && t[end] != '(') ++end;
    }
    tokens.push_back({kind, i, end - i});
    i = end;
  }
  return tokens;
}

std::vector<TextMarker> FindMarkers(std::string_view text, size_t lineWidth) {
  std::vector<TextMarker> markers;
  int line = 0;
  size_t column = 0;      // where the next word goes
  size_t wordStart = 0;   // offset of the current word in the text
  size_t wordColumn = 0;  // its column in its line
  bool inWord = false;
  const std::vector<TextToken> tokens = ScanText(text);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TextToken& t = tokens[i];
    if (t.kind == TokenKind::Blanks) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      // The word runs over the tokens up to the next blanks.
      size_t length = 0;
      for (size_t j = i; j < tokens.size() && tokens[j].kind != TokenKind::Blanks; ++j)
        length += tokens[j].length;
      if (column > 0 && lineWidth > 0 && column + 1 + length > lineWidth) {
        ++line;
        column = 0;
      } else if (column > 0) {
        ++column;
      }
      wordStart = t.start;
      wordColumn = column;
      column += length;
      inWord = true;
    }
    if (t.kind == TokenKind::Word) continue;
    if (markers.size() == kMaxMarkers) break;
    markers.push_back({t.kind, line, wordColumn + (t.start - wordStart), t.length, t.start});
  }
  return markers;
}

int ComputeMarker(std::string_view parameters, Value& value, bool& tolerance) {
  const MarkerItems m = ParseMarker(parameters);
  value = Value::Real(0);
  if (m.hasBase) {
    if (m.base == 0) return 7;
    std::optional<Value> base = LookUpConcept(static_cast<uint16_t>(m.base));
    if (!base) return 2;
    const char type = base->Letter();
    if (type != 'O' && type != 'R' && type != 'I' && type != 'C') return 7;
    if (type != 'C' && (m.tolerance || (m.table != 0 && tolerance))) {
      Value asTolerance;
      ConvertValue(*base, 'O', asTolerance);
      StoreConcept(kBaseValue, asTolerance);
    }
    value = *base;
    if (type == 'C') return 1;
  }
  if (m.tolerance) tolerance = false;
  if (m.table != 0) {
    Value allowance;
    const int r = Allowance(m.table, allowance);
    if (r != 1) return r;
    StoreConcept(kAllowance, allowance);
    double base = 0, add = 0;
    Nominal(value, base);
    Nominal(allowance, add);
    value = WithNominal(allowance, base + add);
  }
  if (m.formula != 0) {
    Value result;
    const int r = EvaluateFormula(m.formula, result, SubstitutionList{});
    if (r == -1) return 2;
    if (r == -4) Report(kFormulaFailed, m.formula);
    if (r == 1) Report(kFormulaTooDeep, m.formula);
    // -2: the formula reported its absence already.
    if (r != 0) return 7;
    value = result;
  }
  if (m.added != 0) {
    std::optional<Value> added = LookUpConcept(static_cast<uint16_t>(m.added));
    if (!added) return 2;
    double nominal = 0, a = 0;
    if (!Nominal(value, nominal) || !Nominal(*added, a)) return 7;
    value = WithNominal(value, nominal + m.sign * a);
  }
  return 1;
}

int FillValueMarkers(std::string& text, bool tolerance) {
  bool failed = false;
  size_t from = 0;
  while (const std::optional<TextMarker> m = FirstMarker(text, TokenKind::Value, from)) {
    Highlight(*m);
    Value v;
    const int r =
        ComputeMarker(std::string_view(text).substr(m->offset + 1, m->length - 1), v, tolerance);
    if (r == 2) return 2;
    const std::string shown = r == 1 ? ValueToText(v) : "???";
    failed = failed || r != 1;
    text.replace(m->offset, m->length, shown);
    // A value may itself look like a marker ("(5"): it is not scanned again.
    from = m->offset + shown.size();
  }
  return failed ? 7 : 1;
}

int ConcretizeTransition(PlanLine* line) {
  if (!line || line->kind != kTransitionKind) return kConcretizeCancel;
  const bool automatic = Plan().options.autoConc != 0;
  const std::string caption = Text(automatic ? kAutomaticCaption : kCaption);
  TransitionScope scope(line);
  if (!scope) return kConcretizeCancel;

  std::optional<Value> stored = FindInLevel(concepts::kTransitionText, kTransitionKind);
  std::string text = stored ? AsText(*stored) : std::string();
  std::optional<Value> key = FindInLevel(concepts::kTransitionKey, kTransitionKind);
  TemplateParts parts;
  bool requestsInTemplate = false;
  if (std::optional<PhcontRecord> r = TransitionRecord(key ? AsLong(*key) : 0)) {
    parts = ReadTemplate(*r);
    requestsInTemplate = r->text.text.find('*') != std::string::npos;
    // A text copied whole from the record carries its appendices: they are
    // no part of the transition's wording.
    const std::string_view whole = r->text.text;
    const size_t cut = whole.find_first_of("#*");
    if (cut != std::string_view::npos && text.ends_with(whole.substr(cut))) {
      text = TrimTrailing(text.substr(0, text.size() - (whole.size() - cut)), ' ');
      StoreText(text);
    }
  }
  if (FindMarkers(text).empty()) return kNothingToConcretize;

  struct HighlightStop {
    ~HighlightStop() {
      if (g_highlight) g_highlight->Stop();
    }
  } stop;
  if (g_highlight) g_highlight->Show(caption, text);

  std::vector<uint16_t> requests = parts.concepts;
  if (!Substitute(text, parts.keys, requests)) return kConcretizeCancel;

  bool selectedHere = false;
  struct SurfaceRelease {
    bool& selected;
    bool keep = false;
    ~SurfaceRelease() {
      if (selected && !keep) CloseSurface();
    }
  } surface{selectedHere};
  if (automatic && (!FindMarkers(text).empty() || requestsInTemplate) &&
      !SelectWorkedSurface(selectedHere))
    return kConcretizeCancel;

  for (uint16_t code : requests)
    if (!LookUpConcept(code)) return kConcretizeCancel;

  const int values = FillValueMarkers(text, true);
  if (values == 2) return kConcretizeCancel;
  StoreText(text);
  if (values == 7) {
    CheckError(kConcretizationFailed);
    return kConcretizeValueFailed;
  }
  if (!AskYesNo(CatalogueText(kFinishedRight))) return kConcretizeCancel;
  scope.Keep();
  surface.keep = true;
  return kConcretized;
}

int ConcretizeLine(PlanLine* line) {
  if (!line || line->kind != kTransitionKind) return kConcretizeCancel;
  PlanLine* header = line->prev;
  while (header && header->kind != kOperationKind && header->kind != kOperationEndKind)
    header = header->prev;
  if (header && header->kind != kOperationKind) header = nullptr;
  int result;
  {
    std::optional<LineFrame> operation, second;
    if (header) operation.emplace(header);
    if (header && header->next && header->next->kind == kEquipmentKind)
      second.emplace(header->next);
    result = ConcretizeTransition(line);
  }
  if (result == kNothingToConcretize) {
    ShowInfo(Text(kNoVariableText));
    ValueBlock block;
    std::optional<Value> key;
    if (ReadLineBlock(line, block)) key = FindEntry(block, concepts::kTransitionKey);
    const int64_t k = key ? AsLong(*key) : 0;
    std::string templ;
    if (k > 0 && FindExactKey(Session().tables.phcont, k, 0) &&
        AskYesNo(CatalogueText(kRestoreFromDatabase)) && TransitionTemplate(k, templ)) {
      LineFrame frame(line);
      StoreText(templ);
    }
  }
  PopToContext(kTitleKind);
  FinishSurfaces(result);
  return result;
}

void FinishSurfaces(int result) {
  const PartModelState& pm = PartModel();
  if (result == kConcretized) {
    // The selection stays, and a surface created for it is listed.
    std::optional<Value> selected;
    if (pm.selected) selected = FindEntry(pm.buffer, kSurfaceDesignationCode);
    CloseSurface();
    CommitSurfaces();
    if (selected) SelectSurface(TrimBlanks(AsText(*selected)));
  } else {
    RevertSurfaces();
  }
}

bool TransitionTemplate(int64_t key, std::string& text) {
  std::optional<PhcontRecord> r = TransitionRecord(key);
  if (!r) return false;
  text = TemplateText(*r);
  return true;
}

std::string TemplateText(const PhcontRecord& record) {
  return ReadTemplate(record).text;
}

void SetMarkerHighlight(MarkerHighlight* highlight) {
  g_highlight = highlight;
}

}  // namespace sovir
