// Common tables: column and row search, interpolation, coefficient,
// correction formula, the class-4 rule and nesting; table classes;
// allowance tables with their row-after flag, columns and faults.
#include "engine/commontables.h"

#include <functional>
#include <optional>

#include "plan/context.h"
#include "plan/session.h"
#include "refdb/records_tables.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

constexpr double kEmpty = 999999999;  // the empty cell
constexpr uint8_t kEq = 10, kLe = 13;
constexpr uint8_t kConcept = 1, kFormula = 2, kTable = 3;

std::vector<NumberPayload> Cells(const std::vector<double>& values) {
  std::vector<NumberPayload> out;
  for (double v : values) out.push_back(RealToNumber(v));
  return out;
}

class CommonTablesTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    for (uint16_t code : {11, 12, 13, 14, 21, 22}) AddRealConcept(code, -1e9, 1e9);
    for (uint16_t code : {96, 1957, 1979}) AddIntConcept(code, 0, 1000);
  }

  // Heading of table n with its column and row criteria, then its records
  // (column headings first, then data rows) under n * 10000 + 1, + 2, ...
  void AddCommonTable(int n, std::vector<Criterion> columns, std::vector<Criterion> rows,
                      const std::vector<std::vector<double>>& records,
                      const std::function<void(CommtabHeading&)>& adjust = {}) {
    CommtabHeading h;
    h.key = int64_t{n} * 10000;
    h.name.text = "T";
    h.horizontalCount = static_cast<uint8_t>(columns.size());
    h.verticalCount = static_cast<uint8_t>(rows.size());
    std::copy(columns.begin(), columns.end(), h.horizontal.begin());
    std::copy(rows.begin(), rows.end(), h.vertical.begin());
    if (adjust) adjust(h);
    Add(h);
    int64_t key = h.key;
    for (const auto& cells : records) Add(CommtabRow{++key, Cells(cells), {}});
  }

  void Start() {
    OpenDatabase();
    PushContext(40, nullptr);
  }
  void Set(uint16_t code, std::optional<double> v) {
    if (v) {
      ASSERT_TRUE(StoreConcept(code, Value::Real(*v)));
    } else {
      RemoveConcept(code);
    }
  }

  double Evaluate(int n, int expectedResult = 0, const SubstitutionList& s = {}) {
    double v = -1;
    EXPECT_EQ(EvaluateCommonTable(n, v, s), expectedResult) << "table " << n;
    return v;
  }
};

TEST_F(CommonTablesTest, CoefficientAndCorrectionFormula) {
  AddProgram(7, "!Два\nЗАПОМНИТЬ 2.0\nКОНЕЦ\n");
  AddProgram(8, "!Ноль\nЗАПОМНИТЬ 0.0\nКОНЕЦ\n");
  AddProgram(9, "!Без значения\nЗАПОМНИТЬ @13\nКОНЕЦ\n");
  struct Case {
    int table;
    uint8_t kind;     // coefficient kind
    double constant;  // kind 0
    int16_t number;   // other kinds
    int16_t formula;  // correction formula
    double expected;
    int report1503;
  } cases[] = {
      {10, 0, 0.0, 0, 0, 5.0, 0},         // a zero coefficient multiplies by 1
      {11, 0, 2.5, 0, 0, 12.5, 0},        // a constant
      {12, kConcept, 0, 14, 0, 15.0, 0},  // concept 14 = 3
      {13, kFormula, 0, 7, 0, 10.0, 0},   // formula 7 = 2
      {14, 0, 0.0, 0, 7, 10.0, 0},        // correction formula 7 = 2
      {15, 0, 0.0, 0, 8, 5.0, 0},         // a correction of 0 changes nothing
      {16, 0, 0.0, 0, 9, 5.0, 0},         // a correction without a value: nothing
      {17, 0, 0.0, 0, 99, 5.0, 1},        // a missing formula: 1503, value kept
  };
  for (const Case& c : cases)
    AddCommonTable(c.table, {}, {}, {{5.0}}, [&](CommtabHeading& h) {
      h.coefficientKind = c.kind;
      h.coefficient = RealToNumber(c.constant);
      h.coefficientNumber = c.number;
      h.coefficientSlack.assign(5, 0);
      h.formula = c.formula;
    });
  Start();
  Set(14, 3.0);
  for (const Case& c : cases) {
    const int before = ProtocolErrors(1503);
    EXPECT_DOUBLE_EQ(Evaluate(c.table), c.expected) << "table " << c.table;
    EXPECT_EQ(ProtocolErrors(1503) - before, c.report1503) << "table " << c.table;
  }
}

TEST_F(CommonTablesTest, ColumnSearch) {
  // Column argument 11 must equal the first heading; argument 12 must not
  // exceed the second, where -1 holds for any value and 0 ends the columns.
  AddCommonTable(20, {{kEq, kConcept, 11}, {kLe, kConcept, 12}}, {},
                 {{1, 1, 2, 2, 3}, {10, -1, 10, 0, 10}, {1, 2, 3, 4, 5}});
  Start();
  const struct {
    double a1, a2, expected;
  } cases[] = {
      {1, 5, 1},   // first column
      {1, 50, 2},  // the negative bound takes any value
      {2, 5, 3},   // third column
      {2, 50, 0},  // the 0 bound ends the search: no column
      {3, 5, 0},   // the column behind the 0 is never reached
  };
  for (const auto& c : cases) {
    Set(11, c.a1);
    Set(12, c.a2);
    EXPECT_DOUBLE_EQ(Evaluate(20), c.expected) << c.a1 << " " << c.a2;
  }
}

TEST_F(CommonTablesTest, RowSearch) {
  // Row arguments 11 (=) and 12 (<=); no column arguments, so the values are
  // in cell 3.
  AddCommonTable(21, {}, {{kEq, kConcept, 11}, {kLe, kConcept, 12}},
                 {{1, 10, 0},  // bounds hold for (1, 5) but no value: passed over
                  {1, 10, 7},
                  {1, 20, 8},    // holds for (1, 5) too, but the row above came first
                  {0, 30, 9}});  // an empty bound holds for any value
  Start();
  const struct {
    double b1, b2, expected;
  } cases[] = {{1, 5, 7}, {1, 15, 8}, {2, 25, 9}, {2, 35, 0}};
  for (const auto& c : cases) {
    Set(11, c.b1);
    Set(12, c.b2);
    EXPECT_DOUBLE_EQ(Evaluate(21), c.expected) << c.b1 << " " << c.b2;
  }
}

TEST_F(CommonTablesTest, Interpolation) {
  // Column argument 11 (<=) over 100, 200, 300; row argument 12 (<=) over 10,
  // 20, 30. Table 31 is the same without the interpolation flag.
  const std::vector<std::vector<double>> grid = {
      {kEmpty, 100, 200, 300}, {10, 10, 20, 30}, {20, 40, 60, 80}, {30, 70, 90, 110}};
  for (int n : {30, 31})
    AddCommonTable(n, {{kLe, kConcept, 11}}, {{kLe, kConcept, 12}}, grid,
                   [&](CommtabHeading& h) { h.interpolation = n == 30; });
  // Row interpolation alone: argument 13 (=) picks the column, argument 11
  // (<=) has the same bound 50 at the found column and the one before.
  AddCommonTable(32, {{kEq, kConcept, 13}, {kLe, kConcept, 11}}, {{kLe, kConcept, 12}},
                 {{kEmpty, 1, 2}, {kEmpty, 50, 50}, {10, 1, 10}, {20, 3, 30}},
                 [](CommtabHeading& h) { h.interpolation = 1; });
  Start();
  Set(13, 2);
  const struct {
    int table;
    double a, b, expected;
  } cases[] = {
      // Row 20 matched exactly, the row 10 before it is a neighbour:
      // 40 + (60 - 40) * (125 - 100) / (200 - 100).
      {30, 125, 20, 45},
      // Both: w = 10 + (20 - 10) * 0.25 = 12.5, z = 40 + (60 - 40) * 0.25 = 45,
      // 12.5 + (45 - 12.5) * (12 - 10) / (20 - 10).
      {30, 125, 12, 19},
      // The first data column interpolates from bound 0 and value 0:
      // w = 10 * 50 / 100 = 5, z = 40 * 50 / 100 = 20, 5 + (20 - 5) * 0.2.
      {30, 50, 12, 8},
      // Rows 10 and 20 both fail; the later one is the neighbour:
      // w = 40 + 20 * 0.25 = 45, z = 70 + 20 * 0.25 = 75, 45 + 30 * 0.5.
      {30, 125, 25, 60},
      // A column argument on its bound does not qualify, and a row
      // argument is interpolated only together with a column argument.
      {30, 200, 12, 60},
      {31, 125, 12, 60},
      // 10 + (30 - 10) * (12 - 10) / (20 - 10).
      {32, 40, 12, 14},
  };
  for (const auto& c : cases) {
    Set(11, c.a);
    Set(12, c.b);
    EXPECT_DOUBLE_EQ(Evaluate(c.table), c.expected) << c.table << ": " << c.a << " " << c.b;
  }
}

TEST_F(CommonTablesTest, ArgumentSourcesAndSubstitutions) {
  AddProgram(7, "!Два\nЗАПОМНИТЬ 2.0\nКОНЕЦ\n");
  AddProgram(8, "!Три\nЗАПОМНИТЬ 3.0\nКОНЕЦ\n");
  AddCommonTable(40, {}, {{kEq, kConcept, 11}}, {{1, 100}, {2, 200}, {3, 300}});
  AddCommonTable(41, {}, {{kEq, kFormula, 7}}, {{1, 100}, {2, 200}, {3, 300}});
  AddCommonTable(42, {}, {{kEq, kTable, 43}}, {{1, 100}, {2, 200}, {3, 300}});
  AddCommonTable(43, {}, {}, {{1}});
  AddCommonTable(44, {}, {}, {{3}});
  AddCommonTable(45, {}, {{kEq, 4, 11}}, {{1, 100}});         // a source that has no value
  AddCommonTable(46, {}, {{kEq, kConcept, 13}}, {{1, 100}});  // 13 has no value
  Start();
  Set(11, 1);
  Set(12, 2);
  SubstitutionList s;
  s.Add(0, 11, 12);  // concept 11 read as 12
  s.Add(1, 7, 8);    // formula 7 as 8
  s.Add(2, 43, 44);  // table 43 as 44
  EXPECT_DOUBLE_EQ(Evaluate(40), 100);
  EXPECT_DOUBLE_EQ(Evaluate(40, 0, s), 200);
  EXPECT_DOUBLE_EQ(Evaluate(41), 200);
  EXPECT_DOUBLE_EQ(Evaluate(41, 0, s), 300);
  EXPECT_DOUBLE_EQ(Evaluate(42), 100);
  EXPECT_DOUBLE_EQ(Evaluate(42, 0, s), 300);
  EXPECT_DOUBLE_EQ(Evaluate(45, -1), 0);
  EXPECT_DOUBLE_EQ(Evaluate(46, -1), 0);
  SubstitutionList disregard;
  disregard.Add(0, 11, -1);
  EXPECT_DOUBLE_EQ(Evaluate(40, -1, disregard), 0);
  EXPECT_EQ(ProtocolErrors(1012), 0);
  EXPECT_DOUBLE_EQ(Evaluate(47, -2), 0);
  EXPECT_EQ(ProtocolErrors(1012), 1);
}

TEST_F(CommonTablesTest, SelfReferenceStopsAtNestingDepth) {
  AddCommonTable(50, {}, {{kEq, kTable, 50}}, {{1, 100}});
  Start();
  EXPECT_DOUBLE_EQ(Evaluate(50, -3), 0);
  EXPECT_EQ(NestingCounter(), 0);
}

TEST_F(CommonTablesTest, ClassFourTablesMultiplyByConcept96UnlessNormModeIsOne) {
  AddCommonTable(150, {}, {}, {{5}});  // class 4 by the default ranges
  AddCommonTable(60, {}, {}, {{5}});   // class 2
  Start();
  const struct {
    std::optional<double> k, mode;
    int settingMode;
    double class4, class2;
  } cases[] = {
      {std::nullopt, std::nullopt, 2, 5, 5},  // no 96: times 1
      {3, std::nullopt, 2, 15, 5},            // mode 2 by default
      {3, 1, 2, 5, 5},                        // mode 1 from the context
      {3, 2, 1, 15, 5},                       // the context's mode before the enterprise's
      {3, std::nullopt, 1, 5, 5},             // mode 1 from the enterprise settings
  };
  for (const auto& c : cases) {
    Set(96, c.k);
    Set(1957, c.mode);
    Session().db.settings.normingMode = c.settingMode;
    EXPECT_DOUBLE_EQ(Evaluate(150), c.class4);
    EXPECT_DOUBLE_EQ(Evaluate(60), c.class2);
  }
}

TEST_F(CommonTablesTest, TableClassRanges) {
  const std::pair<int, int> defaults[] = {{1, 1},   {2, 6},   {3, 0},   {5, 2},   {102, 2},
                                          {103, 4}, {700, 4}, {701, 3}, {850, 3}, {851, 0},
                                          {900, 7}, {930, 7}, {931, 0}};
  for (auto [n, cls] : defaults) EXPECT_EQ(TableClass(n), cls) << n;

  // Enterprise ranges, overlapping: class 2 is tested first, then 3, 4, 7.
  AddSetting(530, "10");
  AddSetting(531, "20");
  AddSetting(532, "15");
  AddSetting(533, "30");
  AddSetting(534, "1");
  AddSetting(535, "40");
  AddSetting(538, "2");
  AddSetting(539, "2");
  Start();
  const std::pair<int, int> set[] = {{1, 1},  {2, 6},  {9, 4},  {10, 2}, {20, 2},
                                     {21, 3}, {30, 3}, {31, 4}, {41, 0}, {900, 0}};
  for (auto [n, cls] : set) EXPECT_EQ(TableClass(n), cls) << n;
}

class AllowanceTest : public CommonTablesTest {
 protected:
  // Table 5: columns by concept 21 (bounds 10, 20, 30), rows by concept 22,
  // the row-after flag set. Table 6: one column, rows by concept 22.
  void AddTables() {
    PrtabHeading h;
    h.key = 5000;
    h.name.text = "A";
    h.criteriaCount = 2;
    h.additional = {kLe, kConcept, 21};
    h.main = {kLe, kConcept, 22};
    h.combine = 1;
    Add(h);
    Add(PrtabRow{5001, Cells({kEmpty, kEmpty, 10, 20, 30}), {}});
    Add(PrtabRow{5002, Cells({50, 0.1, 1.0, 1.5, 2.0}), {}});
    Add(PrtabRow{5003, Cells({100, -0.2, 1.2, 1.7, 2.2}), {}});
    Add(PrtabRow{5004, Cells({200, kEmpty, 1.4, 1.9}), {}});  // the last cell not stored
    h.key = 6000;
    h.criteriaCount = 1;
    h.additional = {};
    h.combine = 0;
    Add(h);
    Add(PrtabRow{6001, Cells({50, 0.05, 3.0}), {}});
  }
};

TEST_F(AllowanceTest, LookUp) {
  AddTables();
  Start();
  const struct {
    int table;
    std::optional<double> column, size, after;
    int result;
    double nominal, upper, lower;
  } cases[] = {
      {5, 5, 40, 0, 1, 1.0, 0.1, 0},
      {5, 15, 70, 0, 1, 1.7, 0, -0.2},
      {5, 15, 100, 0, 1, 1.7, 0, -0.2},       // the bound reached exactly
      {5, 15, 70, 1, 1, 1.9, 0, 0},           // the row after; an empty tolerance cell
      {5, 25, 70, 1, 1, kEmpty, 0, 0},        // a cell not stored is empty
      {5, 15, 150, 1, 7, 0, 0, 0},            // no row after the last
      {5, 15, 250, 0, 7, 0, 0, 0},            // above every row
      {5, 15, 70, std::nullopt, 2, 0, 0, 0},  // the flag wants 1979
      {5, 15, std::nullopt, 0, 2, 0, 0, 0},   // no size (the question cancelled)
      {5, std::nullopt, 70, 0, 7, 0, 0, 0},   // no column value
      {6, std::nullopt, 40, std::nullopt, 1, 3.0, 0.05, 0},
  };
  for (const auto& c : cases) {
    Set(21, c.column);
    Set(22, c.size);
    Set(1979, c.after);
    Value v;
    EXPECT_EQ(LookUpAllowance(c.table, v), c.result) << c.table << " " << c.size.value_or(-1);
    if (c.result != 1) {
      EXPECT_TRUE(SameValue(v, Value::EmptyTolerance()));
      continue;
    }
    ASSERT_EQ(v.Letter(), 'O');
    EXPECT_NEAR(NumberToReal(v.NumberPart()), c.nominal, 1e-9);
    EXPECT_NEAR(v.UpperDeviation(), c.upper, 1e-9);
    EXPECT_NEAR(v.LowerDeviation(), c.lower, 1e-9);
  }
  EXPECT_EQ(ProtocolErrors(1044), 0);
}

TEST_F(AllowanceTest, FaultsAreReported) {
  AddTables();
  PrtabHeading h;
  h.name.text = "B";
  h.criteriaCount = 1;
  h.main = {kLe, kConcept, 22};
  h.key = 7000;
  Add(h);
  Add(PrtabRow{7001, Cells({50, 0, 1.0}), {}});
  Add(PrtabRow{7002, Cells({0, 0, 2.0}), {}});
  Add(PrtabRow{7003, Cells({100, 0, 3.0}), {}});
  h.key = 8000;
  Add(h);
  Add(PrtabRow{8001, {}, {}});  // no size bound
  Add(PrtabRow{8002, Cells({100, 0, 3.0}), {}});
  Start();
  Set(1979, 0);
  Set(22, 70);
  Value v;

  Set(21, 35);  // above the last column bound
  EXPECT_EQ(LookUpAllowance(5, v), 7);
  ASSERT_EQ(ProtocolErrors(1044), 1);
  EXPECT_NE(protocol_.back().find("35"), std::string::npos) << protocol_.back();

  EXPECT_EQ(LookUpAllowance(7, v), 7);  // the 0 ends the scan before the row of 100
  EXPECT_EQ(ProtocolErrors(1174), 1);
  EXPECT_EQ(LookUpAllowance(8, v), 7);
  EXPECT_EQ(ProtocolErrors(1173), 1);

  EXPECT_EQ(LookUpAllowance(9, v), 7);
  EXPECT_EQ(ProtocolErrors(1043), 1);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1043});

  CloseTable(Session().tables.prtab);
  EXPECT_EQ(LookUpAllowance(6, v), 7);
  EXPECT_EQ(ProtocolErrors(1042), 1);
}

}  // namespace
}  // namespace sovir::test
