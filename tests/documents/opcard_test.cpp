// The operation card: the classes by code range, the content and inspection
// lines, the line widths and their fit into the forms' cells, the sheets
// counted per operation, and the templates' names checked when loaded.
#include <gtest/gtest.h>

#include "documents/core/opcardreport.h"
#include "documents/report/formtemplate.h"
#include "refdb/concept_codes.h"
#include "tests/documents/plan_fixture.h"

namespace sovir::documents {
namespace {

using namespace test;
namespace c = concepts;

DocumentsSession Session(PlanBytes& p) {
  DocumentsSession s;
  EXPECT_EQ(LoadPlanBytes(p.bytes(), s.image), 0);
  s.header = HeaderValues(s.image, s.settings, "P");
  s.operations = ReadRouteOperations(s.image);
  return s;
}

std::vector<CardOperation> Operations(PlanBytes& p) {
  return ReadCardOperations(Session(p).image);
}

// The texts of a page set in the box of a block's field on the sheet
// variant the page is.
std::string FieldText(const report::FormTemplate& form, const report::Page& page, bool first,
                      const std::string& field) {
  for (const std::string& name : (first ? form.first : form.next).blocks)
    for (const report::FormText& t : form.blocks.at(name).texts)
      if (t.field == field)
        for (const report::TextItem& item : page.texts)
          if (item.box == t.box) return Cp1251ToUtf8(item.text);
  return "<none>";
}

report::FormTemplate Builtin(const std::string& name) {
  report::TemplateResult t = report::LoadBuiltinTemplate(name, OperationCardSupplies());
  EXPECT_EQ(t.error, 0) << name << ": " << t.detail;
  return t.form ? *t.form : report::FormTemplate{};
}

TEST(OperationCard, CodeRangesFromTheQuestionnaire) {
  struct Case {
    const char *first, *second;
    bool set;
    int64_t from, to;
  } cases[] = {
      {"5000,5099", "", true, 5000, 5099},
      {"5000", "5099", true, 5000, 5099},
      {" 5000 , 5099 ", "1", true, 5000, 5099},
      {"5000,abc", "", true, 5000, 5000},
      {"5000", "", true, 5000, 5000},
      {"5000", "x", true, 5000, 5000},
      {"", "5099", false, 0, 0},
      {"abc,5099", "", false, 0, 0},
  };
  for (const Case& k : cases) {
    const CodeRange r = ParseCodeRange(k.first, k.second);
    EXPECT_EQ(r.set, k.set) << k.first << " / " << k.second;
    if (!k.set) continue;
    EXPECT_EQ(r.from, k.from) << k.first << " / " << k.second;
    EXPECT_EQ(r.to, k.to) << k.first << " / " << k.second;
  }
  const CodeRange r = ParseCodeRange("5000,5099", "");
  EXPECT_TRUE(r.Contains(5000) && r.Contains(5099));
  EXPECT_FALSE(r.Contains(4999) || r.Contains(5100));
  EXPECT_FALSE(CodeRange{}.Contains(0));
}

TEST(OperationCard, InspectionOperationPrintsOnTheInspectionCardWhenAsked) {
  PlanBytes p;
  p.Title().Operation({{1961, I(5)}, {102, I(5000)}}).Transition("Контролировать размер 25h9");
  DocumentsSession s = Session(p);
  s.settings.inspection = ParseCodeRange("5000,5099", "");
  const std::vector<CardOperation> ops = ReadCardOperations(s.image);
  ASSERT_EQ(ops.size(), 1u);
  struct Case {
    int form;
    bool inspection, fitter;
    OperationCardKind kind;
    const char* gost;
  } cases[] = {
      {1, true, false, OperationCardKind::Inspection, "3.1502-85 ФОРМА 2"},
      {1, false, false, OperationCardKind::Machining, "3.1404-86 ФОРМА 3"},
      {2, false, true, OperationCardKind::Machining, "3.1404-86 ФОРМА 2"},
      {3, true, true, OperationCardKind::Machining, "<none>"},
  };
  for (const Case& k : cases) {
    OperationCardOptions o{.form = k.form, .fitter = k.fitter, .inspection = k.inspection};
    EXPECT_EQ(CardKindOf(ops[0], s.settings, o), k.kind) << k.gost;
    const LaidOut card = LayOutOperationCard(s, o);
    ASSERT_EQ(card.error, 0) << card.detail;
    ASSERT_EQ(card.pages.pages.size(), 1u);
    EXPECT_EQ(FieldText(Builtin(OperationCardTemplate(k.kind, k.form)), card.pages.pages[0], true,
                        "cGOST"),
              k.gost);
  }
  // The system's own form: "3 САПР", then "2A САПР" with a Latin A.
  const CardTitles own = TitlesOf(OperationCardKind::Machining, 3);
  EXPECT_EQ(Cp1251ToUtf8(own.firstNN), "3 САПР");
  EXPECT_EQ(own.laterNN, "2A " + W("САПР"));
  // The fitter's range comes first when both hold the code.
  s.settings.fitter = ParseCodeRange("4000", "6000");
  OperationCardOptions both{.fitter = true, .inspection = true};
  EXPECT_EQ(CardKindOf(ops[0], s.settings, both), OperationCardKind::Fitter);
}

TEST(OperationCard, InspectionLinesSetTextToolsCodeAndTimeSideBySide) {
  PlanBytes p;
  p.Title()
      .Operation({{1961, I(5)}})
      .Transition("@00000012Контролировать диаметр 25h9 (#2)", {{c::kMainTime, R(1.5)}})
      .Tool("Калибр-скоба 25h9", 7)
      .Tool("Штангенциркуль ШЦ-I-125-0,1 ГОСТ 166-89", 7)
      .Transition("Контроль ОТК", {{c::kAuxiliaryTime, R(0.3)}})
      .Operation({{1961, I(10)}});
  const std::vector<CardOperation> ops = Operations(p);
  ASSERT_EQ(ops.size(), 2u);
  std::vector<std::vector<std::string>> got;
  for (const InspectionLine& l : InspectionLines(ops[0]))
    got.push_back({Cp1251ToUtf8(l.per), Cp1251ToUtf8(l.in), l.pk, l.totv});
  EXPECT_EQ(got,
            (std::vector<std::vector<std::string>>{
                {"1. Контролировать диаметр 25h9 (#2)", "Калибр-скоба 25h9", "00000012", "1.50"},
                {"", "Штангенциркуль ШЦ-I-125-0,1 ГОСТ 166-89", "", ""},
                {"2. Контроль ОТК", "", "", "0.30"}}));
  // An operation without lines: one line of seven blanks.
  const std::vector<InspectionLine> empty = InspectionLines(ops[1]);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].per, "       ");
}

std::vector<std::string> Texts(const std::vector<OperationLine>& lines) {
  std::vector<std::string> out;
  for (const OperationLine& l : lines) {
    std::string s = Cp1251ToUtf8(l.letter) + "|" + Cp1251ToUtf8(l.text);
    if (l.timed) s += "|" + l.mainTime + "|" + l.auxTime;
    if (!l.regime.n.empty()) s += "|" + RegimeText(l.regime);
    out.push_back(s);
  }
  return out;
}

TEST(OperationCard, ContentLines) {
  PlanBytes p;
  p.Title()
      .Operation({{1961, I(5)}})
      .Transition("Установить заготовку", {{c::kMainTime, R(1.25)}, {c::kAuxiliaryTime, R(0.5)}})
      .Tool("Патрон", 2)
      .Tool("Резец", 1)
      .Block(kRegimeKind, {{c::kSpeed, R(1000)}})
      .Transition("$Снять деталь")
      .Transition("Точить поверхность начисто", {{c::kAuxiliaryTime, R(0.2)}})
      .Operation({{1961, I(10)}});
  const std::vector<CardOperation> ops = Operations(p);
  ASSERT_EQ(ops.size(), 2u);
  struct Case {
    const char* what;
    ContentOptions options;
    std::vector<std::string> lines;
  } cases[] = {
      {"numbers, none after $, tools by kind",
       {.width = 60},
       {"О|1. Установить заготовку", "Т|Резец;", "Т|Патрон;", "О|Снять деталь",
        "О|2. Точить поверхность начисто"}},
      {"a regime line after a transition that has one",
       {.width = 60, .regimeLines = true},
       {"О|1. Установить заготовку", "Т|Резец;", "Т|Патрон;", "Р||;; ;;;;1000;", "О|Снять деталь",
        "О|2. Точить поверхность начисто"}},
      // 38 less 18: 20 characters; the last line of a transition carries
      // its times.
      {"times on the lines",
       {.width = 38, .timesOnLines = true},
       {"О|1. Установить", "О|заготовку|1.250|0.500", "Т|Резец;", "Т|Патрон;", "О|Снять деталь||",
        "О|2. Точить", "О|поверхность начисто||0.200"}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Texts(OperationContentLines(ops[0], k.options)), k.lines) << k.what;
  EXPECT_EQ(Texts(OperationContentLines(ops[1], {})), (std::vector<std::string>{"|       "}));
}

TEST(OperationCard, RegimeValuesKeepTheirOwnCells) {
  // n = 1000 with two decimals once took seven characters of a six-character
  // place and moved every later value.
  PlanBytes p;
  p.Title()
      .Operation({{1961, I(5)}})
      .Transition("Точить", {{c::kDiameter, R(50)}, {c::kLength, R(120)}})
      .Tool("Резец", 1)
      .Block(kRegimeKind, {{c::kToolNumber, I(1)},
                           {c::kDepth, R(1.5)},
                           {c::kPasses, R(2)},
                           {c::kFeed, R(0.25)},
                           {c::kSpeed, R(1000)},
                           {c::kVelocity, R(157.08)}});
  DocumentsSession s = Session(p);
  s.settings.cuttingLines = true;
  const std::vector<CardOperation> ops = ReadCardOperations(s.image);
  ASSERT_TRUE(ops.at(0).transitions.at(0).regime);
  const RegimeValues& r = *ops[0].transitions[0].regime;
  EXPECT_EQ(RegimeText(r), "1;50.00; 120;1.5;2;0.25;1000;157.08");

  const report::FormTemplate form = Builtin("oper-form3");
  const LaidOut card = LayOutOperationCard(s, {}, [&](const std::string&) {
    return report::TemplateResult{form, 0, ""};
  });
  ASSERT_EQ(card.error, 0) << card.detail;
  const report::LineKind& kind = form.lines.at("Р");
  const std::map<std::string, std::string> want = {{"ПИ", "1"},   {"DB", "50.00"}, {"L", "120"},
                                                   {"t", "1.5"},  {"i", "2"},      {"S", "0.25"},
                                                   {"n", "1000"}, {"v", "157.08"}};
  for (const report::FormText& cell : kind.cells) {
    if (!want.count(cell.field)) continue;
    bool found = false;
    for (const report::TextItem& t : card.pages.pages.at(0).texts)
      found = found || (t.box.x == cell.box.x && t.text == want.at(cell.field) && !t.overflow);
    EXPECT_TRUE(found) << cell.field;
  }
}

TEST(OperationCard, LineWidthsByFormAndFontSize) {
  struct Case {
    int form, size;
    size_t width;
  } cases[] = {{1, 9, 190},  {1, 10, 152}, {1, 11, 152}, {1, 12, 125}, {1, 13, 100}, {1, 14, 110},
               {2, 13, 100}, {3, 9, 120},  {3, 11, 105}, {3, 12, 90},  {3, 13, 60},  {3, 14, 70}};
  for (const Case& k : cases)
    EXPECT_EQ(OperationLineWidth(k.form, k.size), k.width) << k.form << " " << k.size;
}

TEST(OperationCard, FullLinesFitTheirCellsAtEverySize) {
  // Wide letters, full lines: the widest a transition's lines get.
  std::string text;
  while (text.size() < 600) text += "Шлифовать поверхность Ж выдерживая размер 25Ш ";
  PlanBytes p;
  p.Title().Operation({{1961, I(5)}}).Transition(text.c_str());
  DocumentsSession s = Session(p);
  for (int timed = 0; timed <= 1; ++timed)
    for (int form = 1; form <= 3; ++form)
      for (int size = 10; size <= 14; ++size) {
        s.fontSize = size;
        s.settings.operationCardLayout = timed;
        OperationCardOptions o{.form = form};
        const LaidOut card = LayOutOperationCard(s, o);
        ASSERT_EQ(card.error, 0) << card.detail;
        for (const report::FitNote& f : card.pages.fitted)
          EXPECT_NE(f.kind, report::FitNote::Overflow)
              << "form " << form << " size " << size << " " << f.where << ": " << f.text.size();
      }
}

TEST(OperationCard, SheetsAreCountedPerOperation) {
  PlanBytes p;
  p.Title().Operation({{1961, I(5)}});
  for (int i = 0; i < 14; ++i) p.Transition("Точить").Tool("Резец", 1);
  p.Operation({{1961, I(10)}}).Transition("Контроль");
  const DocumentsSession s = Session(p);
  const LaidOut card = LayOutOperationCard(s, {});
  ASSERT_EQ(card.error, 0) << card.detail;
  ASSERT_EQ(card.pages.pages.size(), 3u);
  const report::FormTemplate form = Builtin("oper-form3");
  const struct {
    bool first;
    const char *sheet, *sheets;
  } want[] = {{true, "1", "2"}, {false, "2", "2"}, {true, "1", "1"}};
  for (size_t i = 0; i < 3; ++i) {
    const report::Page& page = card.pages.pages[i];
    EXPECT_EQ(FieldText(form, page, want[i].first, "Sheet"), want[i].sheet) << i;
    EXPECT_EQ(FieldText(form, page, want[i].first, "Sheets"), want[i].sheets) << i;
  }
  // Later sheets of the first operation are 2А; each operation's first line is 01.
  EXPECT_EQ(FieldText(form, card.pages.pages[1], false, "cGOST"), "3.1404-86 ФОРМА 2А");
}

TEST(OperationCard, TemplatesNameOnlyWhatTheCardSupplies) {
  for (const char* name :
       {"oper-form3", "oper-form2", "oper-sapr", "oper-control", "oper-fitter"}) {
    const report::FormTemplate form = Builtin(name);
    // Whole lines fill each body, so the last line ends on the footer.
    for (const report::Body* b : {&form.first.body, &form.next.body})
      EXPECT_EQ((b->bottom - b->top) % form.pitch, 0) << name;
  }
  // A misspelt variable is refused, not printed as some other value.
  const char* misspelt = R"({"page": {"width": 1000, "height": 1000}, "pitch": 100,
    "blocks": {"b": {"from": "estimate", "texts": [{"box": [0, 0, 100, 50], "field": "Kontrr"}]}},
    "sheets": {"first": {"blocks": ["b"], "body": {"left": 0, "right": 1000, "top": 100,
                                                   "bottom": 900}}},
    "lines": {}})";
  const report::TemplateResult r = report::LoadTemplate(misspelt, OperationCardSupplies());
  EXPECT_EQ(r.error, report::kTemplateUnknownName) << r.detail;
}

}  // namespace
}  // namespace sovir::documents
