// The main editor's display lines: the text of every line code from
// hand-made blocks in both norming modes, wrapping, tool grouping with the
// set markup, and the headers with the transition values laid in.
#include "workstation/core/displaylines.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "refdb/records_concepts.h"
#include "resources/catalogues.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

using Entries = std::vector<std::pair<uint16_t, Value>>;

Value T(const char* utf8) {
  return Value::Text(W(utf8));
}
Value I(int32_t v) {
  return Value::Integer(v);
}
Value R(double v) {
  return Value::Real(v);
}
std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

// "code|text" of each line, UTF-8.
std::vector<std::string> Shown(const std::vector<TFullListItem>& items) {
  std::vector<std::string> out;
  for (const TFullListItem& i : items)
    out.push_back(Cp1251ToUtf8(std::string(1, static_cast<char>(i.code)) + "|" + i.text));
  return out;
}

class DisplayLinesTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    // Hardness kinds: 1 | HRC, 2 | HB.
    AddIntConcept(140, 1, 2).list = 2;
    int64_t key = 140000;
    for (const char* comment : {"HRC", "HB"}) {
      ConsvalRecord r;
      r.key = key;
      r.value = I(static_cast<int32_t>(key - 140000 + 1));
      r.comment = comment;
      Add(r);
      ++key;
    }
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/plans/", "P", false));
  }

  PlanLine* Add(uint8_t kind, const Entries& entries) {
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(Plan().last, line);
    if (kind == kOperationEndKind) return line;
    ValueBlock b;
    InitBlock(b, kind);
    for (const auto& [code, v] : entries) AddEntry(b, code, v);
    WriteBackLine(line, b);
    return line;
  }
  using DesignTest::Add;
};

TEST_F(DisplayLinesTest, OperationLinesShowPlaceNumberCodeNameAndDocument) {
  struct Case {
    const char* name;
    Entries entries;
    std::string operation, document;
  };
  const std::string longDocument(60, 'D');
  const Case cases[] = {
      {"all fields",
       {{80, I(12)},
        {81, I(3)},
        {714, I(7)},
        {1961, I(5)},
        {102, I(4110)},
        {2040, T("Токарная черновая обработка вала ступенчатого")},
        {2041, T("ПР-17")},
        {2043, Value::Text(longDocument)},
        {2049, T("123")}},
       W("0012 03  07  0005  4110  Токарная черновая обработка ва  ПР-17") + Blanks(19),
       std::string(55, 'D') + Blanks(3) + "123" + Blanks(13)},
      {"none values and missing ones",
       {{80, I(9999)},
        {81, I(99)},
        {714, I(99)},
        {1961, I(120)},
        {102, I(65535)},
        {2040, T("Контроль")}},
       Blanks(13) + "0120" + Blanks(8) + W("Контроль") + Blanks(24 + 24),
       Blanks(58 + 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanLine* op = Add(kOperationKind, c.entries);
    std::vector<TFullListItem> items = BuildDisplayLines(op, 60, 2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].code, kCodeOperation);
    EXPECT_EQ(items[0].text, c.operation);
    EXPECT_EQ(items[0].colourTag, "%$FF0000%");
    EXPECT_EQ(items[1].code, kCodeDocument);
    EXPECT_EQ(items[1].text, c.document);
    EXPECT_EQ(items[1].colourTag, "");
    for (const TFullListItem& i : items) {
      EXPECT_EQ(i.line, op);
      EXPECT_EQ(i.shown, i.code);
      EXPECT_EQ(i.bookmark, 0);
    }
  }
}

TEST_F(DisplayLinesTest, EquipmentLineTakesTheSecondBlockThenTheOperationAndRefersToTheOperation) {
  struct Case {
    const char* name;
    Entries operation, second;
    std::string expected;
  };
  const Entries equipment = {
      {2045, T("16К20Ф3С32-1234")}, {2046, T("Токарный станок с ЧПУ")}, {2048, T("Эмульсия")}};
  Entries withHardness = equipment;
  withHardness.push_back({141, R(45.3)});
  withHardness.push_back({142, R(1000)});
  const std::string head = W("16К20Ф3С32-123 Токарный станок с  Эмульсия") + Blanks(18);
  const Case cases[] = {
      // The kind from the operation block: its text from the value list.
      {"hardness", {{140, I(2)}}, withHardness, head + " HB    45.3  " + Blanks(6)},
      {"no hardness kind", {{141, R(45.3)}}, equipment, head + Blanks(18)},
      {"kind without a list entry",
       {},
       {{140, I(7)}, {141, R(0)}, {142, R(999.9)}},
       Blanks(60 + 7 + 6) + "999.9 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanLine* op = Add(kOperationKind, c.operation);
    PlanLine* second = Add(kEquipmentKind, c.second);
    std::vector<TFullListItem> items = BuildDisplayLines(second, 60, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].code, kCodeEquipment);
    EXPECT_EQ(items[0].text, c.expected);
    EXPECT_EQ(items[1].code, kCodeNorms);
    for (const TFullListItem& i : items) {
      EXPECT_EQ(i.line, op);
      EXPECT_EQ(i.source, second);
    }
  }
}

TEST_F(DisplayLinesTest, NormLineFieldsAndWidthsFollowTheNormingMode) {
  Add(kOperationKind, {});
  PlanLine* second = Add(kEquipmentKind, {{1960, I(2)},
                                          {2044, T("Токарь-универсал")},
                                          {82, I(4)},
                                          {184, I(12)},
                                          {273, I(1)},
                                          {78, R(0.8)},
                                          {86, I(1)},
                                          {72, I(3)},
                                          {271, R(1.26)},
                                          {278, R(12.5)},
                                          {279, R(3.1416)},
                                          {280, R(2.5)},
                                          {1964, R(0.6416)}});
  const std::pair<int, std::string> cases[] = {
      {1, W("2   Токар  4     12    1   0.8  1     3     1.26       12.5       3.1416    ")},
      {2, W("2   Токар 4   12   1   0.8 1    3    1.3 12.5     2.5      0.6416   3.1416  ")},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    std::vector<TFullListItem> items = BuildDisplayLines(second, 60, mode);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].text, expected);
    EXPECT_EQ(DisplayHeader(items[1], mode), CatalogueText(mode == 1 ? 3053 : 3054));
  }
}

TEST_F(DisplayLinesTest, LongTransitionTextGivesSeveralLinesWithTheValuesAndHeaderOfTheMode) {
  Add(kOperationKind, {});
  PlanLine* t =
      Add(kTransitionKind, {{2056, T("Точить поверхность 1 предварительно, выдерживая размер 5")},
                            {103, I(215)},
                            {286, R(0.25)},
                            {283, R(1.5)},
                            {285, R(1000)}});
  struct Case {
    int mode;
    std::string values, header;
  };
  const Case cases[] = {
      {1, "215       0.25      1.5       ",
       W(" Содержание перехода           |Код  215        |Тв 0.25      |Тнш 1.5       ")},
      // То above 999.9999 is left blank.
      {2, "215       0.25                ",
       W(" Содержание перехода           |Код  215        |Tв 0.25      |То            ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<TFullListItem> items = BuildDisplayLines(t, 20, c.mode);
    // The first piece fills the column exactly.
    EXPECT_EQ(Shown(items), (std::vector<std::string>{"О|Точить поверхность 1", "О|предварительно,",
                                                      "О|выдерживая размер 5"}));
    for (const TFullListItem& i : items) {
      EXPECT_EQ(i.shown, kCodeTransition);
      EXPECT_EQ(i.line, t);
      EXPECT_EQ(i.values, c.values);
      EXPECT_EQ(DisplayHeader(i, c.mode), c.header);
    }
  }
}

TEST_F(DisplayLinesTest, RegimesLineTakesDiameterLengthAndTimesFromItsTransition) {
  struct Case {
    const char* name;
    int mode;
    Entries transition, regimes;
    std::string expected;
  };
  const Entries transition = {{94, R(50)}, {93, R(120.5)}, {286, R(0.25)}, {285, R(1.2345)}};
  const Entries regimes = {{290, I(12)},  {265, R(2.5)}, {259, I(3)},
                           {62, R(0.35)}, {63, R(800)},  {287, R(125.66)}};
  const std::string mode1 = "12   50       120.5     2.5     3  0.35     800     125.66 ";
  const Case cases[] = {
      {"mode 1", 1, transition, regimes, mode1},
      {"mode 2 adds Тв and То", 2, transition, regimes, mode1 + " 0.25    1.2345"},
      {"values that are not positive or out of range are blank",
       2,
       {{94, R(0)}, {93, R(-3)}, {285, R(0)}},
       {{290, I(1000)}, {265, R(-1)}, {259, I(0)}, {62, R(0.1)}},
       Blanks(3 + 2 + 7 + 2 + 8 + 2 + 6 + 2 + 2 + 1) + "0.1     " +
           Blanks(1 + 7 + 1 + 7 + 1 + 7 + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Add(kTransitionKind, c.transition);
    Add(kToolKind, {{2059, T("Резец")}, {1980, I(1)}});
    PlanLine* r = Add(kRegimeKind, c.regimes);
    std::vector<TFullListItem> items = BuildDisplayLines(r, 60, c.mode);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].code, kCodeRegimes);
    EXPECT_EQ(Cp1251ToUtf8(items[0].text), c.expected);
    EXPECT_EQ(items[0].values, "");
    EXPECT_EQ(DisplayHeader(items[0], c.mode), CatalogueText(3059));
  }
}

TEST_F(DisplayLinesTest, ToolsAreGroupedByKindWithSetsMarkedAcrossBrokenLines) {
  PlanLine* t =
      Add(kTransitionKind,
          {{2056, T("Сверлить")}, {103, I(7)}, {286, R(0.25)}, {283, R(2)}, {285, R(1.2345)}});
  PlanLine* first = Add(kToolKind, {{2059, T(" Калибр-пробка ")}, {1980, I(3)}, {1981, I(0)}});
  PlanLine* second = Add(kToolKind, {{2059, T("Резец 2102-0055")}, {1980, I(1)}});
  Add(kToolKind, {{2059, T("Набор сверл Р6М5")}, {1980, I(1)}, {1981, I(1)}});
  Add(kToolKind, {{2059, T("Патрон")}, {1980, I(2)}});
  Add(kRegimeKind, {});

  EXPECT_TRUE(BuildDisplayLines(second, 25, 2).empty());
  ASSERT_EQ(FirstToolLine(t), first);
  ASSERT_EQ(TransitionOf(second), t);

  std::vector<TFullListItem> items = BuildDisplayLines(first, 25, 2);
  EXPECT_EQ(Shown(items),
            (std::vector<std::string>{"Т|Резец 2102-0055; &1Набор& ", "Т|&1сверл Р6М5; &Патрон;",
                                      "Т|Калибр-пробка;"}));
  for (const TFullListItem& i : items) {
    EXPECT_EQ(i.line, first);
    EXPECT_EQ(i.values, "7         0.25      1.2345    ");
  }
  // The tool header gets Тв and the last time, not the code.
  EXPECT_EQ(DisplayHeader(items[1], 2),
            W(" Инструмент на переход                          |Tв 0.25      |То  1.2345    "));
  EXPECT_EQ(DisplayHeader(BuildDisplayLines(first, 25, 1)[0], 1),
            W(" Инструмент на переход                          |Тв 0.25      |Тнш 2         "));

  // Wide enough for all: one line; the set closed before the next tool.
  EXPECT_EQ(
      Shown(BuildDisplayLines(first, 200, 2)),
      (std::vector<std::string>{"Т|Резец 2102-0055; &1Набор сверл Р6М5; &Патрон; Калибр-пробка;"}));
}

TEST_F(DisplayLinesTest, MarkersAndOperationEnd) {
  PlanLine* begin = Add(kSubOperationBeginKind, {{2056, T("Субоперация 1")}});
  PlanLine* end = Add(kOperationEndKind, {});
  PlanLine* title = Plan().first->next;

  std::vector<TFullListItem> items = BuildDisplayLines(begin, 60, 2);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].code, 'S');
  EXPECT_EQ(items[0].shown, ' ');
  EXPECT_EQ(Cp1251ToUtf8(items[0].text), "Субоперация 1");
  EXPECT_EQ(DisplayHeader(items[0], 2), CatalogueText(3058));

  items = BuildDisplayLines(end, 60, 2);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].code, '-');
  EXPECT_EQ(items[0].shown, '-');
  EXPECT_EQ(items[0].text, "");
  EXPECT_EQ(DisplayHeader(items[0], 2), CatalogueText(3057));

  EXPECT_TRUE(BuildDisplayLines(title, 60, 2).empty());
}

TEST(WrapText, BreaksAtBlanksAndCutsLongWords) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"abc def", 3, {"abc", "def"}},
      {"abcd efgh", 4, {"abcd", "efgh"}},
      {"abcdefgh", 3, {"abc", "def", "gh"}},
      {"ab  cd ", 4, {"ab", "cd"}},
      {"ab cdefgh", 4, {"ab", "cdef", "gh"}},
      {"  ab", 10, {"  ab"}},
      {"", 5, {""}},
      {"abc def", 0, {"abc def"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrapText(c.text, c.width), c.pieces) << '"' << c.text << "\" " << c.width;
}

}  // namespace
}  // namespace sovir::test
