// The design protocol: the session header, numbered lines, error lines with
// the context texts of where they happened, the error count.
#include "plan/protocol.h"

#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "plan/session.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

class ProtocolTest : public DesignTest {
 protected:
  // The protocol file's lines, UTF-8, without their CR LF.
  std::vector<std::string> FileLines() {
    std::vector<uint8_t> bytes = ReadAll(Path("P.LOG"));
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(Cp1251ToUtf8(text.substr(from, at - from)));
    EXPECT_EQ(from, text.size()) << "a line without its CR LF";
    return lines;
  }
};

TEST_F(ProtocolTest, SessionHeaderNumberedLinesAndErrorContexts) {
  Session().db.type = 4;
  Session().dbPath = "/srv/db/";
  App().SetProtocolFile(Path("P.LOG"));
  App().BeginProtocol();
  App().WriteProtocol(0, W("Раздел"));
  App().PushProtocolContext(1, W("Операция 005"));
  App().PushProtocolContext(2,
                            W("Переход 1 с очень длинным текстом, который не помещается целиком"));
  Msg().intParam = 7;
  CheckError(1008);  // digit 4: a protocol line with its number
  App().PopProtocolContext(2);
  App().PushProtocolContext(2, W("Переход 2"));
  Msg().intParam = 8;
  CheckError(1008);
  App().PopProtocolContext(1);  // takes the transition with it
  Msg().intParam = 9;
  CheckError(1008);
  App().EndProtocol();

  std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "СОВИР для Windows v1.2 rel.70");
  EXPECT_EQ(lines[2].rfind("Начало сеанса проектирования: ", 0), 0u);
  EXPECT_EQ(lines[3], "База данных: версия 302, тип 4");
  EXPECT_EQ(lines[4], "Путь к базе данных: /srv/db/");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "0001:        Раздел");
  // Context texts are cut to 50 characters and written once, oldest first.
  EXPECT_EQ(lines[7],
            "             Операция 005;Переход 1 с очень длинным текстом, который не поме;");
  EXPECT_EQ(lines[8], "0002: *1008* Отсутствует формула с номером 7");
  EXPECT_EQ(lines[9], "             Переход 2;");
  EXPECT_EQ(lines[10], "0003: *1008* Отсутствует формула с номером 8");
  EXPECT_EQ(lines[11], "0004: *1008* Отсутствует формула с номером 9");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13].rfind("Конец сеанса проектирования: ", 0), 0u);
  // The same lines went to the observer.
  EXPECT_EQ(protocol_.size(), lines.size());
}

TEST_F(ProtocolTest, ErrorCountIsReportedOnceAndReset) {
  App().BeginProtocol();
  App().ReportErrorCount();  // nothing counted: no box
  EXPECT_TRUE(dialogs_.shown.empty());
  App().WriteProtocol(0, "plain");
  Msg().intParam = 1;
  CheckError(1012);
  CheckError(1042);
  EXPECT_EQ(App().ErrorCount(), 2);
  App().ReportErrorCount();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, ScriptedDialogs::Shown::Info);
  EXPECT_EQ(Cp1251ToUtf8(dialogs_.shown[0].text), "В протокол записано 2 сообщений об ошибках");
  EXPECT_EQ(App().ErrorCount(), 0);
  App().ReportErrorCount();
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

// Outside a run every line is in the file at once, for the engineer to
// read; a run's lines go in batches, but an error line and the end of the
// run put everything written so far on disk, in order.
TEST_F(ProtocolTest, LinesAreOnDiskAtOnceOrAtTheEndOfARun) {
  App().SetProtocolFile(Path("P.LOG"));
  App().BeginProtocol();
  const size_t header = 6;
  App().WriteProtocol(0, "before");
  ASSERT_EQ(FileLines().size(), header + 1);
  {
    ProtocolBatch run;
    App().WriteProtocol(0, "first");
    Msg().intParam = 3;
    CheckError(1008);
    std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), header + 3);
    EXPECT_EQ(lines[header + 1], "0002:        first");
    EXPECT_EQ(lines[header + 2], "0003: *1008* Отсутствует формула с номером 3");
    // A long run without errors does not keep everything back.
    for (int i = 0; i < 2000; ++i) App().WriteProtocol(0, std::string(40, 'x'));
    EXPECT_GT(FileLines().size(), header + 3 + 1000);
    EXPECT_LT(FileLines().size(), header + 3 + 2000);
  }
  EXPECT_EQ(FileLines().size(), header + 3 + 2000);
  App().EndProtocol();
  EXPECT_EQ(FileLines().size(), header + 3 + 2000 + 2);
}

}  // namespace
}  // namespace sovir::test
