// The layout on the small form: numbering at placement, bands moved whole
// to the next sheet, filler that never starts a sheet, first and following
// variants, totals filled after the last band, fitting.
#include "documents/report/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/report/pagedump.h"
#include "documents/report/textfit.h"
#include "tests/report/report_fixture.h"

namespace sovir::report {
namespace {

FormTemplate Small() {
  TemplateResult r = LoadTemplate(testing::kSmallForm, testing::SmallSupplies());
  EXPECT_EQ(r.error, kTemplateOk) << r.detail;
  return *r.form;
}

Line A(const std::string& name) {
  return {"A", {{"Name", name}}};
}

// The body texts of a page as "number:name" rows, top to bottom.
std::vector<std::string> Rows(const Page& page) {
  std::vector<std::string> rows;
  for (const TextItem& t : page.texts) {
    if (t.box.y < 100 || t.box.y >= 900) continue;  // header and footer
    if (t.box.x == 0)
      rows.push_back(t.text + ":");
    else if (!rows.empty())
      rows.back() += t.text;
  }
  return rows;
}

const TextItem* TextAt(const Page& page, int x, int y) {
  for (const TextItem& t : page.texts)
    if (t.box.x == x && t.box.y == y) return &t;
  return nullptr;
}

TEST(Layout, NumbersLinesWhereTheyArePlaced) {
  FormTemplate f = Small();
  Layout layout(f, {{"Title", "T"}});
  // Six rows on the first sheet (03..08): four single lines, then a band of
  // three does not fit the two rows left and moves whole.
  for (const char* n : {"a", "b", "c", "d"}) layout.AddLine(A(n));
  EXPECT_EQ(layout.NextNumber(), 7);
  EXPECT_EQ(layout.FreeSpace(), 200);
  EXPECT_EQ(layout.AddBand({A("e"), A("f"), A("g")}), kLayoutOk);
  layout.AddLine(A("h"));
  Document doc = layout.Finish();
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(Rows(doc.pages[0]), (std::vector<std::string>{"03:a", "04:b", "05:c", "06:d"}));
  // The moved band takes the next sheet's first numbers: none skipped.
  EXPECT_EQ(Rows(doc.pages[1]), (std::vector<std::string>{"01:e", "02:f", "03:g", "04:h"}));
}

TEST(Layout, FirstAndFollowingVariantsAndTotals) {
  FormTemplate f = Small();
  Layout layout(f, {{"Title", "One"}});
  layout.SetNextSheetValues({{"Title", "Next"}});
  for (int i = 0; i < 6 + 8 + 1; ++i) layout.AddLine(A("x"));
  layout.StartGroup({{"Title", "Two"}});
  layout.AddLine(A("y"));
  Document doc = layout.Finish();
  ASSERT_EQ(doc.pages.size(), 4u);
  // The header is the first variant's only: sheets 1 and 4 begin groups.
  const char* titles[] = {"One", nullptr, nullptr, "Two"};
  for (int p = 0; p < 4; ++p) {
    const TextItem* title = TextAt(doc.pages[p], 540, 10);
    if (!titles[p]) {
      EXPECT_EQ(title, nullptr) << p;
      continue;
    }
    ASSERT_NE(title, nullptr) << p;
    EXPECT_EQ(title->text, titles[p]);
    EXPECT_EQ(TextAt(doc.pages[p], 320, 10)->text, std::to_string(p + 1));
    EXPECT_EQ(TextAt(doc.pages[p], 430, 10)->text, "4");  // known only after the last band
  }
  // The footer's field takes the following sheets' value there only.
  const char* footers[] = {"One", "Next", "Next", "Two"};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(TextAt(doc.pages[p], 10, 960)->text, footers[p]) << p;
  EXPECT_EQ(Rows(doc.pages[1]).size(), 8u);
  EXPECT_EQ(Rows(doc.pages[2]), (std::vector<std::string>{"01:x"}));
  EXPECT_EQ(Rows(doc.pages[3]), (std::vector<std::string>{"03:y"}));
  // Every page carries the footer line of the "tail" block.
  for (const Page& p : doc.pages) EXPECT_EQ(p.lines.back().y1, 950);
}

TEST(Layout, FillerAndSeparatorsNeverStartASheet) {
  struct Case {
    int lines;
    const char* separator;
    int pages;
    int filled;  // numbered filler lines on the last page
  };
  const Case cases[] = {
      {0, "", 1, 6},     // an empty document is one sheet of filler
      {5, "", 1, 1},     // one row left
      {6, "", 1, 0},     // the sheet is full: no new sheet for filler
      {2, "sep", 1, 2},  // four rows left, filler + separator pairs
      {3, "sep", 1, 1},  // three rows left: rounded down to one pair
  };
  FormTemplate f = Small();
  for (const Case& c : cases) {
    Layout layout(f, {});
    for (int i = 0; i < c.lines; ++i) layout.AddLine(A("x"));
    EXPECT_EQ(layout.FillSheet("empty", c.separator), kLayoutOk);
    Document doc = layout.Finish();
    EXPECT_EQ(static_cast<int>(doc.pages.size()), c.pages) << c.lines << c.separator;
    EXPECT_EQ(static_cast<int>(Rows(doc.pages.back()).size()), c.lines + c.filled)
        << c.lines << c.separator;
  }
  // A separator is dropped at the foot of a full sheet and at the top of a
  // new one; the next line still takes the following number.
  Layout layout(f, {});
  for (int i = 0; i < 6; ++i) layout.AddLine(A("x"));
  layout.AddSeparator("sep");
  layout.AddLine(A("y"));
  layout.AddSeparator("sep");
  layout.AddLine(A("z"));
  Document doc = layout.Finish();
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(Rows(doc.pages[1]), (std::vector<std::string>{"01:y", "02:z"}));
  EXPECT_EQ(TextAt(doc.pages[1], 0, 300)->text, "02");  // the separator took row 2
}

TEST(Layout, RefusesUnknownKindsAndSplitsTallBands) {
  FormTemplate f = Small();
  Layout layout(f, {});
  EXPECT_EQ(layout.AddLine({"Z", {}}), kLayoutUnknownKind);
  EXPECT_EQ(layout.AddSeparator("Z"), kLayoutUnknownKind);
  Band tall(10, A("t"));
  EXPECT_EQ(layout.AddBand(tall), kLayoutBandTooTall);
  Document doc = layout.Finish();
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(Rows(doc.pages[0]).size(), 6u);
  EXPECT_EQ(Rows(doc.pages[1]).size(), 4u);
}

TEST(TextFit, CondensedThenSmallerThenReported) {
  const std::string text(20, 'W');
  const long natural = TextWidth(text, 100, false);
  // Generated widths: 'W' is 1933 of 2048 units in the regular face.
  EXPECT_EQ(natural, 20L * 1933 * 100 * 25400 / (2048 * 720));
  EXPECT_LT(TextWidth(text, 100, false), TextWidth(text, 100, true));
  const int natural01 = static_cast<int>(natural / 100) + 2 * kTextPadding + 1;
  struct Case {
    int width;
    Fit rule;
    bool condensed, smaller, overflow;
  };
  const Case cases[] = {
      {natural01, Fit::Shrink, false, false, false},
      {natural01 * 9 / 10, Fit::Shrink, true, false, false},
      {natural01 * 6 / 10, Fit::Shrink, true, true, false},
      {natural01 * 3 / 10, Fit::Shrink, true, true, true},
      {natural01 * 6 / 10, Fit::Condense, true, false, true},
      {natural01 * 9 / 10, Fit::Exact, false, false, true},
  };
  for (const Case& c : cases) {
    Fitted f = FitText(text, 100, false, c.width, c.rule);
    EXPECT_EQ(f.condensed, c.condensed) << c.width;
    EXPECT_EQ(f.smaller, c.smaller) << c.width;
    EXPECT_EQ(f.overflow, c.overflow) << c.width;
    EXPECT_GE(f.stretch, kMinStretch);
    if (!f.overflow) {  // what is set fits its box
      EXPECT_LE(TextWidth(text, f.size, false) * f.stretch / 100,
                (c.width - 2 * kTextPadding) * 100L);
    }
  }
  // The layout lists what it fitted, with the page and the cell.
  FormTemplate form = Small();
  Layout layout(form, {});
  layout.AddLine(A(std::string(200, 'W')));
  Document doc = layout.Finish();
  ASSERT_EQ(doc.fitted.size(), 1u);
  EXPECT_EQ(doc.fitted[0].kind, FitNote::Overflow);
  EXPECT_EQ(doc.fitted[0].where, "A.Name");
  EXPECT_TRUE(TextAt(doc.pages[0], 100, 300)->overflow);
}

TEST(PageDump, PinsTheModel) {
  // The dump is what golden tests of documents compare: every item and
  // attribute that changes the printed page appears in it.
  Document doc;
  doc.pages.resize(1);
  Page& p = doc.pages[0];
  p.width = 2970;
  p.height = 2100;
  p.rects.push_back({{200, 50, 2720, 2000}, 5});
  p.lines.push_back({200, 100, 2920, 100, 3});
  TextItem t;
  t.box = {360, 770, 1000, 85};
  t.text = "\xd2\xee\xea";  // "Ток" in CP1251
  t.stretch = 85;
  t.bold = t.overflow = true;
  t.align = Align::Center;
  p.texts.push_back(t);
  doc.fitted.push_back({FitNote::Smaller, 0, "А.Код", "\xd2"});
  EXPECT_EQ(DumpDocument(doc),
            "page 1 2970x2100\n"
            "rect 200,50 2720x2000 w5\n"
            "line 200,100-2920,100 w3\n"
            "text 360,770 1000x85 s100 x85 center middle \"Ток\" bold overflow\n"
            "fit 1 smaller А.Код \"Т\"\n");
}

}  // namespace
}  // namespace sovir::report
