// The tooling list, the list of documents and the kit card: their lines
// from small plans written for the case, and every document laid out on its
// compiled-in forms.
#include <gtest/gtest.h>

#include "documents/core/doclist.h"
#include "documents/core/documentreports.h"
#include "documents/core/kitcard.h"
#include "documents/core/toolinglist.h"
#include "tests/documents/plan_fixture.h"
#include "tests/foundation/test_support.h"

namespace sovir::documents {
namespace {

using namespace test;

DocumentsSession Session(PlanBytes& p) {
  DocumentsSession s;
  EXPECT_EQ(LoadPlanBytes(p.bytes(), s.image), 0);
  s.header = HeaderValues(s.image, s.settings, "P");
  s.operations = ReadRouteOperations(s.image);
  return s;
}

std::string U(const std::string& cp1251) {
  return Cp1251ToUtf8(cp1251);
}

TEST(ToolingList, SplitDesignation) {
  const struct {
    const char* text;
    const char* name;
    const char* code;
  } cases[] = {
      {"Резец подрезной_ГОСТ 18880-73_;", "Резец подрезной;", "ГОСТ 18880-73"},
      {"Оправка_7112-1456_ цанговая;", "Оправка цанговая;", "7112-1456"},
      {"Скоба 8113-0139;", "Скоба 8113-0139;", ""},
      {"Метчик_М6;", "Метчик_М6;", ""},  // one "_" is part of the name
  };
  for (const auto& c : cases) {
    const ToolingEntry e = SplitDesignation(W(c.text));
    EXPECT_EQ(U(e.name), c.name) << c.text;
    EXPECT_EQ(U(e.code), c.code) << c.text;
  }
}

PlanBytes ToolingPlan() {
  PlanBytes p;
  p.Title()
      .Operation({{1961, I(5)}})
      .Transition("Подрезать торец")
      .Tool("Резец подрезной_ГОСТ 18880-73_", 5)
      .Tool("Штангенциркуль ШЦ-I-125-0,1", 7)
      .Transition("Точить поверхность")
      .Tool("Резец подрезной_ГОСТ 18880-73_", 5)
      .Operation({{1961, I(10)}})
      .Transition("Контроль")
      .Operation({{1961, I(15)}})
      .Transition("Подрезать второй торец")
      .Tool("Резец подрезной_ГОСТ 18880-73_", 5);
  return p;
}

TEST(ToolingList, EachToolOncePerOperationAndEmptyOperations) {
  PlanBytes p = ToolingPlan();
  const DocumentsSession s = Session(p);
  std::vector<std::string> lines;
  for (const ToolingLine& l : ToolingLines(s.operations, 16, 8))
    lines.push_back((l.first ? "first " + l.operation + ": " : "") + U(l.name) + " | " + U(l.code));
  // The cutter once under operation 5 though two transitions use it, and
  // again under operation 15; its name and code broken at 16 and 8
  // characters, the code's lines beside the name's. Operation 10 has no
  // tools: one empty line.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "first 0005: Резец подрезной; | ГОСТ",
                       " | 18880-73",
                       "Штангенциркуль | ",
                       "ШЦ-I-125-0,1; | ",
                       " | ",
                       "first 0015: Резец подрезной; | ГОСТ",
                       " | 18880-73",
                   }));
}

TEST(DocumentList, OperationCardsThenTheToolingListOnce) {
  PlanBytes p;
  const std::string tooling = "ВО.ДМЗ.711141.001-ОЧЕНЬ-ДЛИННЫЙ-НОМЕР";  // 37 characters
  p.Title({}, {{2011, T(tooling.c_str())}})
      .Operation({{1961, I(5)}, {2049, T("ОК.01 ")}})
      .Transition("Отрезать")
      .Tool("Пила", 5)
      .Operation({{1961, I(10)}}, {{2049, T("ОК.02")}})
      .Transition("Точить")
      .Tool("Резец", 5);
  const DocumentsSession s = Session(p);
  std::vector<std::string> lines;
  for (const DocListLine& l : DocListLines(s.image))
    lines.push_back(U(l.designation + "|" + l.code));
  EXPECT_EQ(lines, (std::vector<std::string>{"ОК.01|ОК", "ОК.02|ОК",
                                             "ВО.ДМЗ.711141.001-ОЧЕНЬ-ДЛИНН|ВО", "ЫЙ-НОМЕР|"}));
}

PlanBytes KitPlan() {
  PlanBytes p;
  p.Title()
      .Operation({{1961, I(5)}, {80, I(12)}, {81, I(99)}, {714, I(3)}})
      .Transition("Собрать")
      .Block(kKitEntryKind, {{2060, T("К")},
                             {1936, R(1.5)},
                             {2061, T("Шайба плоская увеличенная класса А")},  // 34 characters
                             {2062, T("ГОСТ 6958-78")},
                             {1948, I(255)},
                             {2070, T("шт")},
                             {1949, I(1)},
                             {1946, I(4)},
                             {1947, R(0.126)},
                             {1937, I(50)},
                             {1938, I(200)},
                             {1939, R(2.5)}})
      .Operation({{1961, I(10)}, {80, I(9999)}})
      .Transition("Покрыть")
      .Block(kKitEntryKind,
             {{2060, T("М")}, {2061, T("Эмаль ПФ-115")}, {1947, R(0.05)}, {1937, I(50)}});
  return p;
}

TEST(KitCard, LinesOfTheKitEntries) {
  PlanBytes p = KitPlan();
  const DocumentsSession s = Session(p);
  const std::vector<KitLine> lines = KitLines(s.image, s.operations);
  ASSERT_EQ(lines.size(), 2u);
  auto text = [&](size_t i, const char* f) { return U(lines[i].fields.at(f)); };
  EXPECT_EQ(text(0, "St"), "К");
  EXPECT_EQ(text(0, "Ceh") + "/" + text(0, "Уч") + "/" + text(0, "Рм") + "/" + text(0, "Опер"),
            "0012//03/0005");
  EXPECT_EQ(text(0, "Pos"), "1.50");
  EXPECT_EQ(text(0, "Naim"), "Шайба плоская увеличенная кл");  // cut at 28
  EXPECT_EQ(text(0, "OPP"), "");                               // 255 is no value
  EXPECT_EQ(text(0, "Ev") + "/" + text(0, "En") + "/" + text(0, "KI"), "шт/1/4");
  EXPECT_EQ(text(0, "NRas"), "0.13");
  EXPECT_TRUE(lines[0].extraLine);
  EXPECT_EQ(text(0, "RazP") + "/" + text(0, "ObshP") + "/" + text(0, "TaktP"), "50/200/2.50");
  // Workshop 9999 is blank; without all three batch values no line Я.
  EXPECT_EQ(text(1, "Ceh") + "/" + text(1, "Опер"), "/0010");
  EXPECT_FALSE(lines[1].extraLine);
}

// The rows of a laid-out page's body, each row's texts joined by "|".
std::vector<std::string> BodyRows(const report::Page& page, int top, int bottom) {
  std::map<int, std::map<int, std::string>> rows;
  for (const report::TextItem& t : page.texts)
    if (t.box.y >= top && t.box.Bottom() <= bottom) rows[t.box.y][t.box.x] = U(t.text);
  std::vector<std::string> out;
  for (const auto& [y, cells] : rows) {
    std::string row;
    for (const auto& [x, text] : cells) row += (row.empty() ? "" : "|") + text;
    out.push_back(row);
  }
  return out;
}

TEST(SheetDocuments, ToolingListOnItsForms) {
  PlanBytes p = ToolingPlan();
  const DocumentsSession s = Session(p);
  for (int form : {1, 2}) {
    SCOPED_TRACE(form);
    DocumentOptions o;
    o.document = kToolingList;
    o.form = form;
    const LaidOut laid = LayOutDocument(s, o);
    ASSERT_EQ(laid.error, 0) << laid.detail;
    ASSERT_EQ(laid.pages.pages.size(), 1u);
    const report::Page& page = laid.pages.pages[0];
    const int width = form == 1 ? 2970 : 2100;
    EXPECT_EQ(page.width, width);
    const std::vector<std::string> rows =
        form == 1 ? BodyRows(page, 515, 700) : BodyRows(page, 375, 560);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "01|Т|0005|Резец подрезной;|ГОСТ 18880-73");  // the first tool beside its operation
    EXPECT_EQ(rows[1], "02|Штангенциркуль ШЦ-I-125-0,1;");
    for (const report::FitNote& f : laid.pages.fitted)
      EXPECT_NE(f.kind, report::FitNote::Overflow) << f.where;
  }
}

TEST(SheetDocuments, KitCardWithTheBatchLine) {
  PlanBytes p = KitPlan();
  const DocumentsSession s = Session(p);
  DocumentOptions o;
  o.document = kKitCard;
  const LaidOut laid = LayOutDocument(s, o);
  ASSERT_EQ(laid.error, 0) << laid.detail;
  const std::vector<std::string> rows = BodyRows(laid.pages.pages.at(0), 600, 860);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            "01|К|0012|03|0005|1.50|Шайба плоская увеличенная кл|ГОСТ 6958-78|шт|1|4|0.13");
  EXPECT_EQ(rows[1], "02|Я|50|200|2.50");
  EXPECT_EQ(rows[2], "03|М|0010|Эмаль ПФ-115|0.05");
}

// Every document of the demo shaft on every form: laid out without error,
// on pages of its form's size, no text running out of its cell.
class DemoDocumentsTest : public sovir::test::CoreTest {};

TEST_F(DemoDocumentsTest, EveryDocumentOfTheShaft) {
  DocumentsSession s;
  s.dbPath = std::string(SOVIR_DEMO_DIR) + "/demo-db/";
  OpenDatabase(s);
  ASSERT_FALSE(ErrorPending());
  s.plan = {std::string(SOVIR_DEMO_DIR) + "/demo-plans/", "DMZ711141001"};
  ASSERT_EQ(LoadPlan(s), 0);
  const struct {
    int document;
    int forms;
    int width, height;  // of form 1
  } cases[] = {
      {kTitlePage, 2, 2100, 2970},    {kToolingList, 2, 2970, 2100},
      {kKitCard, 2, 2970, 2100},      {kChangeRegister, 2, 2100, 2970},
      {kDocumentList, 2, 2100, 2970}, {kReserveTitle, 1, 2100, 2970},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(static_cast<int>(FormCaptions(c.document).size()), c.forms);
    for (int form = 1; form <= c.forms; ++form) {
      SCOPED_TRACE(std::to_string(c.document) + " form " + std::to_string(form));
      DocumentOptions o = DefaultDocumentOptions(s, c.document);
      o.form = form;
      const LaidOut laid = LayOutDocument(s, o);
      ASSERT_EQ(laid.error, 0) << laid.detail;
      ASSERT_FALSE(laid.pages.pages.empty());
      const bool portrait = c.document == kToolingList && form == 2;
      EXPECT_EQ(laid.pages.pages[0].width, portrait ? c.height : c.width);
      for (const report::FitNote& f : laid.pages.fitted)
        EXPECT_NE(f.kind, report::FitNote::Overflow) << f.where << " " << U(f.text);
    }
  }
}

}  // namespace
}  // namespace sovir::documents
