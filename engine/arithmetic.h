// The arithmetic of the rule language, one for programs and formulas: the
// comparisons, the two-operand operations (+ - * / ** MIN MAX) and the
// one-operand functions (SQRT .. INT). Programs compute by the destination's
// type (I, K, or a real for O and R); formulas always on reals.
//
// The results are the same for both except where a Dialect parameter says
// otherwise (SQRT of a negative number). Whatever goes wrong is returned as
// a Fault with the result that stands for it; each caller reports a fault
// with its own message, or not at all (a program divides by 0 silently, a
// formula reports it).
#pragma once

#include <cstdint>

#include "engine/language.h"
#include "foundation/values.h"

namespace sovir {

// The tolerance of real comparisons (and of a zero cosine).
constexpr double kRealTolerance = 1e-9;

enum class Dialect : uint8_t {
  Program,  // SQRT leaves a negative number unchanged
  Formula,  // SQRT of a negative number gives 0
};

enum class Fault : uint8_t {
  None,
  DivisionByZero,   // / by 0, TG where cos is 0: the result is 0
  NonPositiveBase,  // ** of a base <= 0: the result is 0
  NegativeRoot,     // SQRT or CUBET of a negative number (result by Dialect)
  Overflow,         // a type I result beyond 32 bits: there is no result
};

// a op b for op = .. >= of reals, with kRealTolerance.
bool CompareReals(Op op, double a, double b);
// a op b in the common type of the two values: C with C byte by byte, I
// with I and I or K with I or K as integers, anything else with O or R as
// reals. False when the types are incompatible (a text with a non-text);
// `holds` is then false.
bool CompareValues(Op op, const Value& a, const Value& b, bool& holds);

// d op s on reals (formula lines, and programs' O and R destinations).
Fault RealOperation(Op op, double d, double s, double& out);
// f(x) on reals; ROUND, TRUNK and INT give whole reals.
Fault RealFunction(Op op, double x, Dialect dialect, double& out);

// d op s by the destination's type, for programs: I and K stay integers (a
// source converted to the destination's type), O and R give type R. The
// caller has made sure neither is a text.
Fault ValueOperation(Op op, const Value& d, const Value& s, Value& out);
// f(d) by the destination's type, for programs: I and K stay integers;
// ROUND, TRUNK and INT of a real give type I; other functions of a real
// give type R.
Fault ValueFunction(Op op, const Value& d, Value& out);

// The value as a real (0 for a text).
double AsReal(const Value& v);

}  // namespace sovir
