// Cutting regimes: the regime interpreter TRegComputer, the regime of one
// transition, fitting a feed or a spindle speed to the machine's series, and
// the automatic computation over a transition, its operation or the plan.
// No windows: the progress window and the main editor only wire what is
// here.
//
// A transition's regime program (its concept 1977, normally 300000000 + the
// transition's key) assigns the regime line's values (level 70) and the
// transition's times. The feed (62) and the spindle speed (63) a formula
// gives are fitted to the series the equipment offers at once, so that what
// the program computes from them sees the fitted values; the cutting speed
// formula (287) is remembered and evaluated last, after the final fitting.
//
// Series: allowance-table records (PRTAB) table * 1000 + 2 onwards; the one
// whose first cell is the row number is the series. Table 952 holds ranges
// as (lower bound, step, upper bound) from cell 4 on; any other table holds
// discrete values in cells 3 to 49. 1071 and 1072 go to the design protocol,
// 3255 and 3256 are error boxes.
//
// Everything runs on one thread at a time. The whole run may walk the plan
// on a worker thread: every program run goes through Progress::Synchronize.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/computer.h"

namespace sovir {

class LineFrame;
class Progress;
struct PlanLine;

// Called with each concept a run assigns (as stored): svdb and tests record
// what a program did. Runs started from a run call the same one.
using AssignObserver = std::function<void(uint16_t code)>;

class TRegComputer : public TComputer {
 public:
  // Modes: 0 every concept; 1 all but 63; 2 all but 62 and 63; 3 only 63;
  // 4 only the times 285, 286 and 298 (no series fitting).
  explicit TRegComputer(uint8_t mode, TRegComputer* parent = nullptr);

  void Assign(uint16_t code, const Value& v) override;
  int ExecuteOwn() override;
  bool SkipOwn() override;
  bool IsAvailable(int32_t code) override;

  uint8_t Mode() const { return mode_; }
  // The cutting speed's formula remembered by this run or the runs it
  // started (ПЕРЕХОД); 0 none.
  int32_t DeferredFormula() const { return root_->deferred_; }
  AssignObserver observer;

 private:
  int Formula();

  uint8_t mode_;
  int32_t deferred_ = 0;
  TRegComputer* root_;
};

// Runs regime program `key` with `c`, then fits 62 and 63 to their series
// (each when it has a value) and evaluates the remembered cutting-speed
// formula into 287 (a failing formula leaves 287). The run's result.
int RunRegimeProgram(TRegComputer& c, int64_t key);

// The regime of the transition in the context: 3023 to the design protocol,
// then its program (1977) in `mode`; without one the result is 1.
int ComputeRegime(uint8_t mode);

// The feed (feed true) or spindle speed fitted to the series of the
// equipment in the context; the value unchanged without a series.
double FitToSeries(double value, bool feed);
// The same for an explicit designator (table * 1000 + row).
double FitToSeriesOf(double value, int64_t designator, bool feed);

// The feed kind chosen for the current transition (a designator, 0 none).
// The choice is asked once per transition: a run clears it before each.
int64_t FeedKindChoice();
void ClearFeedKindChoice();

// Whether a transition takes part in the regime computation: its key lies
// in the enterprise's cutting range and it has a regime program.
bool IsCuttingTransition(int64_t transitionKey);
// Whether an operation code is of the machining class, whose transitions
// get regimes.
bool OperationNeedsRegimes(int32_t operationCode);

// The computed-value test of a regime in the context: one of 290, 94, 93,
// 265, 62, 63, 287 above 0, or in norm mode 2 285 or 286.
bool RegimeComputed();

// Shared by the regime and norm computations.
void WriteProtocolLine(int number);  // a catalogue text, placeholders expanded
double RealOf(const Value& v);       // any number as a real; 0 for a text
std::optional<double> RealInContext(uint16_t code);
// A time (282, 283, 285, 286) divided by 60 when enterprise item 168 says
// times are given in seconds; anything else unchanged.
double InMinutes(int32_t code, double value);
int64_t LongValue(const std::optional<Value>& v);  // 0 for none or a text
// The line of `kind` at or before `line`, none past a line of `stopKind`
// (0: no stop).
PlanLine* LineBack(PlanLine* line, uint8_t kind, uint8_t stopKind);
// Drops the frames above `depth` without writing them back.
void DiscardFramesAbove(int depth);
// The transition's regime line (the first kind-70 line before the next
// transition, sub-operation marker or end of operation); an empty one is
// inserted after the transition when there is none (`created`).
PlanLine* TakeRegimeLine(PlanLine* transition, bool& created);
// Loads the transition's tool lines (level 50), in order, into `frames`.
void LoadToolFrames(PlanLine* transition, std::vector<std::unique_ptr<LineFrame>>& frames);
// The operation in the context as a progress window shows it ("0005 4110
// Токарная"); sets %K (its code) and %I (its number) for message 3024.
std::string OperationRunLabel();

enum class RegimeScope { Transition, Operation, Plan };

// What the caller shows again after a run changed lines.
struct RegimeRunEvents {
  // A transition whose regime (and norms) were computed; its regime line,
  // null when none was kept, `inserted` when the line was created.
  std::function<void(PlanLine* transition, PlanLine* regime, bool inserted)> transitionDone;
  // An operation whose norms were recomputed.
  std::function<void(PlanLine* header)> operationNormed;
};

enum class RunOutcome { Finished, Stopped, Cancelled, Declined };

// "Автоматизированный расчёт режимов" from line `current` (any line of the
// transition or operation; ignored for the plan). With `norming` each
// computed transition is normed, and in norm mode 2 its operation's norms
// are recomputed at the end of the operation. Every program run and the
// question 3254 go through progress.Synchronize; the events too. Declined:
// the user said No to 3254; Cancelled: a value question was cancelled (-1).
// The context is popped to the common data (level 11) at the end.
RunOutcome ComputeRegimes(PlanLine* current, RegimeScope scope, bool norming, Progress& progress,
                          const RegimeRunEvents& events = {});

}  // namespace sovir
