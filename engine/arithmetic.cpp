#include "engine/arithmetic.h"

#include <cmath>
#include <limits>

namespace sovir {
namespace {

bool IsInteger(char letter) {
  return letter == 'I' || letter == 'K';
}

// Texts compare byte by byte as unsigned CP1251 codes up to the zero byte
// (in place: nothing is allocated per instruction).
int TextOrder(const Value& a, const Value& b) {
  for (size_t i = 1; i < a.bytes.size(); ++i) {
    const uint8_t x = a.bytes[i], y = b.bytes[i];
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

// The value as the common type R of a comparison. Only a K goes through a
// six-byte real (which rounds it); an I fits one exactly, an O or R is one.
double AsCommonReal(const Value& v) {
  if (v.Letter() != 'K') return AsReal(v);
  Value r;
  ConvertValue(v, 'R', r);
  return NumberToReal(r.NumberPart());
}

bool Holds(Op op, int order) {
  switch (op) {
    case Op::Eq:
      return order == 0;
    case Op::Ne:
      return order != 0;
    case Op::Lt:
      return order < 0;
    case Op::Le:
      return order <= 0;
    case Op::Gt:
      return order > 0;
    case Op::Ge:
      return order >= 0;
    default:
      return false;
  }
}

bool CosineIsZero(long double c) {
  return std::fabs(c) < kRealTolerance;
}

int64_t RoundToLong(long double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::llroundl(x));
}

double RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double rest = x - f;
  if (rest < 0.5) return f;
  if (rest > 0.5) return f + 1.0;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// INT: away from zero when there is a fraction.
double RoundAway(double x) {
  const double t = std::trunc(x);
  if (x > t) return t + 1.0;
  if (x < t) return t - 1.0;
  return t;
}

bool FitsInteger(double x) {
  return x >= -2147483648.0 && x <= 2147483647.0;
}

// Repeated multiplication as the integer types define **: s < 1 gives 1.
// False on an overflow of T.
template <class T>
bool IntegerPower(T d, T s, T& out) {
  out = 1;
  if (s < 1 || d == 1) return true;
  if (d == 0 || d == -1) {
    out = (d == -1 && s % 2 == 1) ? -1 : d == 0 ? 0 : 1;
    return true;
  }
  for (T i = 0; i < s; ++i)
    if (__builtin_mul_overflow(out, d, &out)) return false;  // |d| >= 2: few rounds
  return true;
}

// d op s for a destination of type I.
Fault IntegerOperation(Op op, int32_t d, int32_t s, int32_t& out) {
  bool ok = true;
  switch (op) {
    case Op::Add:
      ok = !__builtin_add_overflow(d, s, &out);
      break;
    case Op::Sub:
      ok = !__builtin_sub_overflow(d, s, &out);
      break;
    case Op::Mul:
      ok = !__builtin_mul_overflow(d, s, &out);
      break;
    case Op::Div:
      if (s == 0) {
        out = 0;
        return Fault::DivisionByZero;
      }
      ok = !(d == std::numeric_limits<int32_t>::min() && s == -1);
      if (ok) out = d / s;
      break;
    case Op::Pow:
      ok = IntegerPower(d, s, out);
      break;
    case Op::Min:
      out = s < d ? s : d;
      break;
    default:  // Max
      out = s > d ? s : d;
  }
  return ok ? Fault::None : Fault::Overflow;
}

// d op s for a destination of type K: extended precision, saturating.
Fault LongOperation(Op op, int64_t d, int64_t s, int64_t& out) {
  const long double x = static_cast<long double>(d), y = static_cast<long double>(s);
  switch (op) {
    case Op::Add:
      out = RoundToLong(x + y);
      break;
    case Op::Sub:
      out = RoundToLong(x - y);
      break;
    case Op::Mul:
      out = RoundToLong(x * y);
      break;
    case Op::Div:
      if (s == 0) {
        out = 0;
        return Fault::DivisionByZero;
      }
      out = d == std::numeric_limits<int64_t>::min() && s == -1
                ? std::numeric_limits<int64_t>::max()
                : d / s;
      break;
    case Op::Pow:
      if (!IntegerPower(d, s, out))
        out = (d < 0 && s % 2 == 1) ? std::numeric_limits<int64_t>::min()
                                    : std::numeric_limits<int64_t>::max();
      break;
    case Op::Min:
      out = s < d ? s : d;
      break;
    default:  // Max
      out = s > d ? s : d;
  }
  return Fault::None;
}

// A function of a destination of type I.
Fault IntegerFunction(Op op, int32_t d, int32_t& out) {
  const double x = d;
  switch (op) {
    case Op::Sqrt:
      out = d < 0 ? d : static_cast<int32_t>(std::sqrt(x));
      return d < 0 ? Fault::NegativeRoot : Fault::None;
    case Op::Cbrt:
      out = d > 0 ? static_cast<int32_t>(std::cbrt(x)) : 0;
      return d < 0 ? Fault::NegativeRoot : Fault::None;
    case Op::Abs:
      if (d == std::numeric_limits<int32_t>::min()) return Fault::Overflow;
      out = d < 0 ? -d : d;
      return Fault::None;
    case Op::Sin:
      out = static_cast<int32_t>(std::sin(x));
      return Fault::None;
    case Op::Cos:
      out = static_cast<int32_t>(std::cos(x));
      return Fault::None;
    case Op::Tan:
      if (CosineIsZero(std::cos(x))) {
        out = 0;
        return Fault::DivisionByZero;
      }
      out = static_cast<int32_t>(std::tan(x));
      return Fault::None;
    default:  // ROUND, TRUNK, INT: already whole
      out = d;
      return Fault::None;
  }
}

// A function of a destination of type K, in extended precision.
Fault LongFunction(Op op, int64_t d, int64_t& out) {
  const long double x = static_cast<long double>(d);
  switch (op) {
    case Op::Sqrt:
      out = d < 0 ? d : RoundToLong(std::sqrt(x));
      return d < 0 ? Fault::NegativeRoot : Fault::None;
    case Op::Cbrt:
      out = d > 0 ? RoundToLong(std::cbrt(x)) : 0;
      return d < 0 ? Fault::NegativeRoot : Fault::None;
    case Op::Abs:
      out = d == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                                                     : (d < 0 ? -d : d);
      return Fault::None;
    case Op::Sin:
      out = RoundToLong(std::sin(x));
      return Fault::None;
    case Op::Cos:
      out = RoundToLong(std::cos(x));
      return Fault::None;
    case Op::Tan:
      if (CosineIsZero(std::cos(x))) {
        out = 0;
        return Fault::DivisionByZero;
      }
      out = RoundToLong(std::tan(x));
      return Fault::None;
    default:  // ROUND, TRUNK, INT: already whole
      out = d;
      return Fault::None;
  }
}

}  // namespace

double AsReal(const Value& v) {
  switch (v.Letter()) {
    case 'I':
      return v.IntegerPart();
    case 'K':
      return static_cast<double>(v.LongPart());
    case 'R':
    case 'O':
      return NumberToReal(v.NumberPart());
    default:
      return 0.0;
  }
}

bool CompareReals(Op op, double a, double b) {
  switch (op) {
    case Op::Eq:
      return std::fabs(a - b) < kRealTolerance;
    case Op::Ne:
      return !(std::fabs(a - b) < kRealTolerance);
    case Op::Lt:
      return b - a > kRealTolerance;
    case Op::Le:
      return b - a > -kRealTolerance;
    case Op::Gt:
      return a - b > kRealTolerance;
    case Op::Ge:
      return a - b > -kRealTolerance;
    default:
      return false;  // not a comparison: never holds
  }
}

bool CompareValues(Op op, const Value& a, const Value& b, bool& holds) {
  holds = false;
  const char ta = a.Letter(), tb = b.Letter();
  if (ta == 'C' || tb == 'C') {
    if (ta != tb) return false;
    holds = Holds(op, TextOrder(a, b));
  } else if (ta == 'I' && tb == 'I') {
    holds = Holds(op, (a.IntegerPart() > b.IntegerPart()) - (a.IntegerPart() < b.IntegerPart()));
  } else if (IsInteger(ta) && IsInteger(tb)) {
    const int64_t x = AsLong(a), y = AsLong(b);
    holds = Holds(op, (x > y) - (x < y));
  } else {
    holds = CompareReals(op, AsCommonReal(a), AsCommonReal(b));
  }
  return true;
}

Fault RealOperation(Op op, double d, double s, double& out) {
  switch (op) {
    case Op::Add:
      out = d + s;
      return Fault::None;
    case Op::Sub:
      out = d - s;
      return Fault::None;
    case Op::Mul:
      out = d * s;
      return Fault::None;
    case Op::Div:
      if (s == 0.0) {
        out = 0.0;
        return Fault::DivisionByZero;
      }
      out = d / s;
      return Fault::None;
    case Op::Pow:
      if (d <= 0.0) {
        out = 0.0;
        return Fault::NonPositiveBase;
      }
      out = std::pow(d, s);
      return Fault::None;
    case Op::Min:
      out = s < d ? s : d;
      return Fault::None;
    default:  // Max
      out = s > d ? s : d;
      return Fault::None;
  }
}

Fault RealFunction(Op op, double x, Dialect dialect, double& out) {
  switch (op) {
    case Op::Sqrt:
      if (x < 0.0) {
        out = dialect == Dialect::Program ? x : 0.0;
        return Fault::NegativeRoot;
      }
      out = std::sqrt(x);
      return Fault::None;
    case Op::Cbrt:
      out = x > 0.0 ? std::cbrt(x) : 0.0;
      return x < 0.0 ? Fault::NegativeRoot : Fault::None;
    case Op::Abs:
      out = std::fabs(x);
      return Fault::None;
    case Op::Sin:
      out = std::sin(x);
      return Fault::None;
    case Op::Cos:
      out = std::cos(x);
      return Fault::None;
    case Op::Tan:
      // π/2 as a six-byte real never gives an exact 0.
      if (CosineIsZero(std::cos(x))) {
        out = 0.0;
        return Fault::DivisionByZero;
      }
      out = std::tan(x);
      return Fault::None;
    case Op::Round:
      out = RoundHalfEven(x);
      return Fault::None;
    case Op::Trunc:
      out = std::trunc(x);
      return Fault::None;
    default:  // RoundUp
      out = RoundAway(x);
      return Fault::None;
  }
}

Fault ValueOperation(Op op, const Value& d, const Value& s, Value& out) {
  Fault f = Fault::None;
  switch (d.Letter()) {
    case 'I': {
      int32_t r = 0;
      f = IntegerOperation(op, d.IntegerPart(), AsInteger(s), r);
      if (f != Fault::Overflow) out = Value::Integer(r);
      return f;
    }
    case 'K': {
      int64_t r = 0;
      f = LongOperation(op, d.LongPart(), AsLong(s), r);
      out = Value::Long(r);
      return f;
    }
    default: {
      double r = 0.0;
      f = RealOperation(op, AsReal(d), AsReal(s), r);
      out = Value::Real(r);  // a tolerance is not kept
      return f;
    }
  }
}

Fault ValueFunction(Op op, const Value& d, Value& out) {
  Fault f = Fault::None;
  switch (d.Letter()) {
    case 'I': {
      int32_t r = 0;
      f = IntegerFunction(op, d.IntegerPart(), r);
      if (f != Fault::Overflow) out = Value::Integer(r);
      return f;
    }
    case 'K': {
      int64_t r = 0;
      f = LongFunction(op, d.LongPart(), r);
      out = Value::Long(r);
      return f;
    }
    default: {
      double r = 0.0;
      f = RealFunction(op, AsReal(d), Dialect::Program, r);
      if (op == Op::Round || op == Op::Trunc || op == Op::RoundUp) {
        if (!FitsInteger(r)) return Fault::Overflow;
        out = Value::Integer(static_cast<int32_t>(r));
      } else {
        out = Value::Real(r);
      }
      return f;
    }
  }
}

}  // namespace sovir
