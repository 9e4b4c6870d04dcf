// The instruction set and the compiled form: the keyword table against the
// statements it must satisfy, exact code bytes decoded and encoded back,
// damaged code refused with its place, and the keyword table's rules.
#include "engine/language.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/cp1251.h"

namespace sovir {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the inclusive set from..to, so Range(10, 15) holds the six values 10 through 15; a from
// above to gives an empty set.
std::set<int> Range(int from, int to) {
  std::set<int> s;
  for (int i = from; i <= to; ++i) s.insert(i);
  return s;
}

// Unites the given sets; a value present in several parts appears once.
std::set<int> Join(std::initializer_list<std::set<int>> parts) {
  std::set<int> s;
  for (const auto& p : parts) s.insert(p.begin(), p.end());
  return s;
}

TEST(KeywordTableTest, HoldsTheFortySixInstructionsWithTheirTexts) {
  // The groups count 3 + 6 + 1 + 8 + 3 + 5 + 1 + 12 + 5 + 2 = 46. Because the set equality and the
  // size check of 46 must both pass, no two keywords can share an opcode byte.
  const std::set<int> expected = Join({{0, 3, 4},
                                       Range(10, 15),
                                       {20},
                                       Range(30, 37),
                                       Range(40, 42),
                                       Range(50, 54),
                                       {199},
                                       Range(201, 212),
                                       Range(248, 252),
                                       {254, 255}});
  std::set<int> got;
  // OpByte turns the opcode into its byte, so the table's codes compare directly with the plain
  // integers above.
  for (const Keyword& k : KeywordTable()) got.insert(OpByte(k.opcode));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(KeywordTable().size(), 46u);
  // Byte 1 lies in a gap of the table; lookup of a byte with no keyword gives nullptr rather than
  // a neighbour.
  EXPECT_EQ(FindKeyword(1), nullptr);

  // The cases show that text is split at "|": the part before it, trimmed of padding, is the
  // mnemonic and the part after it is the description. A text without "|" (0, 248) serves as all
  // three. The verbal form is held apart and may differ, as for 248.
  struct Case {
    int opcode;
    const char *text, *mnemonic, *description, *verbal;
  } cases[] = {
      {10, "=    | равно", "=", "равно", "РАВНО"},
      {36, "CUBET| извлечь кубический корень", "CUBET", "извлечь кубический корень",
       "ИЗВЛЕЧЬ КУБИЧЕСКИЙ КОРЕНЬ ИЗ"},
      {201, "ОПЕРАЦИЯ| проверить оборудование как для операции с указанным кодом", "ОПЕРАЦИЯ",
       "проверить оборудование как для операции с указанным кодом", "ОПЕРАЦИЯ"},
      {0, "ЗАПОМНИТЬ", "ЗАПОМНИТЬ", "ЗАПОМНИТЬ", "ЗАПОМНИТЬ"},
      {248, "БЕЗ УЧЕТА", "БЕЗ УЧЕТА", "БЕЗ УЧЕТА", "ИГНОРИРОВАТЬ"},
      {252, "ТАБЛИЦА| вычислить значение по таблице", "ТАБЛИЦА", "вычислить значение по таблице",
       "ВЫЧИСЛИТЬ ЗНАЧКНИЕ ПО ТАБЛИЦЕ"},
      {255, "КОНЕЦ  | конец вычислений", "КОНЕЦ", "конец вычислений", "КОНЕЦ ВЫЧИСЛЕНИЙ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    // The cast keeps the lookup in the byte domain the table is indexed by.
    const Keyword* k = FindKeyword(static_cast<uint8_t>(c.opcode));
    ASSERT_NE(k, nullptr);
    // Each literal goes through W before the comparison with the stored keyword texts.
    EXPECT_EQ(k->text, W(c.text));
    EXPECT_EQ(k->mnemonic, W(c.mnemonic));
    EXPECT_EQ(k->description, W(c.description));
    EXPECT_EQ(k->verbal, W(c.verbal));
  }
}

// Which positions are raw, and of which kind, is fixed by the opcode alone.
TEST(KeywordTableTest, RawOperandsAreWhereTheOpcodeFixesThem) {
  // Keyed by (opcode, position 1 or 2), holding the kind of each raw operand. A position missing
  // from this map must not be raw.
  std::map<std::pair<int, int>, OperandKind> raw;
  for (int op : {210, 211, 249, 251, 252}) raw[{op, 1}] = OperandKind::Concept;
  raw[{250, 1}] = OperandKind::Code;
  // Opcodes 3 and 4 take a raw key as operand 2. Opcode 250 is raw at both positions, and so is
  // 249.
  raw[{3, 2}] = raw[{4, 2}] = OperandKind::Key;
  raw[{201, 2}] = raw[{250, 2}] = OperandKind::Code;
  raw[{249, 2}] = OperandKind::Concept;
  for (const Keyword& k : KeywordTable()) {
    for (int which : {1, 2}) {
      SCOPED_TRACE(testing::Message() << int(k.opcode) << " operand " << which);
      const OperandShape& shape = which == 1 ? k.first : k.second;
      auto it = raw.find({OpByte(k.opcode), which});
      // Compares both ways, so a raw position the map omits fails just as a listed position that
      // is not raw does.
      EXPECT_EQ(shape.Raw(), it != raw.end());
      if (it != raw.end()) {
        EXPECT_EQ(shape.RawKind(), it->second);
      }
      // Kinded positions take only kinds 0..2.
      if (shape.Present() && !shape.Raw()) {
        // kinds is a bit mask. Clearing bits 0..2 must leave nothing, so no kind above 2 is
        // allowed.
        EXPECT_EQ(shape.kinds & ~0b111, 0);
      }
    }
  }
}

TEST(KeywordTableTest, EachProgramKindOffersItsInstructions) {
  // Arithmetic instructions belong to every kind. Conditions belong to every kind except formulas.
  const std::set<int> arithmetic = Join({Range(30, 37), Range(40, 42), Range(50, 54)});
  const std::set<int> conditions = Join({Range(10, 15), {20, 208, 209, 250}});
  const std::set<int> everywhere = {210, 251, 252, 255};
  // Opcodes 0 and 199 appear only in formulas, and 201 only in equipment conditions. 3 is shared
  // by the last three kinds.
  const std::map<ProgramKind, std::set<int>> expected = {
      {ProgramKind::Formula, Join({arithmetic, everywhere, {0, 199}})},
      {ProgramKind::EquipmentCondition, Join({arithmetic, everywhere, conditions, {4, 201}})},
      {ProgramKind::ToolProgram,
       Join({arithmetic, everywhere, conditions, {3}, Range(202, 207), {212, 248, 249}})},
      {ProgramKind::CuttingRegime, Join({arithmetic, everywhere, conditions, {3}})},
      {ProgramKind::TimeNorm, Join({arithmetic, everywhere, conditions, {3, 211, 248, 249}})},
  };
  for (const auto& [kind, opcodes] : expected) {
    std::set<int> got;
    for (const Keyword& k : KeywordTable())
      if (k.AllowedIn(kind)) got.insert(OpByte(k.opcode));
    EXPECT_EQ(got, opcodes) << "kind " << int(kind);
  }
}

// The cases sit on range edges: 79999999 is the last formula key and 80000000 the first equipment
// condition. 200000000 keeps the kind ToolProgram but takes another caption, so captions divide
// the keys more finely than kinds do.
TEST(ProgramKindTest, KeyRangesGiveKindAndCaption) {
  struct Case {
    int64_t key;
    ProgramKind kind;
    const char* caption;
  } cases[] = {
      {1, ProgramKind::Formula, "Диапазон формул"},
      {79999999, ProgramKind::Formula, "Диапазон формул"},
      {80000000, ProgramKind::EquipmentCondition, "Диапазон условий выбора оборудования"},
      {80012005, ProgramKind::EquipmentCondition, "Диапазон условий выбора оборудования"},
      {100000000, ProgramKind::ToolProgram, "Диапазон выбора инструмента"},
      {199999999, ProgramKind::ToolProgram, "Диапазон выбора инструмента"},
      {200000000, ProgramKind::ToolProgram, "Диапазон алг. таблиц инструмента"},
      {300000000, ProgramKind::CuttingRegime, "Диапазон расч. режимов резания"},
      {399999999, ProgramKind::CuttingRegime, "Диапазон расч. режимов резания"},
      {400000000, ProgramKind::TimeNorm, "Диапазона алг. таблиц норм времени"},
  };
  for (const Case& c : cases) {
    // Streaming the key names the failing case.
    EXPECT_EQ(KindOfKey(c.key), c.kind) << c.key;
    EXPECT_EQ(RangeCaption(c.key), W(c.caption)) << c.key;
  }
}

// A tool program touching every operand layout; the instructions after the
// raw operands of 250, 249 and 3 only decode when those take no kind byte.
const Bytes kToolCode = {
    0xFE,                                               // marker
    0x0A, 0x01, 0x0C, 0x00, 0x02, 'I',  0x05, 0, 0, 0,  // @12 = 5
    0xFA, 0x11, 0,    0,    0,    0x12, 0,    0, 0,     // 17 ЗАМЕНИТЬ ФОРМУЛУ 18
    0xF9, 0x30, 0x00, 0x31, 0x00,                       // @48 ЗАМЕНИТЬ НА @49
    0x03, 0x7B, 0xC2, 0xEB, 0x0B, 0,    0,    0, 0,     // ПЕРЕХОД 200000123
    0xD2, 0x34, 0x01, 0x01, 0x0D, 0x00,                 // @308 @ @13
    0x14,                                               // ИЛИ
    0xCA, 0x02, 'K',  0x39, 0x30, 0,    0,    0, 0, 0,    0,  // ЕСЛИ ВЫБРАН K 12345
    0xCD, 0x02, 'R',  0x00, 0x82, 0,    0,    0, 0, 0x20,     // ОПТИМИЗАЦИЯ 2.5
    0xFF,                                                     // КОНЕЦ
};

// The decoded form expected from kToolCode, line for line and in the same order. {} stands for an
// absent operand, and the second member, the tail, is empty.
Program ToolProgram() {
  // Wraps Instruction construction so each line reads as opcode and two operands.
  auto op = [](Op code, Operand a, Operand b) { return Instruction{code, a, b}; };
  return {{
              op(Op::Eq, Operand::ConceptValue(12), Operand::Constant(Value::Integer(5))),
              op(Op::ReplaceFormula, Operand::Code(17), Operand::Code(18)),
              op(Op::Replace, Operand::Concept(48), Operand::Concept(49)),
              op(Op::Jump, {}, Operand::Key(200000123)),
              op(Op::Set, Operand::Concept(308), Operand::ConceptValue(13)),
              op(Op::Or, {}, {}),
              op(Op::IfChosen, {}, Operand::Constant(Value::Long(12345))),
              op(Op::Optimize, {}, Operand::Constant(Value::Real(2.5))),
              op(Op::End, {}, {}),
          },
          {}};
}

TEST(LanguageTest, DecodesEveryOperandLayoutAndEncodesTheSameBytes) {
  Program p;
  LanguageError e;
  // Describe turns the error into readable text, shown only on failure.
  ASSERT_TRUE(DecodeProgram(kToolCode, p, &e)) << e.Describe();
  EXPECT_EQ(p, ToolProgram());
  // Encoding the decoded program must return the very same bytes, so the layouts are lossless both
  // ways.
  EXPECT_EQ(EncodeProgram(p), kToolCode);
  EXPECT_TRUE(CheckProgram(p, ProgramKind::ToolProgram, &e)) << e.Describe();
  // Starts at 1 for the marker byte. The per-line sizes must then add up to the whole code.
  size_t total = 1;
  for (const Instruction& in : p.lines) total += EncodedSize(in);
  EXPECT_EQ(total, kToolCode.size());
}

TEST(LanguageTest, AnEmptyProgramIsTheMarkerAlone) {
  Program p;
  // A code of only the marker is valid and gives no lines. Encoding an empty program gives the
  // marker back.
  ASSERT_TRUE(DecodeProgram(Bytes{0xFE}, p));
  EXPECT_TRUE(p.lines.empty());
  EXPECT_EQ(EncodeProgram(Program{}), Bytes{0xFE});
}

TEST(LanguageTest, RefusesDamagedCodeAtItsPlace) {
  Bytes tooLong(1025, 0x14);
  tooLong[0] = 0xFE;
  struct Case {
    Bytes code;
    int line, offset;
    const char* reason;
  } cases[] = {
      {{}, 0, -1, "no code"},
      {{0x0A, 0x01, 0x0C, 0x00}, 0, 0, "not the program marker"},
      {{0xFE, 0x01}, 1, 1, "unknown opcode 1"},
      {{0xFE, 0x14, 0x0A, 0x03, 0x0C, 0x00}, 2, 2, "kind byte 3"},
      {{0xFE, 0x0A, 0x02, 'X', 0, 0}, 1, 1, "type letter 88"},
      {{0xFE, 0x0A, 0x01, 0x0C}, 1, 1, "operand 1: cut short"},
      {{0xFE, 0x0A, 0x01, 0x0C, 0x00}, 1, 1, "operand 2: cut short"},
      {{0xFE, 0x0A, 0x01, 0x0C, 0x00, 0x02, 'I', 5, 0, 0}, 1, 1, "constant of type I cut short"},
      {{0xFE, 0x0A, 0x01, 0x0C, 0x00, 0x02, 'C', 'a', 'b'}, 1, 1, "constant of type C"},
      {{0xFE, 0x0A, 0x01, 0x0C, 0x00, 0x02}, 1, 1, "constant cut short"},
      {{0xFE, 0xFA, 0x11, 0, 0, 0, 0x12, 0, 0}, 1, 1, "operand 2: cut short"},
      {{0xFE, 0x03, 1, 2, 3, 4, 5, 6, 7}, 1, 1, "cut short"},
      {{0xFE, 0x14, 0x0A}, 2, 2, "cut short"},  // no КОНЕЦ before: not a tail
      {tooLong, 0, -1, "more than 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Program p;
    // Gives p a stale line, so the check below shows that a refusal empties lines rather than
    // leaving them as they were.
    p.lines.resize(1);
    LanguageError e;
    EXPECT_FALSE(DecodeProgram(c.code, p, &e));
    EXPECT_TRUE(p.lines.empty());
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.offset, c.offset);
    // The reason only has to contain the expected fragment. The full text is printed on mismatch.
    EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
  }
}

// Every cut of a program decodes to exactly its bytes or is refused; under
// the sanitizers this also shows that nothing past the end is read.
TEST(LanguageTest, EveryPrefixDecodesExactlyOrIsRefused) {
  // Goes up to and including the full size, so both the empty code and the whole program are
  // tried.
  for (size_t n = 0; n <= kToolCode.size(); ++n) {
    Bytes prefix(kToolCode.begin(), kToolCode.begin() + static_cast<ptrdiff_t>(n));
    Program p;
    // A refused prefix is acceptable. An accepted one must re-encode to exactly the prefix, so no
    // byte is dropped or added.
    if (DecodeProgram(prefix, p)) {
      EXPECT_EQ(EncodeProgram(p), prefix) << n;
    }
  }
}

TEST(LanguageTest, BytesAfterTheEndThatAreNoInstructionBecomeTheTail) {
  // opcodes lists the decoded lines in order, and tail holds the undecodable bytes kept after
  // them.
  struct Case {
    Bytes code;
    std::vector<uint8_t> opcodes;
    Bytes tail;
  } cases[] = {
      {{0xFE, 0xFF, 0x0A}, {255}, {0x0A}},
      {{0xFE, 0xFF, 0x14, 0xFF}, {255, 20, 255}, {}},  // lines after КОНЕЦ stay lines
      {{0xFE, 0xFF, 0x14, 0x01, 0x14}, {255, 20}, {0x01, 0x14}},
  };
  for (const Case& c : cases) {
    Program p;
    // Tail bytes do not make the decode fail.
    ASSERT_TRUE(DecodeProgram(c.code, p));
    std::vector<uint8_t> opcodes;
    for (const Instruction& in : p.lines) opcodes.push_back(OpByte(in.opcode));
    EXPECT_EQ(opcodes, c.opcodes);
    EXPECT_EQ(p.tail, c.tail);
    // Lines followed by the tail rebuild the input, so the tail is kept byte for byte.
    EXPECT_EQ(EncodeProgram(p), c.code);
  }
}

TEST(LanguageTest, TheKeywordTableDecidesWhatAProgramMayHold) {
  const Operand c12 = Operand::ConceptValue(12);
  // k makes constants of type K and i constants of type I, so the cases can tell the constant
  // types apart.
  auto k = [](int64_t v) { return Operand::Constant(Value::Long(v)); };
  auto i = [](int32_t v) { return Operand::Constant(Value::Integer(v)); };
  const Operand r = Operand::Constant(Value::Real(2.5));
  struct Case {
    ProgramKind kind;
    Instruction in;
    const char* reason;  // null: allowed
  } cases[] = {
      {ProgramKind::Formula, {Op::Remember, {}, c12}, nullptr},
      {ProgramKind::ToolProgram, {Op::Remember, {}, c12}, "not allowed in programs of kind 14"},
      {ProgramKind::Formula, {Op::Eq, c12, i(1)}, "not allowed in programs of kind 12"},
      {ProgramKind::Formula, {Op::Add, Operand::LineResult(1), r}, nullptr},
      {ProgramKind::ToolProgram, {Op::Eq, Operand::LineResult(1), i(1)}, "only in formulas"},
      {ProgramKind::ToolProgram, {Op::Add, i(1), c12}, "operand 1 of + cannot be a constant"},
      {ProgramKind::ToolProgram, {Op::Sqrt, {}, i(4)}, "cannot be a constant"},
      {ProgramKind::ToolProgram, {Op::IfChosen, {}, k(5)}, nullptr},
      {ProgramKind::ToolProgram, {Op::IfChosen, {}, i(5)}, "takes a constant of type K, not I"},
      {ProgramKind::ToolProgram, {Op::Depth, {}, i(3)}, nullptr},
      {ProgramKind::ToolProgram, {Op::Depth, {}, r}, "takes a constant of type I, not R"},
      {ProgramKind::ToolProgram, {Op::Eq, c12, Operand::Constant(Value::Text("x"))}, "not C"},
      {ProgramKind::Formula, {Op::Min, c12, r}, nullptr},  // offered in formulas as the table says
      {ProgramKind::ToolProgram, {Op::Marker, {}, {}}, "program marker"},
      {ProgramKind::ToolProgram, {Op::Or, {}, c12}, "has no operand 2"},
      {ProgramKind::ToolProgram, {Op::Set, Operand::Concept(5), {}}, "needs operand 2"},
      {ProgramKind::ToolProgram, {Op::Set, Operand::Concept(70000), c12}, "16 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.in.opcode) << " in kind " << int(c.kind));
    std::string reason;
    // CheckInstruction must succeed exactly when the case expects no reason.
    EXPECT_EQ(CheckInstruction(c.in, c.kind, &reason), c.reason == nullptr);
    if (c.reason) {
      // The expected fragment goes through W before the substring search in the produced reason.
      EXPECT_NE(reason.find(W(c.reason)), std::string::npos) << reason;
    }
  }
  // The whole program names the line.
  Program p = ToolProgram();
  p.lines.insert(p.lines.begin() + 2, Instruction{Op::Remember, {}, c12});
  LanguageError e;
  EXPECT_FALSE(CheckProgram(p, ProgramKind::ToolProgram, &e));
  EXPECT_EQ(e.line, 3);
}

}  // namespace
}  // namespace sovir
