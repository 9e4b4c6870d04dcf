// The labour-intensity summary: times per operation, the piece time for the
// plan's batch, the totals by profession and grade, laid out on its form.
#include "documents/core/labour.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "refdb/concept_codes.h"
#include "tests/documents/plan_fixture.h"

namespace sovir::documents {
namespace {

using namespace test;
namespace c = concepts;

TEST(LabourSummary, TotalsByProfessionAndGrade) {
  PlanBytes p;
  p.Title({}, {{c::kBatchSize, I(10)}})
      .Operation({{1961, I(5)}, {2040, T("Токарная")}},
                 {{2044, T("18217")}, {82, I(3)}, {278, R(12)}, {279, R(4.5)}})
      .Operation({{1961, I(10)}, {2040, T("Токарная")}},
                 {{2044, T("18217")}, {82, I(3)}, {278, R(8)}, {279, R(2.5)}})
      .Operation({{1961, I(15)}, {2040, T("Слесарная")}},
                 {{2044, T("18466")}, {82, I(2)}, {279, R(1)}, {278, R(100000)}});
  DocumentsSession s;
  ASSERT_EQ(LoadPlanBytes(p.bytes(), s.image), 0);
  const LabourSummary sum = SummarizeLabour(s.image);
  ASSERT_EQ(sum.batch, 10);
  ASSERT_EQ(sum.rows.size(), 3u);
  EXPECT_EQ(sum.rows[2].setup, 0);  // out of the printable range
  ASSERT_EQ(sum.byProfession.size(), 2u);
  const LabourTotal& turner = sum.byProfession[0];
  EXPECT_EQ(turner.profession, "18217");
  EXPECT_EQ(turner.grade, 3);
  EXPECT_EQ(turner.operations, 2);
  EXPECT_DOUBLE_EQ(turner.setup, 20);
  EXPECT_DOUBLE_EQ(turner.piece, 7);
  EXPECT_DOUBLE_EQ(turner.pieceBatch, 7 + 20.0 / 10);
  EXPECT_EQ(sum.all.operations, 3);
  EXPECT_DOUBLE_EQ(sum.all.pieceBatch, 8 + 20.0 / 10);
  EXPECT_DOUBLE_EQ(PieceTimeForBatch(4.5, 12, std::nullopt), 4.5);

  const report::TemplateResult form = report::LoadBuiltinTemplate("labour", LabourSupplies());
  ASSERT_EQ(form.error, 0) << form.detail;
  for (const report::Body* b : {&form.form->first.body, &form.form->next.body})
    EXPECT_EQ((b->bottom - b->top) % form.form->pitch, 0);
  s.header = HeaderValues(s.image, s.settings, "P");
  const LaidOut doc = LayOutLabourSummary(s);
  ASSERT_EQ(doc.error, 0) << doc.detail;
  ASSERT_EQ(doc.pages.pages.size(), 1u);
  std::vector<std::string> texts;
  for (const report::TextItem& t : doc.pages.pages[0].texts) texts.push_back(Cp1251ToUtf8(t.text));
  for (const char* want : {"Сводка трудоёмкости", "0005", "4.500", "Всего", "20.000", "10.000"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
}

}  // namespace
}  // namespace sovir::documents
