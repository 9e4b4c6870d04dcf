// The rule interpreter: TComputer runs a CODES program over the concept
// context. Formulas are in engine/formula.h, the substitution list in
// engine/substitutions.h, the arithmetic both share in engine/arithmetic.h,
// the instruction set and its encoding in engine/language.h.
//
// Result codes of Run:
//   -2  no such program (nothing reported);
//   -4  the record is no program: 8 bytes or less, or code byte 0 is not the
//       marker 254 (message 1014, the only use of that message here);
//   -1  the run stopped: an instruction failed (an operand without value, a
//       constant as destination, a failed ФОРМУЛА or ТАБЛИЦА, a 33rd
//       substitution) or its operands could not be read (cut off by the end
//       of the code, a kind byte that cannot stand there, a БЕЗ УЧЕТА operand
//       that is no concept): nothing is reported for these last;
//   otherwise what ExecuteOwn or Finish returned when not 0, else the
//   condition flag (0, 1). A bracket still open at the end of the code (or at
//   КОНЕЦ) changes nothing: the result is the flag.
// Every read of the code is bounded by the record. An error left pending by
// a lower layer (a table read, a store) ends the run with -1 and stays
// pending for the caller. Runs started from runs (through a descendant's own
// instructions) are limited to kMaxRunDepth; a deeper one ends with -1 and
// message 1011.
//
// The last concept is the last concept operand read (after substitution); a
// constant leaves it as it was, so @, ФОРМУЛА and ТАБЛИЦА with a constant
// assign only when the concept read before is available. An arithmetic
// instruction tests both operands for texts (1002) as soon as it has read
// them, before the flag and the availability; a function tests its
// destination (1019) the same way. The instruction then does nothing and the
// run goes on.
//
// Descendants: ExecuteOwn is called after each opcode byte. When it reads
// the current instruction's operands (the PC moves), the instruction is
// taken over and the base does not execute it; when the PC stays, the base
// executes it as usual (so an own action before a base instruction, e.g. on
// ИЛИ, needs no operand reading). Instructions of the keyword table that the
// base does not execute (ПЕРЕХОД, ОПЕРАЦИЯ, ...) are stepped over by their
// operand layout, so the layout is one for executing and for skipping.
//
// Choices where the rules leave the result open:
// - Type I: an overflow of + - * (also of **, ABS, / of the smallest value by
//   -1, and ROUND, TRUNK, INT of a real beyond the 32-bit range) reports
//   message 1019 (both values in %S) and ends the run with -1. Type K
//   saturates at the 64-bit limits.
// - SQRT of a negative integer (I or K) in a program leaves it unchanged, as
//   for R.
// - A 33rd substitution entry fails its instruction: the run ends with -1.
// - TG (programs and formulas) takes cos x as 0 when |cos x| < 1e-9, the
//   tolerance of the comparisons: π/2 as a six-byte real never gives an exact 0.
//
// The nesting counter of formulas and tables, the run depth and the message
// parameters are process-wide: one evaluation chain at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/formula.h"
#include "engine/language.h"
#include "engine/substitutions.h"
#include "foundation/values.h"

namespace sovir {

constexpr size_t kProgramBufferSize = 1032;  // key + at most 1024 bytes of code
// Runs started from runs. The deepest legitimate chain is the tool
// selection's: 20 levels of table control, each running the condition of a
// row below the program that started the selection, and a ПЕРЕХОД may add
// one more. The limit lies above that, so that the tool selector's own
// message for too deep a nesting (1069) is the one the user sees; this one
// only stops programs that call one another without end.
constexpr int kMaxRunDepth = 32;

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
  virtual int ExecuteOwn();                // after each opcode byte; nonzero ends the program
  virtual bool SkipOwn();                  // while skipping: steps over an own opcode's operands
  virtual int Finish();                    // at the end; nonzero replaces the result
  virtual bool IsAvailable(int32_t code);  // base: not disregarded (and not -1)
  virtual bool IsSkipping();

  // Runs `code` (the CODES payload after the key, at most 1024 bytes are
  // taken) as program `key` without reading CODES: what Run does once it has
  // read the record. For trying a program before it is stored, and fuzzing.
  int RunCode(int64_t key, std::span<const uint8_t> code);

  SubstitutionList& Substitutions() { return substitutions_; }
  const SubstitutionList& Substitutions() const { return substitutions_; }
  // Instructions executed by this object's runs so far (benchmarks).
  uint64_t InstructionCount() const { return instructions_; }

 protected:
  // Operand access for descendants, all bounded by the code length: a read
  // past the end, or an operand kind that cannot stand there, marks the
  // code as unreadable (Damaged(); Run then ends with -1) and yields 0.
  // ReadOperand and ReadVariable: false when the run must stop (an operand
  // without value, a constant as destination, an unreadable operand); with the
  // flag false, or a concept that is not available, the value is not
  // fetched (letter 0) and the result is true.
  bool ReadOperand(Value& out, bool withTest);
  bool ReadVariable(Value& out);
  void SkipOperand();
  uint8_t ReadByte();
  uint16_t ReadRaw16();
  int32_t ReadRaw32();
  int64_t ReadRaw64();
  // Skips to just after the ")" closing the current block (depth > 0).
  void SkipBlock();
  // Skips the operands of the opcode just read, as the keyword table lays
  // them out; nothing for an opcode not in the table.
  void SkipInstruction(Op opcode);
  bool Damaged() const { return damaged_; }
  void MarkDamaged();
  // Reports `code` with %K the key and %W the instruction's PC (the other
  // parameters set by the caller).
  void Report(int code);

  std::array<uint8_t, kProgramBufferSize> code_{};  // key (8 bytes) then the code
  bool flag_ = false;
  uint16_t pc_ = 0;  // next code position (code_[8 + pc_])
  uint16_t instructionPc_ = 0;
  uint16_t codeLength_ = 0;  // record length minus 8
  Op opcode_ = Op::Remember;
  // The deviations of the last value fetched when it was an O (zero for any
  // other value): what the deviation operands read.
  Real48 lastUpper_{};
  Real48 lastLower_{};
  int32_t lastConcept_ = 0;
  uint16_t depth_ = 0;
  int64_t key_ = 0;

 private:
  int RunLoaded(size_t recordSize);  // the record is in code_
  enum class Step { Next, Stop, End };
  Step Execute();
  Step Compare();
  Step Arithmetic();
  Step Function();
  Step Call();  // ФОРМУЛА, ТАБЛИЦА
  bool Fetch(int32_t code, Value& out);
  bool AddSubstitution(uint8_t kind, int32_t from, int32_t to);
  // %S of messages 1002 and 1019: `letter:"text"` of the values.
  void ReportValues(int message, int32_t code, const Value& d, const Value* s);

  SubstitutionList substitutions_;
  bool damaged_ = false;
  uint64_t instructions_ = 0;
};

}  // namespace sovir
