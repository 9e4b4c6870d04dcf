/*
 * Computes time norms. NormTransition clears a transition's times, then fills them from its regime
 * program, from its norm program run by TNormComputer, or from a common table chosen by class.
 * SumOperationTimes and ComputeOperationNorms then roll the stored transition times into the
 * operation's totals, and must run in that order. NormCurrentTransition and NormAll apply this to
 * one transition or to a range of lines: they load the operation, equipment, transition and regime
 * frames first and release or discard them afterwards. A regime line that TakeRegimeLine creates
 * is kept only when the regime was computed or its frame changed.
 */
#include "engine/norms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/code_cursor.h"
#include "engine/commontables.h"
#include "engine/engine_messages.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/progress.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"

namespace sovir {
namespace {

// Norm programs are looked up under this base plus the transition key; a Jump key below it is
// offset by it.
constexpr int64_t kNormProgramBase = 400000000;
// Regime programs are looked up in CODES under this base plus the transition key.
constexpr int64_t kRegimeProgramBase = 300000000;
// Table number 999 runs the transition's norm program instead of a common table; 65535, like 0,
// means there are no norms.
constexpr int32_t kAlgorithmicNorms = 999;
constexpr int32_t kNoNorms = 65535;
// Transitions keyed 410 to 500 inclusive are repeats; each one raises the factor applied to
// auxiliary time by one.
constexpr int64_t kFirstRepeat = 410, kLastRepeat = 500;
// The tool kind number that marks a tool line as a fixture.
constexpr int32_t kFixtureKind = 2;

// An absent entry reads as 0, so a missing time adds nothing to the sums.
double RealIn(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  return v ? RealOf(*v) : 0.0;
}

void StoreTime(uint16_t code, double value) {
  StoreConcept(code, Value::Real(value));
}

// Whether CODES holds the transition's regime program.
bool HasRegimeProgram(int64_t transitionKey) {
  TableHandle& codes = Session().tables.codes;
  const bool found =
      IsTableOpen(codes) && FindExactKey(codes, kRegimeProgramBase + transitionKey, 0);
  // Drops any error the search left behind, so a missing program simply gives false.
  TakeError();
  return found;
}

void LoadOperation(PlanLine* header) {
  LoadLineContext(header);
  // The equipment line is loaded only when it directly follows the operation header.
  if (header->next && header->next->kind == kEquipmentKind) LoadLineContext(header->next);
  OperationRunLabel();
}

}  // namespace

int StoreOperationItems(PlanLine* line) {
  const OperationItems items = CountOperationItems(line);
  StoreConceptAt(concepts::kFixtureCount, Value::Integer(items.fixtureCount), kOperationKind);
  return items.repeatCount;
}

// --- the interpreter -----------------------------------------------------------

TNormComputer::TNormComputer(TNormComputer* parent) : TComputer(parent) {
  // A nested computer inherits the observer, so assignments made by jumped-to programs are
  // reported as well.
  if (parent) observer = parent->observer;
}

void TNormComputer::Assign(uint16_t code, const Value& v) {
  TComputer::Assign(code, v);
  // The observer is called after the base assignment, with the concept code only.
  if (observer) observer(code);
}

int TNormComputer::ExecuteOwn() {
  if (IsSkipping()) return 0;
  if (opcode_ == Op::Jump) {
    // The key is read before the flag check, so the operand is consumed even when the jump is not
    // taken.
    int64_t key = ReadRaw64();
    if (!flag_ || Damaged()) return 0;
    // A norm program names another transition by its key.
    if (key < kNormProgramBase) key += kNormProgramBase;
    // Example: key 1234 becomes 400001234, while a key already at or above the base is used as is;
    // the nested run's result becomes this instruction's result.
    TNormComputer nested(this);
    return nested.Run(key);
  }
  // Other opcodes give 0 here.
  if (opcode_ == Op::AddFromTable) return AddFromTable();
  return 0;
}

bool TNormComputer::SkipOwn() {
  // Must consume exactly what ExecuteOwn and AddFromTable read: the 64-bit key, or the 16-bit
  // concept code plus one operand. False leaves any other opcode to the base class.
  if (opcode_ == Op::Jump) {
    ReadRaw64();
    return true;
  }
  if (opcode_ == Op::AddFromTable) {
    ReadRaw16();
    SkipOperand();
    return true;
  }
  return false;
}

int TNormComputer::AddFromTable() {
  int32_t t = Substitutions().Look(kSubstConcept, ReadRaw16());
  const int mode = NormingMode();
  // Maps the time concept onto the mode's working time: main to piece time in mode 1, piece to
  // main time in mode 2. This lets one program serve both modes.
  if (mode == 1 && t == concepts::kMainTime) t = concepts::kPieceTime;
  if (mode == 2 && t == concepts::kPieceTime) t = concepts::kMainTime;
  Value n;
  if (!ReadOperand(n, false)) return -1;
  // Both operands are already read, so returning 0 here adds nothing and leaves the instruction
  // stream aligned.
  if (!flag_ || !IsAvailable(t) || !IsAvailable(lastConcept_)) return 0;
  const int32_t table = Substitutions().Look(kSubstTable, n.Letter() ? AsInteger(n) : 0);
  double x = 0;
  // currentKey is restored after the evaluation, so later messages still name this program's key.
  const int64_t savedKey = Msg().currentKey;
  const int r = EvaluateCommonTable(table, x, Substitutions());
  Msg().currentKey = savedKey;
  if (r < 0) {
    // A result of -1 passes up without a message; any other negative result is reported with the
    // table number in intParam.
    if (r != -1) {
      Msg().intParam = table;
      ReportError(kNormTableFailed);
    }
    return r;
  }
  x = InMinutes(t, x);
  // Adds to the value already in the contexts, so repeated lines accumulate: 2.5 held plus 1.5
  // from the table stores 4.0.
  if (std::optional<Value> old = FindInContexts(static_cast<uint16_t>(t))) x += RealOf(*old);
  Assign(static_cast<uint16_t>(t), Value::Real(x));
  // An error still pending after the assignment turns the result into -1.
  return ErrorPending() ? -1 : r;
}

// --- one transition ------------------------------------------------------------

int NormingMode() {
  // Only a norm mode of 1 selects mode 1; 0 or any other value gives 2.
  return NormMode() == 1 ? 1 : 2;
}

int NormTransition(int repeatCount) {
  const int64_t key = LongValue(FindInContexts(concepts::kTransitionKey));
  // Set before the protocol line, so that line and any later message refer to this transition.
  Msg().currentKey = key;
  WriteProtocolLine(kRegimeTransitionText);
  const int64_t table = LongValue(FindInContexts(concepts::kNormTable));
  // Returns before the clearing below, so the stored times stay as they were.
  if (table == 0 || table == kNoNorms) return 0;
  const int mode = NormingMode();
  const int64_t program = LongValue(FindInContexts(concepts::kRegimeProgram));
  // A cutting transition without a regime program has the regime the
  // engineer typed on its Р line, main time included: nothing recomputes
  // that time in mode 2, so clearing it would lose it (a table of its own
  // may still replace it).
  const bool handMainTime = mode == 2 && program == 0 && IsCuttingTransition(key);
  // Zeroing all four times means a table that fills only one of them leaves no stale values in the
  // others.
  for (uint16_t c :
       {concepts::kSetupTime, concepts::kPieceTime, concepts::kMainTime, concepts::kAuxiliaryTime})
    if (c != concepts::kMainTime || !handMainTime) StoreTime(c, 0);
  if (mode == 2) {
    // The allowance is cleared and used only in mode 2.
    StoreTime(concepts::kServiceAllowance, 0);
    if (program) {
      TRegComputer c(4);
      const int r = RunRegimeProgram(c, program);
      // A regime program result of -2 is tolerated and norming goes on; any other negative result
      // aborts with -1.
      if (r < 0 && r != -2) return -1;
    }
  }
  // The repeat factor: for example, two repeat transitions give a factor of 3.
  const double repeats = repeatCount + 1;
  if (table == kAlgorithmicNorms) {
    TNormComputer c;
    const int r = c.Run(kNormProgramBase + key);
    if (r < 0) {
      Msg().intParam = static_cast<int32_t>(key);
      ReportError(kNormProgramFailed);
      return r;
    }
    // After the program, auxiliary time is scaled by the repeat factor in both modes.
    StoreTime(concepts::kAuxiliaryTime,
              RealInContext(concepts::kAuxiliaryTime).value_or(0) * repeats);
    return r;
  }
  double x = 0;
  SubstitutionList none;
  const int32_t n = static_cast<int32_t>(table);
  const int r = EvaluateCommonTable(n, x, none);
  // Any nonzero result, positive ones included, is returned without storing a time.
  if (r != 0) return r;
  // The table's class selects the time: 2 is setup, 3 auxiliary, 4 piece or main time, 7
  // allowance. Any other class stores nothing and leaves the times cleared.
  switch (TableClass(n)) {
    case 2:
      StoreTime(concepts::kSetupTime, InMinutes(concepts::kSetupTime, x));
      break;
    case 3:
      x = InMinutes(concepts::kAuxiliaryTime, x);
      // The repeat factor is applied here only in mode 2.
      StoreTime(concepts::kAuxiliaryTime, mode == 2 ? x * repeats : x);
      break;
    case 4: {
      const uint16_t c = mode == 1 ? concepts::kPieceTime : concepts::kMainTime;
      StoreTime(c, InMinutes(c, x));
      break;
    }
    case 7:
      // The allowance is stored without minute conversion; ComputeOperationNorms uses it as a
      // percentage.
      StoreTime(concepts::kServiceAllowance, x);
      break;
    default:
      break;
  }
  return 0;
}

// --- the operation -------------------------------------------------------------

OperationItems CountOperationItems(PlanLine* line) {
  OperationItems items;
  PlanLine* header = LineBack(line, kOperationKind, 0);
  // With no operation header before the line, both counts stay 0.
  if (!header) return items;
  // The walk ends at the operation's end line or at the next operation header.
  for (PlanLine* l = header->next; l && l->kind != kOperationEndKind && l->kind != kOperationKind;
       l = l->next) {
    if (l->kind != kTransitionKind && l->kind != kToolKind) continue;
    ValueBlock b;
    // A block that cannot be read is skipped and not counted, and its error is dropped.
    if (!ReadLineBlock(l, b)) {
      TakeError();
      continue;
    }
    if (l->kind == kTransitionKind) {
      // The key is stored as a real and rounded first, so 409.6 counts as 410.
      const double key = std::round(RealIn(b, concepts::kTransitionKey));
      if (key >= kFirstRepeat && key <= kLastRepeat) ++items.repeatCount;
    } else if (LongValue(FindEntry(b, concepts::kToolKindNumber)) == kFixtureKind) {
      ++items.fixtureCount;
    }
  }
  return items;
}

double SumOperationTimes() {
  const FrameId f = FindContext(kOperationKind);
  PlanLine* header = f == kNoFrame ? nullptr : FrameOwner(f);
  if (!header) return 0;
  const int mode = NormingMode();
  const uint16_t working = mode == 1 ? concepts::kPieceTime : concepts::kMainTime;
  double setup = 0, auxiliary = 0, work = 0, allowance = 0, longest = 0;
  bool inside = false;
  for (PlanLine* l = header->next; l && l->kind != kOperationEndKind && l->kind != kOperationKind;
       l = l->next) {
    if (l->kind == kSubOperationBeginKind) {
      // Transitions of a sub-operation work at once: the longest counts.
      if (inside) work += longest;
      inside = true;
      longest = 0;
    } else if (l->kind == kSubOperationEndKind) {
      // Example: a group holding transitions of 3 and 5 adds 5, while each transition outside a
      // group adds its own time.
      work += longest;
      inside = false;
      longest = 0;
    } else if (l->kind == kTransitionKind) {
      ValueBlock b;
      if (!ReadLineBlock(l, b)) {
        TakeError();
        continue;
      }
      // Setup and auxiliary times are summed over every transition, grouped ones included.
      setup += RealIn(b, concepts::kSetupTime);
      auxiliary += RealIn(b, concepts::kAuxiliaryTime);
      if (mode == 2) allowance += RealIn(b, concepts::kServiceAllowance);
      if (inside)
        longest = std::max(longest, RealIn(b, working));
      else
        work += RealIn(b, working);
    }
  }
  // A group still open at the operation's end also counts.
  if (inside) work += longest;
  StoreConceptAt(concepts::kOperationSetupTime, Value::Real(setup), kOperationKind);
  StoreConceptAt(concepts::kOperationAuxTime, Value::Real(auxiliary), kOperationKind);
  StoreConceptAt(mode == 1 ? concepts::kPieceTimeTotal : concepts::kOperationMainTime,
                 Value::Real(work), kOperationKind);
  return mode == 2 ? allowance : 0;
}

void ComputeOperationNorms(double allowance) {
  const int mode = NormingMode();
  const std::optional<double> multiplier = RealInContext(concepts::kNormCoefficient);
  // Coefficient 712 applies only when present and positive; otherwise it is 1.
  const double n = multiplier && *multiplier > 0 ? *multiplier : 1;
  if (std::optional<double> setup = RealInContext(concepts::kOperationSetupTime))
    StoreConceptAt(concepts::kOperationSetupTime, Value::Real(n * *setup), kOperationKind);
  double k = 0;
  SubstitutionList none;
  // Common table 1 is used in mode 1 and table 2 in mode 2. A failure or a 0 gives 1, and the
  // failure's error is dropped.
  if (EvaluateCommonTable(mode == 1 ? 1 : 2, k, none) != 0 || k == 0) k = 1;
  TakeError();
  StoreConceptAt(concepts::kPieceCoefficient, Value::Real(k), kOperationKind);
  const double piece = RealInContext(concepts::kPieceTimeTotal).value_or(0);
  const double main = RealInContext(concepts::kOperationMainTime).value_or(0);
  const double auxiliary = RealInContext(concepts::kOperationAuxTime).value_or(0);
  // Mode 2 example: n 1, allowance 10, main 4, k 1.2, auxiliary 5 gives 1.1 × (4 + 6) = 11. Mode 1
  // example: k 1.1, n 1, piece 3, auxiliary 2 gives 5.5.
  const double total =
      mode == 1 ? k * n * (piece + auxiliary) : n * (1 + allowance / 100) * (main + k * auxiliary);
  // Mode 1 reads 279 as SumOperationTimes left it and overwrites it with the total, so each call
  // needs a fresh sum first.
  StoreConceptAt(concepts::kPieceTimeTotal, Value::Real(total), kOperationKind);
}

// --- commands ------------------------------------------------------------------

NormOutcome NormCurrentTransition(PlanLine* line,
                                  const std::function<void(PlanLine*)>& operationNormed) {
  PlanLine* transition = LineBack(line, kTransitionKind, kOperationKind);
  PlanLine* header = LineBack(transition, kOperationKind, 0);
  // If either line is missing, nothing is loaded and the result is NotNormed.
  if (!transition || !header) return NormOutcome::NotNormed;
  // The depth is recorded so every frame this command loads can later be dropped or popped.
  const int depth = FrameCount();
  LoadOperation(header);
  WriteProtocolLine(kNormingHeading);
  WriteProtocolLine(kOperationText);
  LoadLineContext(transition);
  const int mode = NormingMode();
  PlanLine* regime = nullptr;
  bool created = false;
  FrameId regimeFrame = kNoFrame;
  // A regime line is taken only in mode 2, and only when CODES holds the transition's regime
  // program.
  if (mode == 2 &&
      HasRegimeProgram(LongValue(FindInLevel(concepts::kTransitionKey, kTransitionKind)))) {
    regime = TakeRegimeLine(transition, created);
    regimeFrame = LoadLineContext(regime);
  }
  const int repeats = StoreOperationItems(transition);
  const int r = NormTransition(repeats);
  if (r < 0) {
    // On failure the frames above the depth are discarded unsaved, and a regime line created here
    // is removed.
    DiscardFramesAbove(depth);
    if (created) DeleteLine(regime);
    return NormOutcome::Failed;
  }
  // An existing regime line is always kept; a created one is kept only when its regime was
  // computed or its frame was modified.
  const bool keepRegime =
      !created || RegimeComputed() || (regimeFrame != kNoFrame && FrameModified(regimeFrame));
  // Saving before summing matters because SumOperationTimes reads the transitions' stored blocks,
  // not the frames.
  SaveAllContexts();
  auto write = [](int text, uint16_t code) {
    Msg().valueParam = RealToNumber(RealInContext(code).value_or(0));
    WriteProtocolLine(text);
  };
  if (mode == 1) {
    write(kSetupTimeText, concepts::kSetupTime);
    write(kPieceTimeText, concepts::kPieceTime);
    write(kAuxiliaryTimeText, concepts::kAuxiliaryTime);
  } else {
    write(kMainTimeText, concepts::kMainTime);
    write(kAuxiliaryTimeText, concepts::kAuxiliaryTime);
    write(kSetupTimeText, concepts::kSetupTime);
    write(kAllowanceText, concepts::kServiceAllowance);
  }
  // Sums first; the allowance it returns feeds the operation's totals.
  ComputeOperationNorms(SumOperationTimes());
  // Saves again to store the operation totals written just above.
  SaveAllContexts();
  if (regime && !keepRegime) {
    // The regime frames are discarded before the line itself is deleted.
    DiscardContexts(kRegimeKind, false);
    DeleteLine(regime);
  }
  while (FrameCount() > depth) PopContext();
  TakeError();
  if (operationNormed) operationNormed(header);
  return NormOutcome::Done;
}

RunOutcome NormAll(PlanLine* line, bool wholePlan, bool norming, Progress& progress,
                   const RegimeRunEvents& events) {
  // A whole-plan run with norming off returns Finished without protocol lines or progress.
  if (wholePlan && !norming) return RunOutcome::Finished;
  ProtocolBatch batch;
  WriteProtocolLine(kNormingHeading);
  std::vector<PlanLine*> range;
  // For one operation the range runs from its header through its end line; the whole plan takes
  // every line.
  PlanLine* first = wholePlan ? Plan().first : LineBack(line, kOperationKind, 0);
  for (PlanLine* l = first; l; l = l->next) {
    range.push_back(l);
    if (!wholePlan && l->kind == kOperationEndKind) break;
  }
  ProgressStart start;
  start.caption = ExpandPlaceholders(CatalogueText(kNormingStatus));
  start.status = start.caption;
  start.stopQuestion = ExpandPlaceholders(CatalogueText(kStopRunQuestion));
  // The "?" is appended only when the question text is not empty.
  if (!start.stopQuestion.empty()) start.stopQuestion += "?";
  start.stoppedStatus = ExpandPlaceholders(CatalogueText(kNormingStopped));
  start.count = static_cast<int>(range.size());
  progress.Start(start);

  RunOutcome outcome = RunOutcome::Finished;
  // These hold the operation's and the equipment's frames while that operation's transitions are
  // normed.
  std::unique_ptr<LineFrame> op, second;
  PlanLine* header = nullptr;
  int repeats = 0;
  for (PlanLine* l : range) {
    if (progress.StopRequested()) {
      outcome = RunOutcome::Stopped;
      break;
    }
    if (l->kind == kOperationKind) {
      // The equipment frame is released before the operation frame, the reverse of the order they
      // were opened.
      second.reset();
      op.reset();
      header = l;
      op = std::make_unique<LineFrame>(l);
      if (l->next && l->next->kind == kEquipmentKind) second = std::make_unique<LineFrame>(l->next);
      const std::string label = OperationRunLabel();
      WriteProtocolLine(kOperationText);
      repeats = StoreOperationItems(l);
      progress.SetItem(W("Текущая операция:"), label);
    } else if (l->kind == kTransitionKind && header) {
      PlanLine* regime = nullptr;
      bool created = false, kept = true;
      int r = 0;
      {
        LineFrame t(l);
        // A frame that fails to load counts as one step; continue skips the step at the bottom of
        // the loop.
        if (!t) {
          TakeError();
          progress.Step();
          continue;
        }
        std::optional<Value> text = FindInLevel(concepts::kTransitionText, kTransitionKind);
        progress.SetItem(W("Текущий переход:"), text ? TrimBlanks(AsText(*text)) : std::string());
        std::unique_ptr<LineFrame> rf;
        const int depth = FrameCount();
        if (NormingMode() == 2 &&
            HasRegimeProgram(LongValue(FindInLevel(concepts::kTransitionKey, kTransitionKind)))) {
          regime = TakeRegimeLine(l, created);
          rf = std::make_unique<LineFrame>(regime);
        }
        progress.Synchronize([&] { r = NormTransition(repeats); });
        TakeError();
        // A created regime line is kept only when norming did not fail and the regime was computed
        // or its frame changed; an existing line stays kept.
        if (regime && created)
          kept = r >= 0 && (RegimeComputed() || (*rf && FrameModified(rf->Frame())));
        // Unkept changes are dropped while the transition's frame still exists.
        if (!kept) DiscardFramesAbove(depth);
      }
      // The line is deleted only after the scope has released frames t and rf.
      if (created && !kept) DeleteLine(regime);
      // Only -1 cancels the whole run; other negative results go on with the next line.
      if (r == -1) {
        outcome = RunOutcome::Cancelled;
        break;
      }
      if (created && kept) {
        // A newly kept regime line adds one step and completes it, so the count grows by one.
        progress.AddSteps(1);
        progress.Step();
      }
      if (events.transitionDone)
        progress.Synchronize([&] { events.transitionDone(l, kept ? regime : nullptr, created); });
    } else if (l->kind == kOperationEndKind && header) {
      progress.Synchronize([] { ComputeOperationNorms(SumOperationTimes()); });
      TakeError();
      second.reset();
      op.reset();
      if (events.operationNormed) progress.Synchronize([&] { events.operationNormed(header); });
      // Clearing the header makes transitions skipped until the next operation header.
      header = nullptr;
    }
    progress.Step();
  }
  second.reset();
  op.reset();
  // Pops back to the title frame when one exists.
  if (FindContext(kTitleKind) != kNoFrame) PopToContext(kTitleKind);
  progress.Finish(ExpandPlaceholders(CatalogueText(kNormingFinished)));
  return outcome;
}

}  // namespace sovir
