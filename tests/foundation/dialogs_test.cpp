// A choice from a list: scripted answers (a row the list lacks cancels)
// and the console's numbered prompt.
#include "foundation/dialogs.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/cp1251.h"

namespace sovir::test {
namespace {

const std::vector<std::string> kColumns = {W("Номер"), W("Цех")};
const std::vector<std::vector<std::string>> kRows = {
    {"1", "0005"}, {"2", W("0007 цех")}, {"3", "0009", W("not shown")}};

TEST(ChooseFromList, ScriptedAnswersInTurnAndOnlyRowsTheListHas) {
  ScriptedDialogs d;
  d.choices = {1, std::nullopt, 3, -1, 0};
  const std::optional<int> expected[] = {1, std::nullopt, std::nullopt, std::nullopt,
                                         0, std::nullopt};
  for (const std::optional<int>& e : expected)
    EXPECT_EQ(d.ChooseFromList(W("Операция: Токарная"), kColumns, kRows, 2), e);
  ASSERT_EQ(d.shown.size(), 6u);
  EXPECT_EQ(d.shown[0].kind, ScriptedDialogs::Shown::Choice);
  EXPECT_EQ(d.shown[0].text, W("Операция: Токарная"));
}

TEST(ChooseFromList, TheConsoleNumbersTheRowsAndReadsANumber) {
  const struct {
    const char* input;
    bool interactive;
    std::optional<int> chosen;
    int prompts;
  } cases[] = {
      {"2\n", true, 1, 1},
      {"x\n0\n4\n 3 \n", true, 2, 4},  // asked again until a row's number
      {"\n", true, std::nullopt, 1},
      {"", true, std::nullopt, 1},  // end of input
      {"1\n", false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::ostringstream out;
    std::istringstream in(c.input);
    ConsoleDialogs d(out, in, c.interactive);
    EXPECT_EQ(d.ChooseFromList(W("Операция: Токарная"), kColumns, kRows, 1), c.chosen);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Операция: Токарная\n      Номер | Цех\n"
                         "    1 1 | 0005\n"
                         "*   2 2 | 0007 цех\n"
                         "    3 3 | 0009\n",
                         0),
              0u)
        << text;
    size_t prompts = 0;
    for (size_t at = text.find("[1-3]: "); at != std::string::npos;
         at = text.find("[1-3]: ", at + 1))
      ++prompts;
    EXPECT_EQ(prompts, static_cast<size_t>(c.prompts));
  }
}

}  // namespace
}  // namespace sovir::test
