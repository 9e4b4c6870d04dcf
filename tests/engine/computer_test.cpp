// The rule interpreter and the formula evaluator: the condition flag, ИЛИ and
// brackets, comparisons and arithmetic by type, substitutions inherited by
// nested runs, formula lines and their faults, damaged programs.
#include "engine/computer.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "plan/context.h"
#include "refdb/records_tables.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

constexpr int64_t kKey = 100000000;  // tool programs: every instruction allowed

// ПЕРЕХОД runs the key in a child computer, as the selections do; a
// negative result ends this program with it.
class Jumper : public TComputer {
 public:
  using TComputer::TComputer;
  int ExecuteOwn() override {
    if (opcode_ != Op::Jump) return 0;
    const int64_t key = ReadRaw64();
    if (!flag_ || Damaged()) return 0;
    Jumper child(this);
    const int r = child.Run(key);
    return r < 0 ? r : 0;
  }
};

class ComputerTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    for (uint16_t c = 100; c < 130; ++c) AddIntConcept(c, INT32_MIN, INT32_MAX);
    for (uint16_t c = 130; c < 140; ++c) AddRealConcept(c, -1e9, 1e9);
    AddRealConcept(139, -1e9, 1e9, 0, 'O');
    for (uint16_t c = 140; c < 144; ++c) AddTextConcept(c, 20);
    for (uint16_t c : {283, 285}) AddRealConcept(c, -1e9, 1e9);
    AddIntConcept(1957, 0, 10);
  }

  void Start() {
    OpenDatabase();
    PushContext(20, nullptr);
  }
  void Set(uint16_t code, const Value& v) { ASSERT_TRUE(StoreConcept(code, v)) << code; }
  std::optional<Value> Get(uint16_t code) { return FindInContexts(code); }
  int32_t Int(uint16_t code) {
    const std::optional<Value> v = Get(code);
    return v && v->Letter() == 'I' ? v->IntegerPart() : -999;
  }
  int Run(int64_t key) {
    TComputer c;
    return c.Run(key);
  }
  int Lines(const std::string& utf8Part) const {
    int n = 0;
    for (const std::string& line : protocol_)
      if (line.find(utf8Part) != std::string::npos) ++n;
    return n;
  }
  // Error lines ("NNNN: *CCCC* ...") of any number.
  int ErrorLines() const { return Lines(": *"); }
};

TEST_F(ComputerTest, FalseComparisonSkipsAssignmentsUntilOr) {
  AddProgram(kKey + 1, "!p\n@100 = 2\n@101 @ 5\n@102 + 1\n@103 @ 6\nИЛИ\n@104 @ 7\n");
  Start();
  Set(100, Value::Integer(1));
  Set(102, Value::Integer(10));
  EXPECT_EQ(Run(kKey + 1), 1);
  EXPECT_FALSE(Get(101));
  EXPECT_EQ(Int(102), 10);
  EXPECT_FALSE(Get(103));
  EXPECT_EQ(Int(104), 7);
}

TEST_F(ComputerTest, TrueAlternativeEndsAtOrOnDepthZero) {
  AddProgram(kKey + 1, "!p\n@100 = 1\nИЛИ\n@104 @ 7\n");
  Start();
  Set(100, Value::Integer(1));
  TComputer c;
  EXPECT_EQ(c.Run(kKey + 1), 1);
  EXPECT_FALSE(Get(104));
  EXPECT_EQ(c.InstructionCount(), 2u);
}

TEST_F(ComputerTest, Brackets) {
  // A bracket after a false comparison is skipped whole, nested ones too;
  // ИЛИ with a true flag inside a bracket skips the rest of that bracket.
  AddProgram(kKey + 1, "!p\n@100 = 2\n(\n@101 @ 1\n(\n@102 @ 1\n)\n@103 @ 1\n)\nИЛИ\n@104 @ 1\n");
  AddProgram(kKey + 2, "!p\n(\n@100 = 1\nИЛИ\n@105 @ 1\n)\n@106 @ 2\n");
  Start();
  Set(100, Value::Integer(1));
  EXPECT_EQ(Run(kKey + 1), 1);
  for (uint16_t c : {101, 102, 103}) EXPECT_FALSE(Get(c)) << c;
  EXPECT_EQ(Int(104), 1);
  EXPECT_EQ(Run(kKey + 2), 1);
  EXPECT_FALSE(Get(105));
  EXPECT_EQ(Int(106), 2);
}

TEST_F(ComputerTest, ComparisonsByCommonType) {
  struct Case {
    const char* line;
    int result;
  };
  const Case cases[] = {
      {"1.0000000001 = 1.0", 1},  // within 1e-9
      {"1.000001 = 1.0", 0},
      {"1.0 <> 1.0000000001", 0},
      {"2 < 2.0000000001", 0},  // I with R: reals, the difference is below the tolerance
      {"2.0000000001 <= 2", 1},
      {"3000000000 > 5", 1},  // K with I
      {"3 >= 4", 0},
      {"@140 < @141", 1},  // "abc" < "abd"
      {"@142 > @143", 1},  // CP1251 bytes compare unsigned: "Я" > "z"
      {"@140 = @100", 0},  // text with an integer: incompatible, 1002
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    AddProgram(kKey + 10 + static_cast<int64_t>(i), std::string("!c\n") + cases[i].line + "\n");
  Start();
  Set(100, Value::Integer(5));
  Set(140, Value::Text("abc"));
  Set(141, Value::Text("abd"));
  Set(142, Value::Text(Utf8ToCp1251("Я")));
  Set(143, Value::Text("z"));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Run(kKey + 10 + static_cast<int64_t>(i)), cases[i].result) << cases[i].line;
  EXPECT_EQ(ProtocolErrors(1002), 1);
}

TEST_F(ComputerTest, ArithmeticAndFunctionsByDestinationType) {
  struct Case {
    Value initial;
    const char* op;  // the destination is written in front
    Value expected;  // as stored in the concept of the initial value's type
    int result = 1;
    int message = 0;
  };
  const double halfPi = std::acos(0.0);
  const Case cases[] = {
      {Value::Integer(-7), "/ 2", Value::Integer(-3)},  // toward zero
      {Value::Integer(7), "/ 0", Value::Integer(0)},    // no message in programs
      {Value::Integer(7), "+ 2.5", Value::Integer(7)},  // a fraction converts to 0
      {Value::Integer(2), "** 10", Value::Integer(1024)},
      {Value::Integer(2), "** 0", Value::Integer(1)},
      {Value::Integer(5), "MIN 3", Value::Integer(3)},
      {Value::Integer(2147483647), "+ 1", Value::Integer(2147483647), -1, 1019},
      {Value::Integer(17), "SQRT", Value::Integer(4)},  // truncated
      {Value::Integer(-4), "SQRT", Value::Integer(-4)},
      {Value::Integer(27), "CUBET", Value::Integer(3)},
      {Value::Integer(1), "TG", Value::Integer(1)},  // trunc 1.557
      {Value::Long(3000000000), "* 3", Value::Long(9000000000)},
      {Value::Long(10), "/ 3", Value::Long(3)},
      {Value::Long(15), "SQRT", Value::Long(4)},  // rounded: 3.87
      {Value::Real(7.0), "/ 2", Value::Real(3.5)},
      {Value::Real(1.5), "/ 0", Value::Real(0)},
      {Value::Real(2.0), "** 3", Value::Real(8.0)},
      {Value::Real(-2.0), "** 2", Value::Real(0), 1, 1018},
      {Value::Real(-4.0), "SQRT", Value::Real(-4.0)},
      {Value::Real(-8.0), "CUBET", Value::Real(0)},
      {Value::Real(halfPi), "TG", Value::Real(0)},
      {Value::Real(2.5), "ROUND", Value::Real(2)},  // halves to even
      {Value::Real(3.5), "ROUND", Value::Real(4)},
      {Value::Real(-2.7), "TRUNK", Value::Real(-2)},
      {Value::Real(-2.1), "INT", Value::Real(-3)},
      {Value::Real(2.1), "INT", Value::Real(3)},
      {Value::Tolerance(RealToNumber(10), 0.1, -0.05), "+ 1",
       Value::Tolerance(RealToNumber(11), 0, 0)},  // the tolerance is not kept
  };
  // Each case gets a concept of its own type, 200 + i.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint16_t code = static_cast<uint16_t>(200 + i);
    const char type = cases[i].initial.Letter();
    if (type == 'I') AddIntConcept(code, INT32_MIN, INT32_MAX);
    if (type == 'K') AddConcept(code, 'K');
    if (type == 'R' || type == 'O') AddRealConcept(code, -1e9, 1e9, 0, type);
    const std::string op = cases[i].op;
    const bool function = op.find(' ') == std::string::npos;
    const std::string line =
        function ? op + " @" + std::to_string(code) : "@" + std::to_string(code) + " " + op;
    AddProgram(kKey + 100 + static_cast<int64_t>(i), "!c\n" + line + "\n");
  }
  Start();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const uint16_t code = static_cast<uint16_t>(200 + i);
    Set(code, c.initial);
    protocol_.clear();
    EXPECT_EQ(Run(kKey + 100 + static_cast<int64_t>(i)), c.result) << i << ": " << c.op;
    const std::optional<Value> v = Get(code);
    ASSERT_TRUE(v);
    EXPECT_TRUE(SameValue(*v, c.expected))
        << i << ": " << c.op << " gave " << v->Letter() << " " << ValueToText(*v);
    if (c.message)
      EXPECT_EQ(ProtocolErrors(c.message), 1) << i << ": " << c.op;
    else
      EXPECT_EQ(ErrorLines(), 0) << i << ": " << c.op;
  }
}

TEST_F(ComputerTest, OperandsAndDestinations) {
  // 48 and 49 read the deviations of the last concept read; a text is no
  // number for a function (1019, the run goes on); 48 as a destination stops.
  AddProgram(kKey + 1, "!p\n@139 > 0\n@130 @ @48\n@131 @ @49\nSQRT @140\n@132 @ 1.5\n");
  AddProgram(kKey + 2, "!p\n@48 + 1\n@132 @ 2.5\n");
  Start();
  Set(139, Value::Tolerance(RealToNumber(10), 0.1, -0.05));
  Set(140, Value::Text("abc"));
  EXPECT_EQ(Run(kKey + 1), 1);
  EXPECT_NEAR(NumberToReal(Get(130)->NumberPart()), 0.1, 1e-9);
  EXPECT_NEAR(NumberToReal(Get(131)->NumberPart()), -0.05, 1e-9);
  EXPECT_EQ(ProtocolErrors(1019), 1);
  EXPECT_NEAR(NumberToReal(Get(132)->NumberPart()), 1.5, 1e-9);
  EXPECT_EQ(Run(kKey + 2), -1);
  EXPECT_EQ(ProtocolErrors(1001), 1);
  EXPECT_NEAR(NumberToReal(Get(132)->NumberPart()), 1.5, 1e-9);
}

TEST_F(ComputerTest, SubstitutionsHoldForTheRunAndItsChildren) {
  AddProgram(kKey + 1,
             "!p\n@100 = 1\n@100 ЗАМЕНИТЬ НА @110\n@120 @ @100\n@100 + 1\nПЕРЕХОД 100000002\n");
  AddProgram(kKey + 2, "!p\n@121 @ @100\n");
  // A disregarded concept takes part in no comparison and no assignment.
  AddProgram(kKey + 3, "!p\nБЕЗ УЧЕТА @100\n@100 = 2\n@101 @ @100\n@102 @ 3\n");
  Start();
  Set(100, Value::Integer(1));
  Set(110, Value::Integer(5));
  Jumper parent;
  EXPECT_EQ(parent.Run(kKey + 1), 1);
  EXPECT_EQ(Int(120), 5);
  EXPECT_EQ(Int(110), 6);
  EXPECT_EQ(Int(100), 1);
  EXPECT_EQ(Int(121), 6);  // read through the inherited substitution
  EXPECT_EQ(Run(kKey + 3), 1);
  EXPECT_FALSE(Get(101));
  EXPECT_EQ(Int(102), 3);
}

TEST_F(ComputerTest, SubstitutionListResolvesChainsAndRemoves) {
  SubstitutionList s;
  EXPECT_TRUE(s.Add(kSubstConcept, 2, 3));
  EXPECT_TRUE(s.Add(kSubstConcept, 1, 2));  // 1 -> 2 -> 3
  EXPECT_EQ(s.Look(kSubstConcept, 1), 3);
  EXPECT_EQ(s.Look(kSubstFormula, 1), 1);  // kinds are apart
  EXPECT_TRUE(s.Add(kSubstConcept, 1, 0));
  EXPECT_EQ(s.Look(kSubstConcept, 1), 1);
  EXPECT_EQ(s.Count(), 1);
  for (int i = 1; i < kMaxSubstitutions; ++i) EXPECT_TRUE(s.Add(kSubstTable, 100 + i, 1));
  EXPECT_FALSE(s.Add(kSubstTable, 999, 1));
  EXPECT_EQ(s.Count(), kMaxSubstitutions);
}

TEST_F(ComputerTest, RunDepthIsLimited) {
  AddProgram(kKey + 1, "!p\nПЕРЕХОД 100000001\n");
  AddProgram(kKey + 2, "!p\n@100 @ 1\n");
  Start();
  Jumper j;
  EXPECT_EQ(j.Run(kKey + 1), -1);
  EXPECT_EQ(ProtocolErrors(1011), 1);
  EXPECT_EQ(j.Run(kKey + 2), 1);  // the depth is back
}

TEST_F(ComputerTest, OtherInstructionsAreSteppedOverByTheirLayout) {
  // A plain computer does not execute ПЕРЕХОД or ГЛУБИНА but must not read
  // their operands as instructions.
  AddProgram(kKey + 1, "!p\nПЕРЕХОД 100000099\nГЛУБИНА 3\n@100 @ 3\n");
  Start();
  EXPECT_EQ(Run(kKey + 1), 1);
  EXPECT_EQ(Int(100), 3);
}

TEST_F(ComputerTest, MissingProgramReturnsMinus2Silently) {
  Start();
  EXPECT_EQ(Run(kKey + 999), -2);
  EXPECT_TRUE(protocol_.empty());
  EXPECT_TRUE(ErrorBoxCodes().empty());
  EXPECT_FALSE(ErrorPending());
}

TEST_F(ComputerTest, DamagedProgramsEndWithMinus4) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
  };
  const Case cases[] = {
      {"no code", {}},
      {"no marker", {10, 1, 100, 0, 2, 'I', 1, 0, 0, 0}},
      {"concept code cut", {254, 10, 1, 100}},
      {"constant cut", {254, 210, 100, 0, 2, 'I', 1, 0}},
      {"raw code cut", {254, 249, 100, 0, 101}},
      {"kind byte 7", {254, 10, 7, 0, 0}},
      {"line result in a program", {254, 210, 100, 0, 0, 1, 0}},
      {"skipped bracket never closed",
       {254, 10, 2, 'I', 1, 0, 0, 0, 2, 'I', 2, 0, 0, 0, 208, 210, 100, 0, 2, 'I', 1, 0, 0, 0}},
      {"executed bracket never closed", {254, 208, 210, 101, 0, 2, 'I', 1, 0, 0, 0}},
      {"skipped operand cut",
       {254, 10, 2, 'I', 1, 0, 0, 0, 2, 'I', 2, 0, 0, 0, 208, 210, 100, 0, 2, 'C', 'a'}},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    AddCode(kKey + 10 + static_cast<int64_t>(i), cases[i].code);
  std::string many = "!p\n";  // a 33rd substitution
  for (int i = 1; i <= kMaxSubstitutions + 1; ++i)
    many += "@" + std::to_string(i) + " ЗАМЕНИТЬ НА @" + std::to_string(1000 + i) + "\n";
  AddProgram(kKey + 50, many);
  Start();
  for (size_t i = 0; i < std::size(cases); ++i) {
    protocol_.clear();
    const int64_t key = kKey + 10 + static_cast<int64_t>(i);
    EXPECT_EQ(Run(key), -4) << cases[i].what;
    EXPECT_EQ(ProtocolErrors(1014), 1) << cases[i].what;
    EXPECT_EQ(Lines(std::to_string(key)), 1) << cases[i].what;
  }
  EXPECT_FALSE(Get(100));
  protocol_.clear();
  EXPECT_EQ(Run(kKey + 50), -4);
  EXPECT_EQ(ProtocolErrors(1014), 1);
}

// ---- Formulas --------------------------------------------------------------

TEST_F(ComputerTest, FormulaLinesToleranceAndProtocol) {
  // (@130 * @130 + 1) with the tolerance of a nested formula.
  AddProgram(7, "!f\nЗАПОМНИТЬ @130\n#1 * #1\n@130 ФОРМУЛА 8\n#2 + #3\n");
  AddProgram(8, "!g\nЗАПОМНИТЬ 1.0\n[ 0.25\n");
  Start();
  Set(130, Value::Real(3));
  Value v;
  ASSERT_EQ(EvaluateFormula(7, v, {}), 0);
  ASSERT_EQ(v.Letter(), 'O');
  EXPECT_DOUBLE_EQ(NumberToReal(v.NumberPart()), 10.0);
  EXPECT_DOUBLE_EQ(v.UpperDeviation(), 0.25);
  EXPECT_DOUBLE_EQ(v.LowerDeviation(), 0.0);
  EXPECT_EQ(Lines(" - Формула: 7"), 1);
  EXPECT_EQ(Lines(">> Значение формулы 7 = 10"), 1);
  EXPECT_EQ(Lines(">> Значение формулы 8 = 1"), 1);
  EXPECT_EQ(NestingCounter(), 0);
}

TEST_F(ComputerTest, FormulaOutcomes) {
  struct Case {
    int32_t number;
    const char* text;           // the lines, or null for `code`
    std::vector<uint8_t> code;  // raw code
    int result;
    double value;  // nominal; 0 is the empty tolerance value
    int message;
  };
  std::string tooLong;
  for (int i = 0; i <= kMaxFormulaLines; ++i) tooLong += "ЗАПОМНИТЬ 1.0\n";
  const Case cases[] = {
      {10, "ЗАПОМНИТЬ -2.0\n[ 0.5\n", {}, 0, 0, 0},  // negative: 0 without tolerance
      {11, "ЗАПОМНИТЬ 8.0\n#1 / 0.0\n", {}, 0, 0, 1005},
      {12, "ЗАПОМНИТЬ -8.0\n#1 ** 2.0\n", {}, 0, 0, 1006},
      {13, "SQRT @131\n", {}, 0, 0, 1026},
      {14, "TG @132\n", {}, 0, 0, 1005},  // cos x = 0
      {15, "ROUND @133\n", {}, 0, 2, 0},
      {16, "@130 MIN 3.0\n", {}, -4, 0, 1007},
      {17, "ЗАПОМНИТЬ @134\n", {}, -1, 0, 0},  // no value, the user cancels
      {18, nullptr, {254, 255}, -4, 0, 1007},  // no line
      {19, tooLong.c_str(), {}, -4, 0, 1007},
      {20, nullptr, {254, 0, 2, 'R'}, -4, 0, 1014},
      {21, nullptr, {}, -2, 0, 1008},  // no such formula
  };
  for (const Case& c : cases) {
    if (c.text)
      AddProgram(c.number, std::string("!f\n") + c.text);
    else if (c.number != 21)
      AddCode(c.number, c.code);
  }
  Start();
  Set(131, Value::Real(-4));
  Set(132, Value::Real(std::acos(0.0)));
  Set(133, Value::Real(2.5));
  for (const Case& c : cases) {
    protocol_.clear();
    Value v = Value::Real(99);
    EXPECT_EQ(EvaluateFormula(c.number, v, {}), c.result) << c.number;
    if (c.value == 0)
      EXPECT_TRUE(SameValue(v, Value::EmptyTolerance())) << c.number;
    else
      EXPECT_DOUBLE_EQ(NumberToReal(v.NumberPart()), c.value) << c.number;
    if (c.message) {
      EXPECT_EQ(ProtocolErrors(c.message), 1) << c.number;
      EXPECT_EQ(Lines("номером " + std::to_string(c.number)) +
                    Lines("ключом " + std::to_string(c.number)),
                1)
          << c.number;
    } else {
      EXPECT_EQ(ErrorLines(), 0) << c.number;
    }
  }
  EXPECT_EQ(NestingCounter(), 0);
}

TEST_F(ComputerTest, TenthNestedFormulaReturns1) {
  AddProgram(30, "!f\n@130 ФОРМУЛА 30\n");
  Start();
  Value v;
  EXPECT_EQ(EvaluateFormula(30, v, {}), 1);
  EXPECT_EQ(Lines(" - Формула: 30"), kMaxFormulaNesting);
  EXPECT_EQ(NestingCounter(), 0);
}

TEST_F(ComputerTest, ProgramCallsFormulasAndTables) {
  AddProgram(31, "!f\nЗАПОМНИТЬ 2.5\n");
  AddProgram(kKey + 1, "!p\n30 ЗАМЕНИТЬ ФОРМУЛУ 31\n@130 ФОРМУЛА 30\n");
  AddProgram(kKey + 2, "!p\n@131 ФОРМУЛА 32\n@132 @ 1.0\n");  // no formula 32
  AddProgram(kKey + 3, "!p\n@285 ТАБЛИЦА 5\n");
  AddProgram(kKey + 4, "!p\n@283 ТАБЛИЦА 5\n");
  CommtabHeading h;
  h.key = 50000;
  h.name.text = "T";
  Add(h);
  Add(CommtabRow{50001, {RealToNumber(42)}, {}});
  Start();
  EXPECT_EQ(Run(kKey + 1), 1);
  ASSERT_TRUE(Get(130));
  EXPECT_DOUBLE_EQ(NumberToReal(Get(130)->NumberPart()), 2.5);

  EXPECT_EQ(Run(kKey + 2), -1);
  EXPECT_EQ(ProtocolErrors(1008), 1);
  EXPECT_EQ(ProtocolErrors(1009), 1);
  EXPECT_FALSE(Get(132));

  // The norm mode (1957) decides between 283 and 285.
  struct Case {
    std::optional<int32_t> mode;
    int64_t key;
    uint16_t filled, empty;
  };
  const Case cases[] = {
      {std::nullopt, kKey + 3, 285, 283},
      {1, kKey + 3, 283, 285},
      {2, kKey + 4, 285, 283},
      {1, kKey + 4, 283, 285},
  };
  for (const Case& c : cases) {
    RemoveConcept(283);
    RemoveConcept(285);
    if (c.mode)
      Set(1957, Value::Integer(*c.mode));
    else
      RemoveConcept(1957);
    EXPECT_EQ(Run(c.key), 1);
    const std::optional<Value> v = Get(c.filled);
    ASSERT_TRUE(v) << c.filled;
    EXPECT_TRUE(SameValue(*v, Value::Real(42))) << c.filled;
    EXPECT_FALSE(Get(c.empty)) << c.empty;
  }
}

}  // namespace
}  // namespace sovir::test
