// The table catalogue: both numberings, lookups both ways, and a display name
// in each program's message catalogue for every number it uses.
#include "refdb/catalogue.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

TEST(Catalogue, NumbersAndFilesOfBothPrograms) {
  // file, workstation number, administrator number (0: not in that catalogue)
  struct Case {
    const char* file;
    int ws, adm;
  } cases[] = {{"CONSEPT", 1, 1},  {"CONSVAL", 2, 2},  {"MATERIAL", 3, 4},  {"OPERAT", 4, 6},
               {"LINK", 5, 7},     {"FIRM", 6, 5},     {"CODES", 7, 12},    {"OBORUD", 8, 9},
               {"PHCONT", 9, 8},   {"PRTAB", 10, 11},  {"OBMOD", 11, 10},   {"TOOLS", 12, 14},
               {"COMMTAB", 13, 3}, {"SLIDES", 14, 18}, {"KOMPMAT", 15, 20}, {"KMSTRUCT", 16, 21},
               {"KMLINK", 17, 22}, {"TEXTFUN", 0, 13}, {"firm", 0, 0},      {"", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(TableNumber(WorkstationCatalogue(), c.file), c.ws) << c.file;
    EXPECT_EQ(TableNumber(AdminCatalogue(), c.file), c.adm) << c.file;
    if (c.ws) {
      EXPECT_EQ(TableFile(WorkstationCatalogue(), c.ws), c.file);
    }
    if (c.adm) {
      EXPECT_EQ(TableFile(AdminCatalogue(), c.adm), c.file);
    }
  }
  EXPECT_EQ(WorkstationCatalogue().size(), 17u);
  EXPECT_EQ(AdminCatalogue().size(), 21u);
  // Sections that live inside other tables, and numbers nobody uses.
  for (int n : {15, 16, 17, 19, 23}) EXPECT_EQ(TableFile(AdminCatalogue(), n), "") << n;
  EXPECT_EQ(TableFile(WorkstationCatalogue(), 18), "");
  EXPECT_EQ(TableFile(WorkstationCatalogue(), kPlanModelKind), "");
}

TEST(Catalogue, DbPathIsAPlainPrefix) {
  EXPECT_EQ(TableBase("/db/", "FIRM"), "/db/FIRM");
  EXPECT_EQ(TableBase("/db", "FIRM"), "/dbFIRM");
  EXPECT_EQ(TableBase("", "FIRM"), "FIRM");
}

std::string ResourceText(const char* name) {
  std::filesystem::path p = SOVIR_SOURCE_DIR;
  std::ifstream in(p / "resources" / name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using CatalogueNamesTest = CoreTest;

TEST_F(CatalogueNamesTest, EveryNumberHasItsDisplayName) {
  // The test application carries the workstation's numbering (svdb).
  for (const CatalogueEntry& e : WorkstationCatalogue())
    EXPECT_FALSE(app_->GetKindName(e.number).empty()) << e.file;
  for (int k : {kPlanModelKind, kPartModelKind, kProtocolKind, kChangeFileKind})
    EXPECT_FALSE(app_->GetKindName(k).empty()) << k;
  EXPECT_EQ(app_->GetKindName(ws::kFirm), W("Анкета предприятия"));

  MessageCatalogue adm;
  ASSERT_TRUE(adm.Load(ResourceText("common.msg")));
  ASSERT_TRUE(adm.Load(ResourceText("svadm.msg")));
  std::set<std::string> names;
  for (const CatalogueEntry& e : AdminCatalogue()) {
    EXPECT_FALSE(adm.Text(2800 + e.number).empty()) << e.number;
    names.insert(adm.Text(2800 + e.number));
  }
  EXPECT_EQ(names.size(), AdminCatalogue().size());  // no name given twice
  EXPECT_EQ(adm.Text(2800 + adm::kFirm), W("Раздел \"Анкета предприятия\""));
}

}  // namespace
}  // namespace sovir::test
