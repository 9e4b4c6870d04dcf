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
#include "plan/session.h"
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
  // A disregarded concept takes part in no comparison and no assignment;
  // a constant is assigned once an available concept was read last.
  AddProgram(kKey + 3, "!p\nБЕЗ УЧЕТА @100\n@100 = 2\n@101 @ @100\n@110 > 0\n@102 @ 3\n");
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
  // A chain as deep as the tool selection's: 20 table levels below the
  // program that started them, and a ПЕРЕХОД.
  for (int i = 0; i < 22; ++i)
    AddProgram(kKey + 100 + i, "!p\nПЕРЕХОД " + std::to_string(kKey + 101 + i) + "\n");
  AddProgram(kKey + 122, "!p\n@101 @ 22\n");
  Start();
  Jumper j;
  EXPECT_EQ(j.Run(kKey + 1), -1);
  EXPECT_EQ(ProtocolErrors(1011), 1);
  EXPECT_EQ(j.Run(kKey + 2), 1);  // the depth is back
  EXPECT_EQ(j.Run(kKey + 100), 1);
  EXPECT_EQ(Int(101), 22);
  EXPECT_EQ(ProtocolErrors(1011), 1);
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

TEST_F(ComputerTest, RecordsThatAreNoProgramEndWithMinus4) {
  AddCode(kKey + 10, {});
  AddCode(kKey + 11, {10, 1, 100, 0, 2, 'I', 1, 0, 0, 0});  // no marker
  Start();
  for (int64_t key : {kKey + 10, kKey + 11}) {
    protocol_.clear();
    EXPECT_EQ(Run(key), -4) << key;
    EXPECT_EQ(ProtocolErrors(1014), 1) << key;
    EXPECT_EQ(Lines(std::to_string(key)), 1) << key;
  }
}

// What a run gives where the code ends early, where a constant stands in an
// operand, where texts meet arithmetic, and what ТАБЛИЦА fills: the result,
// the message, and the concepts assigned in order.
TEST_F(ComputerTest, RunResultsAtTheEdgesOfTheRules) {
  // Formula 20 is cut inside its constant. Table 5 holds 42. Table 6 has one
  // column argument (@130 <=) whose heading stores the bounds 10, 20, 30
  // only: a larger argument finds no column, and the table gives 0.
  AddCode(20, {254, 0, 2, 'R'});
  CommtabHeading h;
  h.key = 50000;
  h.name.text = "T";
  Add(h);
  Add(CommtabRow{50001, {RealToNumber(42)}, {}});
  h.key = 60000;
  h.horizontalCount = 1;
  h.horizontal[0] = {OpByte(Op::Le), 1, 130};
  Add(h);
  Add(CommtabRow{60001, {RealToNumber(10), RealToNumber(20), RealToNumber(30)}, {}});
  Add(CommtabRow{60002, {RealToNumber(1), RealToNumber(2), RealToNumber(3)}, {}});
  std::string many = "!p\n";  // a 33rd substitution
  for (int i = 1; i <= kMaxSubstitutions + 1; ++i)
    many += "@" + std::to_string(i) + " ЗАМЕНИТЬ НА @" + std::to_string(1000 + i) + "\n";

  struct Assigned {
    uint16_t code;
    Value value;
  };
  struct Case {
    const char* what;
    std::string text;           // the program, or empty for `code`
    std::vector<uint8_t> code;  // raw code
    int result;
    int message;  // 0: nothing reported
    std::vector<Assigned> assigned;
  };
  const Value one = Value::Integer(1);
  const std::vector<uint8_t> falseThenOpen = {254, 10, 2, 'I', 1, 0, 0, 0, 2, 'I', 2, 0, 0, 0, 208};
  auto then = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      // An operand cut off by the end of the code, or that cannot be read,
      // stops the run: -1, nothing reported; what ran before stays.
      {"concept code cut", "", {254, 10, 1, 100}, -1, 0, {}},
      {"constant cut after an assignment",
       "",
       {254, 210, 101, 0, 2, 'I', 1, 0, 0, 0, 210, 100, 0, 2, 'I', 1, 0},
       -1,
       0,
       {{101, one}}},
      {"raw code cut", "", {254, 249, 100, 0, 101}, -1, 0, {}},
      {"kind byte 7", "", {254, 10, 7, 0, 0}, -1, 0, {}},
      {"line result in a program", "", {254, 210, 100, 0, 0, 1, 0}, -1, 0, {}},
      {"skipped operand cut", "", then(falseThenOpen, {210, 100, 0, 2, 'C', 'a'}), -1, 0, {}},
      {"formula cut inside a constant", "!p\n@130 ФОРМУЛА 20\n", {}, -1, 0, {}},
      {"a 33rd substitution", many, {}, -1, 0, {}},
      // A bracket still open at the end: the result is the flag.
      {"skipped bracket never closed",
       "",
       then(falseThenOpen, {210, 100, 0, 2, 'I', 1, 0, 0, 0}),
       0,
       0,
       {}},
      {"executed bracket never closed",
       "",
       {254, 208, 210, 101, 0, 2, 'I', 1, 0, 0, 0},
       1,
       0,
       {{101, one}}},
      // A constant leaves the last concept as it was: after a disregarded
      // concept, @ with a constant assigns nothing; after an available one
      // it does.
      {"constant after a disregarded concept",
       "!p\nБЕЗ УЧЕТА @100\n@100 = 1\n@101 @ 7\n",
       {},
       1,
       0,
       {}},
      {"constant after an available concept",
       "!p\n@100 = 1\n@101 @ 7\n",
       {},
       1,
       0,
       {{101, Value::Integer(7)}}},
      // A text in arithmetic is reported even when the other operand takes
      // no part in the run.
      {"text plus a disregarded concept", "!p\nБЕЗ УЧЕТА @102\n@140 + @102\n", {}, 1, 1002, {}},
      // Without 1957 the enterprise's mode (1 here) maps То to Тнш.
      {"norm mode from the enterprise", "!p\n@285 ТАБЛИЦА 5\n", {}, 1, 0, {{283, Value::Real(42)}}},
      // The heading of table 6 ends at 30: no column for 35, the table gives 0.
      {"argument beyond the stored bounds",
       "!p\n@130 @ 35.0\n@131 ТАБЛИЦА 6\n",
       {},
       1,
       0,
       {{130, Value::Real(35)}, {131, Value::Real(0)}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int64_t key = kKey + 10 + static_cast<int64_t>(i);
    if (!cases[i].text.empty())
      AddProgram(key, cases[i].text);
    else
      AddCode(key, cases[i].code);
  }
  Start();
  Session().db.settings.normingMode = 1;
  Set(140, Value::Text("abc"));

  // Remembers the concepts a run assigns, in order.
  class Recorder : public TComputer {
   public:
    void Assign(uint16_t code, const Value& v) override {
      TComputer::Assign(code, v);
      assigned.push_back({code, v});
    }
    std::vector<Assigned> assigned;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    for (uint16_t code : {100, 101, 130, 131, 283, 285}) RemoveConcept(code);
    Set(100, one);
    protocol_.clear();
    Recorder r;
    EXPECT_EQ(r.Run(kKey + 10 + static_cast<int64_t>(i)), c.result);
    if (c.message)
      EXPECT_EQ(ProtocolErrors(c.message), 1);
    else
      EXPECT_EQ(ErrorLines(), 0) << (protocol_.empty() ? "" : protocol_.back());
    ASSERT_EQ(r.assigned.size(), c.assigned.size());
    for (size_t k = 0; k < c.assigned.size(); ++k) {
      EXPECT_EQ(r.assigned[k].code, c.assigned[k].code);
      EXPECT_TRUE(SameValue(r.assigned[k].value, c.assigned[k].value))
          << c.assigned[k].code << " = " << ValueToText(r.assigned[k].value);
    }
  }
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
      {20, nullptr, {254, 0, 2, 'R'}, -1, 0, 0},     // cut off: nothing reported
      {22, nullptr, {254, 0, 0, 101, 0}, -1, 0, 0},  // no line 101
      {21, nullptr, {}, -2, 0, 1008},                // no such formula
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
