// Progress of a long run: a stop asked for before an item ends the run
// there (after its confirmation), the items before keep their results; a
// paused run waits between items until resumed or stopped.
#include "foundation/progress.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "foundation/cp1251.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

using ProgressTest = CoreTest;

ProgressStart Texts(bool ask) {
  ProgressStart s;
  s.caption = W("Нормирование");
  s.status = W("Подождите, пожалуйста, идет нормирование...");
  if (ask) s.stopQuestion = W("Вы уверены, что хотите прервать расчёт?");
  s.stoppedStatus = W("Нормирование прервано пользователем");
  return s;
}

// A run as the computations walk their rows: the stop is tested before
// each row, the row's work goes through Synchronize.
void SquareRun(Progress& progress, ProgressStart start, std::vector<int>& results) {
  start.count = static_cast<int>(results.size());
  progress.Start(start);
  for (size_t i = 0; i < results.size(); ++i) {
    if (progress.StopRequested()) break;
    progress.SetItem(W("Текущий переход:"), std::to_string(i));
    progress.Synchronize([&results, i] { results[i] = static_cast<int>(i * i); });
    progress.Step();
  }
  progress.Finish(W("Нормирование завершено"));
}

TEST_F(ProgressTest, AStopEndsTheRunBeforeTheItemAndKeepsWhatWasDone) {
  const struct {
    const char* what;
    bool ask;
    std::optional<Answer> answer;
    int done;
    const char* status;
  } cases[] = {
      {"confirmed", true, Answer::Yes, 3, "Нормирование прервано пользователем"},
      {"not confirmed", true, Answer::No, 6, "Нормирование завершено"},
      {"without a question", false, std::nullopt, 3, "Нормирование прервано пользователем"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.shown.clear();
    if (c.answer) dialogs_.answers = {*c.answer};
    std::ostringstream echo;
    ScriptedProgress progress(&echo);
    progress.stopBeforeItem = 3;
    std::vector<int> results(6, -1);
    SquareRun(progress, Texts(c.ask), results);

    std::vector<int> expected(6, -1);
    for (int i = 0; i < c.done; ++i) expected[static_cast<size_t>(i)] = i * i;
    EXPECT_EQ(results, expected);
    EXPECT_EQ(progress.steps, c.done);
    EXPECT_EQ(progress.items.size(), static_cast<size_t>(c.done));
    EXPECT_EQ(progress.count, 6);
    EXPECT_EQ(Cp1251ToUtf8(progress.status), c.status);
    EXPECT_TRUE(progress.finished);
    EXPECT_EQ(dialogs_.shown.size(), c.ask ? 1u : 0u);
    // The echo ends with the status the run was left in.
    EXPECT_EQ(echo.str().substr(echo.str().size() - std::string(c.status).size() - 1),
              std::string(c.status) + "\n");
  }
}

TEST(StopControl, APausedRunWaitsBetweenItemsUntilResumedOrStopped) {
  StopControl control;
  std::atomic<int> items{0};
  control.Pause();  // before the run's first item
  std::thread run([&] {
    while (!control.WaitBetweenItems()) ++items;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(items.load(), 0);
  control.Resume();
  while (items.load() < 100) std::this_thread::yield();
  control.Stop();
  run.join();
  EXPECT_TRUE(control.Stopped());
  // A stop is final: neither a pause nor a resume undoes it.
  control.Pause();
  control.Resume();
  EXPECT_TRUE(control.WaitBetweenItems());
}

}  // namespace
}  // namespace sovir::test
