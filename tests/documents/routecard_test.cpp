#include "documents/core/routecard.h"

#include <gtest/gtest.h>

#include "tests/documents/plan_fixture.h"

namespace sovir::documents {
namespace {

using namespace test;

std::vector<std::string> Shown(const std::vector<CardLine>& lines) {
  std::vector<std::string> out;
  for (const CardLine& l : lines) out.push_back(Cp1251ToUtf8(l.letter + " " + l.text));
  return out;
}

std::vector<RouteOperation> Read(PlanBytes& p) {
  PlanImage plan;
  EXPECT_EQ(LoadPlanBytes(p.bytes(), plan), 0);
  return ReadRouteOperations(plan);
}

// One turning operation: tools of several kinds, some without a kind, a
// route-level transition marked each way, and a sub-operation.
PlanBytes Turning() {
  PlanBytes p;
  p.Title()
      .Operation({{80, I(9999)},
                  {81, I(1)},
                  {714, I(99)},
                  {1961, I(10)},
                  {102, I(4110)},
                  {2040, T("Токарная")}},
                 {{2045, T("381010")}, {2046, T("16К20")}, {279, R(12.345)}, {278, R(0)}})
      .Transition("$Точить торец")
      .Tool("Скоба 8113-0001", 7)
      .Tool("Резец 2102-0005", 5)
      .ToolWithoutKind("Резец 2102-0001", 0)  // the kind of the tool before it
      .Tool("Особый", 9)
      .Block(kSubOperationBeginKind, {})
      .Transition("Точить фаску")
      .ToolWithoutKind("Патрон 7100-0005", 10100001)  // first: table 1010, a fixture
      .Tool("Резец 2102-0005", 5)
      .ToolWithoutKind("Резец без вида", 0)
      .Block(kSubOperationEndKind, {})
      .Transition("Зачистить заусенцы")
      .ToolWithoutKind("Напильник", 0)  // first and no table: kind 1
      .Transition("@Контроль ОТК")
      .Transition("Промыть деталь", {{1971, I(1)}});
  return p;
}

TEST(RouteCardData, ContentLinesPerTransitionByToolKind) {
  PlanBytes p = Turning();
  std::vector<RouteOperation> ops = Read(p);
  ASSERT_EQ(ops.size(), 1u);
  const RouteOperation& op = ops[0];
  ASSERT_EQ(op.transitions.size(), 5u);  // the sub-operation markers are no transitions
  EXPECT_EQ(Shown(ContentLines(op, 120)),
            (std::vector<std::string>{"О Точить торец", "Т Резец 2102-0005; Резец 2102-0001;",
                                      "Т Скоба 8113-0001;", "Т Особый;", "О Точить фаску",
                                      "Т Патрон 7100-0005;", "Т Резец 2102-0005; Резец без вида;",
                                      "О Зачистить заусенцы", "Т Напильник;"}));
  EXPECT_EQ(Shown(ContentLines(op, 120, true)),
            (std::vector<std::string>{"О Точить торец", "О Точить фаску", "О Зачистить заусенцы"}));
  EXPECT_EQ(Shown(RouteLevelLines(op, 120)),
            (std::vector<std::string>{"О Контроль ОТК", "О Промыть деталь"}));
  // Each tool once, by kind then designation, unknown kinds last.
  EXPECT_EQ(Shown(ToolListLines(op, 120)),
            (std::vector<std::string>{"Т Напильник; Патрон 7100-0005; Резец 2102-0001; "
                                      "Резец 2102-0005; Резец без вида; Скоба 8113-0001; Особый"}));
  EXPECT_EQ(
      Shown(ToolListLines(op, 30)),
      (std::vector<std::string>{"Т Напильник; Патрон 7100-0005;", "Т Резец 2102-0001; Резец 2102",
                                "Т -0005; Резец без вида; Скоба", "Т 8113-0001; Особый"}));
}

TEST(RouteCardData, OperationFields) {
  PlanBytes p = Turning();
  Variables f = Read(p)[0].fields;
  EXPECT_EQ(f["Ceh"], "");  // 9999
  EXPECT_EQ(f["Уч"], "01");
  EXPECT_EQ(f["Рм"], "");  // 99
  EXPECT_EQ(f["Опер"], "0010");
  EXPECT_EQ(Cp1251ToUtf8(f["Код"]), " 4110 Токарная");
  EXPECT_EQ(Cp1251ToUtf8(f["Код_оборудования"]), "381010      16К20");
  EXPECT_EQ(f["Тшт"], "12.35");
  EXPECT_EQ(f["Тпз"], "");
  EXPECT_EQ(Cp1251ToUtf8(Read(p)[0].listText), "0010   Токарная");
}

std::vector<BandKind> Kinds(const std::vector<CardBand>& bands) {
  std::vector<BandKind> k;
  for (const CardBand& b : bands) k.push_back(b.kind);
  return k;
}

TEST(RouteCardData, BandsOfBothCards) {
  using B = BandKind;
  PlanBytes p = Turning();
  const std::string document(150, 'D');
  p.Operation({{1961, I(15)}, {2043, Value::Text(document)}})
      .Transition("Сверлить")
      .Tool("Сверло", 5);
  const std::vector<RouteOperation> ops = Read(p);

  // Nothing checked: the route card prints operation and equipment lines.
  CardOptions route;
  std::vector<CardBand> bands = CardBands(ops, route);
  EXPECT_EQ(Kinds(bands),
            (std::vector<B>{B::RouteLevel, B::RouteLevel, B::Operation, B::Equipment, B::Closing,
                            B::Operation, B::Document, B::Equipment, B::Closing}));
  // A designation of 150 characters: 60 on the operation line, the rest after.
  EXPECT_EQ(bands[5].values["OD"], document.substr(0, 60));
  EXPECT_EQ(bands[6].values["ObDoc"], document.substr(60));
  // Form 3: 80 characters first.
  route.form = 3;
  EXPECT_EQ(CardBands(ops, route)[5].values["OD"], document.substr(0, 80));

  // The route-operation card prints every operation whole when none is checked.
  CardOptions whole;
  whole.kind = CardKind::RouteOperation;
  EXPECT_EQ(CardBands(ops, whole).size(), 14u + 6u);

  // Checked with tools after the transitions: О lines, then one tool list.
  CardOptions checked{.checked = {1}};
  checked.toolsAfter = true;
  bands = CardBands(ops, checked);
  ASSERT_EQ(bands.size(), 11u);
  EXPECT_EQ(Cp1251ToUtf8(bands[8].values["AB"] + bands[8].values["PPP"]), "ОСверлить");
  EXPECT_EQ(Cp1251ToUtf8(bands[9].values["AB"] + bands[9].values["PPP"]), "ТСверло");
  // Only the checked operation on the route-operation card; separators after
  // every numbered line.
  CardOptions one{.kind = CardKind::RouteOperation, .separators = true, .checked = {1}};
  bands = CardBands(ops, one);
  EXPECT_EQ(Kinds(bands), (std::vector<B>{B::Operation, B::Separator, B::Document, B::Separator,
                                          B::Equipment, B::Separator, B::Content, B::Separator,
                                          B::Content, B::Separator, B::Closing, B::Separator}));
}

}  // namespace
}  // namespace sovir::documents
