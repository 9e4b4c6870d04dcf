// The catalogue, the central error check with its severity digits, the
// placeholders, the questions and the program stops.
#include "foundation/messages.h"

#include "foundation/cp1251.h"
#include "resources/catalogues.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

// An application object with a design protocol, to see protocol lines.
class ProtocolApp : public TSovirAppClass {
 public:
  using TSovirAppClass::TSovirAppClass;
  bool HasProtocol() const override { return true; }
  void WriteProtocol(int code, const std::string& text) override {
    lines.push_back(std::to_string(code) + ":" + text);
  }
  std::vector<std::string> lines;
};

class MessagesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    app_.reset();
    MessageCatalogue c;
    ASSERT_TRUE(
        c.Load("2\t\n"
               "10\t2Ящик %S\n"
               "11\t3Стоп %F\n"
               "12\t4Протокол %I\n"
               "13\t6Ящик и протокол\n"
               "14\t7Все\n"
               "15\tБез цифры\n"
               "16\tДва %S и %S\n"
               "17\t0Ноль\n"
               "999\t3Системная ошибка. Код: %I\n"
               "2804\tРаздел операций\n"));
    app_ = std::make_unique<ProtocolApp>(std::move(c));
  }
  ProtocolApp& App() { return static_cast<ProtocolApp&>(*app_); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (auto& s : dialogs_.shown) t.push_back(Cp1251ToUtf8(s.text));
    return t;
  }
};

TEST_F(MessagesTest, SeverityDigitsDecideWhatHappens) {
  struct Case {
    int code;
    bool box, protocol, stop, pending;
  };
  const Case cases[] = {
      {0, false, false, false, false}, {10, true, false, false, false},
      {11, true, false, true, true},   {12, false, true, false, false},
      {13, true, true, false, false},  {14, true, true, true, true},
      {15, false, false, false, true}, {17, false, false, false, true},
      {2, false, false, false, true},  {4242, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    dialogs_.shown.clear();
    App().lines.clear();
    bool stopped = false;
    try {
      CheckError(c.code);
    } catch (const StopCalled& s) {
      stopped = true;
      EXPECT_EQ(s.exitCode, 1);
    }
    EXPECT_EQ(stopped, c.stop);
    EXPECT_EQ(ErrorBoxCodes().size(), c.box ? 1u : 0u);
    EXPECT_EQ(App().lines.size(), c.protocol ? 1u : 0u);
    EXPECT_EQ(PendingError(), c.pending ? c.code : 0);
    ResetMessageState();
  }
}

TEST_F(MessagesTest, BoxAndProtocolTexts) {
  Msg().textParam = W("кнопка");
  Msg().intParam = 7;
  CheckError(10);
  CheckError(12);
  EXPECT_EQ(Texts(), std::vector<std::string>{"10 -- Ящик кнопка"});
  // The protocol receives the text without its digit, unexpanded.
  EXPECT_EQ(App().lines, std::vector<std::string>{"12:" + W("Протокол %I")});
}

TEST_F(MessagesTest, ProtocolOnlyErrorIsShownWhereThereIsNoProtocol) {
  app_.reset();
  MessageCatalogue c;
  ASSERT_TRUE(c.Load("12\t4Протокол %I\n"));
  app_ = std::make_unique<TSovirAppClass>(std::move(c));
  Msg().intParam = 3;
  CheckError(12);
  EXPECT_EQ(Texts(), std::vector<std::string>{"12 -- Протокол 3"});
  EXPECT_FALSE(ErrorPending());
}

TEST_F(MessagesTest, SecondCheckWhilePendingIsTheSystemErrorOne) {
  CheckError(2);
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(PendingError(), 2);
  EXPECT_THROW(CheckError(10), StopCalled);
  EXPECT_EQ(Texts(), std::vector<std::string>{"999 -- Системная ошибка. Код: 1"});
}

TEST_F(MessagesTest, PlaceholdersExpandAndAlwaysEnd) {
  Msg().currentTable = 4;
  Msg().currentKey = -12;
  Msg().intParam2 = 302;
  Msg().valueParam = NumberPayload::Fraction(3, 2);
  struct Case {
    std::string text, textParam, expected;
  };
  const Case cases[] = {
      {"%F|", "", "|"},  // no file used yet
      {"%S и %S", "x", "x и x"}, {"%B %K %W %R", "", "Раздел операций -12 302 1 1/2"},
      {"100%", "", "100%"},      {"%К и %q и %", "", "%К и %q и %"},
      {"<%S>", "%W", "<302>"},  // a value's own placeholders are expanded
      {"<%S>", "%S", "<%S>"},   // ...but a value that repeats itself ends
      {"<%S>", "50%", "<50%>"},
  };
  for (const Case& c : cases) {
    Msg().textParam = W(c.textParam);
    std::string out = Cp1251ToUtf8(ExpandPlaceholders(W(c.text)));
    if (c.textParam == "%S")
      EXPECT_NE(out.find("<"), std::string::npos);
    else
      EXPECT_EQ(out, c.expected) << c.text;
  }
  Msg().valueParam = RealToNumber(12.5);
  EXPECT_EQ(ExpandPlaceholders("%R"), "12.5");
  // A file name is native (UTF-8) and comes out in the texts' code page.
  Msg().currentFile = "/планы/Вал.KM3";
  EXPECT_EQ(Cp1251ToUtf8(ExpandPlaceholders(W("Файл %F"))), "Файл /планы/Вал.KM3");
}

TEST_F(MessagesTest, QuestionsGetTheirQuestionMark) {
  dialogs_.answers = {Answer::Yes, Answer::Cancel, Answer::Cancel};
  Msg().textParam = "X";
  EXPECT_TRUE(AskYesNo(W("Создать %S")));
  EXPECT_EQ(AskYesNoCancel("Save"), Answer::Cancel);
  EXPECT_FALSE(AskYesNo("Again"));  // Cancel is no answer to a yes/no question
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Создать X?", "Save?", "Again?"}));
}

TEST_F(MessagesTest, CatalogueFormat) {
  MessageCatalogue c;
  EXPECT_TRUE(c.Load("# comment\n\n1\tline\\none\\\\two\r\n65535\tlast"));
  EXPECT_EQ(c.Text(1), "line\none\\two");
  EXPECT_EQ(c.Text(65535), "last");
  EXPECT_EQ(c.Text(2), "");
  std::string error;
  EXPECT_FALSE(c.Load("5 no tab\n", &error));
  EXPECT_EQ(error, "line 1: expected NUMBER<TAB>TEXT");
  EXPECT_FALSE(c.Load("70000\tx\n", &error));
  EXPECT_FALSE(c.Load("7\t\xE2\x98\x83\n", &error));  // not in CP1251
}

TEST_F(MessagesTest, EveryProgramCatalogueLoads) {
  // The shipped catalogues hold the foundation's texts with their digits.
  MessageCatalogue c;
  std::string error;
  ASSERT_TRUE(c.Load(resources::svdbCatalogue(), &error)) << error;
  EXPECT_EQ(Cp1251ToUtf8(c.Text(251)), "3Индекс не соответствует файлу %F");
  EXPECT_EQ(Cp1251ToUtf8(c.Text(2816)), "Файл структур сложных компонентов К/М");
  EXPECT_EQ(Cp1251ToUtf8(c.Text(9999)), "САПР \"СОВИР\"");
  EXPECT_EQ(c.Text(2), "");
}

TEST_F(MessagesTest, ExitProgramUsesTheExitCode) {
  bool terminated = false;
  SetTerminateHandler([&] { terminated = true; });
  ExitProgram();
  EXPECT_TRUE(terminated);
  SetExitCode(4);
  try {
    ExitProgram();
    FAIL() << "ExitProgram returned with a non-zero exit code";
  } catch (const StopCalled& s) {
    EXPECT_EQ(s.exitCode, 4);
  }
  SetTerminateHandler(nullptr);
}

}  // namespace
}  // namespace sovir::test
