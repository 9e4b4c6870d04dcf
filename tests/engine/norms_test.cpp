// Time norms: a transition's times from a common table by its class and
// from its algorithmic table, the operation's counts, sums and piece time,
// and the single-transition command.
#include "engine/norms.h"

#include "foundation/progress.h"
#include "tests/engine/regime_fixture.h"

namespace sovir::test {
namespace {

constexpr int64_t kNormProgram = 400000000;

class NormsTest : public RegimeTest {
 protected:
  // Table 10 class 2, 710 class 3, 200 class 4, 905 class 7 (the default
  // ranges), each a single value.
  void AddTables() {
    AddTable(10, {{0.5}});
    AddTable(710, {{0.2}});
    AddTable(200, {{90.0}});
    AddTable(905, {{12.0}});
  }
  void Transition(int mode, int64_t key, int32_t table) {
    PushContext(kTitleKind, nullptr);
    ASSERT_TRUE(StoreConcept(1957, Value::Integer(mode)));
    PushContext(kOperationKind, nullptr);
    PushContext(kTransitionKind, nullptr);
    ASSERT_TRUE(StoreConcept(103, Value::Long(key)));
    ASSERT_TRUE(StoreConcept(1976, Value::Integer(table)));
  }
  static double Real(uint16_t code) { return RealInContext(code).value_or(-1); }
};

TEST_F(NormsTest, ACommonTableFeedsTheTimeOfItsClass) {
  AddTables();
  OpenDatabase();
  const struct {
    int mode;
    int32_t table;
    uint16_t code;
    double expected;
  } cases[] = {
      {1, 10, 282, 0.5},  {1, 710, 286, 0.2},  // mode 1: Тв not multiplied by the repeats
      {2, 710, 286, 0.6},                      // mode 2: * (2 repeats + 1)
      {1, 200, 283, 90},                       // class 4: Тнш in mode 1
      {2, 200, 285, 90},                       // То in mode 2
      {2, 905, 298, 12},
  };
  for (const auto& c : cases) {
    Transition(c.mode, 20, c.table);
    EXPECT_EQ(NormTransition(2), 0) << c.table;
    EXPECT_NEAR(Real(c.code), c.expected, 1e-9) << c.mode << " " << c.table;
    for (uint16_t other : {282, 283, 285, 286}) {
      if (other == c.code) continue;
      EXPECT_EQ(Real(other), 0) << c.table << " " << other;
    }
    ResetContexts();
  }
  // No norm table: nothing is stored, not even the zeros.
  for (int32_t none : {0, 65535}) {
    Transition(1, 120, none);
    ASSERT_TRUE(StoreConcept(286, Value::Real(0.7)));
    EXPECT_EQ(NormTransition(0), 0);
    EXPECT_NEAR(Real(286), 0.7, 1e-9);
    ResetContexts();
  }
}

// In mode 2 the main time of a cutting transition without a regime program
// is the one the engineer typed: norming keeps it unless a table of its own
// gives one. Any other transition's main time is cleared.
TEST_F(NormsTest, ATypedMainTimeStaysWithoutARegimeProgram) {
  AddTables();
  OpenDatabase();
  const struct {
    int mode;
    int64_t key;
    int32_t table;
    double expected;
  } cases[] = {
      {2, 120, 710, 0.4},  // cutting, no program: typed То kept
      {2, 120, 200, 90},   // its class-4 table replaces it
      {2, 20, 710, 0},     // a set-up transition has no main time
      {1, 120, 710, 0},    // mode 1 has no main time at all
  };
  for (const auto& c : cases) {
    Transition(c.mode, c.key, c.table);
    ASSERT_TRUE(StoreConcept(285, Value::Real(0.4)));
    EXPECT_EQ(NormTransition(0), 0);
    EXPECT_NEAR(Real(285), c.expected, 1e-9) << c.mode << " " << c.key << " " << c.table;
    EXPECT_NEAR(Real(286), c.table == 710 ? 0.2 : 0, 1e-9);
    ResetContexts();
  }
}

TEST_F(NormsTest, SecondsAreDividedButThePercentageIsNot) {
  AddTables();
  AddSetting(168, "1");
  OpenDatabase();
  Transition(2, 120, 200);
  EXPECT_EQ(NormTransition(0), 0);
  EXPECT_NEAR(Real(285), 1.5, 1e-9);
  ResetContexts();
  Transition(2, 120, 905);
  EXPECT_EQ(NormTransition(0), 0);
  EXPECT_NEAR(Real(298), 12, 1e-9);
}

TEST_F(NormsTest, AlgorithmicTableAddsAndMultipliesTheAuxiliaryTime) {
  AddTables();
  // 130 jumps to 131 by the transition's key alone; 132 adds to a value of
  // 1.5; 133 names a table that does not exist.
  AddProgram(kNormProgram + 130, "!n\nПЕРЕХОД 131\n");
  AddProgram(kNormProgram + 131,
             "!n\n@286 ДОБАВИТЬ ИЗ ТАБЛИЦЫ 710\n@285 ДОБАВИТЬ ИЗ ТАБЛИЦЫ 200\n");
  AddProgram(kNormProgram + 132, "!n\n@286 @ 1.5\n@286 ДОБАВИТЬ ИЗ ТАБЛИЦЫ 710\n");
  AddProgram(kNormProgram + 133, "!n\n@286 ДОБАВИТЬ ИЗ ТАБЛИЦЫ 99\n");
  OpenDatabase();
  Transition(1, 130, 999);
  EXPECT_EQ(NormTransition(2), 1);
  EXPECT_NEAR(Real(286), 0.6, 1e-9);  // 0.2 * (2 + 1)
  EXPECT_NEAR(Real(283), 90, 1e-9);   // 285 is taken as 283 in mode 1
  EXPECT_EQ(Real(285), 0);
  ResetContexts();
  Transition(1, 132, 999);
  EXPECT_EQ(NormTransition(0), 1);
  EXPECT_NEAR(Real(286), 1.7, 1e-9);
  ResetContexts();
  Transition(1, 133, 999);
  EXPECT_LT(NormTransition(0), 0);
  EXPECT_EQ(Real(286), 0);
  EXPECT_EQ(ProtocolErrors(1080), 1);
  EXPECT_EQ(ProtocolErrors(1081), 1);
}

// One operation: transition 410 outside, 450 and 120 in a sub-operation,
// 501 outside; fixtures among its tools.
class OperationNormsTest : public NormsTest {
 protected:
  void Build(int mode) {
    AddSetting(77, std::to_string(mode));
    Open();
    auto times = [](double main, double aux, double allowance) {
      return std::vector<std::pair<uint16_t, Value>>{{285, Value::Real(main)},
                                                     {283, Value::Real(main)},
                                                     {286, Value::Real(aux)},
                                                     {298, Value::Real(allowance)}};
    };
    header_ = AddOperation(kMachining);
    t_[0] = AddTransition(410, times(1.0, 0.5, 10));
    Append(kToolKind, {{1980, Value::Integer(2)}});
    Append(kToolKind, {{1980, Value::Integer(5)}});
    Append(kSubOperationBeginKind);
    t_[1] = AddTransition(450, times(3.0, 0.5, 0));
    Append(kToolKind, {{1980, Value::Integer(2)}});
    t_[2] = AddTransition(120, times(5.0, 0, 0));
    Append(kSubOperationEndKind);
    t_[3] = AddTransition(501, times(0, 0, 0));
    EndOperation();
  }
  PlanLine* header_ = nullptr;
  PlanLine* t_[4] = {};
};

TEST_F(OperationNormsTest, CountsTheRepeatsAndTheFixtures) {
  Build(2);
  const OperationItems items = CountOperationItems(t_[3]);
  EXPECT_EQ(items.repeatCount, 2);  // 410 and 450; 501 is past the range
  EXPECT_EQ(items.fixtureCount, 2);
}

// То (or Тнш) 1 + max(3, 5) = 6 with Тв 1.0 and the allowance 10 %.
TEST_F(OperationNormsTest, SubOperationCountsItsLongestTimeInModeTwo) {
  AddTable(2, {{1.2}});
  Build(2);
  {
    LineFrame op(header_);
    const double allowance = SumOperationTimes();
    EXPECT_NEAR(allowance, 10, 1e-9);
    ComputeOperationNorms(allowance);
  }
  EXPECT_NEAR(*Stored(header_, 280), 6.0, 1e-9);
  EXPECT_NEAR(*Stored(header_, 1964), 1.0, 1e-9);
  EXPECT_NEAR(*Stored(header_, 271), 1.2, 1e-9);
  EXPECT_NEAR(*Stored(header_, 279), 1.1 * (6.0 + 1.2 * 1.0), 1e-9);
}

TEST_F(OperationNormsTest, CoefficientFallsBackToOneInModeOne) {
  AddTable(1, {{0.0}});  // a coefficient of 0 counts as none
  Build(1);
  {
    LineFrame op(header_);
    ASSERT_TRUE(StoreConceptAt(712, Value::Real(2), kOperationKind));
    EXPECT_EQ(SumOperationTimes(), 0);
    ComputeOperationNorms(0);
  }
  EXPECT_NEAR(*Stored(header_, 271), 1.0, 1e-9);
  EXPECT_NEAR(*Stored(header_, 279), 2 * (6.0 + 1.0), 1e-9);  // n = 712
}

TEST_F(OperationNormsTest, NormingOneTransitionRecomputesTheOperation) {
  AddTable(200, {{4.0}});
  Build(1);
  ValueBlock b;
  ASSERT_TRUE(ReadLineBlock(t_[3], b));
  SetEntry(b, 1976, Value::Integer(200));
  WriteBackLine(t_[3], b);
  PlanLine* normed = nullptr;
  const int depth = FrameCount();
  EXPECT_EQ(NormCurrentTransition(t_[3], [&](PlanLine* h) { normed = h; }), NormOutcome::Done);
  EXPECT_EQ(normed, header_);
  EXPECT_EQ(Stored(t_[3], 283), 4.0);
  // Тнш 1 + max(3, 5) + 4 = 10, Тв 1.0, Кшт 1.
  EXPECT_NEAR(*Stored(header_, 279), 11.0, 1e-9);
  EXPECT_EQ(FrameCount(), depth);
  EXPECT_EQ(Stored(header_, 107), 2);

  // A failed norming (no algorithmic table for 410) keeps nothing, not even
  // the cleared times.
  ASSERT_TRUE(ReadLineBlock(t_[0], b));
  SetEntry(b, 1976, Value::Integer(999));
  WriteBackLine(t_[0], b);
  EXPECT_EQ(NormCurrentTransition(t_[0]), NormOutcome::Failed);
  EXPECT_EQ(Stored(t_[0], 283), 1.0);
  EXPECT_NEAR(*Stored(header_, 279), 11.0, 1e-9);
  EXPECT_EQ(FrameCount(), depth);
}

TEST_F(OperationNormsTest, NormingThePlanNormsEveryTransitionAndItsOperation) {
  AddTable(200, {{4.0}});
  Build(1);
  for (PlanLine* t : t_) {
    ValueBlock b;
    ASSERT_TRUE(ReadLineBlock(t, b));
    SetEntry(b, 1976, Value::Integer(200));
    WriteBackLine(t, b);
  }
  ScriptedProgress off;
  EXPECT_EQ(NormAll(nullptr, true, false, off), RunOutcome::Finished);
  EXPECT_FALSE(off.finished);  // norming off: the plan is not normed at all
  EXPECT_EQ(Stored(t_[0], 283), 1.0);

  ScriptedProgress progress;
  int operations = 0;
  RegimeRunEvents events;
  events.operationNormed = [&](PlanLine* h) { operations += h == header_; };
  EXPECT_EQ(NormAll(nullptr, true, true, progress, events), RunOutcome::Finished);
  EXPECT_EQ(operations, 1);
  for (PlanLine* t : t_) EXPECT_EQ(Stored(t, 283), 4.0);
  // Тнш 4 + max(4, 4) + 4 = 12; Тв (table class 4 leaves it 0) 0.
  EXPECT_NEAR(*Stored(header_, 279), 12.0, 1e-9);
  EXPECT_EQ(progress.steps, progress.count);

  // A stop before the first line leaves everything as it was.
  ScriptedProgress stopping;
  stopping.stopBeforeItem = 0;
  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(NormAll(nullptr, true, true, stopping), RunOutcome::Stopped);
  EXPECT_EQ(Stored(t_[0], 283), 4.0);
}

}  // namespace
}  // namespace sovir::test
