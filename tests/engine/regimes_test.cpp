// Cutting regimes: series fitting, the regime interpreter's own rules (a
// given feed kept, the cutting speed's formula evaluated last, times in
// seconds, the feed kind asked once per transition) and the automatic run
// over an operation (sub-operation speed, transitions passed over, totals).
#include "engine/regimes.h"

#include "engine/norms.h"
#include "foundation/progress.h"
#include "tests/engine/regime_fixture.h"

namespace sovir::test {
namespace {

constexpr int64_t kProgram = 300000000;

class RegimesTest : public RegimeTest {
 protected:
  // Series: 951/1 discrete, 951/2 discrete, 952/3 ranges, 952/4 no ranges.
  void AddSeries() {
    Add(PrtabRow{951002, Cells({1, 0, 0.1, 0.2, 0.3, 0.4}), {}});
    Add(PrtabRow{951003, Cells({2, 0, 0.15, 0.35}), {}});
    Add(PrtabRow{952002, Cells({3, 0, 0, 100, 50, 2000}), {}});
    Add(PrtabRow{952003, Cells({4, 0, 0}), {}});
  }
  // Equipment, transition and regime frames as a run has them.
  void Frames(std::vector<std::pair<uint16_t, Value>> equipment, int64_t program,
              std::vector<std::pair<uint16_t, Value>> regime = {}) {
    PushContext(kTitleKind, nullptr);
    PushContext(kEquipmentKind, nullptr);
    for (auto& [c, v] : equipment) ASSERT_TRUE(StoreConcept(c, v));
    PushContext(kTransitionKind, nullptr);
    ASSERT_TRUE(StoreConcept(103, Value::Long(120)));
    ASSERT_TRUE(StoreConcept(1977, Value::Long(program)));
    PushContext(kRegimeKind, nullptr);
    for (auto& [c, v] : regime) ASSERT_TRUE(StoreConcept(c, v));
  }
  static double Real(uint16_t code) { return RealInContext(code).value_or(-1); }
};

TEST_F(RegimesTest, FitsToDiscreteAndRangeSeries) {
  AddSeries();
  OpenDatabase();
  const struct {
    int64_t designator;
    double value, expected;
    bool feed;
    int box, protocolError;
  } cases[] = {
      {951001, 0.37, 0.3, true, 0, 0},      // the largest not above
      {951001, 0.4, 0.4, true, 0, 0},       // on the series: stays
      {951001, 0.05, 0.1, true, 0, 0},      // all larger: the first
      {952003, 1234, 1200, false, 0, 0},    // step * trunc(value / step)
      {952003, 2500, 2000, false, 0, 0},    // above every range: its upper bound
      {952003, 60, 0, false, 3256, 0},      // below the range: 0 and a box
      {952003, 60, 0, true, 3255, 0},       // the same for a feed
      {952004, 500, 0, false, 0, 1072},     // no ranges
      {951009, 0.37, 0.37, true, 0, 1071},  // no such row: left as it is
      {0, 0.37, 0.37, true, 0, 0},          // no series
  };
  for (const auto& c : cases) {
    dialogs_.shown.clear();
    const int before = c.protocolError ? ProtocolErrors(c.protocolError) : 0;
    EXPECT_NEAR(FitToSeriesOf(c.value, c.designator, c.feed), c.expected, 1e-9)
        << c.designator << " " << c.value;
    EXPECT_EQ(dialogs_.shown.empty() ? 0 : std::atoi(dialogs_.shown[0].text.c_str()), c.box)
        << c.designator << " " << c.value;
    if (c.protocolError) {
      EXPECT_EQ(ProtocolErrors(c.protocolError) - before, 1) << c.designator;
    }
  }
}

TEST_F(RegimesTest, GivenFeedStaysAndTheSpeedFormulaSeesFittedValues) {
  AddSeries();
  AddProgram(5, "!S\nЗАПОМНИТЬ 0.37\n");
  AddProgram(7, "!V\nЗАПОМНИТЬ @62\n#1 * @63\n");
  // 63 is set, not computed by a formula: only the final fitting fits it.
  AddProgram(kProgram + 1, "!p\n@62 ФОРМУЛА 5\n@63 @ 1234.0\n@287 ФОРМУЛА 7\n");
  // The speed formula is remembered though the flag is false; the one of the
  // final step is missing, so 287 keeps what the run gave it.
  AddProgram(kProgram + 2, "!p\n@100 = 1\n@287 ФОРМУЛА 8\nИЛИ\n@287 @ 55.0\n");
  OpenDatabase();
  const std::vector<std::pair<uint16_t, Value>> machine = {{920, Value::Long(952003)},
                                                           {930, Value::Long(951001)}};

  Frames(machine, kProgram + 1);
  EXPECT_EQ(ComputeRegime(0), 1);
  EXPECT_NEAR(Real(62), 0.3, 1e-9);
  EXPECT_NEAR(Real(63), 1200, 1e-9);
  EXPECT_NEAR(Real(287), 360, 1e-6);  // 0.3 * 1200, not 0.3 * 1234
  ResetContexts();

  Frames(machine, kProgram + 1, {{62, Value::Real(0.25)}});
  EXPECT_EQ(ComputeRegime(0), 1);
  EXPECT_NEAR(Real(62), 0.25, 1e-9);  // given: neither computed nor fitted
  ResetContexts();

  Frames(machine, kProgram + 2, {{100, Value::Integer(0)}});
  EXPECT_EQ(ComputeRegime(0), 1);
  EXPECT_NEAR(Real(287), 55, 1e-9);
  EXPECT_EQ(ProtocolErrors(1008), 1);
}

TEST_F(RegimesTest, TimesInSecondsAreDividedButNotTheAllowance) {
  AddSetting(168, "1");
  AddProgram(9, "!t\nЗАПОМНИТЬ 120.0\n");
  AddProgram(kProgram + 1, "!p\n@286 ФОРМУЛА 9\n@298 ФОРМУЛА 9\n");
  OpenDatabase();
  Frames({}, kProgram + 1);
  EXPECT_EQ(ComputeRegime(0), 1);
  EXPECT_NEAR(Real(286), 2, 1e-9);
  EXPECT_NEAR(Real(298), 120, 1e-9);
}

TEST_F(RegimesTest, TwoFeedKindsAreAskedOncePerTransition) {
  AddSeries();
  AddProgram(5, "!S\nЗАПОМНИТЬ 0.37\n");
  AddProgram(kProgram + 1, "!p\n@62 ФОРМУЛА 5\n");
  OpenDatabase();
  dialogs_.choices = {1, 0};
  Frames({{930, Value::Long(951001)}, {931, Value::Long(951002)}}, kProgram + 1);
  EXPECT_EQ(ComputeRegime(0), 1);  // fits in the formula and again at the end
  EXPECT_NEAR(Real(62), 0.35, 1e-9);
  EXPECT_EQ(Shown(ScriptedDialogs::Shown::Choice), 1);
  EXPECT_EQ(FeedKindChoice(), 951002);
  RemoveConcept(62);
  ClearFeedKindChoice();  // the next transition
  EXPECT_EQ(ComputeRegime(0), 1);
  EXPECT_NEAR(Real(62), 0.3, 1e-9);
  EXPECT_EQ(Shown(ScriptedDialogs::Shown::Choice), 2);
}

TEST_F(RegimesTest, JumpRunsTheNamedProgramWithTheSameMode) {
  AddProgram(kProgram + 1, "!p\nПЕРЕХОД 300000002\n@265 @ 9.0\n");
  AddProgram(kProgram + 2, "!p\n@63 @ 700.0\n@265 @ 1.5\n@100 = 5\n");
  OpenDatabase();
  Frames({}, kProgram + 1, {{100, Value::Integer(0)}});
  // Mode 1 leaves n alone; the nested run ends with its flag false, 0, so
  // the outer program goes on.
  EXPECT_EQ(ComputeRegime(1), 1);
  EXPECT_LT(Real(63), 0);
  EXPECT_NEAR(Real(265), 9.0, 1e-9);  // only a given feed or cutting speed is kept
}

// Operation 4110: transition 120 alone, a sub-operation of 121 and 122, and
// 50, outside the cutting range. Each program sets its own speed.
class RegimeRunTest : public RegimesTest {
 protected:
  void Build(bool norms) {
    AddProgram(kProgram + 120, "!p\n@63 @ 800.0\n@62 @ 0.2\n");
    AddProgram(kProgram + 121, "!p\n@63 @ 500.0\n@62 @ 0.2\n");
    AddProgram(kProgram + 122, "!p\n@63 @ 700.0\n@62 @ 0.2\n");
    AddProgram(kProgram + 50, "!p\n@63 @ 100.0\n");
    AddTable(200, {{1.0}});  // class 4: Тнш in mode 1
    AddSetting(77, "1");
    Open();
    auto with = [&](int64_t key) {
      std::vector<std::pair<uint16_t, Value>> v = {{1977, Value::Long(kProgram + key)}};
      if (norms) v.emplace_back(1976, Value::Integer(200));
      return v;
    };
    header_ = AddOperation(kMachining);
    t_[0] = AddTransition(120, with(120));
    Append(kSubOperationBeginKind);
    t_[1] = AddTransition(121, with(121));
    t_[2] = AddTransition(122, with(122));
    Append(kSubOperationEndKind);
    t_[3] = AddTransition(50, with(50));
    EndOperation();
  }
  PlanLine* header_ = nullptr;
  PlanLine* t_[4] = {};
};

TEST_F(RegimeRunTest, SubOperationTakesTheSmallestSpeedAndOthersArePassedOver) {
  Build(false);
  ScriptedProgress progress;
  int done = 0;
  RegimeRunEvents events;
  events.transitionDone = [&](PlanLine*, PlanLine* regime, bool inserted) {
    done += regime != nullptr && inserted;
  };
  EXPECT_EQ(ComputeRegimes(t_[0], RegimeScope::Operation, false, progress, events),
            RunOutcome::Finished);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(Stored(RegimeOf(t_[0]), 63), 800);
  EXPECT_EQ(Stored(RegimeOf(t_[1]), 63), 500);
  EXPECT_EQ(Stored(RegimeOf(t_[2]), 63), 500);
  EXPECT_EQ(RegimeOf(t_[3]), nullptr);  // not a cutting transition: no line made
  EXPECT_EQ(progress.count, progress.steps);
  EXPECT_EQ(progress.count, 9 + 3);  // the range grew by the regime lines
  EXPECT_EQ(Stored(header_, 107), 0);
}

TEST_F(RegimeRunTest, TheOperationTotalsFollowInNormModeOne) {
  Build(true);
  ScriptedProgress progress;
  EXPECT_EQ(ComputeRegimes(t_[0], RegimeScope::Operation, true, progress), RunOutcome::Finished);
  EXPECT_EQ(Stored(t_[0], 283), 1.0);
  // Тшт = Кшт * n * (1.0 + max(1.0, 1.0)), Кшт 1 without table 1.
  EXPECT_EQ(Stored(header_, 279), 2.0);
  EXPECT_EQ(Stored(header_, 271), 1.0);
}

TEST_F(RegimeRunTest, OneTransitionOfASubOperationAsksToTakeItWhole) {
  Build(false);
  ScriptedProgress progress;
  dialogs_.answers = {Answer::No};
  EXPECT_EQ(ComputeRegimes(t_[1], RegimeScope::Transition, false, progress), RunOutcome::Declined);
  EXPECT_EQ(RegimeOf(t_[1]), nullptr);
  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(ComputeRegimes(t_[1], RegimeScope::Transition, false, progress), RunOutcome::Finished);
  EXPECT_EQ(Stored(RegimeOf(t_[2]), 63), 500);
  EXPECT_EQ(RegimeOf(t_[0]), nullptr);
}

TEST_F(RegimesTest, RunDropsARegimeLineWithNothingComputedAndEndsOnACancel) {
  AddProgram(kProgram + 131, "!p\n@1976 = 5\n");   // nothing assigned
  AddProgram(kProgram + 132, "!p\n@62 @ @100\n");  // 100 asked for: cancelled
  AddProgram(kProgram + 133, "!p\n@62 @ 0.1\n");
  Open();
  PlanLine* header = AddOperation(kMachining);
  PlanLine* missing = AddTransition(130, {{1977, Value::Long(kProgram + 130)}});
  PlanLine* empty =
      AddTransition(131, {{1977, Value::Long(kProgram + 131)}, {1976, Value::Integer(0)}});
  PlanLine* asking = AddTransition(132, {{1977, Value::Long(kProgram + 132)}});
  PlanLine* after = AddTransition(133, {{1977, Value::Long(kProgram + 133)}});
  EndOperation();
  ScriptedProgress progress;
  EXPECT_EQ(ComputeRegimes(header, RegimeScope::Operation, false, progress), RunOutcome::Cancelled);
  EXPECT_EQ(RegimeOf(missing), nullptr);  // no such program: the line made for it goes
  EXPECT_EQ(RegimeOf(empty), nullptr);    // nothing computed, nothing stored
  EXPECT_EQ(RegimeOf(asking), nullptr);
  EXPECT_EQ(RegimeOf(after), nullptr);  // the run ended before it
  EXPECT_EQ(Shown(ScriptedDialogs::Shown::Input), 1);
}

}  // namespace
}  // namespace sovir::test
