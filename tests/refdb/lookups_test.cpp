// Lookups on open tables: exact keys, key ranges, the operations menu, a
// kit node's children through the second index, common table records.
#include "refdb/lookups.h"

#include "foundation/table.h"
#include "refdb/tablewriter.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

// Open writes the .DAT file and opens it shared-read as table number 1, whichever table it holds.
class LookupsTest : public CoreTest {
 protected:
  template <class R>
  static Payload P(const R& r) {
    Payload p;
    std::string error;
    EXPECT_TRUE(Encode(r, p, error)) << error;
    return p;
  }
  void Open(TableHandle& t, const std::string& name, std::vector<Payload> payloads) {
    WriteTableFile(Path(name + ".DAT"), payloads);
    SetShareMode(ShareMode::SharedRead);
    OpenTable(t, 1, Path(name));
    ASSERT_FALSE(ErrorPending()) << PendingError();
  }
  static LinkRecord Link(int64_t key, std::vector<LinkEntry> entries) {
    LinkRecord r;
    r.key = key;
    r.name.text = "L" + std::to_string(key);
    r.entries = std::move(entries);
    return r;
  }
};

// The menu is read from root 1000000 by following kind-1 entries in order. Each group is visited
// once, so the loop back to 1000002 ends the walk. Macros stop at 999998, leaving 999999 out.
TEST_F(LookupsTest, LinkListsAndTheOperationsMenu) {
  // Root -> group 1000002 -> group 1000001 -> back to 1000002 (a loop).
  TableHandle link;
  Open(link, "LINK",
       {P(Link(5, {{10, 0}})), P(Link(100000, {})), P(Link(100001, {{10, 0}})), P(Link(999999, {})),
        P(Link(1000000, {{5, 0}, {1000002, 1}, {1000001, 1}})), P(Link(1000001, {{1000002, 1}})),
        P(Link(1000002, {{1000001, 1}, {7, 0}})), P(Link(2000005, {{120301001, 0}}))});
  // Operation 5's equipment list is read from record 2000005; operation 6 has no transition menu.
  ASSERT_TRUE(ReadTransitionMenu(link, 5));
  EXPECT_EQ(ReadEquipmentList(link, 5)->entries, (std::vector<LinkEntry>{{120301001, 0}}));
  EXPECT_FALSE(ReadTransitionMenu(link, 6));
  std::vector<int64_t> menu;
  for (auto& r : ReadOperationsMenu(link)) menu.push_back(r.key);
  EXPECT_EQ(menu, (std::vector<int64_t>{1000000, 1000002, 1000001}));
  std::vector<int64_t> macros;
  for (auto& r : ReadMacroTransitions(link)) macros.push_back(r.key);
  EXPECT_EQ(macros, (std::vector<int64_t>{100000, 100001}));
}

TEST_F(LookupsTest, RangesOfEquipmentToolsAndMaterials) {
  auto equipment = [](int64_t key) {
    OborudRecord r;
    r.key = key;
    return P(r);
  };
  TableHandle oborud;
  Open(oborud, "OBORUD",
       {equipment(12030400999), equipment(12030401001), equipment(12030401005),
        equipment(12030402001)});
  std::vector<int64_t> keys;
  // The arguments 1203, 4, 1 select keys starting 12030401. 12030400999 and 12030402001 fall
  // outside.
  for (auto& r : ReadWorkplaceEquipment(oborud, 1203, 4, 1)) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<int64_t>{12030401001, 12030401005}));

  auto tool = [](int64_t key) {
    ToolRecord r;
    r.key = key;
    return P(r);
  };
  TableHandle tools;
  Open(tools, "TOOLS",
       {tool(40010000), tool(40010001), tool(40010003), tool(40020000), tool(70010000)});
  // Of the three keys starting 4001, two are returned, and only 40010000 and 40020000 count as
  // headings between 4001 and 6000.
  EXPECT_EQ(ReadToolsOfTable(tools, 4001).size(), 2u);
  keys.clear();
  for (auto& r : ReadToolTableHeadings(tools, 4001, 6000)) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<int64_t>{40010000, 40020000}));

  auto material = [](int64_t key) {
    MaterialRecord r;
    r.key = key;
    return P(r);
  };
  TableHandle mat;
  Open(mat, "MATERIAL",
       {material(110), material(150), material(305), material(2010), material(1103052010)});
  // Kinds finds 110 and 150, BlankCodes 305, Grades 2010. ReadMaterial joins 110, 305 and 2010
  // into key 1103052010.
  EXPECT_EQ(ReadMaterialDictionary(mat, MaterialDictionary::Kinds).size(), 2u);
  EXPECT_EQ(ReadMaterialDictionary(mat, MaterialDictionary::BlankCodes).size(), 1u);
  EXPECT_EQ(ReadMaterialDictionary(mat, MaterialDictionary::Grades).size(), 1u);
  EXPECT_TRUE(ReadMaterial(mat, 110, 305, 2010));
  EXPECT_FALSE(ReadMaterial(mat, 110, 305, 2011));
}

TEST_F(LookupsTest, KitChildrenComponentsAnswersAndTables) {
  auto node = [](int64_t key, int64_t parent) {
    KmstructRecord r;
    r.key = key;
    r.parent = parent;
    return P(r);
  };
  WriteTableFile(Path("KMSTRUCT.DAT"), {node(1, 0), node(2, 1), node(3, 9), node(4, 1)});
  SetShareMode(ShareMode::SharedRead);
  TableHandle kit;
  // 16 is KMSTRUCT's workstation number. Children come through the second index by parent: 2 and 4
  // for node 1, none for 2.
  OpenTable(kit, 16, Path("KMSTRUCT"));
  OpenExtraIndex(kit, Path("KMSTRUCT2.IDX"));
  ASSERT_FALSE(ErrorPending());
  std::vector<int64_t> children;
  for (auto& r : ReadKitChildren(kit, 1)) children.push_back(r.key);
  EXPECT_EQ(children, (std::vector<int64_t>{2, 4}));
  EXPECT_TRUE(ReadKitChildren(kit, 2).empty());

  auto kmlink = [](int64_t key) {
    KmlinkRecord r;
    r.key = key;
    return P(r);
  };
  TableHandle links;
  Open(links, "KMLINK", {kmlink(1200000), kmlink(1200003), kmlink(1300000)});
  // Transition 12's components are the keys 1200000 and 1200003; 1300000 belongs to 13.
  EXPECT_EQ(ReadTransitionComponents(links, 12).size(), 2u);

  FirmRecord f;
  f.key = 6;
  f.answer.text = "5";
  TableHandle firm;
  Open(firm, "FIRM", {P(f)});
  EXPECT_EQ(ReadQuestionnaireAnswer(firm, 6), std::optional<std::string>("5"));
  EXPECT_FALSE(ReadQuestionnaireAnswer(firm, 7));

  CommtabHeading h;
  h.key = 30000;
  CommtabRow row;
  row.key = 30001;
  CommtabHeading other;
  other.key = 40000;
  TableHandle commtab;
  Open(commtab, "COMMTAB", {P(h), P(row), P(other)});
  // Common table 3 is heading 30000 with its one row 30001. Heading listing with step 10000 gives
  // 30000 and 40000, not the row.
  auto table = ReadCommonTable(commtab, 3);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows.size(), 1u);
  EXPECT_FALSE(ReadCommonTable(commtab, 5));
  EXPECT_EQ(ListTableHeadings(commtab, 10000), (std::vector<int64_t>{30000, 40000}));
}

}  // namespace
}  // namespace sovir::test
