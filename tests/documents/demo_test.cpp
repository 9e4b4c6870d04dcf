// The documents program's data on the demo database and the demo plans
// of the build (demo-db, demo-plans), as svprn reads them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "documents/core/session.h"
#include "foundation/cp1251.h"
#include "tests/foundation/test_support.h"

namespace sovir::documents {
namespace {

class DemoTest : public sovir::test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    session_.dbPath = std::string(SOVIR_DEMO_DIR) + "/demo-db/";
    plans_ = std::string(SOVIR_DEMO_DIR) + "/demo-plans/";
    OpenDatabase(session_);
    ASSERT_FALSE(ErrorPending());
  }
  void Load(const char* name) {
    session_.plan = {plans_, name};
    ASSERT_EQ(LoadPlan(session_), 0);
  }
  std::vector<std::string> Lines(const std::vector<CardLine>& lines, size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size() && i < n; ++i)
      out.push_back(Cp1251ToUtf8(lines[i].letter + " " + lines[i].text));
    return out;
  }

  DocumentsSession session_;
  std::string plans_;
};

TEST_F(DemoTest, QuestionnaireSettings) {
  EXPECT_EQ(EnabledDocuments(session_.settings), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9}));
  EXPECT_EQ(session_.settings.fontSize, 10);
  EXPECT_TRUE(session_.settings.separators);
  // The operation-code ranges as the workstation reads them.
  EXPECT_EQ(session_.settings.enterprise.class1From, 200);
  EXPECT_EQ(session_.settings.enterprise.class2To, 199);
  EXPECT_EQ(OperationClass(session_.settings.enterprise, 108), 2);
  EXPECT_EQ(Cp1251ToUtf8(session_.settings.kodFact), "ДМЗ");
}

TEST_F(DemoTest, ShaftRouteCardData) {
  Load("DMZ711141001");
  const Variables& h = session_.header;
  EXPECT_EQ(Cp1251ToUtf8(h.at("ObDet")), "ДМЗ.711141.001");
  EXPECT_EQ(h.at("Razmer"), "50x274");
  EXPECT_EQ(h.at("Date").size(), 5u);  // mm.yy of the plan's dd.mm.yyyy
  EXPECT_EQ(h.at("Date")[2], '.');
  EXPECT_EQ(h.at("ModName"), "DMZ711141001");

  const std::vector<RouteOperation>& ops = session_.operations;
  ASSERT_GE(ops.size(), 6u);
  EXPECT_EQ(Cp1251ToUtf8(ops[0].listText), "0005   Заготовительная");
  const RouteOperation& turning = ops[1];
  EXPECT_EQ(turning.fields.at("Ceh"), "0002");
  EXPECT_EQ(Cp1251ToUtf8(turning.fields.at("Код")), " 4110 Токарная");
  EXPECT_EQ(Cp1251ToUtf8(turning.fields.at("Код_оборудования")), "16-01      16К20");
  // Tools under their transition, one line per kind in kind order: the
  // chuck (a fixture) before its key, the cutter before the calliper.
  EXPECT_EQ(
      Lines(ContentLines(turning, 120), 7),
      (std::vector<std::string>{
          "О Установить заготовку в патрон", "Т Патрон 7100-0009 ГОСТ 2675-80;",
          "Т Ключ к патрону токарному трёхкулачковому;", "О Подрезать торец, выдерживая размер 272",
          "Т Резец подрезной отогнутый 25х16 Т15К6 ГОСТ 18880-73;",
          "Т Штангенциркуль ШЦ-III-500-0,1 ГОСТ 166-89;",
          "О Центровать торец, выдерживая центровое отверстие А3,15 "
          "ГОСТ 14034-74"}));
  // Form 3's narrower lines.
  EXPECT_EQ(Lines(ContentLines(turning, 85), 8)[6],
            "О Центровать торец, выдерживая центровое отверстие А3,15 ГОСТ 14034-74");
  // The operation's tools once each, by kind then designation.
  const std::vector<CardLine> tools = ToolListLines(turning, 1000);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(Cp1251ToUtf8(tools[0].text),
            "Патрон 7100-0009 ГОСТ 2675-80; Патрон сверлильный трёхкулачковый 16-В18 ГОСТ 8522-79; "
            "Ключ к патрону токарному трёхкулачковому; Резец подрезной отогнутый 25х16 Т15К6 ГОСТ "
            "18880-73; Сверло центровочное А 3,15 Р6М5 ГОСТ 14952-75; Штангенциркуль "
            "ШЦ-III-500-0,1 ГОСТ 166-89");
  // The demo's routes keep every transition in its operation.
  for (const RouteOperation& op : ops) EXPECT_TRUE(RouteLevelLines(op, 120).empty());
}

TEST_F(DemoTest, BushingReads) {
  Load("DMZ741124002");
  EXPECT_FALSE(session_.operations.empty());
  for (const RouteOperation& op : session_.operations) {
    EXPECT_EQ(op.fields.at("Опер").size(), 4u);
    EXPECT_FALSE(ContentLines(op, 120).empty());
  }
}

}  // namespace
}  // namespace sovir::documents
