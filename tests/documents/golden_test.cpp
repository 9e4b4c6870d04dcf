// The page models of the route cards of the demo plans, on the forms the
// program compiles in, against dumps kept in tests/documents/golden/. A
// changed layout shows as a changed dump; SOVIR_UPDATE_GOLDEN=1 rewrites
// them after the change is checked by eye (svprn --pdf, pdftoppm).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "documents/core/labour.h"
#include "documents/core/opcardreport.h"
#include "documents/core/routecardreport.h"
#include "foundation/cp1251.h"
#include "tests/foundation/test_support.h"

namespace sovir::documents {
namespace {

// Every page: its size, frames and lines counted, then its texts row by
// row (top to bottom, left to right, "|" between them).
std::string Dump(const report::Document& doc) {
  std::ostringstream out;
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    const report::Page& page = doc.pages[p];
    out << "page " << p + 1 << " " << page.width << "x" << page.height << " rects "
        << page.rects.size() << " lines " << page.lines.size() << "\n";
    std::map<int, std::map<int, std::string>> rows;
    for (const report::TextItem& t : page.texts) {
      std::string& cell = rows[t.box.y][t.box.x];
      cell += Cp1251ToUtf8(t.text) + (t.overflow ? "<overflow>" : "");
    }
    for (const auto& [y, cells] : rows) {
      out << y << ":";
      for (const auto& [x, text] : cells) out << " " << text << " |";
      out << "\n";
    }
  }
  return out.str();
}

class GoldenTest : public sovir::test::CoreTest {};

// The dump against its file, or the file rewritten.
void Compare(const std::string& name, const std::string& dump) {
  const std::string path = std::string(SOVIR_SOURCE_DIR) + "/tests/documents/golden/" + name;
  if (std::getenv("SOVIR_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path) << dump;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path << " missing: run with SOVIR_UPDATE_GOLDEN=1";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(dump, want.str()) << name;
}

TEST_F(GoldenTest, RouteCardsOfTheDemoPlans) {
  const std::string plans = std::string(SOVIR_DEMO_DIR) + "/demo-plans/";
  DocumentsSession s;
  s.dbPath = std::string(SOVIR_DEMO_DIR) + "/demo-db/";
  OpenDatabase(s);
  ASSERT_FALSE(ErrorPending());
  struct Case {
    const char* plan;
    CardKind kind;
    int form;
  } cases[] = {
      {"DMZ711141001", CardKind::Route, 1},          {"DMZ711141001", CardKind::Route, 2},
      {"DMZ711141001", CardKind::Route, 3},          {"DMZ741124002", CardKind::Route, 1},
      {"DMZ741124002", CardKind::Route, 2},          {"DMZ741124002", CardKind::Route, 3},
      {"DMZ741124002", CardKind::RouteOperation, 3},
  };
  for (const Case& c : cases) {
    s.plan = {plans, c.plan};
    ASSERT_EQ(LoadPlan(s), 0);
    CardOptions o =
        DefaultCardOptions(s, c.kind == CardKind::Route ? kRouteCard : kRouteOperationCard);
    o.form = c.form;
    const LaidOut card = LayOutRouteCard(s, o);
    ASSERT_EQ(card.error, 0) << card.detail;
    const std::string name = std::string(c.plan) + (c.kind == CardKind::Route ? "-mk" : "-mok") +
                             std::to_string(c.form) + ".txt";
    Compare(name, Dump(card.pages));
  }
}

TEST_F(GoldenTest, OperationCardsAndLabourSummaryOfTheDemoPlans) {
  DocumentsSession s;
  s.dbPath = std::string(SOVIR_DEMO_DIR) + "/demo-db/";
  OpenDatabase(s);
  ASSERT_FALSE(ErrorPending());
  for (const char* plan : {"DMZ711141001", "DMZ741124002"}) {
    s.plan = {std::string(SOVIR_DEMO_DIR) + "/demo-plans/", plan};
    ASSERT_EQ(LoadPlan(s), 0);
    for (int form : {1, 3}) {
      OperationCardOptions o = DefaultOperationCardOptions(s);
      o.form = form;
      const LaidOut card = LayOutOperationCard(s, o);
      ASSERT_EQ(card.error, 0) << card.detail;
      Compare(std::string(plan) + "-ok" + std::to_string(form) + ".txt", Dump(card.pages));
    }
    const LaidOut labour = LayOutLabourSummary(s);
    ASSERT_EQ(labour.error, 0) << labour.detail;
    Compare(std::string(plan) + "-labour.txt", Dump(labour.pages));
  }
}

}  // namespace
}  // namespace sovir::documents
