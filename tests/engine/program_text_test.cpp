// Our text form: the exact text of a program, constants written so that they
// read back byte for byte, compiler refusals with their line, and the round
// trip code -> program -> text -> program -> code over many generated
// programs.
#include "engine/program_text.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/cp1251.h"

namespace sovir {
namespace {

using Bytes = std::vector<uint8_t>;

Value FromBytes(Bytes b) {
  Value v;
  EXPECT_TRUE(Value::FromBytes(b.data(), b.size(), v));
  return v;
}

TEST(ProgramTextTest, WritesOneInstructionPerLine) {
  const Bytes code = {
      0xFE, 0x0A, 0x01, 0x0C, 0x00, 0x02, 'I', 0x05, 0, 0, 0,  // @12 = 5
      0xFA, 0x11, 0,    0,    0,    0x12, 0,   0,    0,  // 17 ЗАМЕНИТЬ ФОРМУЛУ 18
      0xF9, 0x30, 0x00, 0x31, 0x00,                      // @48 ЗАМЕНИТЬ НА @49
      0x03, 0x7B, 0xC2, 0xEB, 0x0B, 0,    0,   0,    0,  // ПЕРЕХОД 200000123
      0xD2, 0x34, 0x01, 0x01, 0x0D, 0x00,                // @308 @ @13
      0x14,                                              // ИЛИ
      0xCA, 0x02, 'K',  0x39, 0x30, 0,    0,   0,    0, 0, 0,  // ЕСЛИ ВЫБРАН 12345 (K)
      0xCA, 0x02, 'I',  0x39, 0x30, 0,    0,                   // ЕСЛИ ВЫБРАН 12345 (I)
      0xFF, 0x01,                                              // КОНЕЦ, a tail
  };
  Program p;
  ASSERT_TRUE(DecodeProgram(code, p));
  const std::string text = ProgramToText(W("Сверло\r\nцентровочное"), p);
  EXPECT_EQ(Cp1251ToUtf8(text),
            "!Сверло  центровочное\n"
            "@12 = 5\n"
            "17 ЗАМЕНИТЬ ФОРМУЛУ 18\n"
            "@48 ЗАМЕНИТЬ НА @49\n"
            "ПЕРЕХОД 200000123\n"
            "@308 @ @13\n"
            "ИЛИ\n"
            "ЕСЛИ ВЫБРАН 12345\n"
            "ЕСЛИ ВЫБРАН I:12345\n"
            "КОНЕЦ\n"
            "БАЙТЫ 01\n");
  ProgramSource back;
  LanguageError e;
  ASSERT_TRUE(ParseProgramText(text, back, &e)) << e.Describe();
  EXPECT_EQ(back.program, p);
  EXPECT_EQ(EncodeProgram(back.program), code);
  EXPECT_EQ(back.textLines, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The text keeps the I that a tool program does not take, so compiling
  // it for its kind names that line.
  EXPECT_FALSE(CompileProgramText(text, ProgramKind::ToolProgram, back, &e));
  EXPECT_EQ(e.line, 9);
  EXPECT_NE(e.reason.find("type K, not I"), std::string::npos) << e.reason;
}

TEST(ProgramTextTest, CompilesAFormulaToItsBytes) {
  const std::string text =
      W("; площадь по радиусу\n"
        "! Площадь круга\r\n"
        "\n"
        "ЗАПОМНИТЬ @12\n"
        "   #1   *   #1  \n"
        "#2 * 3.5\n"
        "; конец\n"
        "КОНЕЦ\n");
  ProgramSource s;
  LanguageError e;
  ASSERT_TRUE(CompileProgramText(text, ProgramKind::Formula, s, &e)) << e.Describe();
  EXPECT_EQ(s.name, W(" Площадь круга"));
  EXPECT_EQ(EncodeProgram(s.program),
            (Bytes{0xFE,                                      //
                   0x00, 0x01, 0x0C, 0x00,                    // ЗАПОМНИТЬ @12
                   0x20, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00,  // #1 * #1
                   0x20, 0x00, 0x02, 0x00, 0x02, 'R',  0,    0x82, 0, 0, 0, 0, 0x60,  // #2 * 3.5
                   0xFF}));
  EXPECT_EQ(s.textLines, (std::vector<int>{4, 5, 6, 8}));
}

TEST(ProgramTextTest, ConstantsReadBackByteForByte) {
  const uint8_t all = kTypeI | kTypeK | kTypeO | kTypeR;
  struct Case {
    Value value;
    uint8_t types;
    const char* text;
  } cases[] = {
      {Value::Integer(5), all, "5"},
      {Value::Integer(-7), all, "-7"},
      {Value::Integer(5), kTypeK, "I:5"},  // a plain integer is K where only K is taken
      {Value::Long(5), all, "K:5"},
      {Value::Long(5), kTypeK, "5"},
      {Value::Long(3000000000), all, "3000000000"},
      {Value::Long(INT64_MIN), all, "-9223372036854775808"},
      {Value::Real(2.5), all, "2.5"},
      {Value::Real(7), all, "7.0"},
      {Value::Real(-0.001), all, "-0.001"},
      {Value::Real(1e20), all, "1e+20"},
      {Value::Number(NumberPayload::Fraction(3, 4)), all, "3/4"},
      {Value::Number(NumberPayload::Fraction(-3, 2)), all, "-3/2"},
      {Value::Tolerance(RealToNumber(10), 0.1, -0.05, "h7"), all, "O:10.0[-0.05,+0.1]\"h7\""},
      {Value::Tolerance(RealToNumber(10), 0, 0), all, "O:10.0"},
      {Value::Tolerance(NumberPayload::Fraction(1, 2), 0, 0.02, "a \"b\""), all,
       "O:1/2[+0.02,0.0]\"a \"\"b\"\"\""},
      {Value::Text("a \"b\" c"), all, "\"a \"\"b\"\" c\""},
      {Value::Text(""), all, "\"\""},
      // No other form gives these bytes back.
      {FromBytes({'R', 0, 0, 1, 0, 0, 0, 0}), all, "$5200000100000000"},
      {FromBytes({'R', 1, 3, 0, 0, 0, 0, 0}), all, "$5201030000000000"},
      {FromBytes({'R', 7, 0x81, 0, 0, 0, 0, 0}), all, "$5207810000000000"},
      {FromBytes({'C', 'a', '\n', 0}), all, "$43610a00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConstantText(c.value, c.types), c.text);
    Value back;
    std::string why;
    ASSERT_TRUE(ParseConstant(c.text, c.types, back, &why)) << why;
    EXPECT_TRUE(SameValue(back, c.value));
  }
}

TEST(ProgramTextTest, ReadsConstantsAsWritten) {
  const uint8_t all = kTypeI | kTypeK | kTypeO | kTypeR;
  struct Case {
    const char* token;
    Value value;
  } cases[] = {
      {"+12", Value::Integer(12)},
      {"2147483648", Value::Long(2147483648)},
      {"1.5e3", Value::Real(1500)},
      {".5", Value::Real(0.5)},
      {"R:7", Value::Real(7)},
      {"C:\"x\"", Value::Text("x")},
      {"O:1", Value::Tolerance(RealToNumber(1), 0, 0)},
      {"O:1\"h\"", Value::Tolerance(RealToNumber(1), 0, 0, "h")},
  };
  for (const Case& c : cases) {
    Value v;
    ASSERT_TRUE(ParseConstant(c.token, all, v)) << c.token;
    EXPECT_TRUE(SameValue(v, c.value)) << c.token;
  }
  for (const char* bad :
       {"", "12abc", "99999999999999999999", "I:2147483648", "1/0", "$52", "$520000000000000000",
        "$zz", "O:10[1]", "O:10[1,2", "O:x", "O:1\"12345678901\"", "\"abc", "\"a\"b", "R:", "-"}) {
    Value v;
    std::string why;
    EXPECT_FALSE(ParseConstant(bad, all, v, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(ProgramTextTest, RefusesWhatIsNotAllowedWithItsLine) {
  std::string ors = "!x\n";
  for (int i = 0; i < 1024; ++i) ors += "ИЛИ\n";
  struct Case {
    std::string text;
    ProgramKind kind;
    int line;
    const char* reason;
  } cases[] = {
      {"!x\nSQRT\n", ProgramKind::Formula, 2, "SQRT needs an operand after it"},
      {"!x\n@1 ЗАПОМНИТЬ @2\n", ProgramKind::Formula, 2, "takes no operand before it"},
      {"!x\n= 5\n", ProgramKind::ToolProgram, 2, "= needs an operand before it"},
      {"!x\nИЛИ 5\n", ProgramKind::ToolProgram, 2, "ИЛИ takes no operand after it"},
      {"!x\nФОО @1\n", ProgramKind::Formula, 2, "unknown keyword 'ФОО'"},
      {"!x\n@1\n", ProgramKind::Formula, 2, "a keyword is missing"},
      {"!x\n@1 = 5 6\n", ProgramKind::ToolProgram, 2, "unexpected '6'"},
      {"!x\n@1 = \"abc\n", ProgramKind::ToolProgram, 2, "quote is not closed"},
      {"!x\n@70000 = 5\n", ProgramKind::ToolProgram, 2, "@0..@65535"},
      {"!x\nПЕРЕХОД @5\n", ProgramKind::ToolProgram, 2, "a key of 64 bits"},
      {"!x\n12 ФОРМУЛА 5\n", ProgramKind::Formula, 2, "a concept code"},
      {"!x\n; c\n\n@1 = #2\n", ProgramKind::ToolProgram, 4, "only in formulas"},
      {"!x\nИЛИ\nЗАПОМНИТЬ @1\n", ProgramKind::ToolProgram, 3,
       "not allowed in programs of kind 14"},
      {"!x\nГЛУБИНА 2.5\n", ProgramKind::ToolProgram, 2, "type I, not R"},
      {"!x\nБАЙТЫ 01\n", ProgramKind::Formula, 2, "may only follow"},
      {"!x\nКОНЕЦ\nБАЙТЫ 14\n", ProgramKind::Formula, 3, "begin with an instruction"},
      {"!x\nКОНЕЦ\nБАЙТЫ 0\n", ProgramKind::Formula, 3, "bytes in hex"},
      {"!x\nКОНЕЦ\nБАЙТЫ 01\nИЛИ\n", ProgramKind::ToolProgram, 4, "nothing but comments"},
      {"@1 = 5\n", ProgramKind::ToolProgram, 1, "the first line"},
      {"; only a comment\n", ProgramKind::ToolProgram, 0, "no name line"},
      {ors, ProgramKind::ToolProgram, 1025, "beyond 1024 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ProgramSource s;
    LanguageError e;
    EXPECT_FALSE(CompileProgramText(W(c.text), c.kind, s, &e));
    EXPECT_EQ(e.line, c.line);
    EXPECT_NE(e.reason.find(W(c.reason)), std::string::npos) << Cp1251ToUtf8(e.reason);
    EXPECT_TRUE(s.program.lines.empty());
  }
}

// ---- Generated programs ----------------------------------------------------

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  uint8_t Byte() { return static_cast<uint8_t>(rng_()); }

  Value Constant() {
    static const char kLetters[] = "IKROC";
    const char letter = kLetters[Below(5)];
    Bytes b{static_cast<uint8_t>(letter)};
    const int size = letter == 'I'   ? 4
                     : letter == 'K' ? 8
                     : letter == 'R' ? 7
                     : letter == 'O' ? 30
                                     : 0;
    for (int i = 0; i < size; ++i) b.push_back(Below(3) ? Byte() : 0);
    if (letter == 'R' && Below(2)) {  // mostly sensible numbers
      NumberPayload n = Below(3) ? RealToNumber((Below(2000000) - 1000000) / 997.0)
                                 : NumberPayload::Fraction(Below(2000) - 1000, uint16_t(Below(9)));
      std::copy(n.bytes.begin(), n.bytes.end(), b.begin() + 1);
    }
    if (letter == 'O') b[20 + Below(11)] = 0;  // a designation ends within its field
    if (letter == 'C') {
      for (int i = Below(12); i > 0; --i)
        b.push_back(Below(8) ? uint8_t(32 + Below(224)) : Byte() | 1);
      b.push_back(0);
    }
    Value v;
    EXPECT_TRUE(Value::FromBytes(b.data(), b.size(), v));
    return v;
  }

  Operand For(const OperandShape& shape) {
    if (shape.Raw()) {
      switch (shape.RawKind()) {
        case OperandKind::Code:
          return Operand::Code(static_cast<int32_t>(rng_()));
        case OperandKind::Key:
          return Operand::Key(static_cast<int64_t>(uint64_t(rng_()) << 32 | rng_()));
        default:
          return Operand::Concept(Below(65536));
      }
    }
    switch (Below(3)) {
      case 0:
        return Operand::LineResult(Below(65536));
      case 1:
        return Operand::ConceptValue(Below(65536));
      default:
        return Operand::Constant(Constant());
    }
  }

  Program Make() {
    Program p;
    size_t size = 1;
    const auto& table = KeywordTable();
    for (int n = Below(12); n > 0; --n) {
      const Keyword& k = table[static_cast<size_t>(Below(static_cast<int>(table.size())))];
      Instruction in{k.opcode, {}, {}};
      if (k.first.Present()) in.first = For(k.first);
      if (k.second.Present()) in.second = For(k.second);
      if (size + EncodedSize(in) > 1000) break;
      size += EncodedSize(in);
      p.lines.push_back(in);
    }
    if (Below(4) == 0) {
      p.lines.push_back({Op::End, {}, {}});
      Bytes tail;
      for (int n = Below(6); n > 0; --n) tail.push_back(Byte());
      Instruction probe;
      if (!tail.empty() && !DecodeInstruction(tail, 0, probe)) p.tail = tail;
    }
    return p;
  }

 private:
  std::mt19937 rng_;
};

TEST(ProgramTextTest, EveryDecodedProgramComesBackFromItsText) {
  Generator gen(20240607);
  int allowed = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const Program p = gen.Make();
    const Bytes code = EncodeProgram(p);
    Program decoded;
    LanguageError e;
    ASSERT_TRUE(DecodeProgram(code, decoded, &e)) << e.Describe();
    ASSERT_EQ(decoded, p);

    const std::string text = ProgramToText("P", p);
    ProgramSource parsed;
    ASSERT_TRUE(ParseProgramText(text, parsed, &e)) << e.Describe() << "\n" << text;
    ASSERT_EQ(parsed.program, p) << text;
    for (ProgramKind kind : kAllProgramKinds) {
      ProgramSource compiled;
      LanguageError checkError, compileError;
      const bool ok = CheckProgram(p, kind, &checkError);
      ASSERT_EQ(CompileProgramText(text, kind, compiled, &compileError), ok) << text;
      if (ok) {
        ++allowed;
        EXPECT_EQ(compiled.program, p);
      } else {
        EXPECT_EQ(compileError.reason, checkError.reason);
        EXPECT_EQ(compileError.line, checkError.line + 1);  // after the name line
      }
    }
  }
  EXPECT_GT(allowed, 100);  // the generator reaches programs the kinds accept
}

}  // namespace
}  // namespace sovir
