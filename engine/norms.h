// Time norms: the norm interpreter TNormComputer, the norms of one
// transition from a common table or its algorithmic norm table, the
// operation's totals (Тпз, То, Тв, Кшт, Тшт), and the norming of the
// current transition and of an operation or the plan. No windows.
//
// Norm mode (concept 1957): 1 norms by the incomplete piece time Тнш (283),
// 2 by the main time То (285). With enterprise item 168 set, times read from
// common tables and time formulas are minutes * 60 and are divided by 60.
//
// The whole-plan run may walk on a worker thread: each transition's norming
// goes through Progress::Synchronize, since a program may ask for a value.
#pragma once

#include <cstdint>

#include "engine/computer.h"
#include "engine/regimes.h"

namespace sovir {

class Progress;
struct PlanLine;

class TNormComputer : public TComputer {
 public:
  explicit TNormComputer(TNormComputer* parent = nullptr);

  void Assign(uint16_t code, const Value& v) override;
  int ExecuteOwn() override;
  bool SkipOwn() override;

  AssignObserver observer;

 private:
  int AddFromTable();
};

// The norm mode of the plan in the context: 1, or 2 for any other value.
int NormingMode();

// The norms of the transition in the context (its frame on top of the
// operation's): 3023 to the protocol; 1976 of 0 or 65535 norms nothing and
// gives 0. Otherwise the times are cleared (in mode 2 not the main time of a
// cutting transition without a regime program: the engineer typed it), in
// mode 2 the regime program runs in mode 4 (a failure gives -1), then the algorithmic table (999;
// 1081 on failure, Тв * (repeat count + 1) on success) or the common table
// by its class. The result of the table or program; 0 for a table that
// gave a value. The caller decides whether norming is on: the main editor
// norms only then.
int NormTransition(int repeatCount);

struct OperationItems {
  int repeatCount = 0;   // transitions keyed 410 to 500
  int fixtureCount = 0;  // tool lines of tool kind 2
};
// Counts over the operation of `line` (any of its lines), from the stored
// blocks.
OperationItems CountOperationItems(PlanLine* line);
// The same, with the fixture count stored in 107 of the operation in the
// context; the repeat count.
int StoreOperationItems(PlanLine* line);

// Sums the transitions' times of the operation in the context into 278,
// 1964 and 279 (mode 1) or 280 (mode 2); transitions of a sub-operation
// work at once, so their longest working time counts. The allowance sum
// (298, mode 2; 0 in mode 1).
double SumOperationTimes();

// Кшт (271, from common table 1 or 2, 1 when it fails or gives 0) and Тшт
// (279) of the operation in the context; 278 multiplied by 712.
void ComputeOperationNorms(double allowance);

enum class NormOutcome { Done, Failed, NotNormed };

// "Нормирование перехода" on a transition line (any line of it): loads its
// operation and the transition, norms it, writes the times to the protocol
// and recomputes the operation's totals. A failed norming (result < 0)
// drops every change of the command. `operationNormed` (may be empty) is
// called for the operation afterwards.
NormOutcome NormCurrentTransition(PlanLine* line,
                                  const std::function<void(PlanLine*)>& operationNormed = {});

// "Нормирование операции" (line: a line of the operation) or "Нормировать
// весь техпроцесс" (line ignored; nothing when `norming` is off). Every
// transitions' norming goes through progress.Synchronize.
RunOutcome NormAll(PlanLine* line, bool wholePlan, bool norming, Progress& progress,
                   const RegimeRunEvents& events = {});

}  // namespace sovir
