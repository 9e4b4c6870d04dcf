// Reading the code of a program or a formula, shared by the interpreter
// and the formula evaluator (not part of the engine's interface).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/language.h"
#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/values.h"

namespace sovir {

// Bounded reads over `length` bytes of code. A read that does not fit (an
// operand cut off by the end of the code, an operand kind that cannot stand
// there) marks the reading as failed, moves to the end and yields zeros;
// once failed, every read fails.
class Cursor {
 public:
  Cursor(const uint8_t* code, uint16_t length, uint16_t& pc, bool& failed)
      : code_(code), length_(length), pc_(pc), failed_(failed) {}

  const uint8_t* Take(size_t n) {
    if (failed_ || pc_ > length_ || static_cast<size_t>(length_ - pc_) < n) return Fail();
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
    if (failed_ || pc_ >= length_ ||
        !Value::FromBytes(code_ + pc_, static_cast<size_t>(length_ - pc_), out)) {
      out.bytes[0] = 0;
      Fail();
      return false;
    }
    pc_ = static_cast<uint16_t>(pc_ + ValueLength(out));
    return true;
  }
  // An operand with a kind byte; kinds other than 0..2 fail.
  void SkipOperand() {
    const uint8_t kind = Byte();
    if (failed_) return;
    switch (static_cast<OperandKind>(kind)) {
      case OperandKind::LineResult:
      case OperandKind::ConceptValue:
        Take(2);
        return;
      case OperandKind::Constant: {
        Value v;
        Constant(v);
        return;
      }
      default:
        Fail();
    }
  }
  // The operands of `opcode` as the keyword table lays them out; nothing
  // for an opcode not in the table.
  void SkipInstruction(uint8_t opcode) {
    const Keyword* k = FindKeyword(opcode);
    if (k == nullptr) return;
    SkipPosition(k->first);
    SkipPosition(k->second);
  }
  const uint8_t* Fail() {
    failed_ = true;
    pc_ = length_;
    return nullptr;
  }

 private:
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
  bool& failed_;
};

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

// Reports unless an error is already pending (that one is the caller's).
inline void ReportError(int code) {
  if (!ErrorPending()) CheckError(code);
}

}  // namespace sovir
