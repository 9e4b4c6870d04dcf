/*
 * Walks plan lines in a scope (the whole plan, one operation, or one transition or its
 * sub-operation) and lets the user correct cutting regimes. For each cutting transition with a
 * regime program, in an operation that needs regimes, it shows the fields, lets the user edit,
 * compute and accept, and stores the result in context frames. CorrectionRun keeps per-operation
 * state: frames for the header and an equipment line, the smallest accepted speed in a
 * sub-operation, and the accepted count that triggers operation norms on Leave. A sub-operation
 * runs in two passes, computing speed alone first and then recomputing the accepted transitions
 * with the common speed. A cancel asks, by scope, whether to stop, and the context returns to the
 * title frame at the end.
 */
#include "engine/regimecorrect.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "engine/engine_messages.h"
#include "engine/norms.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/values.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"

namespace sovir {
namespace {

constexpr int kNotCuttingTransition = 1070;  // box
constexpr int kCorrectionHeading = 3021;     // protocol
constexpr int kStopOperationQuestion = 3257;
constexpr int kStopPlanQuestion = 3258;
// Questionnaire items listing, "/"-separated, the concepts that stand for D
// or B and for L when the transition has none.
constexpr int64_t kDiameterConceptsItem = 298, kLengthConceptsItem = 299;
// Only the first 18 characters of the answer are read as the list.
constexpr size_t kConceptListChars = 18;

// Indexed by field number in ReadFields, StoreFields and RegimeFieldConcept.
constexpr std::array<uint16_t, kRegimeFieldCount> kFieldConcepts = {
    concepts::kToolNumber,    concepts::kDiameter, concepts::kLength, concepts::kDepth,
    concepts::kPasses,        concepts::kFeed,     concepts::kSpeed,  concepts::kVelocity,
    concepts::kAuxiliaryTime, concepts::kMainTime};

bool EndsSubOperation(const PlanLine* l) {
  // A sub-operation ends at its own end line, at the operation's end or at the next operation
  // header.
  return l->kind == kSubOperationEndKind || l->kind == kOperationEndKind ||
         l->kind == kOperationKind;
}

std::optional<double> Positive(uint16_t code) {
  std::optional<double> v = RealInContext(code);
  // A missing value and a value of zero or less both give nullopt.
  return v && *v > 0 ? v : std::nullopt;
}

// The first positive value among the concepts the questionnaire item lists.
std::optional<double> FromListedConcepts(int64_t item) {
  std::optional<std::string> answer = ReadQuestionnaireAnswer(Session().tables.firm, item);
  TakeError();  // no answer: no fallback
  if (!answer) return std::nullopt;
  const std::string list = answer->substr(0, std::min(answer->size(), kConceptListChars));
  size_t from = 0;
  // Using <= lets a last entry without a trailing '/' be read. For "12/ 40/7" the codes 12, 40 and
  // 7 are tried in that order and the first positive value wins. Blank entries and codes outside 1
  // to 65535 are skipped.
  while (from <= list.size()) {
    const size_t to = std::min(list.find('/', from), list.size());
    int32_t code = 0;
    if (ParseInteger(TrimBlanks(list.substr(from, to - from)), code) && code > 0 && code <= 65535)
      if (std::optional<double> v = Positive(static_cast<uint16_t>(code))) return v;
    from = to + 1;
  }
  return std::nullopt;
}

// The transition in the context as the window shows it.
RegimeFields ReadFields(const std::string& operation, bool timesShown) {
  RegimeFields f;
  f.operation = operation;
  std::optional<Value> text = FindInLevel(concepts::kTransitionText, kTransitionKind);
  f.transition = text ? TrimBlanks(AsText(*text)) : std::string();
  f.timesShown = timesShown;
  for (int i = 0; i < kRegimeFieldCount; ++i)
    if (!RegimeTimeField(i) || timesShown) f.values[i] = RealInContext(kFieldConcepts[i]);
  auto fallback = [&](int field, int64_t item) {
    // The fallback applies only to a diameter or length that is missing or not positive.
    if (f.values[field] && *f.values[field] > 0) return;
    if (std::optional<double> v = FromListedConcepts(item)) f.values[field] = v;
  };
  fallback(kFieldDiameter, kDiameterConceptsItem);
  fallback(kFieldLength, kLengthConceptsItem);
  return f;
}

// What the user typed into the context; an empty field removes a value of
// the transition's frames (a value of the operation or the plan stays).
void StoreFields(const RegimeFields& f, FrameId transitionFrame) {
  for (int i = 0; i < kRegimeFieldCount; ++i) {
    // Hidden time fields are left untouched, so their stored values are never removed here.
    if (RegimeTimeField(i) && !f.timesShown) continue;
    const uint16_t code = kFieldConcepts[i];
    if (const std::optional<double>& v = f.values[i]) {
      // Tool position and passes are stored as integers by truncation; all other fields as reals.
      const bool integer = i == kFieldToolPosition || i == kFieldPasses;
      StoreConcept(code, integer ? Value::Integer(static_cast<int32_t>(*v)) : Value::Real(*v));
      continue;
    }
    FrameId where = kNoFrame;
    // Removes only a value found in the transition's frame or one above it, so a value inherited
    // from the operation or the plan stays.
    if (FindInContexts(code, &where) && where >= transitionFrame) RemoveConcept(code);
  }
}

class CorrectionRun {
 public:
  CorrectionRun(RegimeScope scope, bool norming, RegimeCorrector& corrector,
                const RegimeRunEvents& events)
      : scope_(scope), norming_(norming), corrector_(corrector), events_(events) {}
  // Leave in the destructor releases the frames on every exit.
  ~CorrectionRun() { Leave(); }

  void Enter(PlanLine* header) {
    // Leave first, so a previous operation with no end line gets its norms and releases its
    // frames.
    Leave();
    header_ = header;
    op_ = std::make_unique<LineFrame>(header);
    // An equipment line right after the header gets its own frame.
    if (header->next && header->next->kind == kEquipmentKind)
      second_ = std::make_unique<LineFrame>(header->next);
    operation_ = OperationRunLabel();
    needs_ = OperationNeedsRegimes(
        static_cast<int32_t>(LongValue(FindInLevel(concepts::kOperationCode, kOperationKind))));
    if (needs_) WriteProtocolLine(kOperationText);
  }

  // The operation's norms when a transition of it was accepted, then its
  // frames popped.
  void Leave() {
    if (!header_) return;
    // Norms are computed only with norming on, at least one accepted transition and NormingMode()
    // equal to 2.
    const bool norms = norming_ && accepted_ > 0 && NormingMode() == 2;
    if (norms) ComputeOperationNorms(SumOperationTimes());
    TakeError();
    // Frames are released in reverse order of Enter.
    second_.reset();
    op_.reset();
    if (norms && events_.operationNormed) events_.operationNormed(header_);
    header_ = nullptr;
    // done_ and stopped_ are kept across operations; the rest is per operation.
    needs_ = inside_ = counted_ = false;
    common_.reset();
    accepted_ = 0;
  }

  bool NeedsRegimes() const { return needs_; }
  bool Stopped() const { return stopped_; }

  // Line by line; false when the user chose to stop.
  bool Line(PlanLine* l) {
    switch (l->kind) {
      case kOperationKind:
        Enter(l);
        return true;
      case kOperationEndKind:
        Leave();
        return true;
      case kSubOperationBeginKind:
        // The sub-operation handles all its transitions here and marks them in done_, so the outer
        // walk skips them later.
        return needs_ ? SubOperation(l) : true;
      case kSubOperationEndKind:
        inside_ = false;
        common_.reset();
        return true;
      case kTransitionKind:
        if (!needs_ || done_.count(l) != 0) return true;
        // Returns false only for a cancel after which the user chose to stop.
        return Transition(l, Pass::Single, nullptr) != Result::Cancelled || !StopAsked();
      default:
        return true;
    }
  }

 private:
  enum class Pass { Single, SpeedOnly, Recompute };
  // Failed: a recomputation the program could not finish; nothing of it is
  // kept, and since the user did not cancel, nothing is asked.
  enum class Result { Skipped, Accepted, Cancelled, Failed };

  static bool Computable() {
    // A transition counts only if it is cutting and names a nonzero regime program.
    return IsCuttingTransition(LongValue(FindInLevel(concepts::kTransitionKey, kTransitionKind))) &&
           LongValue(FindInLevel(concepts::kRegimeProgram, kTransitionKind)) != 0;
  }

  // The first pass shows each transition and computes only n; the accepted
  // ones are computed again with the smallest accepted n and are done.
  bool SubOperation(PlanLine* begin) {
    inside_ = true;
    common_.reset();
    std::vector<PlanLine*> accepted;
    for (PlanLine* l = begin->next; l && !EndsSubOperation(l); l = l->next) {
      if (l->kind != kTransitionKind) continue;
      std::optional<double> speed;
      const Result r = Transition(l, Pass::SpeedOnly, &speed);
      if (r == Result::Cancelled && StopAsked()) return false;
      if (r != Result::Accepted) continue;
      accepted.push_back(l);
      // common_ becomes the smallest positive speed among the accepted transitions.
      if (speed && *speed > 0) common_ = common_ ? std::min(*common_, *speed) : *speed;
    }
    for (PlanLine* l : accepted) {
      // Marked before the recompute, so the outer walk skips the line even if the user stops here.
      done_.insert(l);
      if (Transition(l, Pass::Recompute, nullptr) == Result::Cancelled && StopAsked()) return false;
    }
    return true;
  }

  // After a cancelled transition: whether the user ends the command.
  bool StopAsked() {
    const std::string stopped = CatalogueText(kRegimesStopped);
    // Transition scope tells the user and always stops; Operation and Plan scopes ask.
    switch (scope_) {
      case RegimeScope::Transition:
        ShowInfo(stopped);
        stopped_ = true;
        return true;
      case RegimeScope::Operation:
        stopped_ = AskYesNo(stopped + CatalogueText(kStopOperationQuestion));
        return stopped_;
      case RegimeScope::Plan:
        stopped_ = AskYesNo(stopped + CatalogueText(kStopPlanQuestion));
        return stopped_;
    }
    return false;
  }

  Result Transition(PlanLine* line, Pass pass, std::optional<double>* speed) {
    // The frame count before this transition, used to discard everything it pushed when it is not
    // accepted.
    const int before = FrameCount();
    PlanLine* regime = nullptr;
    bool inserted = false, kept = false;
    Result result = Result::Skipped;
    {
      LineFrame t(line);
      if (!t) {
        TakeError();
        return Result::Skipped;
      }
      if (!Computable()) return Result::Skipped;
      ClearFeedKindChoice();
      std::vector<std::unique_ptr<LineFrame>> tools;
      LoadToolFrames(line, tools);
      // Sets inserted when a new regime line had to be created.
      regime = TakeRegimeLine(line, inserted);
      // The depth after the tool frames and before the regime frame, so an unused new regime can
      // be dropped alone.
      const int depth = FrameCount();
      LineFrame rf(regime);
      // Called once per operation, as Leave resets counted_; its result goes to NormTransition.
      if (!counted_) {
        repeat_ = StoreOperationItems(line);
        counted_ = true;
      }
      const bool times = norming_ && NormingMode() == 2;
      // The recompute pass has no editing: it applies the common speed, computes in mode 2, norms,
      // and shows the outcome.
      if (pass == Pass::Recompute) {
        if (common_) StoreConcept(concepts::kSpeed, Value::Real(*common_));
        int r = ComputeRegime(2);
        if (r >= 0 && norming_) r = NormTransition(repeat_);
        TakeError();
        corrector_.Show(ReadFields(operation_, times));
        // r of 0 or more means accepted, -1 cancelled, and any other negative value failed.
        result = r >= 0 ? Result::Accepted : r == -1 ? Result::Cancelled : Result::Failed;
      } else {
        RegimeFields fields = ReadFields(operation_, times);
        result = Edit(fields, pass, t.Frame());
      }
      if (result == Result::Accepted) {
        if (speed) *speed = RealInContext(concepts::kSpeed);
        // Kept when the regime line already existed, was computed, or had its frame modified;
        // otherwise a new line is dropped with its frames.
        kept = !inserted || RegimeComputed() || (rf && FrameModified(rf.Frame()));
        if (!kept) DiscardFramesAbove(depth);
      } else {
        DiscardFramesAbove(before);
      }
    }
    // Deleted after the block, once the LineFrame objects on it are gone.
    if (!kept && inserted) {
      DeleteLine(regime);
      regime = nullptr;
    }
    if (result == Result::Accepted) {
      ++accepted_;
      // The third argument is true only for a newly inserted line that was kept.
      if (events_.transitionDone) events_.transitionDone(line, regime, inserted && kept);
    }
    return result;
  }

  // The window for one transition until the user accepts or cancels.
  Result Edit(RegimeFields& fields, Pass pass, FrameId transitionFrame) {
    // Compute stores the fields, computes, reloads the fields and shows the window again; only
    // Accept or Cancel leaves the loop.
    for (;;) {
      switch (corrector_.Ask(fields)) {
        case CorrectionChoice::Accept:
          StoreFields(fields, transitionFrame);
          return Result::Accepted;
        case CorrectionChoice::Cancel:
          return Result::Cancelled;
        case CorrectionChoice::Compute:
          break;
      }
      StoreFields(fields, transitionFrame);
      int r = 0;
      // The mode is 3 in the speed-only pass, 1 inside a sub-operation with a common speed (after
      // forcing that speed), and 0 otherwise.
      if (pass == Pass::SpeedOnly) {
        r = ComputeRegime(3);
      } else if (inside_ && common_) {
        StoreConcept(concepts::kSpeed, Value::Real(*common_));
        r = ComputeRegime(1);
      } else {
        r = ComputeRegime(0);
      }
      if (r >= 0 && norming_ && pass != Pass::SpeedOnly) r = NormTransition(repeat_);
      TakeError();  // reported already; the user sees what is left
      if (r == -1) return Result::Cancelled;
      // After a failure the fields stay as the user typed them.
      if (r >= 0) fields = ReadFields(operation_, fields.timesShown);
    }
  }

  RegimeScope scope_;
  bool norming_;
  RegimeCorrector& corrector_;
  const RegimeRunEvents& events_;
  PlanLine* header_ = nullptr;
  std::unique_ptr<LineFrame> op_, second_;
  std::string operation_;
  bool needs_ = false, inside_ = false, counted_ = false;
  std::optional<double> common_;
  // repeat_ comes from StoreOperationItems; accepted_ counts the accepted transitions of the
  // current operation.
  int repeat_ = 0, accepted_ = 0;
  // Kept for the whole run, so a transition done in a sub-operation pass is never handled twice.
  std::set<const PlanLine*> done_;
  bool stopped_ = false;
};

}  // namespace

bool RegimeTimeField(int field) {
  return field == kFieldAuxiliaryTime || field == kFieldMainTime;
}

uint16_t RegimeFieldConcept(int field) {
  // field must lie in 0 to kRegimeFieldCount - 1; it is not checked.
  return kFieldConcepts[static_cast<size_t>(field)];
}

RunOutcome CorrectRegimes(PlanLine* current, RegimeScope scope, bool norming,
                          RegimeCorrector& corrector, const RegimeRunEvents& events) {
  WriteProtocolLine(kCorrectionHeading);
  std::vector<PlanLine*> range;
  RunOutcome outcome = RunOutcome::Finished;
  {
    CorrectionRun run(scope, norming, corrector, events);
    switch (scope) {
      case RegimeScope::Plan:
        for (PlanLine* l = Plan().first; l; l = l->next) range.push_back(l);
        break;
      case RegimeScope::Operation:
        // From the operation header found backward from current, up to and including its end line.
        for (PlanLine* l = LineBack(current, kOperationKind, 0); l; l = l->next) {
          range.push_back(l);
          if (l->kind == kOperationEndKind) break;
        }
        break;
      case RegimeScope::Transition: {
        PlanLine* t = LineBack(current, kTransitionKind, kOperationKind);
        PlanLine* header = LineBack(t, kOperationKind, 0);
        if (!t || !header) break;
        // Entered here because the range starts at the transition or its sub-operation, not at the
        // header.
        run.Enter(header);
        if (!run.NeedsRegimes()) break;
        ValueBlock b;
        // An unreadable or non-cutting transition shows an error box, and the command is declined.
        if (!ReadLineBlock(t, b) ||
            !IsCuttingTransition(LongValue(FindEntry(b, concepts::kTransitionKey)))) {
          TakeError();
          ShowErrorBox(kNotCuttingTransition);
          outcome = RunOutcome::Declined;
          break;
        }
        PlanLine* marker = t->prev;
        // Walks back to a sub-operation start, stopping at any line that ends a sub-operation.
        while (marker && marker->kind != kSubOperationBeginKind && !EndsSubOperation(marker))
          marker = marker->prev;
        // Not inside a sub-operation: only the transition itself is processed.
        if (!marker || marker->kind != kSubOperationBeginKind) {
          range.push_back(t);
          break;
        }
        // Inside one, the user chooses to correct the whole sub-operation or nothing.
        if (!AskYesNo(CatalogueText(kSubOperationQuestion))) {
          outcome = RunOutcome::Declined;
          break;
        }
        for (PlanLine* l = marker; l && l->kind != kOperationEndKind; l = l->next) {
          range.push_back(l);
          if (l->kind == kSubOperationEndKind) break;
        }
        break;
      }
    }
    if (outcome == RunOutcome::Finished)
      for (PlanLine* l : range)
        if (!run.Line(l)) break;
    // A declined command runs no lines, so stopped_ is set only by a run that started.
    if (run.Stopped()) outcome = RunOutcome::Stopped;
    // Computes and reports the norms inside the block; the destructor's Leave then does nothing,
    // because header_ is null.
    run.Leave();
  }
  // Returns the context to the title frame if one exists.
  if (FindContext(kTitleKind) != kNoFrame) PopToContext(kTitleKind);
  return outcome;
}

}  // namespace sovir
