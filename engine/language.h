// The rule language of CODES: program kinds, the instruction set as one
// table, and the compiled form of a program (decoding, encoding, checking).
// The written forms are in program_forms.h (verbal, listing, TEXTFUN lines)
// and program_text.h (our own text form and its compiler); execution is the
// interpreter's.
//
// Compiled code (the CODES payload after the 8-byte key), little-endian:
//
//   offset  size  meaning
//    0       1    program marker 254
//    1       ...  instructions, one after another: an opcode byte, then its
//                 operands in order (operand 1, then operand 2)
//
// Execution ends at the end of the code or at opcode 255 (КОНЕЦ). The
// administrator stores every line, so lines may follow a КОНЕЦ; they decode
// as ordinary lines. Bytes after a КОНЕЦ that do not decode are kept as the
// program's tail: never executed, carried along unchanged.
//
// An operand is one of six kinds. Kinds 0..2 carry a kind byte; 3..5 are raw
// and their kind is fixed by the opcode and position (the keyword table says
// which):
//
//   kind  name                     bytes
//    0    result of line N         0, then N (16 bits)           formulas only
//    1    value of a concept       1, then the concept code (16 bits)
//    2    constant                 2, then a whole typed value (values.h)
//    3    code                     32 bits, signed (operation, formula number)
//    4    key                      64 bits, signed (a program key)
//    5    concept code as such     16 bits
//
// A one-operand instruction's operand is operand 2. A program's code takes
// at most 1024 bytes, the marker included.
//
// Texts (keywords, words, reasons) are CP1251. Everything here is stateless
// after the first call builds the keyword table; safe to call from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/values.h"

namespace sovir {

// The instruction set by opcode (the byte that begins an instruction). The
// keyword table below gives each one's operands and where it may be used;
// the interpreter, its descendants, the written forms and the tests name
// opcodes only through these.
enum class Op : uint8_t {
  Remember = 0,                 // ЗАПОМНИТЬ: line result := s (formulas)
  Jump = 3,                     // ПЕРЕХОД: run the program with key s
  Check = 4,                    // ПРОВЕРИТЬ: check equipment by program s
  Eq = 10,                      // =: flag &= a = b
  Ne = 11,                      // <>
  Lt = 12,                      // <
  Le = 13,                      // <=
  Gt = 14,                      // >
  Ge = 15,                      // >=
  Or = 20,                      // ИЛИ: next alternative, or the end when true
  Add = 30,                     // +: d := d + s
  Sub = 31,                     // -
  Mul = 32,                     // *
  Div = 33,                     // /
  Pow = 34,                     // **
  Sqrt = 35,                    // SQRT: d := f(d)
  Cbrt = 36,                    // CUBET
  Abs = 37,                     // ABS
  Sin = 40,                     // SIN
  Cos = 41,                     // COS
  Tan = 42,                     // TG
  Round = 50,                   // ROUND: to the nearest whole, halves to even
  Trunc = 51,                   // TRUNK: toward zero
  RoundUp = 52,                 // INT: away from zero
  Min = 53,                     // MIN: d := min(d, s)
  Max = 54,                     // MAX
  Tolerance = 199,              // [: the formula's upper deviation := s
  Operation = 201,              // ОПЕРАЦИЯ: check equipment as for operation s
  IfChosen = 202,               // ЕСЛИ ВЫБРАН: flag &= tool s chosen
  ChooseConditionally = 203,    // ВЫБРАТЬ УСЛОВНО: offer tool s
  ChooseUnconditionally = 204,  // ВЫБРАТЬ БЕЗУСЛОВНО: take tool s
  Optimize = 205,               // ОПТИМИЗАЦИЯ: order the choice by s
  Heading = 206,                // ЗАГОЛОВОК: start of a tool table's heading
  Depth = 207,                  // ГЛУБИНА: depth of the choice
  Open = 208,                   // (: a block, skipped when the flag is false
  Close = 209,                  // )
  Set = 210,                    // @: concept := s
  AddFromTable = 211,           // ДОБАВИТЬ ИЗ ТАБЛИЦЫ: concept += norm table s
  WasOperation = 212,           // БЫЛА ОПЕРАЦИЯ: flag &= operation s was
  Disregard = 248,       // БЕЗ УЧЕТА: concept s takes no part for the rest of the run
  Replace = 249,         // ЗАМЕНИТЬ НА: concept a is read from concept b
  ReplaceFormula = 250,  // ЗАМЕНИТЬ ФОРМУЛУ: formula b is called for formula a
  Formula = 251,         // ФОРМУЛА: concept := formula s
  Table = 252,           // ТАБЛИЦА: concept := common table s
  Marker = 254,          // !: the program marker, code byte 0
  End = 255,             // КОНЕЦ: end of the program
};

constexpr uint8_t OpByte(Op op) {
  return static_cast<uint8_t>(op);
}
// The comparisons (10..15) also serve as the criteria of the tables.
constexpr bool IsComparison(Op op) {
  return op >= Op::Eq && op <= Op::Ge;
}
// + - * / ** MIN MAX: a destination and a source.
constexpr bool IsOperation(Op op) {
  return (op >= Op::Add && op <= Op::Pow) || op == Op::Min || op == Op::Max;
}
// SQRT .. INT: functions of one operand.
constexpr bool IsFunction(Op op) {
  return (op >= Op::Sqrt && op <= Op::Abs) || (op >= Op::Sin && op <= Op::Tan) ||
         (op >= Op::Round && op <= Op::RoundUp);
}

constexpr int kMaxCodeBytes = 1024;

// The kind of a program decides which instructions and operands it may use.
enum class ProgramKind : uint8_t {
  EquipmentCondition = 9,  // selection condition of equipment
  Formula = 12,            // numbered formula
  ToolProgram = 14,        // selection condition or algorithmic table of a tool
  CuttingRegime = 16,      // cutting-regime computation
  TimeNorm = 17,           // algorithmic time-norm table
};
constexpr ProgramKind kAllProgramKinds[] = {ProgramKind::Formula, ProgramKind::EquipmentCondition,
                                            ProgramKind::ToolProgram, ProgramKind::CuttingRegime,
                                            ProgramKind::TimeNorm};

// Kind of the program with this CODES key (by the key ranges).
ProgramKind KindOfKey(int64_t key);
// The administrator's caption of the key's range ("Диапазон формул", ...).
std::string RangeCaption(int64_t key);

enum class OperandKind : int8_t {
  None = -1,
  LineResult = 0,
  ConceptValue = 1,
  Constant = 2,
  Code = 3,
  Key = 4,
  Concept = 5,
};
// The administrator's caption of an operand kind (" Код понятия ", ...).
std::string OperandKindCaption(OperandKind kind);

// Value types an operand accepts (bits), as the keyword table lists them.
enum TypeBits : uint8_t { kTypeI = 1, kTypeK = 2, kTypeO = 4, kTypeR = 8 };

// One operand position of an instruction.
struct OperandShape {
  uint8_t kinds = 0;  // bit k: operand kind k allowed; 0: the position is empty
  uint8_t types = 0;  // TypeBits
  bool Present() const { return kinds != 0; }
  // Raw positions hold one of kinds 3..5 without a kind byte.
  bool Raw() const { return kinds >= (1 << 3); }
  OperandKind RawKind() const;  // for a raw position
};

// A row of the keyword table.
struct Keyword {
  Op opcode = Op::Remember;
  std::string text;           // the full text the administrator shows and stores
  std::string mnemonic;       // text before "|", trimmed: "=", "SQRT", "ЕСЛИ ВЫБРАН"
  std::string description;    // text after "|", trimmed; the whole text when none
  std::string verbal;         // word of the verbal form; the mnemonic when it has none
  OperandShape first;         // operand 1
  OperandShape second;        // operand 2 (the only operand of one-operand instructions)
  uint32_t programKinds = 0;  // bit n: allowed in programs of kind n; 0: never offered
  bool AllowedIn(ProgramKind k) const { return (programKinds >> static_cast<unsigned>(k)) & 1u; }
};

// The 46 instructions in opcode order.
const std::vector<Keyword>& KeywordTable();
// The row of an opcode; null for an opcode not in the table.
const Keyword* FindKeyword(uint8_t opcode);
inline const Keyword* FindKeyword(Op opcode) {
  return FindKeyword(OpByte(opcode));
}

struct Operand {
  OperandKind kind = OperandKind::None;
  int64_t number = 0;  // line, concept code, code or key (kinds 0, 1, 3, 4, 5)
  Value value;         // kind 2

  static Operand LineResult(int line) { return {OperandKind::LineResult, line, {}}; }
  static Operand ConceptValue(int code) { return {OperandKind::ConceptValue, code, {}}; }
  static Operand Constant(const Value& v) { return {OperandKind::Constant, 0, v}; }
  static Operand Code(int32_t code) { return {OperandKind::Code, code, {}}; }
  static Operand Key(int64_t key) { return {OperandKind::Key, key, {}}; }
  static Operand Concept(int code) { return {OperandKind::Concept, code, {}}; }
  bool Present() const { return kind != OperandKind::None; }
  bool operator==(const Operand& o) const;
};

struct Instruction {
  Op opcode = Op::Remember;
  Operand first;   // operand 1
  Operand second;  // operand 2
  bool operator==(const Instruction&) const = default;
};

struct Program {
  std::vector<Instruction> lines;
  std::vector<uint8_t> tail;  // bytes after a КОНЕЦ that do not decode
  bool operator==(const Program&) const = default;
};

// Where and why a program was refused.
struct LanguageError {
  int line = 0;        // instruction (decoding, checking) or text line (compiling); 0 none
  int offset = -1;     // byte offset in the code (decoding); -1 none
  std::string reason;  // CP1251
  std::string Describe() const;  // "line 3, byte 7: reason"
};

// Decodes one instruction at `pos` of `code`. Returns its size in bytes, or 0
// when the bytes there are not a whole instruction (`reason` says why). Never
// reads outside `code`.
size_t DecodeInstruction(std::span<const uint8_t> code, size_t pos, Instruction& out,
                         std::string* reason = nullptr);

// Decodes a whole program: the marker, then instructions to the end (with a
// tail after a КОНЕЦ as described above). Refuses an empty code, a missing
// marker, code longer than 1024 bytes, an unknown opcode, a kind byte other
// than 0..2, a constant that is not a whole typed value, an operand cut off
// by the end. Checks only the layout; CheckProgram applies the keyword table.
bool DecodeProgram(std::span<const uint8_t> code, Program& out, LanguageError* error = nullptr);

// The code of a program: the marker, the instructions, the tail.
// REQUIRES: every operand has the layout its position demands (as from
// DecodeProgram or the compiler); then DecodeProgram(EncodeProgram(p)) == p.
std::vector<uint8_t> EncodeProgram(const Program& p);
size_t EncodedSize(const Instruction& in);

// Applies the keyword table for a program of kind `kind`: each opcode allowed
// in the kind (254, the marker, never), each operand of a kind its position
// accepts, line results only in formulas, constants only of the types the
// position lists (C never). The types of concepts are not checked here: that
// needs the concept table.
bool CheckProgram(const Program& p, ProgramKind kind, LanguageError* error = nullptr);
// The same for one instruction; `reason` says why not.
bool CheckInstruction(const Instruction& in, ProgramKind kind, std::string* reason = nullptr);

}  // namespace sovir
