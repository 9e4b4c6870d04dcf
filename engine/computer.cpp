/*
 * Runs a program's code and applies its effects to concepts. Run loads a record from the codes
 * table into code_ (an 8-byte key, then the code), or RunCode copies given code after its key;
 * RunLoaded checks the leading marker, resets the run state and steps through the instructions.
 * Execute sends each instruction to Compare, Arithmetic, Function or Call, or handles OR and
 * brackets itself. One flag_ carries the outcome of comparisons, depth_ counts open brackets, and
 * every read goes through a Cursor that shares pc_ and damaged_, so any failed read ends the run
 * with -1. The result is 1 when the flag holds at the end, 0 when it does not, and negative on
 * failure.
 */
#include "engine/computer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/arithmetic.h"
#include "engine/code_cursor.h"
#include "engine/commontables.h"
#include "engine/engine_messages.h"
#include "foundation/messages.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"

namespace sovir {
namespace {

// Counts nested runs across all computers; the DepthGuard in Run and RunCode lowers it again on
// every return, early ones included.
int gRunDepth = 0;

// `letter:"text"` of a value, as messages 1002 and 1019 show it.
std::string ValueForMessage(const Value& v) {
  return std::string(1, v.Letter()) + ":\"" + ValueToText(v) + "\"";
}

void SetTextParam(std::string text) {
  // Message text parameters are limited to 255 characters, so longer pairs of values are cut.
  if (text.size() > 255) text.resize(255);
  Msg().textParam = std::move(text);
}

}  // namespace

TComputer::TComputer(const TComputer* parent) {
  // A nested computer starts from its parent's substitutions, so the replacements and disregards
  // made so far hold inside it too.
  if (parent != nullptr) substitutions_ = parent->substitutions_;
}

TComputer::~TComputer() = default;

void TComputer::Assign(uint16_t code, const Value& v) {
  StoreConcept(code, v);
}

// A nonzero result ends the run with that result; a call that moves pc_ counts as having executed
// the instruction itself.
int TComputer::ExecuteOwn() {
  return 0;
}

bool TComputer::SkipOwn() {
  return false;
}

int TComputer::Finish() {
  return 0;
}

// -1 stands for a disregarded concept: Disregard maps a code to -1, so both the raw -1 and any
// code substituted to it are unavailable.
bool TComputer::IsAvailable(int32_t code) {
  return code != -1 && substitutions_.Look(kSubstConcept, code) != -1;
}

bool TComputer::IsSkipping() {
  return false;
}

int TComputer::Run(int64_t key) {
  DepthGuard depth(gRunDepth);
  // Set before the depth test so that the report names this program.
  key_ = key;
  if (gRunDepth > kMaxRunDepth) {
    Msg().currentKey = key;
    ReportError(kRunsTooDeep);
    return -1;
  }
  TableHandle& codes = Session().tables.codes;
  // -2 means no such program without an error; -1 means an error is pending.
  if (!IsTableOpen(codes) || ErrorPending() || !FindExactKey(codes, key, 0))
    return ErrorPending() ? -1 : -2;
  // The buffer's capacity goes in and the number of bytes read comes back.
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
    ReportError(kRunsTooDeep);
    return -1;
  }
  // Keeps room for the 8 key bytes; longer code is cut to fit.
  const size_t n = std::min(code.size(), code_.size() - 8);
  // The key goes first, low byte first, so RunLoaded sees the same layout as a record read by Run.
  for (size_t i = 0; i < 8; ++i)
    code_[i] = static_cast<uint8_t>(static_cast<uint64_t>(key) >> (8 * i));
  std::copy_n(code.begin(), n, code_.begin() + 8);
  return RunLoaded(n + 8);
}

int TComputer::RunLoaded(size_t size) {
  instructionPc_ = 0;
  // Byte 0 of the code must be the marker; a size of 8 or less has no code at all.
  if (size <= 8 || code_[8] != OpByte(Op::Marker)) {
    Report(kBadProgramRecord);
    return -4;
  }
  codeLength_ = static_cast<uint16_t>(size - 8);
  // Execution starts after the marker.
  pc_ = 1;
  flag_ = true;
  depth_ = 0;
  damaged_ = false;
  lastConcept_ = 0;
  lastUpper_ = {};
  lastLower_ = {};

  const uint8_t* code = code_.data() + 8;
  while (pc_ < codeLength_ && code[pc_] != OpByte(Op::End)) {
    instructionPc_ = pc_;
    opcode_ = static_cast<Op>(code[pc_++]);
    ++instructions_;
    const uint16_t operands = pc_;
    const int own = ExecuteOwn();
    Step step = Step::Next;
    // Nothing more runs when ExecuteOwn returned nonzero or consumed the operands itself, or when
    // the code is already damaged.
    if (!damaged_ && own == 0 && pc_ == operands) {
      if (IsSkipping())
        SkipInstruction(opcode_);
      else
        step = Execute();
    }
    // Order matters: damage wins over ExecuteOwn's result, which wins over a stop or a pending
    // error.
    if (damaged_) return -1;
    if (own != 0) return own;
    if (step == Step::Stop || ErrorPending()) return -1;
    if (step == Step::End) break;
  }
  // A bracket still open here ends like any other program.
  const int r = Finish();
  // A nonzero Finish result replaces the flag's 1 or 0.
  return r != 0 ? r : (flag_ ? 1 : 0);
}

TComputer::Step TComputer::Execute() {
  if (IsComparison(opcode_)) return Compare();
  if (IsOperation(opcode_)) return Arithmetic();
  if (IsFunction(opcode_)) return Function();
  switch (opcode_) {
    case Op::Or:
      // A failed alternative: the flag is reset and the next alternative is tried.
      if (!flag_) {
        flag_ = true;  // the next alternative
        return Step::Next;
      }
      // A satisfied alternative at the outer level ends the program with the flag true; inside a
      // bracket, the rest of that bracket is skipped, its Close included.
      if (depth_ == 0) return Step::End;
      SkipBlock();
      return Step::Next;
    case Op::Open:
      ++depth_;
      // A bracket reached with the flag false is skipped whole; SkipBlock consumes its Close, so
      // depth_ returns to what it was.
      if (!flag_) SkipBlock();
      return Step::Next;
    case Op::Close:
      // A stray Close does not take the depth below 0.
      if (depth_ > 0) --depth_;
      return Step::Next;
    case Op::Set: {
      const int32_t t = substitutions_.Look(kSubstConcept, ReadRaw16());
      Value v;
      if (!ReadOperand(v, false)) return Step::Stop;
      // Assigned only when the flag holds and both the target and the last read concept are
      // available.
      if (flag_ && IsAvailable(t) && IsAvailable(lastConcept_)) Assign(static_cast<uint16_t>(t), v);
      return Step::Next;
    }
    case Op::Disregard: {
      // The operand is a concept.
      if (ReadByte() != static_cast<uint8_t>(OperandKind::ConceptValue)) MarkDamaged();
      const uint16_t c = ReadRaw16();
      if (damaged_) return Step::Stop;
      // From here on the concept reads as unavailable, so instructions naming it are passed over.
      return flag_ && !AddSubstitution(kSubstConcept, c, -1) ? Step::Stop : Step::Next;
    }
    case Op::Replace: {
      const uint16_t a = ReadRaw16();
      const uint16_t b = ReadRaw16();
      if (damaged_) return Step::Stop;
      return flag_ && !AddSubstitution(kSubstConcept, a, b) ? Step::Stop : Step::Next;
    }
    case Op::ReplaceFormula: {
      const int32_t a = ReadRaw32();
      const int32_t b = ReadRaw32();
      if (damaged_) return Step::Stop;
      return flag_ && !AddSubstitution(kSubstFormula, a, b) ? Step::Stop : Step::Next;
    }
    case Op::Formula:
    case Op::Table:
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
  // Kept now because reading the second operand overwrites lastConcept_.
  const int32_t first = lastConcept_;
  if (!IsAvailable(first)) {
    // An unavailable first operand leaves the flag as it was.
    SkipOperand();
    return Step::Next;
  }
  if (!ReadOperand(b, true)) return Step::Stop;
  if (!flag_ || !IsAvailable(lastConcept_)) return Step::Next;
  bool holds = false;
  if (!CompareValues(opcode_, a, b, holds)) ReportValues(kIncompatibleOperands, first, a, &b);
  // Incompatible operands leave holds false, so the flag becomes false after the report.
  flag_ = holds;
  return Step::Next;
}

TComputer::Step TComputer::Arithmetic() {
  Value d, s;
  if (!ReadVariable(d)) return Step::Stop;
  const int32_t dest = lastConcept_;
  if (!ReadOperand(s, true)) return Step::Stop;
  // Both operands are tested as read, before the flag and the concepts.
  if (d.Letter() == 'C' || s.Letter() == 'C') {
    ReportValues(kIncompatibleOperands, dest, d, &s);
    return Step::Next;
  }
  if (!flag_ || !IsAvailable(dest) || !IsAvailable(lastConcept_)) return Step::Next;
  Value r;
  switch (ValueOperation(opcode_, d, s, r)) {
    case Fault::Overflow:
      ReportValues(kInvalidOperand, dest, d, &s);
      return Step::Stop;
    case Fault::NonPositiveBase:
      // The result, 0, is still assigned and the program goes on.
      Report(kPowerOfNonPositive);
      break;
    default:  // a division by 0 gives 0 silently in programs
      break;
  }
  Assign(static_cast<uint16_t>(dest), r);
  return Step::Next;
}

TComputer::Step TComputer::Function() {
  Value d;
  if (!ReadVariable(d)) return Step::Stop;
  const int32_t dest = lastConcept_;
  if (d.Letter() == 'C') {
    ReportValues(kInvalidOperand, dest, d, nullptr);
    return Step::Next;
  }
  if (!flag_ || !IsAvailable(dest)) return Step::Next;
  Value r;
  if (ValueFunction(opcode_, d, r) == Fault::Overflow) {
    ReportValues(kInvalidOperand, dest, d, &d);
    return Step::Stop;
  }
  Assign(static_cast<uint16_t>(dest), r);
  return Step::Next;
}

TComputer::Step TComputer::Call() {
  int32_t t = substitutions_.Look(kSubstConcept, ReadRaw16());
  Value n;
  if (!ReadOperand(n, false)) return Step::Stop;
  if (!flag_) return Step::Next;
  if (opcode_ == Op::Table) {
    // The norm mode decides which of the two time concepts a table fills.
    const int mode = NormMode();
    // Norm mode 1 sends main time to piece time, mode 2 the reverse; other modes leave the target
    // alone.
    if (mode == 1 && t == concepts::kMainTime) t = concepts::kPieceTime;
    if (mode == 2 && t == concepts::kPieceTime) t = concepts::kMainTime;
  }
  if (!IsAvailable(t) || !IsAvailable(lastConcept_)) return Step::Next;
  const int32_t number = AsInteger(n);
  // Nested formulas and tables may change the current key; it is restored before any report.
  const int64_t savedKey = Msg().currentKey;
  if (opcode_ == Op::Formula) {
    const int32_t m = substitutions_.Look(kSubstFormula, number);
    Value v;
    const int r = EvaluateFormula(m, v, substitutions_);
    Msg().currentKey = savedKey;
    if (r == 0) {
      Assign(static_cast<uint16_t>(t), v);
      return Step::Next;
    }
    // An argument without a value (-1) stops the program without a message; other failures are
    // reported, and both stop it.
    if (r != -1) {
      Msg().intParam = m;
      Report(kFormulaCallFailed);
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
    Report(kTableCallFailed);
  }
  return Step::Stop;
}

bool TComputer::Fetch(int32_t code, Value& out) {
  // Deviation concepts read the deviations of the last O value fetched, or 0 after any other
  // value.
  if (code == concepts::kUpperDeviation || code == concepts::kLowerDeviation) {
    out = Value::Real(Real48ToDouble(code == concepts::kUpperDeviation ? lastUpper_ : lastLower_));
    return true;
  }
  // Read in place when a frame holds it: most operands are found there.
  if (!ReadContextValue(static_cast<uint16_t>(code), out)) {
    const std::optional<Value> v = LookUpConcept(static_cast<uint16_t>(code));
    if (!v) return false;
    out = *v;
  }
  // An O keeps its deviations; any other value counts as a tolerance
  // without deviations.
  if (out.Letter() == 'O') {
    // The O value's deviation bytes, taken from offsets 8 and 14, are kept for later deviation
    // operands.
    std::copy_n(&out.bytes[8], lastUpper_.size(), lastUpper_.begin());
    std::copy_n(&out.bytes[14], lastLower_.size(), lastLower_.begin());
  } else {
    lastUpper_ = {};
    lastLower_ = {};
  }
  return true;
}

bool TComputer::ReadOperand(Value& out, bool withTest) {
  // An empty value stands when nothing is fetched.
  out.bytes[0] = 0;
  const uint8_t kind = ReadByte();
  if (damaged_) return false;
  switch (static_cast<OperandKind>(kind)) {
    case OperandKind::ConceptValue: {
      const uint16_t raw = ReadRaw16();
      if (damaged_) return false;
      const int32_t code = substitutions_.Look(kSubstConcept, raw);
      lastConcept_ = code;
      // With the flag false or a disregarded code, nothing is fetched; the caller's flag and
      // availability tests then pass the instruction over.
      if (!flag_ || code < 0) return true;
      if (withTest && !IsAvailable(code)) return true;
      return Fetch(code, out);
    }
    case OperandKind::Constant: {
      Cursor c(code_.data() + 8, codeLength_, pc_, damaged_);
      return c.Constant(out);  // the last concept stays what it was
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
  switch (static_cast<OperandKind>(kind)) {
    case OperandKind::ConceptValue: {
      const uint16_t raw = ReadRaw16();
      if (damaged_) return false;
      const int32_t code = substitutions_.Look(kSubstConcept, raw);
      lastConcept_ = code;
      // Deviation concepts cannot be destinations.
      if (code == concepts::kUpperDeviation || code == concepts::kLowerDeviation) {
        Report(kConstantAsVariable);
        return false;
      }
      if (!flag_ || code < 0) return true;
      return Fetch(code, out);
    }
    case OperandKind::Constant: {
      Cursor c(code_.data() + 8, codeLength_, pc_, damaged_);
      Value skipped;
      if (!c.Constant(skipped)) return false;
      // No destination concept: later availability tests of it fail.
      lastConcept_ = -1;
      Report(kConstantAsVariable);
      return false;
    }
    default:
      MarkDamaged();
      return false;
  }
}

void TComputer::SkipOperand() {
  // Each read helper builds a Cursor over the code after the key, sharing pc_ and damaged_, so one
  // failed read damages the run.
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

void TComputer::SkipInstruction(Op opcode) {
  Cursor(code_.data() + 8, codeLength_, pc_, damaged_).SkipInstruction(OpByte(opcode));
}

void TComputer::MarkDamaged() {
  Cursor(code_.data() + 8, codeLength_, pc_, damaged_).Fail();
}

void TComputer::SkipBlock() {
  if (depth_ == 0) return;
  // Skipping ends when a Close takes the depth below the level the block was entered at.
  const uint16_t m = depth_;
  const uint8_t* code = code_.data() + 8;
  while (depth_ >= m) {
    // The end of the code inside the block: the run ends there.
    if (damaged_ || pc_ >= codeLength_) return;
    opcode_ = static_cast<Op>(code[pc_++]);
    // A true SkipOwn means the opcode has been passed over already.
    if (SkipOwn()) continue;
    if (opcode_ == Op::Open)
      ++depth_;
    else if (opcode_ == Op::Close)
      --depth_;
    else
      SkipInstruction(opcode_);
  }
}

bool TComputer::AddSubstitution(uint8_t kind, int32_t from, int32_t to) {
  if (substitutions_.Add(kind, from, to)) return true;
  MarkDamaged();  // a 33rd entry: the instruction fails
  return false;
}

void TComputer::Report(int code) {
  Msg().currentKey = key_;
  // The offset of the failing instruction within the code, counted after the key.
  Msg().intParam2 = instructionPc_;
  ReportError(code);
}

void TComputer::ReportValues(int message, int32_t code, const Value& d, const Value* s) {
  Msg().intParam = code;
  SetTextParam(s ? ValueForMessage(d) + "; " + ValueForMessage(*s) : ValueForMessage(d));
  Report(message);
}

}  // namespace sovir
