// Numbered formulas: EvaluateFormula computes a formula of CODES line by
// line into a tolerance value. The nesting counter it shares with the
// common tables limits how deep formulas and tables call one another.
#pragma once

#include <cstdint>

#include "engine/substitutions.h"
#include "foundation/values.h"

namespace sovir {

constexpr int kMaxFormulaNesting = 9;
constexpr int kMaxFormulaLines = 100;

// Computes formula `number` into `out` (type O, or the empty tolerance value
// for a result of 0 or below). Results: 0 success; 1 nesting too deep; -1 a
// value was not available or a nested call failed; -2 no such formula (1008);
// -4 an invalid operation or a formula without lines (1007), or a damaged
// formula (1014).
int EvaluateFormula(int32_t number, Value& out, const SubstitutionList& substitutions);

// The shared nesting counter of formulas and common tables.
int& NestingCounter();

// One level of the shared nesting counter while in scope.
class NestingLevel {
 public:
  NestingLevel() : counter_(NestingCounter()) { ++counter_; }
  ~NestingLevel() { --counter_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  int& counter_;
};

}  // namespace sovir
