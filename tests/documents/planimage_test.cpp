#include "documents/core/planimage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "documents/core/headervalues.h"
#include "foundation/platform.h"
#include "tests/documents/plan_fixture.h"
#include "tests/foundation/test_support.h"

namespace sovir::documents {
namespace {

using namespace test;

std::vector<uint8_t> TwoOperations() {
  PlanBytes p;
  p.Title({}, {{2006, T("ДМЗ.1")}})
      .Operation({{1961, I(5)}})
      .Transition("Точить")
      .Operation({{1961, I(10)}})
      .Transition("Сверлить");
  return p.bytes();
}

TEST(LoadPlan, NodesInFileOrderWithEndLines) {
  PlanImage plan;
  ASSERT_EQ(LoadPlanBytes(TwoOperations(), plan), 0);
  std::vector<int> kinds;
  for (const PlanNode& n : plan.nodes) kinds.push_back(n.kind);
  EXPECT_EQ(kinds, (std::vector<int>{10, 11, 20, 30, 40, 255, 20, 30, 40, 255}));
  EXPECT_EQ(FindText(plan.common, 2006), W("ДМЗ.1"));
  EXPECT_EQ(plan.nodes[0].position, 10u + 5u);
  EXPECT_EQ(plan.nodes[2].position, plan.nodes[1].position + plan.nodes[1].block.Size() + 2);
}

TEST(LoadPlan, DamageRefusesTheWholePlan) {
  std::vector<uint8_t> bytes = TwoOperations();
  PlanImage plan;
  // The last block's checksum: the blocks before it read well, but a plan
  // with a damaged block is no plan to print.
  bytes.back() ^= 1;
  EXPECT_EQ(LoadPlanBytes(bytes, plan), kDamagedBlock);
  EXPECT_TRUE(plan.nodes.empty());
  bytes.back() ^= 1;
  bytes.pop_back();
  EXPECT_EQ(LoadPlanBytes(bytes, plan), kDamagedBlock);
  bytes = TwoOperations();
  bytes[8] ^= 1;
  EXPECT_EQ(LoadPlanBytes(bytes, plan), kNotAPlanFile);
  EXPECT_EQ(LoadPlanBytes({1, 2, 3}, plan), kNotAPlanFile);
}

class LoadPlanFileTest : public sovir::test::CoreTest {};

TEST_F(LoadPlanFileTest, ReadsAPlanAnotherProgramHoldsExclusively) {
  const std::string path = Path("P.KTP");
  sovir::test::WriteAll(path, TwoOperations());
  int code = 0;
  const int fd = OpenLocked(path, ShareMode::Exclusive, false, code);
  ASSERT_GE(fd, 0);
  PlanImage plan;
  EXPECT_EQ(LoadPlanFile(path, plan), 0);
  EXPECT_EQ(plan.nodes.size(), 10u);
  ::close(fd);
  EXPECT_EQ(LoadPlanFile(Path("none.KTP"), plan), 2);
  std::filesystem::create_directory(Path("dir.KTP"));
  EXPECT_EQ(LoadPlanFile(Path("dir.KTP"), plan), 5);
}

TEST(LocatePlan, EveryWayOfNamingAPlan) {
  struct Case {
    const char* argument;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/p/plans/DMZ1", "/p/plans/", "DMZ1"},
      {"/p/plans/DMZ1.KM3", "/p/plans/", "DMZ1"},
      {"/p/plans/DMZ1.km3/", "/p/plans/", "DMZ1"},
      {"/p/plans/DMZ1.KM3/DMZ1.KTP", "/p/plans/", "DMZ1"},
      {"DMZ1", "", "DMZ1"},
  };
  for (const Case& c : cases) {
    const PlanLocation l = LocatePlan(c.argument);
    EXPECT_EQ(l.folder, c.folder) << c.argument;
    EXPECT_EQ(l.name, c.name) << c.argument;
  }
  EXPECT_EQ(LocatePlan("/p/A").PlanFile(), "/p/A.KM3/A.KTP");
}

TEST(HeaderValues, FormatsAndDefaults) {
  PlanBytes p;
  p.Title({{1953, I(5101)},
           {1954, I(5102)},
           {1956, I(5104)},
           {5101, R(25)},
           {5102, R(100.5)},
           {2030, T("Круг  50  ГОСТ")},
           {74, R(4.2)}},
          {{2008, T("РЕГ-0001-0002-0003-0004")},
           {2029, T("12.05.2026")},
           {73, R(3.25)},
           {75, R(4.5)},
           {76, I(0)},
           {86, I(-1)},
           {2013, T("О1AB")}});
  PlanImage plan;
  ASSERT_EQ(LoadPlanBytes(p.bytes(), plan), 0);
  Variables v = HeaderValues(plan, DocumentSettings{}, "P1");
  EXPECT_EQ(v["Razmer"], "25x100.5x0");  // 5104 has no value
  EXPECT_EQ(v["KodZag"], W("Круг 50 ГОСТ"));
  EXPECT_EQ(v["NKomDoc"], W("РЕГ-0001-0002-000"));
  EXPECT_EQ(v["Date"], "05.26");
  EXPECT_EQ(v["Md"], "3.25");
  EXPECT_EQ(v["MZ"], "4.2");
  EXPECT_EQ(v["NRash"], "4.500");
  EXPECT_EQ(v["KD"], " ");   // 0
  EXPECT_EQ(v["En"], " ");   // not above 0
  EXPECT_EQ(v["Kim"], " ");  // missing
  EXPECT_EQ(v["Litera"], W("О1A"));
  EXPECT_EQ(v["FactoryName"], std::string(12, ' '));
  EXPECT_EQ(v["OsobUsl"], std::string(68, ' '));
  EXPECT_EQ(v["ModName"], "P1");
}

TEST(PrintedDate, MonthAndYearOfADate) {
  EXPECT_EQ(PrintedDate("12.05.2026"), "05.26");
  EXPECT_EQ(PrintedDate("01.12.1999 "), "12.99");
  // Anything else: characters 4 to 8.
  EXPECT_EQ(PrintedDate("12/05/2026"), "05/20");
  EXPECT_EQ(PrintedDate("abc"), "");
}

}  // namespace
}  // namespace sovir::documents
