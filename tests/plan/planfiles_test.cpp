// Plan files on disk: creating a plan with its title block, reading it into
// the line list, saving and saving under another name, plans of another
// database, damaged files, exclusive access, and the part model.
#include "plan/planfiles.h"

#include <cstring>
#include <filesystem>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

namespace fs = std::filesystem;
// Id() looks for this code to tell the test blocks apart once they are read back. KindsAndIds
// reports 0 for any block without it, such as the options, part data and title blocks.
constexpr uint16_t kIdCode = 9;  // tags each test block (options use 1 to 7)

// Builds a block of the given kind whose only entry is the id under kIdCode. After a save and a
// read, each line's block can then be matched to the line that wrote it.
ValueBlock Block(uint8_t kind, int32_t id) {
  ValueBlock b;
  InitBlock(b, kind);
  AddEntry(b, kIdCode, Value::Integer(id));
  return b;
}

// A plan file: header with the database type and version, then the blocks
// with their checksums.
std::vector<uint8_t> PlanFileBytes(uint16_t type, uint16_t version,
                                   const std::vector<ValueBlock>& blocks) {
  // Builds a 10-byte header: bytes 0 to 3 stay zero, the type goes at 4, the version at 6, and at
  // 8 goes the 16-bit sum of bytes 0 to 7. For type 3 and version 302, the byte sum is 3 + 1 + 46
  // = 50, whatever the byte order.
  std::vector<uint8_t> out(10, 0);
  PutU16(out.data() + 4, type);
  PutU16(out.data() + 6, version);
  uint16_t sum = 0;
  // The sum covers the reserved bytes 0 to 3 as well. The "reserved word set, sum kept" case
  // relies on this: it changes byte 0 and the sum by the same amount.
  for (int i = 0; i < 8; ++i) sum = static_cast<uint16_t>(sum + out[static_cast<size_t>(i)]);
  PutU16(out.data() + 8, sum);
  // Each block is followed by its two checksum bytes, as the reader expects them. A file with only
  // the header and no blocks is also valid.
  for (const ValueBlock& b : blocks) {
    out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    uint8_t c[2];
    PutU16(c, BlockChecksum(b.bytes));
    out.insert(out.end(), c, c + 2);
  }
  return out;
}

// "letter:text" of every entry, UTF-8.
std::vector<std::pair<int, std::string>> Entries(const ValueBlock& b) {
  // NextEntry starts from nullptr and is then given the previous entry, so the pairs come out in
  // the block's own order. The comparisons below therefore check the order of entries as well as
  // their values.
  std::vector<std::pair<int, std::string>> out;
  for (auto e = NextEntry(b, nullptr); e; e = NextEntry(b, &*e))
    out.push_back(
        {e->code, std::string(1, e->value.Letter()) + ":" + Cp1251ToUtf8(ValueToText(e->value))});
  return out;
}

// Returns nullopt when the block has no kIdCode entry, rather than 0. Callers choose what to
// report for that case.
std::optional<int32_t> Id(const ValueBlock& b) {
  auto v = FindEntry(b, kIdCode);
  return v ? std::optional<int32_t>(v->IntegerPart()) : std::nullopt;
}

class PlanFilesTest : public DesignTest {
 protected:
  // The folder ends in a slash because OpenPlan, SavePlanAs and PlanFilePath are all given it as a
  // prefix.
  std::string Folder() const { return dir_ + "/plans/"; }
  std::string File(const std::string& ext, const std::string& name = "P") const {
    return PlanFilePath(Folder(), name, ext);
  }
  // A failed read is recorded as a test failure, with the reader's error text. The image is still
  // returned, so the caller goes on.
  PlanFileImage Image(const std::string& path) {
    PlanFileImage image;
    std::string error;
    EXPECT_TRUE(ReadPlanBytes(ReadAll(path), image, error)) << error;
    return image;
  }
  // (kind, id) of every block of a plan file.
  std::vector<std::pair<int, int>> KindsAndIds(const std::string& path) {
    // Lists the file's blocks in stored order, so the comparisons check both which blocks were
    // written and where.
    std::vector<std::pair<int, int>> out;
    for (const FileBlock& b : Image(path).blocks)
      out.push_back({b.block.Kind(), Id(b.block).value_or(0)});
    return out;
  }
  static std::vector<int> Kinds() {
    std::vector<int> kinds;
    // Walks only the next pointers from Plan().first, so kit entries hung as children of a
    // transition never appear here.
    for (PlanLine* l = Plan().first; l; l = l->next) kinds.push_back(l->kind);
    return kinds;
  }
  static PlanLine* Add(PlanLine* after, uint8_t kind, int32_t id) {
    // Operation end lines get no block. Every other kind gets a Block carrying the id. The new
    // line is returned so that calls can be nested, each inserting after the line the inner call
    // made.
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(after, line);
    if (kind != kOperationEndKind) WriteBackLine(line, Block(kind, id));
    return line;
  }
  void WritePlan(const std::vector<uint8_t>& bytes) {
    // Creates the folder PlanFolder gives for P before writing P's .KTP file, so the write has
    // somewhere to go.
    fs::create_directories(PlanFolder(Folder(), "P"));
    WriteAll(File(".KTP"), bytes);
  }
  bool ProtocolHas(const std::string& text) const {
    // A substring match over every protocol line the fixture collected, so a check needs only the
    // fixed part of a message.
    for (const std::string& l : protocol_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(PlanFilesTest, OpeningAMissingPlanCreatesItWithTheTitleBlockFromTheSettings) {
  // The settings carry blanks on purpose. Entry 2000 joins settings 2, 3 and 4 as they stand and
  // trims only the ends: " Завод " + "№1 " + " цех" becomes "Завод №1  цех", keeping the inner
  // double blank. Setting 10 is trimmed to "Иванов", and 42 and 44 join into "AB".
  AddSetting(2, " Завод ");
  AddSetting(3, "№1 ");
  AddSetting(4, " цех");
  AddSetting(10, "  Иванов  ");
  AddSetting(42, "A");
  AddSetting(44, "B ");
  AddSetting(56, "   ");
  AddSetting(65, "3");
  OpenDatabase(7);
  // These options show up in the options block as entry 4 = 1 and entry 3 = 10.
  Session().options.selectTools = 1;
  Session().options.firstNumber = 10;
  // With the plan file missing, OpenPlan creates it instead of failing.
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));

  // A new file holds three blocks: the options, an empty part data block and the title block.
  PlanFileImage image = Image(File(".KTP"));
  EXPECT_EQ(image.databaseType, 7);
  EXPECT_EQ(image.version, 302);
  ASSERT_EQ(image.blocks.size(), 3u);
  EXPECT_EQ(image.blocks[0].block.Kind(), kOptionsKind);
  EXPECT_EQ(
      Entries(image.blocks[0].block),
      (std::vector<std::pair<int, std::string>>{
          {1, "I:5"}, {2, "I:0"}, {3, "I:10"}, {4, "I:1"}, {5, "I:0"}, {6, "I:0"}, {7, "I:0"}}));
  EXPECT_EQ(image.blocks[1].block.Kind(), kPartDataKind);
  EXPECT_EQ(image.blocks[1].block.Length(), 0);
  EXPECT_EQ(image.blocks[2].block.Kind(), kTitleKind);
  const std::string today = ShortDate(std::time(nullptr));
  // Entries 2024 to 2026 start as eight dots rather than as empty text.
  const std::string dots = "C:........";
  EXPECT_EQ(Entries(image.blocks[2].block),
            (std::vector<std::pair<int, std::string>>{{2000, "C:Завод №1  цех"},
                                                      {2001, "C:Иванов"},
                                                      {2002, "C:"},
                                                      {2003, "C:"},
                                                      {2004, "C:"},
                                                      {2005, "C:"},
                                                      {2029, "C:" + today},
                                                      {2013, "C:"},
                                                      {2016, "C:"},
                                                      {2063, "C:AB"},
                                                      {2008, "C:"},
                                                      {2010, "C:"},
                                                      {2009, "C:"},
                                                      {2012, "C:"},
                                                      {2011, "C:"},
                                                      {2021, "C:"},
                                                      {2020, "C:"},
                                                      {2022, "C:"},
                                                      {2028, "C:"},
                                                      {2014, "C:"},
                                                      {2027, "C:"},
                                                      {2023, "C:"},
                                                      {2024, dots},
                                                      {2025, dots},
                                                      {2026, dots},
                                                      {76, "I:1"},
                                                      {1957, "I:2"},
                                                      {86, "I:3"},
                                                      {72, "I:1"},
                                                      {712, "I:1"}}));

  // Without operations: no end line; lines 10 and 11 on the base frame.
  EXPECT_EQ(Kinds(), (std::vector<int>{10, 11}));
  // One base frame, plus one frame owned by each of the two lines.
  ASSERT_EQ(FrameCount(), 3);
  EXPECT_EQ(FrameLevel(0), kBaseLevel);
  EXPECT_EQ(FrameOwner(1), Plan().first);
  EXPECT_EQ(FrameOwner(2), Plan().last);
  EXPECT_TRUE(ProtocolHas("Создан новый технологический процесс: " + today));
  // A newly created plan counts as unchanged, so the test sets the modified flag by hand to make
  // the save below write the file.
  EXPECT_FALSE(Plan().modified);

  // Saved as it is, it keeps its three blocks.
  Plan().modified = true;
  // A save of the untouched plan writes the same three blocks and adds none.
  SavePlan();
  EXPECT_EQ(Image(File(".KTP")).blocks.size(), 3u);
}

TEST_F(PlanFilesTest, SavingWritesEveryBlockOnceInListOrderWithKitEntriesAfterTheirTransition) {
  OpenDatabase();
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  // Builds two operations: one with equipment, a transition holding two kit entries, a tool, a
  // regime and a sub-operation, and one with only equipment. Each ends with an end line.
  PlanLine* op = Add(Plan().last, kOperationKind, 1);
  PlanLine* transition = Add(Add(op, kEquipmentKind, 2), kTransitionKind, 3);
  for (int id : {4, 5}) {
    PlanLine* kit = NewLine(kKitEntryKind, 0, 0);
    AppendChild(transition, kit);
    WriteBackLine(kit, Block(kKitEntryKind, id));
  }
  PlanLine* line = Add(Add(transition, kToolKind, 6), kRegimeKind, 7);
  line =
      Add(Add(Add(line, kSubOperationBeginKind, 8), kTransitionKind, 9), kSubOperationEndKind, 10);
  line = Add(Add(Add(line, kOperationEndKind, 0), kOperationKind, 11), kEquipmentKind, 12);
  Add(line, kOperationEndKind, 0);
  // A .AUT file present before the save is removed by it.
  WriteAll(File(".AUT"), {1});
  SavePlan();

  // No end line (255) is written. The kit entries (60, ids 4 and 5) follow their transition (40,
  // 3) and come before the tool (50, 6), not where a walk of the next pointers would put them.
  const std::vector<std::pair<int, int>> saved = {{0, 0},  {10, 0}, {11, 0},  {20, 1},  {30, 2},
                                                  {40, 3}, {60, 4}, {60, 5},  {50, 6},  {70, 7},
                                                  {41, 8}, {40, 9}, {42, 10}, {20, 11}, {30, 12}};
  EXPECT_EQ(KindsAndIds(File(".KTP")), saved);
  EXPECT_FALSE(Plan().modified);
  EXPECT_FALSE(fs::exists(File(".AUT")));
  EXPECT_TRUE(ProtocolHas("Результаты проектирования успешно сохранены"));
  // After a save, every line's fileFlag is back to 0.
  for (PlanLine* l = Plan().first; l; l = l->next) EXPECT_EQ(l->fileFlag, 0);

  // Read back: end lines where the operations end, kit entries as children.
  ClosePlanFiles();
  // The first open hook is called once per line in the next chain. Its count equals the 14 kinds,
  // so the two kit entries are not passed to it.
  std::vector<PlanLine*> read;
  SetPlanOpenHooks({[&](PlanLine* l) { read.push_back(l); }, {}, {}, {}});
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  // Reading back restores an end line (255) after each operation: one after the sub-operation end
  // (42), and one after the second operation's equipment (30).
  const std::vector<int> kinds = {10, 11, 20, 30, 40, 50, 70, 41, 40, 42, 255, 20, 30, 255};
  EXPECT_EQ(Kinds(), kinds);
  EXPECT_EQ(read.size(), kinds.size());
  PlanLine* second = Plan().first;
  // The list indexes as 0:10, 1:11, 2:20, 3:30, 4:40, 5:50, 6:70, 7:41, 8:40. Eight steps from the
  // first line therefore land on the second transition, whose id is 9.
  for (int i = 0; i < 8; ++i) second = second->next;  // the second transition
  // Four steps reach index 4, the first transition (id 3), which owns the kit entries.
  PlanLine* first = Plan().first->next->next->next->next;
  ASSERT_NE(first->firstChild, nullptr);
  ValueBlock b;
  // Its second child reads back as the kit entry with id 5, so the children keep their order.
  ASSERT_TRUE(ReadLineBlock(first->firstChild->next, b));
  EXPECT_EQ(Id(b), 5);

  // One transition changed: still every block once, in the same places.
  WriteBackLine(second, Block(kTransitionKind, 99));
  // Only one line has a new block. The save must still write each block exactly once and in its
  // place.
  SavePlan();
  std::vector<std::pair<int, int>> changed = saved;
  // Index 11 of the saved list is the second transition (40, 9), now holding id 99.
  changed[11] = {40, 99};
  EXPECT_EQ(KindsAndIds(File(".KTP")), changed);
  ASSERT_TRUE(ReadLineBlock(second, b));
  EXPECT_EQ(Id(b), 99);
}

TEST_F(PlanFilesTest, SaveAsCopiesTheSketchesAndContinuesUnderTheNewName) {
  OpenDatabase();
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  // A sketch in P's folder, which SavePlanAs must copy to Q.
  WriteAll(PlanFolder(Folder(), "P") + "S1.BMP", {1, 2, 3});
  // Kept to show that P's file stays as it was after the save under the new name.
  const std::vector<uint8_t> oldPlan = ReadAll(File(".KTP"));
  Add(Plan().last, kOperationKind, 1);
  const std::string target = PlanFolder(Folder(), "Q");
  // Q's folder already holds a plan file and an unrelated file. Both are to be replaced after the
  // user answers yes.
  fs::create_directories(target);
  WriteAll(target + "Q.KTP", {0});
  WriteAll(target + "junk.txt", {0});
  dialogs_.answers.push_back(Answer::Yes);  // replace Q

  ASSERT_TRUE(SavePlanAs(Folder(), "Q"));
  EXPECT_EQ(ReadAll(target + "S1.BMP"), (std::vector<uint8_t>{1, 2, 3}));
  // Q's folder is cleared of what it held before. The protocol and plan file take Q's name rather
  // than P's.
  EXPECT_FALSE(fs::exists(target + "junk.txt"));
  EXPECT_FALSE(fs::exists(target + "P.LOG"));
  EXPECT_FALSE(fs::exists(target + "P.KTP"));
  EXPECT_TRUE(fs::exists(target + "Q.LOG"));
  EXPECT_EQ(KindsAndIds(target + "Q.KTP"),
            (std::vector<std::pair<int, int>>{{0, 0}, {10, 0}, {11, 0}, {20, 1}}));
  // P's file is byte for byte unchanged, although the plan gained an operation before SavePlanAs.
  // The change went only to Q.
  EXPECT_EQ(ReadAll(File(".KTP")), oldPlan);
  EXPECT_EQ(Plan().name, "Q");
  // From here the open plan is Q, and the protocol names P's path as the source.
  EXPECT_TRUE(ProtocolHas("Техпроцесс создан по аналогу: " + Folder() + "P"));

  // Under its own name: a plain save.
  Add(Plan().last, kEquipmentKind, 2);
  // Saving under the current name Q is a plain save: four blocks plus the new equipment line make
  // five.
  ASSERT_TRUE(SavePlanAs(Folder(), "Q"));
  EXPECT_EQ(KindsAndIds(target + "Q.KTP").size(), 5u);
  EXPECT_TRUE(ProtocolHas("Результаты проектирования успешно сохранены"));
}

TEST_F(PlanFilesTest, APlanOfAnotherDatabaseOpensOnlyWhenTheUserAgrees) {
  OpenDatabase(4);
  ValueBlock options, part, title;
  InitBlock(options, kOptionsKind);
  InitBlock(part, kPartDataKind);
  InitBlock(title, kTitleKind);
  // The file has type 3, while the open database has type 4.
  WritePlan(PlanFileBytes(3, 302, {options, part, title}));

  dialogs_.answers.push_back(Answer::No);
  // On No, OpenPlan returns false after error box 1104 and the question, and leaves no plan file
  // open.
  EXPECT_FALSE(OpenPlan(Folder(), "P", false));
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1104});
  EXPECT_EQ(dialogs_.shown.back().text, Utf8ToCp1251("Продолжить с этой базой данных?"));
  EXPECT_FALSE(Plan().planFile.IsOpen());

  dialogs_.answers.push_back(Answer::Yes);
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  // On Yes, the open succeeds and records error 1105 once, naming the file's version and type.
  EXPECT_EQ(ProtocolErrors(1105), 1);
  EXPECT_TRUE(ProtocolHas("версией 302 и типом 3"));
  // Opening does not rewrite the header. Once the title line has been changed and saved, the file
  // carries the open database's type, 4.
  EXPECT_EQ(Image(File(".KTP")).databaseType, 3);  // until the next save
  WriteBackLine(Plan().last, Block(kTitleKind, 1));
  SavePlan();
  EXPECT_EQ(Image(File(".KTP")).databaseType, 4);
}

TEST_F(PlanFilesTest, OpenPlanAcceptsExactlyTheFilesTheReaderAccepts) {
  OpenDatabase();
  ValueBlock options = Block(kOptionsKind, 0), part = Block(kPartDataKind, 1),
             title = Block(kTitleKind, 2);
  const std::vector<uint8_t> good = PlanFileBytes(3, 302, {options, part, title});
  // The total length minus the title block and its two checksum bytes gives the title block's
  // start offset. Cases below use it to damage the title's length and content.
  const size_t last = good.size() - title.Size() - 2;  // where the title block starts
  ValueBlock emptyOperation;
  InitBlock(emptyOperation, kOperationKind);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int code;                // 0: accepted, else the error box
    std::vector<int> kinds;  // the lines of an accepted file
  };
  // Each case edits a copy of the sound file. ReadPlanBytes and OpenPlan must agree on accepting
  // it. A failure shows one error box: 1101 for header faults, 261 for block faults.
  const std::vector<Case> cases = {
      {"sound", [](auto&) {}, 0, {10, 11}},
      {"header only", [](auto& f) { f.resize(10); }, 0, {}},
      {"reserved word set, sum kept",
       [](auto& f) {
         // Byte 0 and the stored sum are both raised by 7, so the sum still matches. The file is
         // accepted, since that reserved byte is only checked through the sum.
         f[0] = 7;
         f[8] = static_cast<uint8_t>(f[8] + 7);
       },
       0,
       {10, 11}},
      {"a block without entries",
       [&](auto& f) {
         // An operation block with no entries, followed by the bytes kOperationKind and 0 in its
         // checksum place. It is accepted and read as an operation with its end line (20, 255).
         f.insert(f.end(), emptyOperation.bytes.begin(), emptyOperation.bytes.end());
         f.insert(f.end(), {kOperationKind, 0});
       },
       0,
       {10, 11, 20, 255}},
      {"shorter than the header", [](auto& f) { f.resize(9); }, 1101, {}},
      {"header byte", [](auto& f) { f[4] ^= 1; }, 1101, {}},
      {"header checksum", [](auto& f) { f[9] ^= 1; }, 1101, {}},
      {"options block byte", [](auto& f) { f[14] ^= 0x40; }, 261, {}},
      {"checksum of the last block", [](auto& f) { f.back() ^= 1; }, 261, {}},
      {"last block cut short", [](auto& f) { f.pop_back(); }, 261, {}},
      {"length past the end", [&](auto& f) { PutU16(&f[last + 1], 60000); }, 261, {}},
      {"stray byte after the blocks", [](auto& f) { f.push_back(11); }, 261, {}},
      {"block head cut short",
       [](auto& f) {
         // Two bytes after the last block are too few for a block head, so the file is rejected
         // with 261 rather than ignored.
         f.insert(f.end(), {20, 0});
       },
       261,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    WritePlan(bytes);
    PlanFileImage image;
    std::string error;
    EXPECT_EQ(ReadPlanBytes(bytes, image, error), c.code == 0);
    EXPECT_EQ(error.empty(), c.code == 0);
    dialogs_.shown.clear();
    bool opened = false, stopped = false;
    // A block error stops the run by throwing StopCalled, while a header error makes OpenPlan
    // return false. The catch tells these two apart.
    try {
      opened = OpenPlan(Folder(), "P", false);
    } catch (const StopCalled&) {
      stopped = true;
    }
    EXPECT_EQ(opened, c.code == 0);
    EXPECT_EQ(stopped, c.code == 261);
    if (c.code != 0) {
      EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{c.code});
    } else {
      EXPECT_TRUE(ErrorBoxCodes().empty());
      EXPECT_EQ(Kinds(), c.kinds);
    }
    // Message state and open files are cleared so that each case starts with no error boxes and no
    // plan held open.
    ResetMessageState();
    ClosePlanFiles();
  }

  // A byte flipped in a copy after opening: found when the block is read.
  WritePlan(good);
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  dialogs_.shown.clear();
  std::vector<uint8_t> bytes = good;
  // The title block is damaged only after a successful open. The damage is caught when
  // ReadLineBlock reads the line's block again from the file, and it stops with 261.
  bytes[last + 5] ^= 1;
  WriteAll(File(".KTP"), bytes);
  ValueBlock b;
  EXPECT_THROW(ReadLineBlock(Plan().last, b), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{261});
}

TEST_F(PlanFilesTest, AnOpenPlanIsExclusive) {
  OpenDatabase();
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  RecordFile second;
  SetShareMode(ShareMode::Exclusive);
  // With the plan already open, a second exclusive open of its file stops the run, leaves pending
  // error 5 and shows box 5.
  EXPECT_THROW(OpenRecordFile(second, kPlanFileKind, File(".KTP"), 1, 0), StopCalled);
  EXPECT_EQ(PendingError(), 5);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{5});
}

TEST_F(PlanFilesTest, SurfacesAreCommittedOrRevertedAndSavedWithThePlan) {
  AddIntConcept(700, 0, 1000);
  OpenDatabase();
  // With autoConc set, opening the plan also creates the part model file (.DET), whose initial
  // bytes are checked next.
  Session().options.autoConc = 1;
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  EXPECT_EQ(ReadAll(File(".DET")),
            (std::vector<uint8_t>{0x06, 0, 0, 0, 0, 0, 0x2D, 0x01, 0x34, 0x00}));
  // Returns nullopt both when the surface does not exist and when it has no value for concept 700.
  // Each call closes the surface it selected.
  auto value = [](const std::string& surface) -> std::optional<int32_t> {
    if (!SelectSurface(surface)) return std::nullopt;
    auto v = SurfaceValue(700);
    CloseSurface();
    return v ? std::optional<int32_t>(v->IntegerPart()) : std::nullopt;
  };

  // The blanks around the name are dropped: the surface is found afterwards as "S1".
  NewSurface(" S1 ");
  SetSurfaceValue(700, Value::Integer(5));
  CloseSurface();
  ASSERT_TRUE(SelectSurface("S1"));
  auto fetched = FetchConcept(700);  // the context reads the selected surface
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->IntegerPart(), 5);
  CloseSurface();
  // The surface was never committed, so reverting removes it altogether.
  RevertSurfaces();
  EXPECT_FALSE(SelectSurface("S1"));

  NewSurface("S1");
  SetSurfaceValue(700, Value::Integer(6));
  CloseSurface();
  // After the commit, 6 is what a revert goes back to. The 7 set afterwards is lost by the next
  // revert.
  CommitSurfaces();
  ASSERT_TRUE(SelectSurface("S1"));
  SetSurfaceValue(700, Value::Integer(7));
  CloseSurface();
  EXPECT_EQ(value("S1"), 7);
  RevertSurfaces();
  EXPECT_EQ(value("S1"), 6);

  // The save writes the committed state. After a reopen, the part model holds one block with the
  // surface name (2067) and the value 6.
  SavePlan();
  ClosePlanFiles();
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  EXPECT_EQ(value("S1"), 6);
  PlanFileImage model = Image(File(".DET"));
  ASSERT_EQ(model.blocks.size(), 1u);
  EXPECT_EQ(Entries(model.blocks[0].block),
            (std::vector<std::pair<int, std::string>>{{2067, "C:S1"}, {700, "I:6"}}));
}

// A save stopped after both new files are written but before either is
// renamed leaves the old plan and the old part model; a stop between the
// renames leaves the old plan with the new part model (surfaces the old
// plan does not use), never a new plan beside an old part model. The
// temporary files the stops left behind go with the next save.
TEST_F(PlanFilesTest, AStoppedSaveNeverLeavesANewPlanBesideAnOldPartModel) {
  AddIntConcept(700, 0, 1000);
  OpenDatabase();
  Session().options.autoConc = 1;
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  ClosePlanFiles();
  const std::vector<uint8_t> oldPlan = ReadAll(File(".KTP"));
  const std::vector<uint8_t> oldModel = ReadAll(File(".DET"));
  // The save is cut first after both temporary files are written, then between the two renames.
  // The plan file must stay old both times.
  for (const char* point : {"files prepared", "part model renamed"}) {
    SCOPED_TRACE(point);
    ASSERT_TRUE(StopAt(point, SetPlanSaveHook, [&] {
      // If the reopen fails, nothing is changed and no save is attempted.
      if (!OpenPlan(Folder(), "P", false)) return;
      Add(Plan().last, kOperationKind, 77);
      NewSurface("S1");
      SetSurfaceValue(700, Value::Integer(6));
      CloseSurface();
      CommitSurfaces();
      SavePlan();
    }));
    EXPECT_EQ(ReadAll(File(".KTP")), oldPlan);
    if (std::strcmp(point, "files prepared") == 0) {
      EXPECT_EQ(ReadAll(File(".DET")), oldModel);
    } else {
      // The new part model reads, with the committed surface.
      EXPECT_NE(ReadAll(File(".DET")), oldModel);
      // The new part model opens and holds the committed surface S1. The old model is then written
      // back, so the next stop point starts from the same files.
      ASSERT_TRUE(OpenPlan(Folder(), "P", false));
      EXPECT_TRUE(SelectSurface("S1"));
      CloseSurface();
      ClosePlanFiles();
      WriteAll(File(".DET"), oldModel);
    }
  }
  int leftovers = AgeTemporaryFiles(PlanFolder(Folder(), "P"));
  EXPECT_EQ(leftovers, 3);  // plan and part model, then the plan
  ASSERT_TRUE(OpenPlan(Folder(), "P", false));
  Add(Plan().last, kOperationKind, 78);
  SavePlan();
  ClosePlanFiles();
  // A full save after the two cut saves leaves no stale temporary file in the plan folder.
  EXPECT_EQ(CountStaleTempFiles(PlanFolder(Folder(), "P")), 0);
}

}  // namespace
}  // namespace sovir::test
