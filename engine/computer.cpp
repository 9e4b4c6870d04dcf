#include "engine/computer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/commontables.h"
#include "engine/language.h"
#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/protocol.h"
#include "plan/session.h"

namespace sovir {
namespace {

constexpr double kTolerance = 1e-9;
constexpr uint16_t kUpperDeviation = 48;  // operand codes of the last tolerance's deviations
constexpr uint16_t kLowerDeviation = 49;
constexpr uint16_t kNormMode = 1957;
constexpr int32_t kFormulaKeyEnd = 80000000;  // formula keys lie below

int gRunDepth = 0;
int gNesting = 0;

// Counts an active run or evaluation while in scope (also when a stop of
// the program unwinds through it).
class DepthGuard {
 public:
  explicit DepthGuard(int& counter) : counter_(counter) { ++counter_; }
  ~DepthGuard() { --counter_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& counter_;
};

// Bounded reads over `length` bytes of code. A read that does not fit marks
// the code as damaged, moves to the end and yields zeros; once damaged,
// every read fails.
class Cursor {
 public:
  Cursor(const uint8_t* code, uint16_t length, uint16_t& pc, bool& damaged)
      : code_(code), length_(length), pc_(pc), damaged_(damaged) {}

  const uint8_t* Take(size_t n) {
    if (damaged_ || pc_ > length_ || static_cast<size_t>(length_ - pc_) < n) return Fail();
    const uint8_t* p = code_ + pc_;
    pc_ = static_cast<uint16_t>(pc_ + n);
    return p;
  }
  uint8_t Byte() {
    const uint8_t* p = Take(1);
    return p ? *p : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? GetU16(p) : 0;
  }
  int32_t I32() {
    const uint8_t* p = Take(4);
    return p ? static_cast<int32_t>(GetU32(p)) : 0;
  }
  int64_t I64() {
    const uint8_t* p = Take(8);
    return p ? GetI64(p) : 0;
  }
  // A whole typed value (the constant of a kind-2 operand).
  bool Constant(Value& out) {
    if (damaged_ || pc_ >= length_ ||
        !Value::FromBytes(code_ + pc_, static_cast<size_t>(length_ - pc_), out)) {
      out.bytes[0] = 0;
      Fail();
      return false;
    }
    pc_ = static_cast<uint16_t>(pc_ + ValueLength(out));
    return true;
  }
  // An operand with a kind byte; kinds other than 0..2 are damage.
  void SkipOperand() {
    const uint8_t kind = Byte();
    if (damaged_) return;
    switch (kind) {
      case 0:
      case 1:
        Take(2);
        return;
      case 2: {
        Value v;
        Constant(v);
        return;
      }
      default:
        Fail();
    }
  }
  void SkipInstruction(uint8_t opcode) {
    const Keyword* k = FindKeyword(opcode);
    if (k == nullptr) return;
    SkipPosition(k->first);
    SkipPosition(k->second);
  }

 private:
  const uint8_t* Fail() {
    damaged_ = true;
    pc_ = length_;
    return nullptr;
  }
  void SkipPosition(const OperandShape& shape) {
    if (!shape.Present()) return;
    if (!shape.Raw()) {
      SkipOperand();
      return;
    }
    switch (shape.RawKind()) {
      case OperandKind::Concept:
        Take(2);
        return;
      case OperandKind::Code:
        Take(4);
        return;
      case OperandKind::Key:
        Take(8);
        return;
      default:
        return;
    }
  }

  const uint8_t* code_;
  uint16_t length_;
  uint16_t& pc_;
  bool& damaged_;
};

void WriteDesignLine(int number) {
  if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(number));
}

// Reports unless an error is already pending (that one is the caller's).
void ReportError(int code) {
  if (!ErrorPending()) CheckError(code);
}

bool IsInteger(char letter) {
  return letter == 'I' || letter == 'K';
}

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

// The value as the common type R of a comparison (Part of the conversions:
// a K becomes a six-byte real).
double AsCommonReal(const Value& v) {
  Value r;
  ConvertValue(v, 'R', r);
  return NumberToReal(r.NumberPart());
}

// The six-byte real a double is kept as (formula line results).
double Round48(double x) {
  return Real48ToDouble(DoubleToReal48(x));
}

bool CosineIsZero(long double c) {
  return std::fabs(c) < kTolerance;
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

// d op s for a destination of type I. False on an overflow.
bool IntegerOperation(uint8_t op, int32_t d, int32_t s, int32_t& out) {
  switch (op) {
    case 30:
      return !__builtin_add_overflow(d, s, &out);
    case 31:
      return !__builtin_sub_overflow(d, s, &out);
    case 32:
      return !__builtin_mul_overflow(d, s, &out);
    case 33:
      if (s == 0) {
        out = 0;
        return true;
      }
      if (d == std::numeric_limits<int32_t>::min() && s == -1) return false;
      out = d / s;
      return true;
    case 34:
      return IntegerPower(d, s, out);
    case 53:
      out = s < d ? s : d;
      return true;
    default:  // 54
      out = s > d ? s : d;
      return true;
  }
}

// d op s for a destination of type K: extended precision, saturating.
int64_t LongOperation(uint8_t op, int64_t d, int64_t s) {
  const long double x = static_cast<long double>(d), y = static_cast<long double>(s);
  switch (op) {
    case 30:
      return RoundToLong(x + y);
    case 31:
      return RoundToLong(x - y);
    case 32:
      return RoundToLong(x * y);
    case 33:
      if (s == 0) return 0;
      if (d == std::numeric_limits<int64_t>::min() && s == -1)
        return std::numeric_limits<int64_t>::max();
      return d / s;
    case 34: {
      int64_t out = 0;
      if (IntegerPower(d, s, out)) return out;
      return (d < 0 && s % 2 == 1) ? std::numeric_limits<int64_t>::min()
                                   : std::numeric_limits<int64_t>::max();
    }
    case 53:
      return s < d ? s : d;
    default:  // 54
      return s > d ? s : d;
  }
}

// A function of a destination of type K, in extended precision.
int64_t LongFunction(uint8_t op, int64_t d) {
  const long double x = static_cast<long double>(d);
  switch (op) {
    case 35:
      return d < 0 ? d : RoundToLong(std::sqrt(x));
    case 36:
      return d > 0 ? RoundToLong(std::cbrt(x)) : 0;
    case 37:
      return d == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                                                      : (d < 0 ? -d : d);
    case 40:
      return RoundToLong(std::sin(x));
    case 41:
      return RoundToLong(std::cos(x));
    case 42:
      return CosineIsZero(std::cos(x)) ? 0 : RoundToLong(std::tan(x));
    default:  // 50..52
      return d;
  }
}

// A function of a destination of type I; false on an overflow.
bool IntegerFunction(uint8_t op, int32_t d, int32_t& out) {
  const double x = d;
  switch (op) {
    case 35:
      out = d < 0 ? d : static_cast<int32_t>(std::sqrt(x));
      return true;
    case 36:
      out = d > 0 ? static_cast<int32_t>(std::cbrt(x)) : 0;
      return true;
    case 37:
      if (d == std::numeric_limits<int32_t>::min()) return false;
      out = d < 0 ? -d : d;
      return true;
    case 40:
      out = static_cast<int32_t>(std::sin(x));
      return true;
    case 41:
      out = static_cast<int32_t>(std::cos(x));
      return true;
    case 42:
      out = CosineIsZero(std::cos(x)) ? 0 : static_cast<int32_t>(std::tan(x));
      return true;
    default:  // 50..52
      out = d;
      return true;
  }
}

bool FitsInteger(double x) {
  return x >= -2147483648.0 && x <= 2147483647.0;
}

// `letter:"text"` of a value, as messages 1002 and 1019 show it.
std::string ValueForMessage(const Value& v) {
  return std::string(1, v.Letter()) + ":\"" + ValueToText(v) + "\"";
}

void SetTextParam(std::string text) {
  if (text.size() > 255) text.resize(255);
  Msg().textParam = std::move(text);
}

// ---- Formulas --------------------------------------------------------------

// One evaluation of a formula: its record and line results on the stack.
class FormulaRun {
 public:
  FormulaRun(int32_t number, const SubstitutionList& substitutions)
      : number_(number), substitutions_(substitutions) {}

  int Evaluate(Value& out);

 private:
  Cursor Code() { return Cursor(code_.data() + 8, length_, pc_, damaged_); }
  // An operand as a real; false when it has no value or the code is damaged.
  bool Operand(double& x);
  // The result for an operand that failed.
  int Failed();
  // Reports `code` with %W the line and %I the formula.
  void ReportLine(int code) {
    Msg().intParam = number_;
    Msg().intParam2 = line_;
    ReportError(code);
  }
  // Executes the current line into `result`; 0 to go on, else the result.
  int Line(uint8_t op, double& result);

  const int32_t number_;
  const SubstitutionList& substitutions_;
  std::array<uint8_t, kProgramBufferSize> code_;
  uint16_t length_ = 0;
  uint16_t pc_ = 0;
  bool damaged_ = false;
  int line_ = 0;
  std::array<double, kMaxFormulaLines + 1> results_{};  // [1..100]
  double deviation_ = 0.0;
  Value tolerance_ = Value::EmptyTolerance();
};

bool FormulaRun::Operand(double& x) {
  x = 0.0;
  Cursor c = Code();
  const uint8_t kind = c.Byte();
  if (damaged_) return false;
  switch (kind) {
    case 0: {
      const uint16_t n = c.U16();
      if (n < 1 || n > kMaxFormulaLines) {
        damaged_ = true;
        return false;
      }
      x = results_[n];
      return !damaged_;
    }
    case 1: {
      const uint16_t raw = c.U16();
      if (damaged_) return false;
      const int32_t code = substitutions_.Look(kSubstConcept, raw);
      if (code < 0) return false;  // disregarded
      if (code == kUpperDeviation || code == kLowerDeviation) {
        x = code == kUpperDeviation ? tolerance_.UpperDeviation() : tolerance_.LowerDeviation();
        return true;
      }
      const std::optional<Value> v = LookUpConcept(static_cast<uint16_t>(code));
      if (!v) return false;
      ConvertValue(*v, 'O', tolerance_);
      x = NumberToReal(tolerance_.NumberPart());
      return true;
    }
    case 2: {
      Value v;
      if (!c.Constant(v)) return false;
      x = AsReal(v);
      return true;
    }
    default:
      damaged_ = true;
      return false;
  }
}

int FormulaRun::Failed() {
  if (!damaged_) return -1;
  Msg().currentKey = number_;
  ReportError(1014);
  return -4;
}

int FormulaRun::Line(uint8_t op, double& result) {
  double a = 0.0, b = 0.0;
  switch (op) {
    case 0:
      if (!Operand(a)) return Failed();
      result = a;
      return 0;
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
      if (!Operand(a) || !Operand(b)) return Failed();
      switch (op) {
        case 30:
          result = a + b;
          break;
        case 31:
          result = a - b;
          break;
        case 32:
          result = a * b;
          break;
        case 33:
          if (b == 0.0) {
            result = 0.0;
            ReportLine(1005);
          } else {
            result = a / b;
          }
          break;
        default:
          if (a <= 0.0) {
            result = 0.0;
            ReportLine(1006);
          } else {
            result = std::pow(a, b);
          }
      }
      return 0;
    case 35:
    case 36:
    case 37:
    case 40:
    case 41:
    case 42:
    case 50:
    case 51:
    case 52:
      if (!Operand(a)) return Failed();
      switch (op) {
        case 35:
        case 36:
          if (a < 0.0) {
            result = 0.0;
            ReportLine(1026);
          } else {
            result = op == 35 ? std::sqrt(a) : std::cbrt(a);
          }
          break;
        case 37:
          result = std::fabs(a);
          break;
        case 40:
          result = std::sin(a);
          break;
        case 41:
          result = std::cos(a);
          break;
        case 42:
          if (CosineIsZero(std::cos(a))) {
            result = 0.0;
            ReportLine(1005);
          } else {
            result = std::tan(a);
          }
          break;
        case 50:
          result = RoundHalfEven(a);
          break;
        case 51:
          result = std::trunc(a);
          break;
        default:
          result = RoundAway(a);
      }
      return 0;
    case 199:
      if (!Operand(a)) return Failed();
      deviation_ = Round48(a);
      if (line_ > 1) result = results_[static_cast<size_t>(line_ - 1)];
      return 0;
    case 251:
    case 252: {
      Code().Take(2);  // the concept code is the caller's business
      if (!Operand(a)) return Failed();
      const double t = std::trunc(a);
      const int32_t n = FitsInteger(t) ? static_cast<int32_t>(t) : 0;
      if (op == 251) {
        Value nested;
        const int r =
            EvaluateFormula(substitutions_.Look(kSubstFormula, n), nested, substitutions_);
        if (r != 0) return r;
        result = NumberToReal(nested.NumberPart());
        deviation_ = nested.UpperDeviation();
      } else {
        double x = 0.0;
        const int r = EvaluateCommonTable(substitutions_.Look(kSubstTable, n), x, substitutions_);
        if (r != 0) return r;
        result = x;
      }
      return 0;
    }
    default:
      result = 0.0;
      ReportLine(1007);
      return -4;
  }
}

int FormulaRun::Evaluate(Value& out) {
  TableHandle& codes = Session().tables.codes;
  if (number_ < 1 || number_ >= kFormulaKeyEnd || !IsTableOpen(codes) || ErrorPending() ||
      !FindExactKey(codes, number_, 0)) {
    if (ErrorPending()) return -1;
    Msg().intParam = number_;
    ReportError(1008);
    return -2;
  }
  size_t size = code_.size();
  ReadRecord(codes, code_.data(), size);
  if (ErrorPending()) return -1;
  Msg().currentKey = number_;
  WriteDesignLine(3070);
  if (size <= 8 || code_[8] != kProgramMarker) {
    Msg().currentKey = number_;
    ReportError(1014);
    return -4;
  }
  length_ = static_cast<uint16_t>(size - 8);
  pc_ = 1;
  const uint8_t* code = code_.data() + 8;
  while (pc_ < length_ && code[pc_] != kEndOpcode) {
    const uint8_t op = code[pc_++];
    if (++line_ > kMaxFormulaLines) {
      ReportLine(1007);
      return -4;
    }
    double result = 0.0;
    const int r = Line(op, result);
    if (r != 0) return r;
    results_[static_cast<size_t>(line_)] = Round48(result);
  }
  if (line_ == 0) {
    ReportLine(1007);
    return -4;
  }
  const double value = results_[static_cast<size_t>(line_)];
  out = value > 0.0 ? Value::Tolerance(RealToNumber(value), deviation_, 0.0)
                    : Value::EmptyTolerance();
  Msg().intParam = number_;
  Msg().valueParam = RealToNumber(value > 0.0 ? value : 0.0);
  WriteDesignLine(3030);
  return 0;
}

}  // namespace

// ---- Substitutions ---------------------------------------------------------

int32_t SubstitutionList::Look(uint8_t kind, int32_t x) const {
  for (int i = 0; i < count_; ++i) {
    const Substitution& s = items_[static_cast<size_t>(i)];
    if (s.kind == kind && s.from == x) return s.to;
  }
  return x;
}

bool SubstitutionList::Add(uint8_t kind, int32_t from, int32_t to) {
  if (to == 0) {
    for (int i = 0; i < count_; ++i) {
      if (items_[static_cast<size_t>(i)].kind != kind ||
          items_[static_cast<size_t>(i)].from != from)
        continue;
      for (int j = i + 1; j < count_; ++j)
        items_[static_cast<size_t>(j - 1)] = items_[static_cast<size_t>(j)];
      --count_;
      return true;
    }
    return true;
  }
  int32_t target = to;
  if (to != -1) {
    // A chain a -> b, b -> c ends at c, taken in list order.
    for (int i = 0; i < count_; ++i) {
      const Substitution& s = items_[static_cast<size_t>(i)];
      if (s.kind == kind && s.from == target) target = s.to;
    }
  }
  for (int i = 0; i < count_; ++i) {
    Substitution& s = items_[static_cast<size_t>(i)];
    if (s.kind == kind && s.from == from) {
      s.to = target;
      return true;
    }
  }
  if (count_ == kMaxSubstitutions) return false;
  items_[static_cast<size_t>(count_++)] = {kind, from, target};
  return true;
}

// ---- TComputer -------------------------------------------------------------

TComputer::TComputer(const TComputer* parent) {
  lastTolerance_ = Value::EmptyTolerance();
  if (parent != nullptr) substitutions_ = parent->substitutions_;
}

TComputer::~TComputer() = default;

void TComputer::Assign(uint16_t code, const Value& v) {
  StoreConcept(code, v);
}

int TComputer::ExecuteOwn() {
  return 0;
}

bool TComputer::SkipOwn() {
  return false;
}

int TComputer::Finish() {
  return 0;
}

bool TComputer::IsAvailable(int32_t code) {
  return code != -1 && substitutions_.Look(kSubstConcept, code) != -1;
}

bool TComputer::IsSkipping() {
  return false;
}

int TComputer::Run(int64_t key) {
  DepthGuard depth(gRunDepth);
  key_ = key;
  if (gRunDepth > kMaxRunDepth) {
    Msg().currentKey = key;
    ReportError(1011);
    return -1;
  }
  TableHandle& codes = Session().tables.codes;
  if (!IsTableOpen(codes) || ErrorPending() || !FindExactKey(codes, key, 0))
    return ErrorPending() ? -1 : -2;
  size_t size = code_.size();
  ReadRecord(codes, code_.data(), size);
  if (ErrorPending()) return -1;
  return RunLoaded(size);
}

int TComputer::RunCode(int64_t key, std::span<const uint8_t> code) {
  DepthGuard depth(gRunDepth);
  key_ = key;
  if (gRunDepth > kMaxRunDepth) {
    Msg().currentKey = key;
    ReportError(1011);
    return -1;
  }
  const size_t n = std::min(code.size(), code_.size() - 8);
  for (size_t i = 0; i < 8; ++i) code_[i] = static_cast<uint8_t>(static_cast<uint64_t>(key) >> (8 * i));
  std::copy_n(code.begin(), n, code_.begin() + 8);
  return RunLoaded(n + 8);
}

int TComputer::RunLoaded(size_t size) {
  instructionPc_ = 0;
  if (size <= 8 || code_[8] != kProgramMarker) {
    Report(1014);
    return -4;
  }
  codeLength_ = static_cast<uint16_t>(size - 8);
  pc_ = 1;
  flag_ = true;
  depth_ = 0;
  damaged_ = false;
  lastConcept_ = 0;
  lastTolerance_ = Value::EmptyTolerance();

  const uint8_t* code = code_.data() + 8;
  while (pc_ < codeLength_ && code[pc_] != kEndOpcode) {
    instructionPc_ = pc_;
    opcode_ = code[pc_++];
    ++instructions_;
    const uint16_t operands = pc_;
    const int own = ExecuteOwn();
    Step step = Step::Next;
    if (!damaged_ && own == 0 && pc_ == operands) {
      if (IsSkipping())
        SkipInstruction(opcode_);
      else
        step = Execute();
    }
    if (damaged_) break;
    if (own != 0) return own;
    if (step == Step::Stop || ErrorPending()) return -1;
    if (step == Step::End) break;
  }
  if (damaged_ || depth_ > 0) {
    damaged_ = true;
    Report(1014);
    return -4;
  }
  const int r = Finish();
  return r != 0 ? r : (flag_ ? 1 : 0);
}

TComputer::Step TComputer::Execute() {
  switch (opcode_) {
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Compare();
    case 20:  // ИЛИ
      if (!flag_) {
        flag_ = true;  // the next alternative
        return Step::Next;
      }
      if (depth_ == 0) return Step::End;
      SkipBlock();
      return Step::Next;
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 53:
    case 54:
      return Arithmetic();
    case 35:
    case 36:
    case 37:
    case 40:
    case 41:
    case 42:
    case 50:
    case 51:
    case 52:
      return Function();
    case 208:
      ++depth_;
      if (!flag_) SkipBlock();
      return Step::Next;
    case 209:
      if (depth_ > 0) --depth_;
      return Step::Next;
    case 210: {  // УСТАНОВИТЬ
      const int32_t t = substitutions_.Look(kSubstConcept, ReadRaw16());
      Value v;
      if (!ReadOperand(v, false)) return Step::Stop;
      if (flag_ && IsAvailable(t) && IsAvailable(lastConcept_)) Assign(static_cast<uint16_t>(t), v);
      return Step::Next;
    }
    case 248: {                            // БЕЗ УЧЕТА
      if (ReadByte() != 1) MarkDamaged();  // the operand is a concept
      const uint16_t c = ReadRaw16();
      if (damaged_) return Step::Stop;
      return flag_ && !AddSubstitution(kSubstConcept, c, -1) ? Step::Stop : Step::Next;
    }
    case 249: {  // ЗАМЕНИТЬ НА
      const uint16_t a = ReadRaw16();
      const uint16_t b = ReadRaw16();
      if (damaged_) return Step::Stop;
      return flag_ && !AddSubstitution(kSubstConcept, a, b) ? Step::Stop : Step::Next;
    }
    case 250: {  // ЗАМЕНИТЬ ФОРМУЛУ
      const int32_t a = ReadRaw32();
      const int32_t b = ReadRaw32();
      if (damaged_) return Step::Stop;
      return flag_ && !AddSubstitution(kSubstFormula, a, b) ? Step::Stop : Step::Next;
    }
    case 251:
    case 252:
      return Call();
    default:
      // Another selection's instruction, or one of formulas: stepped over.
      SkipInstruction(opcode_);
      return Step::Next;
  }
}

TComputer::Step TComputer::Compare() {
  Value a, b;
  if (!ReadOperand(a, true)) return Step::Stop;
  const int32_t first = lastConcept_;
  if (!IsAvailable(first)) {
    SkipOperand();
    return Step::Next;
  }
  if (!ReadOperand(b, true)) return Step::Stop;
  if (!flag_ || !IsAvailable(lastConcept_)) return Step::Next;

  const char ta = a.Letter(), tb = b.Letter();
  int order = 0;  // sign of a - b for exact types
  if (ta == 'C' || tb == 'C') {
    if (ta != tb) {
      Msg().intParam = first;
      SetTextParam(ValueForMessage(a) + "; " + ValueForMessage(b));
      Report(1002);
      flag_ = false;
      return Step::Next;
    }
    order = TextOrder(a, b);
  } else if (ta == 'I' && tb == 'I') {
    order = (a.IntegerPart() > b.IntegerPart()) - (a.IntegerPart() < b.IntegerPart());
  } else if (IsInteger(ta) && IsInteger(tb)) {
    const int64_t x = AsLong(a), y = AsLong(b);
    order = (x > y) - (x < y);
  } else {
    const double x = AsCommonReal(a), y = AsCommonReal(b);
    bool holds = false;
    switch (opcode_) {
      case 10:
        holds = std::fabs(x - y) < kTolerance;
        break;
      case 11:
        holds = !(std::fabs(x - y) < kTolerance);
        break;
      case 12:
        holds = y - x > kTolerance;
        break;
      case 13:
        holds = y - x > -kTolerance;
        break;
      case 14:
        holds = x - y > kTolerance;
        break;
      default:
        holds = x - y > -kTolerance;
    }
    flag_ = holds;
    return Step::Next;
  }
  switch (opcode_) {
    case 10:
      flag_ = order == 0;
      break;
    case 11:
      flag_ = order != 0;
      break;
    case 12:
      flag_ = order < 0;
      break;
    case 13:
      flag_ = order <= 0;
      break;
    case 14:
      flag_ = order > 0;
      break;
    default:
      flag_ = order >= 0;
  }
  return Step::Next;
}

TComputer::Step TComputer::Arithmetic() {
  Value d, s;
  if (!ReadVariable(d)) return Step::Stop;
  const int32_t dest = lastConcept_;
  if (!ReadOperand(s, true)) return Step::Stop;
  if (!flag_ || !IsAvailable(dest) || !IsAvailable(lastConcept_)) return Step::Next;
  if (d.Letter() == 'C' || s.Letter() == 'C') {
    Msg().intParam = dest;
    SetTextParam(ValueForMessage(d) + "; " + ValueForMessage(s));
    Report(1002);
    return Step::Next;
  }
  Value r;
  switch (d.Letter()) {
    case 'I': {
      int32_t out = 0;
      if (!IntegerOperation(opcode_, d.IntegerPart(), AsInteger(s), out)) {
        ReportOverflow(dest, d, s);
        return Step::Stop;
      }
      r = Value::Integer(out);
      break;
    }
    case 'K':
      r = Value::Long(LongOperation(opcode_, d.LongPart(), AsLong(s)));
      break;
    default: {
      const double x = AsReal(d), y = AsReal(s);
      double out = 0.0;
      switch (opcode_) {
        case 30:
          out = x + y;
          break;
        case 31:
          out = x - y;
          break;
        case 32:
          out = x * y;
          break;
        case 33:
          out = y == 0.0 ? 0.0 : x / y;
          break;
        case 34:
          if (x > 0.0) {
            out = std::pow(x, y);
          } else {
            Report(1018);
          }
          break;
        case 53:
          out = y < x ? y : x;
          break;
        default:
          out = y > x ? y : x;
      }
      r = Value::Real(out);
    }
  }
  Assign(static_cast<uint16_t>(dest), r);
  return Step::Next;
}

TComputer::Step TComputer::Function() {
  Value d;
  if (!ReadVariable(d)) return Step::Stop;
  const int32_t dest = lastConcept_;
  if (!flag_ || !IsAvailable(dest)) return Step::Next;
  Value r;
  switch (d.Letter()) {
    case 'C':
      Msg().intParam = dest;
      SetTextParam(ValueForMessage(d));
      Report(1019);
      return Step::Next;
    case 'I': {
      int32_t out = 0;
      if (!IntegerFunction(opcode_, d.IntegerPart(), out)) {
        ReportOverflow(dest, d, d);
        return Step::Stop;
      }
      r = Value::Integer(out);
      break;
    }
    case 'K':
      r = Value::Long(LongFunction(opcode_, d.LongPart()));
      break;
    default: {
      const double x = AsReal(d);
      double out = x;
      switch (opcode_) {
        case 35:
          out = x < 0.0 ? x : std::sqrt(x);
          break;
        case 36:
          out = x > 0.0 ? std::cbrt(x) : 0.0;
          break;
        case 37:
          out = std::fabs(x);
          break;
        case 40:
          out = std::sin(x);
          break;
        case 41:
          out = std::cos(x);
          break;
        case 42:
          out = CosineIsZero(std::cos(x)) ? 0.0 : std::tan(x);
          break;
        default: {  // 50..52 give integers
          const double whole = opcode_ == 50   ? RoundHalfEven(x)
                               : opcode_ == 51 ? std::trunc(x)
                                               : RoundAway(x);
          if (!FitsInteger(whole)) {
            ReportOverflow(dest, d, d);
            return Step::Stop;
          }
          Assign(static_cast<uint16_t>(dest), Value::Integer(static_cast<int32_t>(whole)));
          return Step::Next;
        }
      }
      r = Value::Real(out);
    }
  }
  Assign(static_cast<uint16_t>(dest), r);
  return Step::Next;
}

TComputer::Step TComputer::Call() {
  int32_t t = substitutions_.Look(kSubstConcept, ReadRaw16());
  Value n;
  if (!ReadOperand(n, false)) return Step::Stop;
  if (!flag_) return Step::Next;
  if (opcode_ == 252) {
    // The norm mode decides which of the two time concepts a table fills.
    if (const std::optional<Value> mode = FindInContexts(kNormMode)) {
      const int32_t m = AsInteger(*mode);
      if (m == 1 && t == 285) t = 283;
      if (m == 2 && t == 283) t = 285;
    }
  }
  if (!IsAvailable(t) || !IsAvailable(lastConcept_)) return Step::Next;
  const int32_t number = AsInteger(n);
  const int64_t savedKey = Msg().currentKey;
  if (opcode_ == 251) {
    const int32_t m = substitutions_.Look(kSubstFormula, number);
    Value v;
    const int r = EvaluateFormula(m, v, substitutions_);
    Msg().currentKey = savedKey;
    if (r == 0) {
      Assign(static_cast<uint16_t>(t), v);
      return Step::Next;
    }
    if (r != -1) {
      Msg().intParam = m;
      Report(1009);
    }
    return Step::Stop;
  }
  const int32_t m = substitutions_.Look(kSubstTable, number);
  double x = 0.0;
  const int r = EvaluateCommonTable(m, x, substitutions_);
  Msg().currentKey = savedKey;
  if (r == 0) {
    Assign(static_cast<uint16_t>(t), Value::Real(x));
    return Step::Next;
  }
  if (r != -1) {
    Msg().intParam = m;
    Report(1010);
  }
  return Step::Stop;
}

bool TComputer::Fetch(int32_t code, Value& out) {
  if (code == kUpperDeviation || code == kLowerDeviation) {
    out = Value::Real(code == kUpperDeviation ? lastTolerance_.UpperDeviation()
                                              : lastTolerance_.LowerDeviation());
    return true;
  }
  const std::optional<Value> v = LookUpConcept(static_cast<uint16_t>(code));
  if (!v) return false;
  out = *v;
  // An O is kept as it is; any other value becomes the nominal of an empty
  // tolerance (a text: the empty tolerance itself).
  ConvertValue(out, 'O', lastTolerance_);
  return true;
}

bool TComputer::ReadOperand(Value& out, bool withTest) {
  out.bytes[0] = 0;
  const uint8_t kind = ReadByte();
  if (damaged_) return false;
  switch (kind) {
    case 1: {
      const uint16_t raw = ReadRaw16();
      if (damaged_) return false;
      const int32_t code = substitutions_.Look(kSubstConcept, raw);
      lastConcept_ = code;
      if (!flag_ || code < 0) return true;
      if (withTest && !IsAvailable(code)) return true;
      return Fetch(code, out);
    }
    case 2: {
      Cursor c(code_.data() + 8, codeLength_, pc_, damaged_);
      if (!c.Constant(out)) return false;
      lastConcept_ = 0;
      return true;
    }
    default:  // a line result has no meaning in a program
      MarkDamaged();
      return false;
  }
}

bool TComputer::ReadVariable(Value& out) {
  out.bytes[0] = 0;
  const uint8_t kind = ReadByte();
  if (damaged_) return false;
  switch (kind) {
    case 1: {
      const uint16_t raw = ReadRaw16();
      if (damaged_) return false;
      const int32_t code = substitutions_.Look(kSubstConcept, raw);
      lastConcept_ = code;
      if (code == kUpperDeviation || code == kLowerDeviation) {
        Report(1001);
        return false;
      }
      if (!flag_ || code < 0) return true;
      return Fetch(code, out);
    }
    case 2: {
      Cursor c(code_.data() + 8, codeLength_, pc_, damaged_);
      Value skipped;
      if (!c.Constant(skipped)) return false;
      lastConcept_ = -1;
      Report(1001);
      return false;
    }
    default:
      MarkDamaged();
      return false;
  }
}

void TComputer::SkipOperand() {
  Cursor(code_.data() + 8, codeLength_, pc_, damaged_).SkipOperand();
}

uint8_t TComputer::ReadByte() {
  return Cursor(code_.data() + 8, codeLength_, pc_, damaged_).Byte();
}

uint16_t TComputer::ReadRaw16() {
  return Cursor(code_.data() + 8, codeLength_, pc_, damaged_).U16();
}

int32_t TComputer::ReadRaw32() {
  return Cursor(code_.data() + 8, codeLength_, pc_, damaged_).I32();
}

int64_t TComputer::ReadRaw64() {
  return Cursor(code_.data() + 8, codeLength_, pc_, damaged_).I64();
}

void TComputer::SkipInstruction(uint8_t opcode) {
  Cursor(code_.data() + 8, codeLength_, pc_, damaged_).SkipInstruction(opcode);
}

void TComputer::MarkDamaged() {
  damaged_ = true;
  pc_ = codeLength_;
}

void TComputer::SkipBlock() {
  if (depth_ == 0) return;
  const uint16_t m = depth_;
  const uint8_t* code = code_.data() + 8;
  while (depth_ >= m) {
    // The end of the code inside the block: the bracket is never closed.
    if (damaged_ || pc_ >= codeLength_) {
      MarkDamaged();
      return;
    }
    opcode_ = code[pc_++];
    if (SkipOwn()) continue;
    if (opcode_ == 208)
      ++depth_;
    else if (opcode_ == 209)
      --depth_;
    else
      SkipInstruction(opcode_);
  }
}

bool TComputer::AddSubstitution(uint8_t kind, int32_t from, int32_t to) {
  if (substitutions_.Add(kind, from, to)) return true;
  MarkDamaged();  // a 33rd entry: the program is refused
  return false;
}

void TComputer::Report(int code) {
  Msg().currentKey = key_;
  Msg().intParam2 = instructionPc_;
  ReportError(code);
}

void TComputer::ReportOverflow(int32_t code, const Value& d, const Value& s) {
  Msg().intParam = code;
  SetTextParam(ValueForMessage(d) + "; " + ValueForMessage(s));
  Report(1019);
}

// ---- Formulas --------------------------------------------------------------

int EvaluateFormula(int32_t number, Value& out, const SubstitutionList& substitutions) {
  out = Value::EmptyTolerance();
  int& nesting = NestingCounter();
  if (nesting >= kMaxFormulaNesting) return 1;
  DepthGuard guard(nesting);
  FormulaRun run(number, substitutions);
  return run.Evaluate(out);
}

int& NestingCounter() {
  return gNesting;
}

}  // namespace sovir
