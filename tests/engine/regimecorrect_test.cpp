// Regimes with correction: what the user types, computes, accepts or
// cancels reaches the plan as he left it; a cancel asks whether to stop;
// a sub-operation gets the smallest accepted speed; D and L fall back to
// the concepts the questionnaire lists.
#include "engine/regimecorrect.h"

#include <cmath>
#include <deque>
#include <functional>
#include <vector>

#include "foundation/cp1251.h"
#include "tests/engine/regime_fixture.h"

namespace sovir::test {
namespace {

constexpr int64_t kProgram = 300000000;
using C = CorrectionChoice;

// The window as a script: each Ask takes the next step (an edit of the
// fields, then the button); none left cancels.
class ScriptedCorrector : public RegimeCorrector {
 public:
  struct Step {
    C choice;
    std::function<void(RegimeFields&)> edit = {};
  };
  std::deque<Step> steps;
  std::vector<RegimeFields> asked, shown;

  C Ask(RegimeFields& fields) override {
    asked.push_back(fields);
    if (steps.empty()) return C::Cancel;
    Step s = steps.front();
    steps.pop_front();
    if (s.edit) s.edit(fields);
    return s.choice;
  }
  void Show(const RegimeFields& fields) override { shown.push_back(fields); }
};

// Reals go through the plan's number form: equal to a few digits.
::testing::AssertionResult Near(std::optional<double> v, double expected) {
  if (v && std::fabs(*v - expected) < 1e-6) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (v ? std::to_string(*v) : "none") << " is not " << expected;
}

auto Set(int field, std::optional<double> v) {
  return [field, v](RegimeFields& f) { f.values[field] = v; };
}

class RegimeCorrectTest : public RegimeTest {
 protected:
  PlanLine* header_ = nullptr;
  ScriptedCorrector corrector_;
};

TEST_F(RegimeCorrectTest, WhatTheUserLeavesIsWhatIsStored) {
  AddProgram(kProgram + 120, "!p\n@63 @ 800.0\n@62 @ 0.2\n@265 @ 1.5\n");
  AddProgram(kProgram + 121, "!p\n@63 @ 800.0\n@62 @ 0.2\n@265 @ 1.5\n");
  AddProgram(kProgram + 122, "!p\n@63 @ 800.0\n");
  Open();
  header_ = AddOperation(kMachining);
  PlanLine* computed = AddTransition(120, {{1977, Value::Long(kProgram + 120)}});
  PlanLine* typed = AddTransition(121, {{1977, Value::Long(kProgram + 121)}});
  PlanLine* cleared = AddTransition(122, {{1977, Value::Long(kProgram + 122)}});
  Append(kRegimeKind, {{265, Value::Real(2.0)}, {287, Value::Real(50)}});
  EndOperation();
  corrector_.steps = {
      {C::Compute},
      {C::Accept},  // computed as it is
      {C::Compute, Set(kFieldFeed, 0.35)},
      {C::Accept},                                  // S typed, then computed
      {C::Accept, Set(kFieldDepth, std::nullopt)},  // t emptied
  };
  int done = 0;
  RegimeRunEvents events;
  events.transitionDone = [&](PlanLine*, PlanLine* regime, bool) { done += regime != nullptr; };
  EXPECT_EQ(CorrectRegimes(computed, RegimeScope::Operation, false, corrector_, events),
            RunOutcome::Finished);
  EXPECT_EQ(done, 3);
  ASSERT_EQ(corrector_.asked.size(), 5u);
  EXPECT_FALSE(corrector_.asked[0].values[kFieldSpeed]);
  EXPECT_EQ(corrector_.asked[1].values[kFieldSpeed], 800);  // the computed values shown
  EXPECT_EQ(corrector_.asked[1].operation, corrector_.asked[0].operation);
  EXPECT_EQ(Stored(RegimeOf(computed), 63), 800);
  EXPECT_TRUE(Near(Stored(RegimeOf(computed), 62), 0.2));
  EXPECT_TRUE(Near(Stored(RegimeOf(typed), 62), 0.35));  // the program does not overwrite a typed S
  EXPECT_EQ(Stored(RegimeOf(typed), 265), 1.5);
  EXPECT_EQ(corrector_.asked[4].values[kFieldDepth], 2.0);
  EXPECT_EQ(Stored(RegimeOf(cleared), 265), std::nullopt);
  EXPECT_EQ(Stored(RegimeOf(cleared), 287), 50);
  // Without norming the times are neither shown nor touched.
  EXPECT_FALSE(corrector_.asked[0].timesShown);
  EXPECT_FALSE(corrector_.asked[0].values[kFieldMainTime]);
}

TEST_F(RegimeCorrectTest, ACancelAsksWhetherToStopTheWholeScope) {
  for (int64_t key : {120, 121, 122}) AddProgram(kProgram + key, "!p\n@63 @ 800.0\n");
  Open();
  header_ = AddOperation(kMachining);
  PlanLine* t[3];
  for (int i = 0; i < 3; ++i)
    t[i] = AddTransition(120 + i, {{1977, Value::Long(kProgram + 120 + i)}});
  Append(kRegimeKind, {{62, Value::Real(0.1)}});  // the last one's line
  EndOperation();

  // Scope 1: No goes on, Yes ends; a cancelled S change is not written.
  corrector_.steps = {
      {C::Cancel}, {C::Accept, Set(kFieldSpeed, 300)}, {C::Cancel, Set(kFieldFeed, 9.0)}};
  dialogs_.answers = {Answer::No, Answer::Yes};
  EXPECT_EQ(CorrectRegimes(t[0], RegimeScope::Operation, false, corrector_), RunOutcome::Stopped);
  EXPECT_EQ(RegimeOf(t[0]), nullptr);  // the line made for it went with the cancel
  EXPECT_NE(RegimeOf(t[1]), nullptr);
  EXPECT_TRUE(Near(Stored(RegimeOf(t[2]), 62), 0.1));
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(dialogs_.shown[0].text,
            W("Расчёт режимов резания прерван пользователем. Вы уверены, что хотите прервать "
              "расчёт для всей операции?"));

  // Scope 2 asks with its own question; scope 0 only tells and ends.
  dialogs_.shown.clear();
  corrector_.steps = {{C::Cancel}};
  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(CorrectRegimes(t[0], RegimeScope::Plan, false, corrector_), RunOutcome::Stopped);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_NE(dialogs_.shown[0].text.find(W("для всего техпроцесса?")), std::string::npos);
  dialogs_.shown.clear();
  corrector_.asked.clear();
  EXPECT_EQ(CorrectRegimes(t[1], RegimeScope::Transition, false, corrector_), RunOutcome::Stopped);
  EXPECT_EQ(corrector_.asked.size(), 1u);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, ScriptedDialogs::Shown::Info);
  EXPECT_NE(RegimeOf(t[1]), nullptr);  // accepted before: a cancel now leaves it
}

TEST_F(RegimeCorrectTest, ASubOperationRunsAtTheSmallestAcceptedSpeed) {
  AddProgram(kProgram + 121, "!p\n@63 @ 500.0\n@62 @ 0.2\n@265 @ 1.5\n");
  AddProgram(kProgram + 122, "!p\n@63 @ 700.0\n@62 @ 0.2\n@265 @ 2.5\n");
  Open();
  header_ = AddOperation(kMachining);
  Append(kSubOperationBeginKind);
  PlanLine* a = AddTransition(121, {{1977, Value::Long(kProgram + 121)}});
  PlanLine* b = AddTransition(122, {{1977, Value::Long(kProgram + 122)}});
  Append(kSubOperationEndKind);
  EndOperation();
  // The first computes n (500); the second types n 400 and S 0.3.
  corrector_.steps = {{C::Compute}, {C::Accept}, {C::Accept, [](RegimeFields& f) {
                                                    f.values[kFieldSpeed] = 400;
                                                    f.values[kFieldFeed] = 0.3;
                                                  }}};
  dialogs_.answers = {Answer::Yes};  // the sub-operation question
  EXPECT_EQ(CorrectRegimes(b, RegimeScope::Transition, false, corrector_), RunOutcome::Finished);
  ASSERT_EQ(corrector_.asked.size(), 3u);
  EXPECT_EQ(corrector_.asked[1].values[kFieldSpeed], 500);
  EXPECT_FALSE(corrector_.asked[1].values[kFieldFeed]);  // only n in the first pass
  EXPECT_EQ(corrector_.shown.size(), 2u);                // then both without asking
  EXPECT_EQ(Stored(RegimeOf(a), 63), 400);
  EXPECT_EQ(Stored(RegimeOf(b), 63), 400);
  EXPECT_EQ(Stored(RegimeOf(a), 62), std::nullopt);  // S is not computed again
  EXPECT_TRUE(Near(Stored(RegimeOf(b), 62), 0.3));
  EXPECT_EQ(Stored(RegimeOf(a), 265), 1.5);  // the rest is
  EXPECT_EQ(Stored(RegimeOf(b), 265), 2.5);
}

TEST_F(RegimeCorrectTest, OnlyACuttingTransitionIsCorrectedAndDFallsBackToListedConcepts) {
  AddRealConcept(95, 0, 1e6, 40);
  AddSetting(298, "17/95/96");  // 17 absent, 95 is 0: 96
  AddSetting(299, "95");        // none positive: L stays empty
  AddProgram(kProgram + 120, "!p\n@265 @ 1.5\n");
  Open();
  header_ = AddOperation(kMachining);
  PlanLine* cutting = AddTransition(
      120, {{1977, Value::Long(kProgram + 120)}, {95, Value::Real(0)}, {96, Value::Integer(42)}});
  PlanLine* other = AddTransition(50, {{1977, Value::Long(kProgram + 50)}});
  EndOperation();
  AddOperation(1000);
  PlanLine* elsewhere = AddTransition(51);
  EndOperation();

  EXPECT_EQ(CorrectRegimes(other, RegimeScope::Transition, false, corrector_),
            RunOutcome::Declined);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, W("1070 -- Это не переход резания!"));
  // An operation without regimes: nothing at all.
  dialogs_.shown.clear();
  EXPECT_EQ(CorrectRegimes(elsewhere, RegimeScope::Transition, false, corrector_),
            RunOutcome::Finished);
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(corrector_.asked.empty());

  corrector_.steps = {{C::Accept}};
  EXPECT_EQ(CorrectRegimes(cutting, RegimeScope::Transition, false, corrector_),
            RunOutcome::Finished);
  ASSERT_EQ(corrector_.asked.size(), 1u);
  EXPECT_EQ(corrector_.asked[0].values[kFieldDiameter], 42);
  EXPECT_FALSE(corrector_.asked[0].values[kFieldLength]);
  EXPECT_EQ(Stored(cutting, 94), 42);  // what the window showed is stored
}

}  // namespace
}  // namespace sovir::test
