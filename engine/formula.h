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
// value was not available, an operand could not be read (cut off by the end
// of the code, an unknown kind byte, a line number outside 1..100; nothing is
// reported), or a nested call failed; -2 no such formula (1008); -4 an
// invalid operation, a line counter above 100 or a formula without lines
// (1007), or a record of 8 bytes or less or without the marker 254 (1014,
// %K the formula's number).
//
// SQRT and CUBET of a negative number give 0 and message 1026. ФОРМУЛА and
// ТАБЛИЦА inside formulas apply the formula and table substitutions, as the
// interpreter and the common tables do.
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
