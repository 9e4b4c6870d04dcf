/*
 * Implements the regime interpreter, the fitting of feeds and spindle speeds to series, and the
 * automatic run over a transition, an operation or the plan. ComputeRegimes collects a range of
 * plan lines, starts the progress and passes each line to a RegimeRun. RegimeRun loads the
 * operation's frames, computes a common spindle speed for a sub-operation and, for each cutting
 * transition, loads its frames, takes or creates its regime line and runs ComputeRegime and
 * NormTransition through the progress. TRegComputer fits feed and speed as formulas assign them
 * and leaves the cutting-speed formula on its root computer; RunRegimeProgram fits again and
 * evaluates that formula after the run. The chosen feed kind is kept in gFeedKind and cleared
 * before each transition.
 */
#include "engine/regimes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/code_cursor.h"
#include "engine/engine_messages.h"
#include "engine/norms.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/progress.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"
#include "refdb/layout.h"
#include "refdb/lookups.h"
#include "refdb/records_tables.h"

namespace sovir {
namespace {

// Only this table stores its series as (lower bound, step, upper bound) triples; every other table
// stores discrete values.
constexpr int64_t kRangeSeriesTable = 952;  // series given as ranges with a step
// The feed-series concepts FeedDesignator searches, inclusive at both ends.
constexpr uint16_t kFirstFeedSeries = 930, kLastFeedSeries = 936;
constexpr double kSeriesEpsilon = 1e-6;

// The feed designator chosen for the current transition; 0 means none is chosen yet, so the next
// FeedDesignator call searches or asks again.
int64_t gFeedKind = 0;

// Code 0 passes in every mode. For example, mode 2 refuses 62 and 63 and allows everything else,
// and mode 3 allows only 63 and 0.
bool ModeAllows(uint8_t mode, int32_t code) {
  switch (mode) {
    case 1:
      return code != concepts::kSpeed;
    case 2:
      return code != concepts::kSpeed && code != concepts::kFeed;
    case 3:
      return code == concepts::kSpeed || code == 0;
    case 4:
      return code == concepts::kMainTime || code == concepts::kAuxiliaryTime ||
             code == concepts::kServiceAllowance || code == 0;
    default:
      return true;
  }
}

// A text value gives no real, so it counts as absent, the same as a zero or negative one.
bool HasPositive(uint16_t code) {
  std::optional<double> v = RealInContext(code);
  return v && *v > 0;
}

// The designator of the feed series: the transition's choice, else the
// feed concepts of the top frame, else of the whole context; several ask.
int64_t FeedDesignator() {
  // Once a kind is chosen, it is reused until ClearFeedKindChoice, so the user is asked at most
  // once per transition.
  if (gFeedKind != 0) return gFeedKind;
  std::vector<std::pair<uint16_t, int64_t>> found;
  const FrameId top = TopFrame();
  if (top != kNoFrame) {
    const ValueBlock b = FrameBlock(top);
    for (uint16_t c = kFirstFeedSeries; c <= kLastFeedSeries; ++c)
      if (std::optional<Value> v = FindEntry(b, c)) found.emplace_back(c, AsLong(*v));
  }
  // The whole context is searched only when the top frame holds no feed concept.
  if (found.empty())
    for (uint16_t c = kFirstFeedSeries; c <= kLastFeedSeries; ++c)
      if (std::optional<Value> v = FindInContexts(c)) found.emplace_back(c, AsLong(*v));
  // With exactly one feed concept found, its value is used without asking.
  if (found.empty()) return 0;
  if (found.size() == 1) return found[0].second;
  std::vector<std::vector<std::string>> rows;
  for (auto& [code, value] : found)
    rows.push_back({TrimBlanks(ConceptName(Session().tables.consept, code))});
  TakeError();  // a name that cannot be read leaves its row empty
  std::optional<int> row = CurrentDialogs().ChooseFromList(W("Выберите требуемый вид подачи"),
                                                           {W("Вид подачи")}, rows, 0);
  // A cancelled or out-of-range choice returns 0 and leaves gFeedKind at 0, so fitting skips the
  // feed and the next call asks again.
  if (!row || *row < 0 || *row >= static_cast<int>(found.size())) return 0;
  gFeedKind = found[static_cast<size_t>(*row)].second;
  return gFeedKind;
}

// The cells of a series record as reals, from cell 1; an empty cell as -1.
std::vector<double> CellsOf(const PrtabRow& r) {
  std::vector<double> cells;
  // An empty cell becomes -1 so that the fitting loops' `< 0` and `<= 0` tests treat it as a
  // missing value.
  for (const NumberPayload& c : r.cells) cells.push_back(IsEmptyCell(c) ? -1 : NumberToReal(c));
  return cells;
}

// Reports the row, which has no values, and gives 0 as the fitted value.
double NoSeriesValues(int64_t row) {
  Msg().intParam2 = static_cast<int32_t>(row);
  ReportError(kSeriesWithoutValues);
  return 0;
}

// Triples begin at index 3, after the row number, and the loop ends at the first incomplete one.
// The value is rounded down to a step of the first range whose upper bound it does not exceed. For
// example, with triple 0.1, 0.05, 1.0 and value 0.37, trunc(7.4) gives 7 and the result is 0.35.
// Above every range the last upper bound is returned; below the matching range's lower bound an
// error box is shown and 0 is returned.
double FitToRanges(double value, const std::vector<double>& cells, int64_t row, bool feed) {
  double last = -1;
  for (size_t i = 3; i + 2 < cells.size(); i += 3) {
    const double from = cells[i], step = cells[i + 1], to = cells[i + 2];
    if (from < 0 || step <= 0 || to <= 0) break;
    if (value <= to + kSeriesEpsilon) {
      if (value >= from - kSeriesEpsilon) return step * std::trunc(value / step + kSeriesEpsilon);
      ShowErrorBox(feed ? kFeedBelowSeries : kSpeedBelowSeries);
      return 0;
    }
    last = to;
  }
  return last < 0 ? NoSeriesValues(row) : last;
}

// Scans indices 2 to 48 for the largest positive value not above `value`. When every value is
// above it, the first positive one in cell order is returned. For example, with 100, 200, 315, the
// value 250 gives 200 and the value 50 gives 100.
double FitToValues(double value, const std::vector<double>& cells, int64_t row) {
  double best = -1, first = -1;
  for (size_t i = 2; i < cells.size() && i < 49; ++i) {
    if (cells[i] <= 0) continue;
    if (first < 0) first = cells[i];
    if (cells[i] <= value + kSeriesEpsilon) best = std::max(best, cells[i]);
  }
  if (first < 0) return NoSeriesValues(row);
  return best > 0 ? best : first;
}

// Runs `work` through the progress (where the user can be asked).
void OnUiThread(Progress& p, const std::function<void()>& work) {
  // Program runs may ask the user, so they go through Progress::Synchronize.
  p.Synchronize(work);
}

std::string CatalogueLine(int number) {
  return ExpandPlaceholders(CatalogueText(number));
}

}  // namespace

// Writes only when a design application exists; otherwise the line is silently dropped.
void WriteProtocolLine(int number) {
  if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(number));
}

// A value that cannot be converted to a real gives 0.
double RealOf(const Value& v) {
  Value r;
  return ConvertValue(v, 'R', r) ? NumberToReal(r.NumberPart()) : 0.0;
}

std::optional<double> RealInContext(uint16_t code) {
  std::optional<Value> v = FindInContexts(code);
  // A text value ('C') is treated as no value.
  if (!v || v->Letter() == 'C') return std::nullopt;
  return RealOf(*v);
}

// For example, 90 seconds for 285 becomes 1.5 when the settings say times are in seconds.
double InMinutes(int32_t code, double value) {
  const bool time = code == concepts::kSetupTime || code == concepts::kPieceTime ||
                    code == concepts::kMainTime || code == concepts::kAuxiliaryTime;
  // The allowance (298) is a percentage, not a time: it stays as given.
  return time && Session().db.settings.timesInMinutes != 0 ? value / 60 : value;
}

// --- the interpreter -----------------------------------------------------------

TRegComputer::TRegComputer(uint8_t mode, TRegComputer* parent)
    : TComputer(parent), mode_(mode), root_(parent ? parent->root_ : this) {
  // Nested runs share the observer and the root, so DeferredFormula reads the outermost computer.
  if (parent) observer = parent->observer;
}

void TRegComputer::Assign(uint16_t code, const Value& v) {
  // The observer sees each code only after it has been stored.
  TComputer::Assign(code, v);
  if (observer) observer(code);
}

// Checks run in order: the base class's rule, then a given positive feed or cutting speed, then
// the mode.
bool TRegComputer::IsAvailable(int32_t code) {
  if (!TComputer::IsAvailable(code)) return false;
  // A feed or cutting speed the engineer gave is never overwritten.
  if ((code == concepts::kFeed || code == concepts::kVelocity) &&
      HasPositive(static_cast<uint16_t>(code)))
    return false;
  return ModeAllows(mode_, code);
}

int TRegComputer::ExecuteOwn() {
  if (IsSkipping()) return 0;
  if (opcode_ == Op::Jump) {
    // The jump key is read even when it will not be followed, so the code position stays aligned.
    const int64_t key = ReadRaw64();
    if (!flag_ || Damaged()) return 0;
    // The nested computer keeps this computer's mode and reaches the same root through its parent.
    TRegComputer nested(mode_, this);
    return nested.Run(key);
  }
  if (opcode_ == Op::Formula) return Formula();
  return 0;
}

bool TRegComputer::SkipOwn() {
  // Consumes the Jump operand while skipping; false leaves every other opcode to the caller.
  if (opcode_ != Op::Jump) return false;
  ReadRaw64();
  return true;
}

int TRegComputer::Formula() {
  const int32_t t = Substitutions().Look(kSubstConcept, ReadRaw16());
  Value n;
  if (!ReadOperand(n, false)) return -1;
  // A missing or text operand gives formula number 0.
  const int32_t number = n.Letter() != 0 && n.Letter() != 'C' ? AsInteger(n) : 0;
  // The cutting speed follows from the fitted feed and speed: evaluated again
  // after the run.
  if (t == concepts::kVelocity) root_->deferred_ = number;
  if (!flag_ || !IsAvailable(t) || !IsAvailable(lastConcept_)) return 0;
  const int32_t m = Substitutions().Look(kSubstFormula, number);
  // Evaluation may change the message key, so it is restored to keep later reports tied to the
  // transition.
  const int64_t savedKey = Msg().currentKey;
  Value v;
  const int r = EvaluateFormula(m, v, Substitutions());
  Msg().currentKey = savedKey;
  if (r != 0) {
    // A result of -1 passes silently; any other failure is reported with its formula number.
    if (r != -1) {
      Msg().intParam = m;
      Report(kFormulaCallFailed);
    }
    // A positive failure becomes -1, so callers only need to test for negative results.
    return r < 0 ? r : -1;
  }
  double x = RealOf(v);
  // Feed and speed are fitted at once so that later formulas see the fitted values; mode 4 skips
  // fitting.
  if ((t == concepts::kFeed || t == concepts::kSpeed) && mode_ != 4) {
    v = Value::Real(FitToSeries(x, t == concepts::kFeed));
  } else if (InMinutes(t, x) != x) {
    v = Value::Real(InMinutes(t, x));
  }
  Assign(static_cast<uint16_t>(t), v);
  return ErrorPending() ? -1 : 0;
}

int RunRegimeProgram(TRegComputer& c, int64_t key) {
  const uint8_t mode = c.Mode();
  // Snapshots are taken before the run so that values the engineer gave can be told apart from
  // values the program computed.
  const bool feedGiven = HasPositive(concepts::kFeed);
  const bool velocityGiven = HasPositive(concepts::kVelocity);
  const int r = c.Run(key);
  // Mode 4 computes times only, so no fitting or cutting speed follows.
  if (r < 0 || mode == 4) return r;
  for (uint16_t code : {concepts::kFeed, concepts::kSpeed}) {
    if (!ModeAllows(mode, code) || (code == concepts::kFeed && feedGiven)) continue;
    std::optional<double> v = RealInContext(code);
    if (!v) continue;
    const double fitted = FitToSeries(*v, code == concepts::kFeed);
    // The value is reassigned only when fitting changed it, so the observer sees no unchanged
    // writes.
    if (fitted != *v) c.Assign(code, Value::Real(fitted));
  }
  const int32_t d = c.DeferredFormula();
  // The formula number must fit in 16 bits. It is evaluated with no substitutions, and a failure
  // leaves 287 unchanged.
  if (d > 0 && d <= 65535 && !velocityGiven && ModeAllows(mode, concepts::kVelocity)) {
    Value v;
    SubstitutionList none;
    const int64_t savedKey = Msg().currentKey;
    if (EvaluateFormula(d, v, none) == 0) c.Assign(concepts::kVelocity, v);
    Msg().currentKey = savedKey;
  }
  return r;
}

int ComputeRegime(uint8_t mode) {
  std::optional<Value> key = FindInContexts(concepts::kTransitionKey);
  // The transition key becomes the message key for protocol and error texts.
  Msg().currentKey = key ? AsLong(*key) : 0;
  WriteProtocolLine(kRegimeTransitionText);
  std::optional<Value> program = FindInContexts(concepts::kRegimeProgram);
  // No program, or program 0, returns 1, which callers count as success since they test for r >=
  // 0.
  if (!program || AsLong(*program) == 0) return 1;
  TRegComputer c(mode);
  return RunRegimeProgram(c, AsLong(*program));
}

// --- series --------------------------------------------------------------------

int64_t FeedKindChoice() {
  return gFeedKind;
}

void ClearFeedKindChoice() {
  gFeedKind = 0;
}

double FitToSeries(double value, bool feed) {
  // A designator of 0, meaning no kind chosen or no speed series, leaves the value unchanged.
  int64_t d = 0;
  if (feed) {
    d = FeedDesignator();
  } else if (std::optional<Value> v = FindInContexts(concepts::kSpeedSeries)) {
    d = AsLong(*v);
  }
  return FitToSeriesOf(value, d, feed);
}

double FitToSeriesOf(double value, int64_t designator, bool feed) {
  // For example, 952017 gives table 952 and row 17, and records 952002 to 952999 are read.
  const int64_t table = designator / 1000, row = designator % 1000;
  if (table <= 0) return value;
  const std::vector<PrtabRow> records =
      ReadRange<PrtabRow>(Session().tables.prtab, table * 1000 + 2, table * 1000 + 999);
  TakeError();  // a table that cannot be read holds no series
  for (const PrtabRow& r : records) {
    const std::vector<double> cells = CellsOf(r);
    // The record whose first cell equals the row number is the series; any other record is
    // skipped.
    if (cells.empty() || std::fabs(cells[0] - static_cast<double>(row)) > kSeriesEpsilon) continue;
    return table == kRangeSeriesTable ? FitToRanges(value, cells, row, feed)
                                      : FitToValues(value, cells, row);
  }
  Msg().intParam = static_cast<int32_t>(table);
  Msg().intParam2 = static_cast<int32_t>(row);
  // With no matching row, the error is reported and the value is returned unfitted.
  ReportError(kNoSeriesRow);
  return value;
}

// --- tests of lines ------------------------------------------------------------

bool IsCuttingTransition(int64_t transitionKey) {
  const EnterpriseSettings& s = Session().db.settings;
  // Both bounds of the enterprise's key range are inclusive.
  return transitionKey >= s.regimeKeyFrom && transitionKey <= s.regimeKeyTo;
}

bool OperationNeedsRegimes(int32_t operationCode) {
  return OperationClass(Session().db.settings, operationCode) == 3;
}

bool RegimeComputed() {
  // The tool number counts only as a positive integer that is not a text.
  if (std::optional<Value> v = FindInContexts(concepts::kToolNumber))
    if (v->Letter() != 'C' && AsInteger(*v) > 0) return true;
  for (uint16_t c : {concepts::kDiameter, concepts::kLength, concepts::kDepth, concepts::kFeed,
                     concepts::kSpeed, concepts::kVelocity})
    if (HasPositive(c)) return true;
  return NormingMode() == 2 &&
         (HasPositive(concepts::kMainTime) || HasPositive(concepts::kAuxiliaryTime));
}

// --- the automatic run ---------------------------------------------------------

namespace {

bool EndsTransition(const PlanLine* l) {
  // Any of these kinds ends the lines that belong to the transition before it.
  return l->kind == kTransitionKind || l->kind == kSubOperationBeginKind ||
         l->kind == kSubOperationEndKind || l->kind == kOperationEndKind ||
         l->kind == kOperationKind;
}

int64_t LongIn(uint16_t code, uint8_t level) {
  return LongValue(FindInLevel(code, level));
}

}  // namespace

int64_t LongValue(const std::optional<Value>& v) {
  return v && v->Letter() != 'C' ? AsLong(*v) : 0;
}

// Starts at `line` itself; a line matching `kind` is returned even when `stopKind` is the same
// kind.
PlanLine* LineBack(PlanLine* line, uint8_t kind, uint8_t stopKind) {
  for (; line; line = line->prev) {
    if (line->kind == kind) return line;
    if (stopKind != 0 && line->kind == stopKind) return nullptr;
  }
  return nullptr;
}

void DiscardFramesAbove(int depth) {
  while (FrameCount() > depth) DiscardContexts(FrameLevel(TopFrame()), false);
}

PlanLine* TakeRegimeLine(PlanLine* transition, bool& created) {
  created = false;
  // Only lines up to the next transition, sub-operation marker or operation line are searched.
  for (PlanLine* l = transition->next; l && !EndsTransition(l); l = l->next)
    if (l->kind == kRegimeKind) return l;
  ValueBlock empty;
  InitBlock(empty, kRegimeKind);
  PlanLine* line = NewLine(kRegimeKind, 1, 0);
  InsertLineAfter(transition, line);
  // The new line is stored with an empty regime block before the caller loads its frame.
  WriteBackLine(line, empty);
  created = true;
  return line;
}

void LoadToolFrames(PlanLine* transition, std::vector<std::unique_ptr<LineFrame>>& frames) {
  for (PlanLine* l = transition->next; l && !EndsTransition(l); l = l->next)
    if (l->kind == kToolKind) frames.push_back(std::make_unique<LineFrame>(l));
}

// Sets the message key and integer parameter as a side effect. Numbers are padded to four digits,
// so 5 becomes "0005".
std::string OperationRunLabel() {
  const int64_t code = LongIn(concepts::kOperationCode, kOperationKind);
  const int64_t number = LongIn(concepts::kOperationNumber, kOperationKind);
  Msg().currentKey = code;
  Msg().intParam = static_cast<int32_t>(number);
  std::optional<Value> name = FindInLevel(concepts::kOperationName, kOperationKind);
  return PadLeft(std::to_string(number), '0', 4) + " " + PadLeft(std::to_string(code), '0', 4) +
         " " + (name ? TrimBlanks(AsText(*name)) : std::string());
}

// Walks the range line by line and keeps one operation's state: its frames, whether it needs
// regimes, whether it is inside a sub-operation, its common speed and how many transitions were
// computed.
class RegimeRun {
 public:
  RegimeRun(bool norming, Progress& p, const RegimeRunEvents& events)
      : norming_(norming), p_(p), events_(events) {}
  ~RegimeRun() { Leave(); }

  void Enter(PlanLine* header) {
    // The previous operation is closed first, so its norms are computed even when no end line was
    // seen.
    Leave();
    header_ = header;
    op_ = std::make_unique<LineFrame>(header);
    // An equipment line directly after the header is loaded as a second frame.
    if (header->next && header->next->kind == kEquipmentKind)
      second_ = std::make_unique<LineFrame>(header->next);
    p_.SetItem(W("Текущая операция:"), OperationRunLabel());
    needs_ = OperationNeedsRegimes(
        static_cast<int32_t>(LongIn(concepts::kOperationCode, kOperationKind)));
    if (needs_) WriteProtocolLine(kOperationText);
    inside_ = false;
    // StoreOperationItems runs again for the first computable transition of this operation.
    counted_ = false;
    computed_ = 0;
  }

  // End of the operation: its norms when transitions were computed (in
  // either norm mode: a renormed transition changes Тшт in both), then its
  // frames popped.
  void Leave() {
    if (!header_) return;
    if (norming_ && computed_ > 0) {
      // Norms are computed while the operation's frames are still loaded. The frames are then
      // released before the event, which gets its own copy of the header.
      OnUiThread(p_, [] { ComputeOperationNorms(SumOperationTimes()); });
      PlanLine* header = header_;
      second_.reset();
      op_.reset();
      if (events_.operationNormed) OnUiThread(p_, [&] { events_.operationNormed(header); });
    }
    second_.reset();
    op_.reset();
    header_ = nullptr;
    needs_ = false;
    computed_ = 0;
  }

  // Line by line; false when the run ends (a cancelled value question).
  bool Line(PlanLine* l) {
    switch (l->kind) {
      case kOperationKind:
        Enter(l);
        return true;
      case kOperationEndKind:
        Leave();
        return true;
      case kSubOperationBeginKind:
        // Sub-operations matter only in operations of the machining class.
        if (!needs_) return true;
        inside_ = true;
        OnUiThread(p_, [&] { common_ = CommonSpeed(l); });
        return true;
      case kSubOperationEndKind:
        inside_ = false;
        common_.reset();
        return true;
      case kTransitionKind:
        return needs_ ? Transition(l) : true;
      default:
        return true;
    }
  }

 private:
  // The smallest spindle speed the sub-operation's programs give in mode 0;
  // nothing they computed is kept.
  std::optional<double> CommonSpeed(PlanLine* begin) {
    std::optional<double> smallest;
    // The pass stops at the sub-operation's end or at any operation boundary.
    for (PlanLine* l = begin->next; l && l->kind != kSubOperationEndKind &&
                                    l->kind != kOperationEndKind && l->kind != kOperationKind;
         l = l->next) {
      if (l->kind != kTransitionKind) continue;
      // Each transition's frames are discarded back to this depth without write-back, so the pass
      // changes nothing. With speeds of 500 and 315, for example, the common speed is 315.
      const int depth = FrameCount();
      if (LoadLineContext(l) != kNoFrame && Computable()) {
        PlanLine* regime = nullptr;
        for (PlanLine* t = l->next; t && !EndsTransition(t); t = t->next) {
          if (t->kind == kToolKind) LoadLineContext(t);
          if (t->kind == kRegimeKind && !regime) regime = t;
        }
        if (regime)
          LoadLineContext(regime);
        else
          PushContext(kRegimeKind, nullptr);
        ClearFeedKindChoice();
        if (ComputeRegime(0) >= 0)
          if (std::optional<double> n = RealInContext(concepts::kSpeed); n && *n > 0)
            smallest = smallest ? std::min(*smallest, *n) : *n;
      }
      // Errors are cleared per transition, so one failure does not stop the pass.
      TakeError();
      DiscardFramesAbove(depth);
    }
    // The next transition must choose its feed kind again.
    ClearFeedKindChoice();
    return smallest;
  }

  // The transition must lie in the cutting key range and have a nonzero program; it reads the
  // transition level in the context.
  static bool Computable() {
    return IsCuttingTransition(LongIn(concepts::kTransitionKey, kTransitionKind)) &&
           LongIn(concepts::kRegimeProgram, kTransitionKind) != 0;
  }

  bool Transition(PlanLine* line) {
    PlanLine* regime = nullptr;
    bool inserted = false, kept = false;
    int r = 0;
    {
      LineFrame t(line);
      if (!t) {
        // A transition that cannot be loaded is skipped, and the run goes on.
        TakeError();
        return true;
      }
      std::optional<Value> text = FindInLevel(concepts::kTransitionText, kTransitionKind);
      p_.SetItem(W("Текущий переход:"), text ? TrimBlanks(AsText(*text)) : std::string());
      if (!Computable()) return true;
      ClearFeedKindChoice();
      std::vector<std::unique_ptr<LineFrame>> tools;
      LoadToolFrames(line, tools);
      regime = TakeRegimeLine(line, inserted);
      const int depth = FrameCount();
      LineFrame rf(regime);
      if (!counted_) {
        repeat_ = StoreOperationItems(line);
        counted_ = true;
      }
      OnUiThread(p_, [&] {
        // In a sub-operation, the common speed is stored and mode 1 keeps the program from
        // overwriting it.
        if (inside_ && common_) {
          StoreConcept(concepts::kSpeed, Value::Real(*common_));
          r = ComputeRegime(1);
        } else {
          r = ComputeRegime(0);
        }
        // A failed regime computation skips norming and keeps its result.
        if (r >= 0 && norming_) r = NormTransition(repeat_);
      });
      TakeError();  // one transition's fault is not the next one's
      if (r >= 0) {
        ++computed_;
        // An existing line is always kept. A new line is kept only if a regime value was computed
        // or its frame was modified.
        kept = !inserted || RegimeComputed() || (rf && FrameModified(rf.Frame()));
      }
      // A line that is not kept loses what was computed, because its frames are dropped without
      // write-back.
      if (!kept) DiscardFramesAbove(depth);
    }
    if (!kept && inserted) {
      DeleteLine(regime);
      regime = nullptr;
    }
    // -1 means a value question was cancelled, and the whole run ends as Cancelled.
    if (r == -1) return false;
    if (r >= 0) {
      if (inserted && kept) {
        // The new row is part of the range: the bar passes it too.
        p_.AddSteps(1);
        p_.Step();
      }
      // The event gets null for the regime when the new line was deleted.
      if (events_.transitionDone)
        OnUiThread(p_, [&] { events_.transitionDone(line, kept ? regime : nullptr, inserted); });
    }
    return true;
  }

  bool norming_;
  Progress& p_;
  const RegimeRunEvents& events_;
  // The current operation's header; null between operations.
  PlanLine* header_ = nullptr;
  std::unique_ptr<LineFrame> op_, second_;
  bool needs_ = false, inside_ = false, counted_ = false;
  std::optional<double> common_;
  // repeat_ holds StoreOperationItems' result for the operation; computed_ decides whether Leave
  // norms the operation.
  int repeat_ = 0, computed_ = 0;
};

RunOutcome ComputeRegimes(PlanLine* current, RegimeScope scope, bool norming, Progress& progress,
                          const RegimeRunEvents& events) {
  // Protocol lines written during the run are grouped in this batch.
  ProtocolBatch batch;
  WriteProtocolLine(kRegimesHeading);
  std::vector<PlanLine*> range;
  PlanLine* header = nullptr;
  switch (scope) {
    case RegimeScope::Plan:
      for (PlanLine* l = Plan().first; l; l = l->next) range.push_back(l);
      break;
    case RegimeScope::Operation:
      header = LineBack(current, kOperationKind, 0);
      // If no operation line is found before `current`, the range stays empty.
      for (PlanLine* l = header; l; l = l->next) {
        range.push_back(l);
        if (l->kind == kOperationEndKind) break;
      }
      // The range starts at the header, so its first line enters the operation.
      header = nullptr;  // entered from the range
      break;
    case RegimeScope::Transition: {
      // The transition is searched for only within its own operation.
      PlanLine* t = LineBack(current, kTransitionKind, kOperationKind);
      header = LineBack(t, kOperationKind, 0);
      // Nothing is found, so the run ends without starting the progress.
      if (!t || !header) return RunOutcome::Finished;
      PlanLine* marker = t->prev;
      while (marker && marker->kind != kSubOperationBeginKind &&
             marker->kind != kSubOperationEndKind && marker->kind != kOperationKind)
        marker = marker->prev;
      // A transition inside a sub-operation means the whole sub-operation is computed, after a Yes
      // to the question.
      if (marker && marker->kind == kSubOperationBeginKind) {
        bool go = false;
        progress.Synchronize([&] { go = AskYesNo(CatalogueText(kSubOperationQuestion)); });
        if (!go) return RunOutcome::Declined;
        for (PlanLine* l = marker; l && l->kind != kOperationEndKind; l = l->next) {
          range.push_back(l);
          if (l->kind == kSubOperationEndKind) break;
        }
      } else {
        range.push_back(t);
      }
      break;
    }
  }
  ProgressStart start;
  start.caption = W("Расчёт режимов резания");
  start.status = CatalogueLine(kRegimesRunStatus);
  start.stopQuestion = CatalogueLine(kStopRunQuestion);
  // The question mark is added only to a non-empty text.
  if (!start.stopQuestion.empty()) start.stopQuestion += "?";
  start.stoppedStatus = CatalogueLine(kRegimesStopped);
  // Counts the collected lines; regime lines inserted later add their own steps.
  start.count = static_cast<int>(range.size());
  progress.Start(start);

  RunOutcome outcome = RunOutcome::Finished;
  {
    RegimeRun run(norming, progress, events);
    if (header) run.Enter(header);
    for (PlanLine* l : range) {
      // A stop request is checked before each line, so the current line always finishes.
      if (progress.StopRequested()) {
        outcome = RunOutcome::Stopped;
        break;
      }
      if (!run.Line(l)) {
        outcome = RunOutcome::Cancelled;
        break;
      }
      progress.Step();
    }
  }
  // Pops only when a level-11 context exists.
  if (FindContext(kTitleKind) != kNoFrame) PopToContext(kTitleKind);
  progress.Finish(CatalogueLine(kRegimesFinished));
  return outcome;
}

}  // namespace sovir
