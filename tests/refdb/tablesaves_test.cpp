// Saving MATERIAL, KMSTRUCT, KMLINK and SLIDES: write order, what is copied
// unchanged, and what a save refuses.
#include "refdb/tablesaves.h"

#include "foundation/bytes.h"
#include "foundation/platform.h"
#include "foundation/tablecheck.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

template <class R>
Payload Enc(const R& r) {
  Payload p;
  std::string error;
  EXPECT_TRUE(Encode(r, p, error)) << error;
  return p;
}

std::vector<int64_t> Keys(const std::vector<Payload>& records) {
  std::vector<int64_t> keys;
  for (const Payload& p : records) keys.push_back(GetI64(p.data()));
  return keys;
}

std::vector<Payload> ReadBack(const std::string& name) {
  SetShareMode(ShareMode::Exclusive);
  RecordFile f;
  OpenDataFile(f, 0, name);
  std::vector<Payload> back = ReadAllPayloads(f);
  CloseRecordFile(f);
  return back;
}

MaterialRecord Material(int64_t key, const std::string& name) {
  MaterialRecord m;
  m.key = key;
  m.code = key % 1000;
  m.name.text = name;
  return m;
}

KmstructRecord Node(int64_t key, int64_t parent, const std::string& name, int64_t component = 0) {
  KmstructRecord n;
  n.key = key;
  n.parent = parent;
  n.component = component;
  n.name = name;
  return n;
}

KmlinkRecord KitLink(int64_t key, int64_t kit) {
  KmlinkRecord k;
  k.key = key;
  k.kit = kit;
  k.norm = DoubleToReal48(1.5);
  return k;
}

Payload Slide(int64_t key, size_t pictureBytes) {
  SlideRecord s;
  s.key = key;
  s.name.text = "Название слайда";
  s.file.text = "C:\\SLIDES\\S" + std::to_string(key);
  for (size_t i = 0; i < pictureBytes; ++i) s.picture.push_back(static_cast<uint8_t>(i * 7));
  return Enc(s);
}

TEST(TableSaves, MaterialKeyColumnIsTenDigits) {
  const std::pair<int64_t, const char*> cases[] = {
      {1002003004, "1002003004"}, {5, "0000000005"}, {99010002, "0099010002"}};
  for (const auto& [key, text] : cases) EXPECT_EQ(MaterialKeyColumn(key), text);
}

TEST(TableSaves, MaterialWritesDictionariesInListOrderThenMaterialsByKey) {
  MaterialLists lists;
  lists.kinds = {Material(200, "Сталь"), Material(100, "Чугун")};
  lists.blanks = {Material(302, "Пруток"), Material(301, "Лист")};
  lists.grades = {Material(2001, "45")};
  lists.materials = {Material(3001002003, "Сталь 45#ГОСТ"), Material(1002003004, "Б"),
                     Material(99010002, "А"), Material(1002003003, "В")};
  SaveRecords r = MaterialSaveRecords(lists);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(Keys(r.records), (std::vector<int64_t>{200, 100, 302, 301, 2001, 99010002, 1002003003,
                                                   1002003004, 3001002003}));
  EXPECT_EQ(r.records.front(), Enc(lists.kinds[0]));
  EXPECT_EQ(r.records.back(), Enc(lists.materials[0]));
  lists.grades[0].name.text = std::string(256, 'x');
  EXPECT_FALSE(MaterialSaveRecords(lists).Ok());
}

using TableSaveFileTest = CoreTest;

TEST_F(TableSaveFileTest, MaterialFileIsRewrittenAndIndexed) {
  std::string name = Path("MATERIAL.DAT");
  WriteTableFile(name, {Enc(Material(100, "Старое"))});
  MaterialLists lists;
  lists.kinds = {Material(101, "Сталь")};
  lists.materials = {Material(1013012001, "М2"), Material(1013012000, "М1")};
  EXPECT_EQ(SaveMaterials(name, lists), "");
  ASSERT_FALSE(ErrorPending());
  EXPECT_EQ(Keys(ReadBack(name)), (std::vector<int64_t>{101, 1013012000, 1013012001}));
  EXPECT_TRUE(CheckTable(Path("MATERIAL")).Sound());
}

TEST(TableSaves, KitStructureCopiesHiddenNodesUnchanged) {
  KmstructRecord hidden = Node(kHiddenKitKeys, 0, "скрытый");
  hidden.trailing = {1, 2, 3};
  std::vector<Payload> old = {Enc(Node(1, 0, "Старый")), Enc(hidden),
                              Enc(Node(kHiddenKitKeys + 7, kHiddenKitKeys, ""))};
  KmstructRecord kitA = Node(1, 0, "Комплект А");
  kitA.trailing = {9, 9};
  // Component 999 has no KOMPMAT record; the node is saved all the same.
  std::vector<KmstructRecord> nodes = {Node(3, 0, "Комплект Б"), kitA, Node(2, 1, "", 999)};
  SaveRecords r = KitStructureSaveRecords(nodes, old);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(Keys(r.records), (std::vector<int64_t>{1, 2, 3, kHiddenKitKeys, kHiddenKitKeys + 7}));
  EXPECT_EQ(r.records[0].size(), 38u + std::string("Комплект А").size());
  EXPECT_EQ(r.records[1].size(), 38u);
  EXPECT_EQ(r.records[3], old[1]);
  EXPECT_EQ(r.records[4], old[2]);

  EXPECT_FALSE(KitStructureSaveRecords({Node(kHiddenKitKeys, 0, "")}, old).Ok());
  EXPECT_FALSE(KitStructureSaveRecords({Node(4, 0, ""), Node(4, 0, "")}, old).Ok());
}

TEST_F(TableSaveFileTest, KitStructureGetsBothIndexes) {
  std::string name = Path("KMSTRUCT.DAT");
  WriteTableFile(name, {Enc(Node(1, 0, "А")), Enc(Node(kHiddenKitKeys + 1, 5, "скрытый"))});
  EXPECT_EQ(SaveKitStructure(name, {Node(2, 0, "Б"), Node(4, 2, "", 17), Node(3, 2, "", 18)}), "");
  ASSERT_FALSE(ErrorPending());
  EXPECT_EQ(Keys(ReadBack(name)), (std::vector<int64_t>{2, 3, 4, kHiddenKitKeys + 1}));
  EXPECT_TRUE(FileExists(Path("KMSTRUCT2.IDX")));
  EXPECT_TRUE(CheckTable(Path("KMSTRUCT")).Sound());
  // A refused save leaves the file as it was.
  std::vector<uint8_t> before = ReadAll(name);
  EXPECT_NE(SaveKitStructure(name, {Node(kHiddenKitKeys + 2, 0, "")}), "");
  EXPECT_EQ(ReadAll(name), before);
}

TEST(TableSaves, KitLinksOfOneTransitionAreReplaced) {
  std::vector<Payload> old = {Enc(KitLink(400000, 1)), Enc(KitLink(499999, 2)),
                              Enc(KitLink(500000, 3)), Enc(KitLink(500001, 4)),
                              Enc(KitLink(500007, 5)), Enc(KitLink(600000, 6))};
  struct Case {
    int64_t transition;
    std::vector<KmlinkRecord> entries;
    std::vector<int64_t> keys;  // empty: refused
  };
  const Case cases[] = {
      {5, {KitLink(500000, 30), KitLink(500003, 31)}, {400000, 499999, 500000, 500003, 600000}},
      {5, {}, {400000, 499999, 600000}},
      {4, {KitLink(400002, 7)}, {400002, 500000, 500001, 500007, 600000}},
      {7, {KitLink(700000, 8)}, {400000, 499999, 500000, 500001, 500007, 600000, 700000}},
      {5, {KitLink(600000, 9)}, {}},
      {5, {KitLink(500001, 9), KitLink(500001, 9)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transition);
    SaveRecords r = TransitionKitLinksSaveRecords(old, c.transition, c.entries);
    EXPECT_EQ(r.Ok(), !c.keys.empty()) << r.error;
    if (!r.Ok()) continue;
    EXPECT_EQ(Keys(r.records), c.keys);
    for (const Payload& p : r.records) {
      int64_t key = GetI64(p.data());
      bool mine = key / kKitLinksPerTransition == c.transition;
      bool found = false;
      for (const KmlinkRecord& e : c.entries) found |= e.key == key && Enc(e) == p;
      for (const Payload& o : old) found |= !mine && o == p;
      EXPECT_TRUE(found) << key;
    }
  }
}

TEST_F(TableSaveFileTest, KitLinksFileKeepsOtherTransitions) {
  std::string name = Path("KMLINK.DAT");
  WriteTableFile(name, {Enc(KitLink(100000, 1)), Enc(KitLink(200000, 2))});
  EXPECT_EQ(SaveTransitionKitLinks(name, 2, {KitLink(200000, 3), KitLink(200002, 4)}), "");
  ASSERT_FALSE(ErrorPending());
  std::vector<Payload> back = ReadBack(name);
  EXPECT_EQ(back, (std::vector<Payload>{Enc(KitLink(100000, 1)), Enc(KitLink(200000, 3)),
                                        Enc(KitLink(200002, 4))}));
  EXPECT_TRUE(CheckTable(Path("KMLINK")).Sound());
}

TEST_F(TableSaveFileTest, SlidesUseFourBytePrefixes) {
  std::string name = Path("SLIDES.DAT");
  Payload big = Slide(7, 70000);
  Payload small = Slide(3, 10);
  EXPECT_EQ(SaveSlides(name, {big, small}), "");
  ASSERT_FALSE(ErrorPending());
  EXPECT_EQ(ReadBack(name), (std::vector<Payload>{small, big}));
  std::vector<uint8_t> bytes = ReadAll(name);
  ASSERT_GT(bytes.size(), 40u);
  EXPECT_EQ(bytes[5], 1);                       // header: long prefixes
  EXPECT_EQ(GetU32(&bytes[32]), small.size());  // first prefix, 4 bytes
  EXPECT_EQ(GetI64(&bytes[36]), 3);
  EXPECT_TRUE(CheckTable(Path("SLIDES")).Sound());
  EXPECT_FALSE(SlideSaveRecords({Payload(217)}).Ok());
  EXPECT_FALSE(SlideSaveRecords({small, small}).Ok());
  EXPECT_EQ(ReadBack(name), (std::vector<Payload>{small, big}));
}

}  // namespace
}  // namespace sovir::test
