// The rule interpreter: TComputer runs a CODES program over the concept
// context; EvaluateFormula computes a numbered formula line by line. The
// instruction set and its encoding are in engine/language.h.
//
// Result codes of Run: -2 no such program (nothing reported), -4 a bad
// program (message 1014), -1 the run was stopped by an error, otherwise what
// ExecuteOwn or Finish returned when not 0, else the condition flag (0, 1).
//
// Every read of the code is bounded by the record: an operand or an
// instruction cut off by the end of the code, or a bracket still open at the
// end, ends the run with -4 and message 1014. Runs started from runs (through
// a descendant's own instructions) are limited to kMaxRunDepth; a deeper one
// ends with -1 and message 1011.
//
// The nesting counter of formulas and tables and the message parameters are
// process-wide: one evaluation chain at a time.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/values.h"

namespace sovir {

constexpr size_t kProgramBufferSize = 1032;  // key + at most 1024 bytes of code
constexpr int kMaxSubstitutions = 32;
constexpr int kMaxFormulaNesting = 9;
constexpr int kMaxRunDepth = 16;
constexpr int kMaxFormulaLines = 100;

enum SubstitutionKind : uint8_t { kSubstConcept = 0, kSubstFormula = 1, kSubstTable = 2 };

struct Substitution {
  uint8_t kind = 0;
  int32_t from = 0;
  int32_t to = 0;
};

class SubstitutionList {
 public:
  // The target of the first entry (kind, x), else x. -1: disregarded.
  int32_t Look(uint8_t kind, int32_t x) const;
  // to = 0 removes (kind, from); otherwise the target is resolved through the
  // list (unless -1) and the entry set or appended. False when the list is
  // full (a 33rd entry): nothing is added.
  bool Add(uint8_t kind, int32_t from, int32_t to);
  int Count() const { return count_; }
  const Substitution& At(int i) const { return items_[static_cast<size_t>(i)]; }

 private:
  std::array<Substitution, kMaxSubstitutions> items_{};
  int count_ = 0;
};

class TComputer {
 public:
  // With a parent, the parent's substitutions are copied.
  explicit TComputer(const TComputer* parent = nullptr);
  virtual ~TComputer();
  TComputer(const TComputer&) = delete;
  TComputer& operator=(const TComputer&) = delete;

  // Virtual operations, in slot order.
  virtual void Assign(uint16_t code, const Value& v);  // StoreConcept
  virtual int Run(int64_t key);
  virtual int ExecuteOwn();  // after each opcode byte; nonzero ends the program
  virtual bool SkipOwn();    // while skipping: steps over an own opcode's operands
  virtual int Finish();      // at the end; nonzero replaces the result
  virtual bool IsAvailable(int32_t code);
  virtual bool IsSkipping();

  SubstitutionList& Substitutions() { return substitutions_; }
  const SubstitutionList& Substitutions() const { return substitutions_; }
  // Instructions executed by this object's runs so far (benchmarks).
  uint64_t InstructionCount() const { return instructions_; }

 protected:
  // Operand access for descendants (all bounded by the code length; a read
  // past the end marks the program as bad: Run then ends with -4 and 1014).
  // ReadOperand: false when the operand fails (the run then stops with -1).
  bool ReadOperand(Value& out, bool withTest);
  bool ReadVariable(Value& out);  // false: stop the run with -1
  void SkipOperand();
  uint8_t ReadByte();
  int16_t ReadRaw16();
  int32_t ReadRaw32();
  int64_t ReadRaw64();
  void SkipBlock();
  // Skips the operands of the opcode just read (base instructions).
  void SkipInstruction(uint8_t opcode);
  bool Damaged() const { return damaged_; }
  void MarkDamaged() { damaged_ = true; }

  std::array<uint8_t, kProgramBufferSize> code_{};  // key (8 bytes) then the code
  bool flag_ = false;
  uint16_t pc_ = 0;            // next code position (code_[8 + pc_])
  uint16_t instructionPc_ = 0;
  uint16_t codeLength_ = 0;    // record length minus 8
  uint8_t opcode_ = 0;
  Value lastTolerance_;
  int32_t lastConcept_ = 0;
  uint16_t depth_ = 0;
  int64_t key_ = 0;

 private:
  SubstitutionList substitutions_;
  bool damaged_ = false;
  uint64_t instructions_ = 0;
};

// Computes formula `number` into `out` (type O, or the empty tolerance value
// for a result of 0 or below). Results: 0 success; 1 nesting too deep; -1 a
// value was not available or a nested call failed; -2 no such formula (1008);
// -4 an invalid operation or a formula without lines (1007).
int EvaluateFormula(int32_t number, Value& out, const SubstitutionList& substitutions);

// The shared nesting counter of formulas and common tables.
int& NestingCounter();

}  // namespace sovir
