#include "engine/language.h"

#include <algorithm>
#include <array>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "refdb/programs.h"

namespace sovir {
namespace {

// Operand kinds (bit k = kind k).
constexpr uint8_t kNone = 0;
constexpr uint8_t k012 = 0b000111;
constexpr uint8_t k01 = 0b000011;
constexpr uint8_t k1 = 0b000010;
constexpr uint8_t k12 = 0b000110;
constexpr uint8_t k2 = 0b000100;
constexpr uint8_t k3 = 0b001000;
constexpr uint8_t k4 = 0b010000;
constexpr uint8_t k5 = 0b100000;

// Value types.
constexpr uint8_t I = kTypeI, K = kTypeK, IK = kTypeI | kTypeK;
constexpr uint8_t OR = kTypeO | kTypeR, IOR = kTypeI | OR, IKOR = IK | OR;

// Program kinds (bit n = kind n).
constexpr uint32_t P(int n) {
  return 1u << n;
}
constexpr uint32_t kFormula = P(12);
constexpr uint32_t kConditions = P(9) | P(14) | P(16) | P(17);  // every kind but formulas
constexpr uint32_t kAll = kConditions | kFormula;
constexpr uint32_t kNever = 0;

struct Row {
  Op opcode;
  const char* text;    // UTF-8, exactly as the administrator stores it
  const char* verbal;  // UTF-8 word of the verbal form, null when none
  uint8_t kinds1, types1, kinds2, types2;
  uint32_t programKinds;
};

// The instruction set: opcode, keyword, verbal word, operand 1 kinds and
// types, operand 2 kinds and types, program kinds. Above each row what it
// does (d: the concept of operand 1, s: operand 2).
constexpr Row kRows[] = {
    // line result := s
    {Op::Remember, "ЗАПОМНИТЬ", nullptr, kNone, 0, k012, IKOR, kFormula},
    // run the program s
    {Op::Jump, "ПЕРЕХОД", "ПЕРЕХОД", kNone, 0, k4, K, P(14) | P(16) | P(17)},
    // check equipment by program s
    {Op::Check, "ПРОВЕРИТЬ", nullptr, kNone, 0, k4, K, P(9)},
    // flag &= a = b
    {Op::Eq, "=    | равно", "РАВНО", k012, IKOR, k012, IKOR, kConditions},
    // flag &= a <> b
    {Op::Ne, "<>   | не равно", "НЕ РАВНО", k012, IKOR, k012, IKOR, kConditions},
    // flag &= a < b
    {Op::Lt, "<    | меньше", "МЕНЬШЕ", k012, IKOR, k012, IKOR, kConditions},
    // flag &= a <= b
    {Op::Le, "<=   | не больше", "НЕ БОЛЬШЕ", k012, IKOR, k012, IKOR, kConditions},
    // flag &= a > b
    {Op::Gt, ">    | больше", "БОЛЬШЕ", k012, IKOR, k012, IKOR, kConditions},
    // flag &= a >= b
    {Op::Ge, ">=   | не меньше", "НЕ МЕНЬШЕ", k012, IKOR, k012, IKOR, kConditions},
    // next alternative, or end if true
    {Op::Or, "ИЛИ", "ИЛИ", kNone, 0, kNone, 0, kConditions},
    // d := d + s
    {Op::Add, "+    | прибавить", "ПРИБАВИТЬ", k01, IKOR, k012, IKOR, kAll},
    // d := d - s
    {Op::Sub, "-    | вычесть", "ВЫЧЕСТЬ", k01, IKOR, k012, IKOR, kAll},
    // d := d * s
    {Op::Mul, "*    | умножить", "УМНОЖИТЬ", k01, IKOR, k012, IKOR, kAll},
    // d := d / s
    {Op::Div, "/    | разделить", "РАЗДЕЛИТЬ", k01, IKOR, k012, IKOR, kAll},
    // d := d ** s
    {Op::Pow, "**   | возвести в степень", "ВОЗВЕСТИ В СТЕПЕНЬ", k01, IKOR, k012, IKOR, kAll},
    // s := sqrt(s)
    {Op::Sqrt, "SQRT | извлечь квадратный корень", "ИЗВЛЕЧЬ КВАДРАТНЫЙ КОРЕНЬ ИЗ", kNone, 0, k1,
     IOR, kAll},
    // s := cube root of s
    {Op::Cbrt, "CUBET| извлечь кубический корень", "ИЗВЛЕЧЬ КУБИЧЕСКИЙ КОРЕНЬ ИЗ", kNone, 0, k1,
     IOR, kAll},
    // s := |s|
    {Op::Abs, "ABS  | абсолютная величина", "АБСОЛЮТНАЯ ВЕЛИЧИНА", kNone, 0, k1, IOR, kAll},
    // s := sin s
    {Op::Sin, "SIN  | вычислить синус", "ВЫЧИСЛИТЬ СИНУС", kNone, 0, k1, IOR, kAll},
    // s := cos s
    {Op::Cos, "COS  | вычислить косинус", "ВЫЧИСЛИТЬ КОСИНУС", kNone, 0, k1, IOR, kAll},
    // s := tan s
    {Op::Tan, "TG   | вычислить тангенс", "ВЫЧИСЛИТЬ ТАНГЕНС", kNone, 0, k1, IOR, kAll},
    // s := nearest whole
    {Op::Round, "ROUND| округлить до ближайшего целого", "ОКРУГЛИТЬ ДО БЛИЖАЙШЕГО ЦЕЛОГО", kNone, 0,
     k1, OR, kAll},
    // s := truncated
    {Op::Trunc, "TRUNK| округлить по недостатку", "ОКРУГЛИТЬ ПО НЕДОСТАТКУ", kNone, 0, k1, OR,
     kAll},
    // s := rounded away from zero
    {Op::RoundUp, "INT  | округлить по избытку", "ОКРУГЛИТЬ ПО ИЗБЫТКУ", kNone, 0, k1, OR, kAll},
    // d := min(d, s)
    {Op::Min, "MIN  | минимум из 2-х величин", "МИНИМУМ ИЗ 2-Х ВЕЛИЧИН", k1, IOR, k012, IOR, kAll},
    // d := max(d, s)
    {Op::Max, "MAX  | максимум из 2-х величин", "МАКСИМУМ ИЗ 2-Х ВЕЛИЧИН", k1, IOR, k012, IOR,
     kAll},
    // formula deviation := s
    {Op::Tolerance, "[    | записать допуск", nullptr, kNone, 0, k012, IKOR, kFormula},
    // check equipment as for operation s
    {Op::Operation, "ОПЕРАЦИЯ| проверить оборудование как для операции с указанным кодом", nullptr,
     kNone, 0, k3, I, P(9)},
    // flag &= tool s chosen
    {Op::IfChosen, "ЕСЛИ ВЫБРАН", "ЕСЛИ ВЫБРАН", kNone, 0, k12, K, P(14)},
    // offer tool s
    {Op::ChooseConditionally, "ВЫБРАТЬ УСЛОВНО", "ВЫБРАТЬ УСЛОВНО", kNone, 0, k12, K, P(14)},
    // take tool s
    {Op::ChooseUnconditionally, "ВЫБРАТЬ БЕЗУСЛОВНО", "ВЫБРАТЬ БЕЗУСЛОВНО", kNone, 0, k12, K,
     P(14)},
    // order the choice by s
    {Op::Optimize, "ОПТИМИЗАЦИЯ", "ОПТИМИЗАЦИЯ", kNone, 0, k12, IOR, P(14)},
    // start of the table heading
    {Op::Heading, "ЗАГОЛОВОК", "ЗАГОЛОВОК", kNone, 0, kNone, 0, P(14)},
    // depth of the choice
    {Op::Depth, "ГЛУБИНА", "ГЛУБИНА", kNone, 0, k2, I, P(14)},
    // open a block; skipped when the flag is false
    {Op::Open, "(    | левая скобка", "ЛЕВАЯ СКОБКА", kNone, 0, kNone, 0, kConditions},
    // close a block
    {Op::Close, ")    | правая скобка", "ПРАВАЯ СКОБКА", kNone, 0, kNone, 0, kConditions},
    // concept := s
    {Op::Set, "@    | установить", "УСТАНОВИТЬ", k5, 0, k012, IKOR, kAll},
    // concept += norm table s
    {Op::AddFromTable, "ДОБАВИТЬ ИЗ ТАБЛИЦЫ", nullptr, k5, 0, k12, IK, P(17)},
    // flag &= operation s
    {Op::WasOperation, "БЫЛА ОПЕРАЦИЯ", "БЫЛА ОПЕРАЦИЯ", kNone, 0, k12, I, P(14)},
    // disregard concept s for the rest of the run
    {Op::Disregard, "БЕЗ УЧЕТА", "ИГНОРИРОВАТЬ", kNone, 0, k1, IKOR, P(14) | P(17)},
    // read concept 1 from concept 2
    {Op::Replace, "ЗАМЕНИТЬ НА", "ЗАМЕНИТЬ ПОНЯТИЕ НА", k5, 0, k5, 0, P(14) | P(17)},
    // call formula 2 for formula 1
    {Op::ReplaceFormula, "ЗАМЕНИТЬ ФОРМУЛУ", "ЗАМЕНИТЬ ФОРМУЛУ", k3, I, k3, I, kConditions},
    // concept := formula s
    {Op::Formula, "ФОРМУЛА| вычислить значение по формуле", "ВЫЧИСЛИТЬ ЗНАЧЕНИЕ ПО ФОРМУЛЕ", k5, I,
     k12, IK, kAll},
    // concept := common table s (the verbal word spelled as the workstation shows it)
    {Op::Table, "ТАБЛИЦА| вычислить значение по таблице", "ВЫЧИСЛИТЬ ЗНАЧКНИЕ ПО ТАБЛИЦЕ", k5, 0,
     k12, IK, kAll},
    // the program marker, never a line
    {Op::Marker, "!", nullptr, kNone, 0, kNone, 0, kNever},
    // end of the program
    {Op::End, "КОНЕЦ  | конец вычислений", "КОНЕЦ ВЫЧИСЛЕНИЙ", kNone, 0, kNone, 0, kAll},
};
static_assert(std::size(kRows) == 46);
static_assert(kMaxCodeBytes == kMaxProgramCode);

struct Table {
  std::vector<Keyword> rows;
  std::array<int16_t, 256> byOpcode{};  // index into rows, -1 when none
};

const Table& TheTable() {
  static const Table table = [] {
    Table t;
    t.byOpcode.fill(-1);
    for (const Row& r : kRows) {
      Keyword k;
      k.opcode = r.opcode;
      k.text = W(r.text);
      const size_t bar = k.text.find('|');
      k.mnemonic = TrimBlanks(k.text.substr(0, bar));
      k.description = bar == std::string::npos ? k.text : TrimBlanks(k.text.substr(bar + 1));
      k.verbal = r.verbal ? W(r.verbal) : k.mnemonic;
      k.first = {r.kinds1, r.types1};
      k.second = {r.kinds2, r.types2};
      k.programKinds = r.programKinds;
      t.byOpcode[OpByte(r.opcode)] = static_cast<int16_t>(t.rows.size());
      t.rows.push_back(std::move(k));
    }
    return t;
  }();
  return table;
}

std::string Num(int64_t n) {
  return std::to_string(n);
}

// Operand payload sizes by kind, kind byte not counted.
size_t PayloadSize(OperandKind kind) {
  switch (kind) {
    case OperandKind::LineResult:
    case OperandKind::ConceptValue:
    case OperandKind::Concept:
      return 2;
    case OperandKind::Code:
      return 4;
    case OperandKind::Key:
      return 8;
    default:
      return 0;
  }
}

size_t OperandSize(const OperandShape& shape, const Operand& op) {
  if (!shape.Present()) return 0;
  if (shape.Raw()) return PayloadSize(shape.RawKind());
  if (op.kind == OperandKind::Constant) return 1 + static_cast<size_t>(ValueLength(op.value));
  return 1 + PayloadSize(op.kind);
}

// Decodes the operand of `shape` at `pos`; returns the new position, or 0.
size_t DecodeOperand(std::span<const uint8_t> code, size_t pos, const OperandShape& shape,
                     Operand& out, std::string& why) {
  out = Operand{};
  const size_t left = code.size() - pos;
  OperandKind kind;
  if (shape.Raw()) {
    kind = shape.RawKind();
  } else {
    if (left < 1) {
      why = "cut short by the end of the code";
      return 0;
    }
    if (code[pos] > 2) {
      why = "kind byte " + Num(code[pos]) + " (0, 1 or 2 expected)";
      return 0;
    }
    kind = static_cast<OperandKind>(code[pos]);
    ++pos;
  }
  const uint8_t* p = code.data() + pos;
  const size_t avail = code.size() - pos;
  out.kind = kind;
  if (kind == OperandKind::Constant) {
    if (avail == 0) {
      why = "constant cut short by the end of the code";
      return 0;
    }
    if (!Value::FromBytes(p, avail, out.value)) {
      const char letter = static_cast<char>(p[0]);
      if (letter == 'C' || letter == 'I' || letter == 'K' || letter == 'R' || letter == 'O')
        why = std::string("constant of type ") + letter + " cut short by the end of the code";
      else
        why = "constant with type letter " + Num(p[0]) + " (C, I, K, O or R expected)";
      return 0;
    }
    return pos + static_cast<size_t>(ValueLength(out.value));
  }
  const size_t size = PayloadSize(kind);
  if (avail < size) {
    why = "cut short by the end of the code";
    return 0;
  }
  switch (kind) {
    case OperandKind::Code:
      out.number = static_cast<int32_t>(GetU32(p));
      break;
    case OperandKind::Key:
      out.number = GetI64(p);
      break;
    default:
      out.number = GetU16(p);
  }
  return pos + size;
}

void EncodeOperand(const OperandShape& shape, const Operand& op, std::vector<uint8_t>& out) {
  if (!shape.Present()) return;
  OperandKind kind = shape.Raw() ? shape.RawKind() : op.kind;
  if (!shape.Raw()) out.push_back(static_cast<uint8_t>(op.kind));
  uint8_t b[8];
  switch (kind) {
    case OperandKind::Constant:
      out.insert(out.end(), op.value.bytes.begin(), op.value.bytes.begin() + ValueLength(op.value));
      return;
    case OperandKind::Code:
      PutU32(b, static_cast<uint32_t>(op.number));
      out.insert(out.end(), b, b + 4);
      return;
    case OperandKind::Key:
      PutI64(b, op.number);
      out.insert(out.end(), b, b + 8);
      return;
    default:
      PutU16(b, static_cast<uint16_t>(op.number));
      out.insert(out.end(), b, b + 2);
  }
}

const char* Position(int which) {
  return which == 1 ? "operand 1" : "operand 2";
}

std::string KindName(OperandKind k) {
  switch (k) {
    case OperandKind::LineResult:
      return "a line result";
    case OperandKind::ConceptValue:
      return "a concept";
    case OperandKind::Constant:
      return "a constant";
    case OperandKind::Code:
      return "a code";
    case OperandKind::Key:
      return "a key";
    case OperandKind::Concept:
      return "a concept code";
    default:
      return "nothing";
  }
}

std::string TypeList(uint8_t types) {
  std::string s;
  for (auto [bit, letter] : {std::pair{kTypeI, 'I'}, {kTypeK, 'K'}, {kTypeO, 'O'}, {kTypeR, 'R'}})
    if (types & bit) s += s.empty() ? std::string(1, letter) : std::string(", ") + letter;
  return s;
}

uint8_t TypeBit(char letter) {
  switch (letter) {
    case 'I':
      return kTypeI;
    case 'K':
      return kTypeK;
    case 'O':
      return kTypeO;
    case 'R':
      return kTypeR;
    default:
      return 0;
  }
}

// Layout and table rules of one operand position.
bool CheckOperand(const Keyword& k, int which, const Operand& op, ProgramKind kind,
                  std::string& why) {
  const OperandShape& shape = which == 1 ? k.first : k.second;
  const std::string where = std::string(Position(which)) + " of " + k.mnemonic;
  if (!shape.Present()) {
    if (op.Present()) why = k.mnemonic + " has no " + Position(which);
    return !op.Present();
  }
  if (!op.Present()) {
    why = k.mnemonic + " needs " + Position(which);
    return false;
  }
  const int kindNo = static_cast<int>(op.kind);
  if (kindNo < 0 || kindNo > 5 || !((shape.kinds >> kindNo) & 1)) {
    why = where + " cannot be " + KindName(op.kind);
    return false;
  }
  if (op.kind == OperandKind::LineResult && kind != ProgramKind::Formula) {
    why = "line results (#N) exist only in formulas";
    return false;
  }
  switch (op.kind) {
    case OperandKind::LineResult:
    case OperandKind::ConceptValue:
    case OperandKind::Concept:
      if (op.number < 0 || op.number > 0xFFFF) {
        why = where + ": " + Num(op.number) + " does not fit in 16 bits";
        return false;
      }
      break;
    case OperandKind::Code:
      if (op.number < INT32_MIN || op.number > INT32_MAX) {
        why = where + ": " + Num(op.number) + " does not fit in 32 bits";
        return false;
      }
      break;
    case OperandKind::Constant: {
      const char letter = op.value.Letter();
      if (ValueLength(op.value) == 0) {
        why = where + ": not a typed value";
        return false;
      }
      if (!(TypeBit(letter) & shape.types)) {
        why = where + " takes a constant of type " + TypeList(shape.types) + ", not " + letter;
        return false;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace

ProgramKind KindOfKey(int64_t key) {
  if (key < 80000000) return ProgramKind::Formula;
  if (key < 100000000) return ProgramKind::EquipmentCondition;
  if (key < 300000000) return ProgramKind::ToolProgram;
  if (key < 400000000) return ProgramKind::CuttingRegime;
  return ProgramKind::TimeNorm;
}

std::string RangeCaption(int64_t key) {
  // The last caption is spelled as the administrator has always shown it.
  if (key < 80000000) return W("Диапазон формул");
  if (key < 100000000) return W("Диапазон условий выбора оборудования");
  if (key < 200000000) return W("Диапазон выбора инструмента");
  if (key < 300000000) return W("Диапазон алг. таблиц инструмента");
  if (key < 400000000) return W("Диапазон расч. режимов резания");
  return W("Диапазона алг. таблиц норм времени");
}

std::string OperandKindCaption(OperandKind kind) {
  switch (kind) {
    case OperandKind::LineResult:
      return W(" Результат строки N ");
    case OperandKind::ConceptValue:
    case OperandKind::Concept:
      return W(" Код понятия ");
    case OperandKind::Constant:
      return W(" Значение ");
    case OperandKind::Code:
      return W(" Код ");
    case OperandKind::Key:
      return W(" Ключ ");
    default:
      return std::string();
  }
}

OperandKind OperandShape::RawKind() const {
  if (kinds & k3) return OperandKind::Code;
  if (kinds & k4) return OperandKind::Key;
  if (kinds & k5) return OperandKind::Concept;
  return OperandKind::None;
}

const std::vector<Keyword>& KeywordTable() {
  return TheTable().rows;
}

const Keyword* FindKeyword(uint8_t opcode) {
  const Table& t = TheTable();
  const int16_t i = t.byOpcode[opcode];
  return i < 0 ? nullptr : &t.rows[static_cast<size_t>(i)];
}

bool Operand::operator==(const Operand& o) const {
  if (kind != o.kind) return false;
  if (kind == OperandKind::None) return true;
  if (kind == OperandKind::Constant) return SameValue(value, o.value);
  return number == o.number;
}

std::string LanguageError::Describe() const {
  std::string s;
  if (line > 0) s = "line " + Num(line);
  if (offset >= 0) s += (s.empty() ? "byte " : ", byte ") + Num(offset);
  return s.empty() ? reason : s + ": " + reason;
}

size_t DecodeInstruction(std::span<const uint8_t> code, size_t pos, Instruction& out,
                         std::string* reason) {
  out = Instruction{};
  std::string why;
  auto fail = [&](std::string text) -> size_t {
    if (reason) *reason = std::move(text);
    return 0;
  };
  if (pos >= code.size()) return fail("no instruction at the end of the code");
  const Keyword* k = FindKeyword(code[pos]);
  if (!k) return fail("unknown opcode " + Num(code[pos]));
  out.opcode = k->opcode;
  size_t at = pos + 1;
  if (k->first.Present()) {
    at = DecodeOperand(code, at, k->first, out.first, why);
    if (!at) return fail(k->mnemonic + ": operand 1: " + why);
  }
  if (k->second.Present()) {
    at = DecodeOperand(code, at, k->second, out.second, why);
    if (!at) return fail(k->mnemonic + ": operand 2: " + why);
  }
  return at - pos;
}

bool DecodeProgram(std::span<const uint8_t> code, Program& out, LanguageError* error) {
  out = Program{};
  auto fail = [&](int line, int offset, std::string reason) {
    if (error) *error = {line, offset, std::move(reason)};
    out = Program{};
    return false;
  };
  if (code.empty()) return fail(0, -1, "no code (the program was never written)");
  if (code.size() > static_cast<size_t>(kMaxCodeBytes))
    return fail(0, -1,
                "the code takes " + Num(static_cast<int64_t>(code.size())) + " bytes, more than " +
                    Num(kMaxCodeBytes));
  if (code[0] != OpByte(Op::Marker))
    return fail(0, 0, "byte 0 is " + Num(code[0]) + ", not the program marker 254");
  bool ended = false;
  size_t pos = 1;
  while (pos < code.size()) {
    Instruction in;
    std::string why;
    const size_t size = DecodeInstruction(code, pos, in, &why);
    if (size == 0) {
      if (!ended) return fail(static_cast<int>(out.lines.size()) + 1, static_cast<int>(pos), why);
      out.tail.assign(code.begin() + static_cast<std::ptrdiff_t>(pos), code.end());
      break;
    }
    if (in.opcode == Op::End) ended = true;
    out.lines.push_back(in);
    pos += size;
  }
  return true;
}

size_t EncodedSize(const Instruction& in) {
  const Keyword* k = FindKeyword(in.opcode);
  if (!k) return 1;
  return 1 + OperandSize(k->first, in.first) + OperandSize(k->second, in.second);
}

std::vector<uint8_t> EncodeProgram(const Program& p) {
  std::vector<uint8_t> out{OpByte(Op::Marker)};
  for (const Instruction& in : p.lines) {
    out.push_back(OpByte(in.opcode));
    const Keyword* k = FindKeyword(in.opcode);
    if (!k) continue;
    EncodeOperand(k->first, in.first, out);
    EncodeOperand(k->second, in.second, out);
  }
  out.insert(out.end(), p.tail.begin(), p.tail.end());
  return out;
}

bool CheckInstruction(const Instruction& in, ProgramKind kind, std::string* reason) {
  std::string why;
  const Keyword* k = FindKeyword(in.opcode);
  if (!k) {
    why = "unknown opcode " + Num(OpByte(in.opcode));
  } else if (k->programKinds == kNever) {
    why = k->mnemonic + " is the program marker, never a line";
  } else if (!k->AllowedIn(kind)) {
    why = k->mnemonic + " is not allowed in programs of kind " + Num(static_cast<int>(kind));
  } else if (CheckOperand(*k, 1, in.first, kind, why) &&
             CheckOperand(*k, 2, in.second, kind, why)) {
    return true;
  }
  if (reason) *reason = why;
  return false;
}

bool CheckProgram(const Program& p, ProgramKind kind, LanguageError* error) {
  size_t size = 1 + p.tail.size();
  for (size_t i = 0; i < p.lines.size(); ++i) {
    std::string why;
    if (!CheckInstruction(p.lines[i], kind, &why)) {
      if (error) *error = {static_cast<int>(i) + 1, -1, why};
      return false;
    }
    size += EncodedSize(p.lines[i]);
  }
  if (size > static_cast<size_t>(kMaxCodeBytes)) {
    if (error)
      *error = {0, -1,
                "the code takes " + Num(static_cast<int64_t>(size)) + " bytes, more than " +
                    Num(kMaxCodeBytes)};
    return false;
  }
  return true;
}

}  // namespace sovir
