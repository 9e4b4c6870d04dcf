#include "engine/formula.h"

#include <array>
#include <cmath>
#include <optional>

#include "engine/arithmetic.h"
#include "engine/code_cursor.h"
#include "engine/commontables.h"
#include "engine/computer.h"
#include "engine/engine_messages.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"

namespace sovir {
namespace {

constexpr int32_t kFormulaKeyEnd = 80000000;  // formula keys lie below

int gNesting = 0;

void WriteDesignLine(int number) {
  if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(number));
}

// The six-byte real a double is kept as (formula line results).
double Round48(double x) {
  return Real48ToDouble(DoubleToReal48(x));
}

bool FitsInteger(double x) {
  return x >= -2147483648.0 && x <= 2147483647.0;
}

// One evaluation of a formula: its record and line results on the stack.
class FormulaRun {
 public:
  FormulaRun(int32_t number, const SubstitutionList& substitutions)
      : number_(number), substitutions_(substitutions) {}

  int Evaluate(Value& out);

 private:
  Cursor Code() { return Cursor(code_.data() + 8, length_, pc_, cut_); }
  // An operand as a real; false when it has no value or cannot be read.
  bool Operand(double& x);
  // Reports `code` with %W the line and %I the formula.
  void ReportLine(int code) {
    Msg().intParam = number_;
    Msg().intParam2 = line_;
    ReportError(code);
  }
  // A fault of the arithmetic as the formulas report it.
  void ReportFault(Fault f);
  // Executes the current line into `result`; 0 to go on, else the result.
  int Line(Op op, double& result);

  const int32_t number_;
  const SubstitutionList& substitutions_;
  std::array<uint8_t, kProgramBufferSize> code_;
  uint16_t length_ = 0;
  uint16_t pc_ = 0;
  bool cut_ = false;
  int line_ = 0;
  std::array<double, kMaxFormulaLines + 1> results_{};  // [1..100]
  double deviation_ = 0.0;
  Value tolerance_ = Value::EmptyTolerance();
};

bool FormulaRun::Operand(double& x) {
  x = 0.0;
  Cursor c = Code();
  const uint8_t kind = c.Byte();
  if (cut_) return false;
  switch (static_cast<OperandKind>(kind)) {
    case OperandKind::LineResult: {
      const uint16_t n = c.U16();
      if (n < 1 || n > kMaxFormulaLines) {
        c.Fail();
        return false;
      }
      x = results_[n];
      return !cut_;
    }
    case OperandKind::ConceptValue: {
      const uint16_t raw = c.U16();
      if (cut_) return false;
      const int32_t code = substitutions_.Look(kSubstConcept, raw);
      if (code < 0) return false;  // disregarded
      if (code == concepts::kUpperDeviation || code == concepts::kLowerDeviation) {
        x = code == concepts::kUpperDeviation ? tolerance_.UpperDeviation()
                                              : tolerance_.LowerDeviation();
        return true;
      }
      const std::optional<Value> v = LookUpConcept(static_cast<uint16_t>(code));
      if (!v) return false;
      ConvertValue(*v, 'O', tolerance_);
      x = NumberToReal(tolerance_.NumberPart());
      return true;
    }
    case OperandKind::Constant: {
      Value v;
      if (!c.Constant(v)) return false;
      x = AsReal(v);
      return true;
    }
    default:
      c.Fail();
      return false;
  }
}

void FormulaRun::ReportFault(Fault f) {
  switch (f) {
    case Fault::DivisionByZero:
      ReportLine(kFormulaDivisionByZero);
      return;
    case Fault::NonPositiveBase:
      ReportLine(kFormulaNonPositivePower);
      return;
    case Fault::NegativeRoot:
      ReportLine(kFormulaNegativeRoot);
      return;
    default:
      return;
  }
}

int FormulaRun::Line(Op op, double& result) {
  double a = 0.0, b = 0.0;
  // MIN and MAX are no formula lines.
  if (IsOperation(op) && op != Op::Min && op != Op::Max) {
    if (!Operand(a) || !Operand(b)) return -1;
    ReportFault(RealOperation(op, a, b, result));
    return 0;
  }
  if (IsFunction(op)) {
    if (!Operand(a)) return -1;
    ReportFault(RealFunction(op, a, Dialect::Formula, result));
    return 0;
  }
  switch (op) {
    case Op::Remember:
      if (!Operand(a)) return -1;
      result = a;
      return 0;
    case Op::Tolerance:
      if (!Operand(a)) return -1;
      deviation_ = Round48(a);
      if (line_ > 1) result = results_[static_cast<size_t>(line_ - 1)];
      return 0;
    case Op::Formula:
    case Op::Table: {
      Code().Take(2);  // the concept code is the caller's business
      if (!Operand(a)) return -1;
      const double t = std::trunc(a);
      const int32_t n = FitsInteger(t) ? static_cast<int32_t>(t) : 0;
      if (op == Op::Formula) {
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
      ReportLine(kFormulaInvalidOperation);
      return -4;
  }
}

int FormulaRun::Evaluate(Value& out) {
  TableHandle& codes = Session().tables.codes;
  if (number_ < 1 || number_ >= kFormulaKeyEnd || !IsTableOpen(codes) || ErrorPending() ||
      !FindExactKey(codes, number_, 0)) {
    if (ErrorPending()) return -1;
    Msg().intParam = number_;
    ReportError(kNoFormula);
    return -2;
  }
  size_t size = code_.size();
  ReadRecord(codes, code_.data(), size);
  if (ErrorPending()) return -1;
  Msg().currentKey = number_;
  WriteDesignLine(kFormulaKeyText);
  if (size <= 8 || code_[8] != OpByte(Op::Marker)) {
    Msg().currentKey = number_;
    ReportError(kBadProgramRecord);
    return -4;
  }
  length_ = static_cast<uint16_t>(size - 8);
  pc_ = 1;
  const uint8_t* code = code_.data() + 8;
  while (pc_ < length_ && code[pc_] != OpByte(Op::End)) {
    const Op op = static_cast<Op>(code[pc_++]);
    if (++line_ > kMaxFormulaLines) {
      ReportLine(kFormulaInvalidOperation);
      return -4;
    }
    double result = 0.0;
    const int r = Line(op, result);
    if (r != 0) return r;
    results_[static_cast<size_t>(line_)] = Round48(result);
  }
  if (line_ == 0) {
    ReportLine(kFormulaInvalidOperation);
    return -4;
  }
  const double value = results_[static_cast<size_t>(line_)];
  out = value > 0.0 ? Value::Tolerance(RealToNumber(value), deviation_, 0.0)
                    : Value::EmptyTolerance();
  Msg().intParam = number_;
  Msg().valueParam = RealToNumber(value > 0.0 ? value : 0.0);
  WriteDesignLine(kFormulaValueText);
  return 0;
}

}  // namespace

int EvaluateFormula(int32_t number, Value& out, const SubstitutionList& substitutions) {
  out = Value::EmptyTolerance();
  if (NestingCounter() >= kMaxFormulaNesting) return 1;
  NestingLevel level;
  FormulaRun run(number, substitutions);
  return run.Evaluate(out);
}

int& NestingCounter() {
  return gNesting;
}

}  // namespace sovir
