// CODES and TEXTFUN records: their bytes, reading a program from both
// tables, damaged records refused, and the two paired writes.
#include "refdb/programs.h"

#include <sys/stat.h>

#include "foundation/bytes.h"
#include "foundation/table.h"
#include "foundation/tablecheck.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

class ProgramRecordsTest : public CoreTest {
 protected:
  std::string Codes() const { return Path("CODES.DAT"); }
  std::string Textfun() const { return Path("TEXTFUN.DAT"); }

  // A written program whose code and text name its key.
  static ProgramPair Pair(int64_t key, uint8_t mark = 0x14) {
    ProgramPair p;
    const std::vector<uint8_t> code = {0xFE, mark};
    EXPECT_TRUE(MakeProgramPair(key, code, MakeProgramText(std::to_string(key), {"x"}), p));
    return p;
  }

  void Write(const std::vector<ProgramPair>& pairs) {
    std::vector<Payload> codes, texts;
    for (const ProgramPair& p : pairs) {
      codes.push_back(p.codes);
      texts.push_back(p.textfun);
    }
    WriteTableFile(Codes(), codes);
    WriteTableFile(Textfun(), texts);
    ASSERT_FALSE(ErrorPending());
  }

  std::vector<Payload> Records(const std::string& name) {
    SetShareMode(ShareMode::Exclusive);
    RecordFile f;
    OpenDataFile(f, 0, name);
    std::vector<Payload> out = ReadAllPayloads(f);
    CloseRecordFile(f);
    EXPECT_FALSE(ErrorPending());
    return out;
  }

  // Both files hold exactly `pairs`, in order, and their indexes are sound.
  void ExpectFiles(const std::vector<ProgramPair>& pairs) {
    std::vector<Payload> codes, texts;
    for (const ProgramPair& p : pairs) {
      codes.push_back(p.codes);
      texts.push_back(p.textfun);
    }
    EXPECT_EQ(Records(Codes()), codes);
    EXPECT_EQ(Records(Textfun()), texts);
    EXPECT_TRUE(CheckTable(Path("CODES")).Sound());
    EXPECT_TRUE(CheckTable(Path("TEXTFUN")).Sound());
  }
};

TEST_F(ProgramRecordsTest, RecordBytes) {
  const ProgramPair fresh = NewProgramPair(0x0102030405060708);
  EXPECT_EQ(fresh.codes, (Payload{8, 7, 6, 5, 4, 3, 2, 1}));
  Payload text(31, 0);
  PutI64(text.data(), 0x0102030405060708);
  text[29] = 32;
  text[30] = '!';
  EXPECT_EQ(fresh.textfun, text);

  ProgramPair named;
  ASSERT_TRUE(
      MakeProgramPair(7, std::vector<uint8_t>{0xFE}, MakeProgramText("Abcdefg", {}), named));
  EXPECT_EQ(named.codes.size(), 9u);
  EXPECT_EQ(named.textfun.size(), 30u + 9u);
  EXPECT_EQ(std::string(named.textfun.begin() + 30, named.textfun.end()),
            std::string("!Abcdefg\0", 9));

  EXPECT_FALSE(MakeProgramPair(1, std::vector<uint8_t>(1025, 0xFE), "!", named));
  EXPECT_FALSE(MakeProgramPair(1, std::vector<uint8_t>{0xFE}, std::string(4097, 'a'), named));
  EXPECT_TRUE(MakeProgramPair(1, std::vector<uint8_t>(1024, 0xFE), std::string(4096, 'a'), named));
}

TEST_F(ProgramRecordsTest, SplitsTheTextIntoNameAndLines) {
  struct Case {
    std::string text;
    bool named;
    std::string name;
    std::vector<std::string> lines;
  } cases[] = {
      {"!", true, "", {}},
      {std::string("!Name\0a\0\0b\0", 11), true, "Name", {"a", "", "b"}},
      {std::string("!N\0last", 7), true, "N", {"last"}},
      {std::string("line\0", 5), false, "", {"line"}},
      {"", false, "", {}},
  };
  for (const Case& c : cases) {
    ProgramText t = SplitProgramText(c.text);
    EXPECT_EQ(t.named, c.named);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.lines, c.lines);
  }
  const std::vector<std::string> lines = {"one", "", "three"};
  ProgramText back = SplitProgramText(MakeProgramText("P", lines));
  EXPECT_EQ(back.name, "P");
  EXPECT_EQ(back.lines, lines);
}

TEST_F(ProgramRecordsTest, ReadsAProgramFromBothTables) {
  ProgramPair onlyCode = Pair(30);
  std::vector<Payload> codes = {Pair(10).codes, onlyCode.codes};
  std::vector<Payload> texts = {Pair(10).textfun, Pair(20).textfun};
  WriteTableFile(Codes(), codes);
  WriteTableFile(Textfun(), texts);
  SetShareMode(ShareMode::SharedRead);
  TableHandle c, t;
  OpenTable(c, kCodesTableNumber, Path("CODES"));
  OpenTable(t, kTextfunTableNumber, Path("TEXTFUN"));
  ASSERT_FALSE(ErrorPending());

  ProgramRecord r;
  ASSERT_TRUE(ReadProgram(c, t, 10, r));
  EXPECT_TRUE(r.inCodes && r.inTextfun);
  EXPECT_EQ(r.code, (std::vector<uint8_t>{0xFE, 0x14}));
  EXPECT_EQ(r.text, std::string("!10\0x\0", 6));
  ASSERT_TRUE(ReadProgram(c, t, 20, r));
  EXPECT_FALSE(r.inCodes);
  EXPECT_TRUE(r.code.empty());
  ASSERT_TRUE(ReadProgram(c, t, 30, r));
  EXPECT_FALSE(r.inTextfun);
  EXPECT_FALSE(ReadProgram(c, t, 15, r));
  EXPECT_FALSE(ErrorPending());
}

TEST_F(ProgramRecordsTest, ATextWithoutItsHeadStopsWithTheSystemsError) {
  // A TEXTFUN record without its 30-byte head.
  Payload shortText(12, 0);
  PutI64(shortText.data(), 5);
  WriteTableFile(Codes(), {Pair(5).codes});
  WriteTableFile(Textfun(), {shortText});
  SetShareMode(ShareMode::SharedRead);
  TableHandle c, t;
  OpenTable(c, kCodesTableNumber, Path("CODES"));
  OpenTable(t, kTextfunTableNumber, Path("TEXTFUN"));
  ProgramRecord r;
  EXPECT_THROW(ReadProgram(c, t, 5, r), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{100});
}

TEST_F(ProgramRecordsTest, AnIndexThatPointsAtAnotherKeyIsRefused) {
  WriteTableFile(Codes(), {Pair(5).codes});
  WriteTableFile(Textfun(), {Pair(5).textfun});
  // Same length, another key: the index still says 5.
  std::vector<uint8_t> bytes = ReadAll(Codes());
  bytes[32 + 2] = 6;
  WriteAll(Codes(), bytes);
  SetShareMode(ShareMode::SharedRead);
  TableHandle c, t;
  OpenTable(c, kCodesTableNumber, Path("CODES"));
  OpenTable(t, kTextfunTableNumber, Path("TEXTFUN"));
  ASSERT_FALSE(ErrorPending());
  ProgramRecord r;
  EXPECT_THROW(ReadProgram(c, t, 5, r), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{251});
}

TEST_F(ProgramRecordsTest, FormulaListReplacesTheFormulasAndCopiesTheRest) {
  const ProgramPair above = Pair(99999), tool = Pair(100000123);
  Write({Pair(5), Pair(99998), above, tool});
  const ProgramPair one = Pair(1, 0x20), seven = Pair(7, 0x21);
  ASSERT_TRUE(WriteFormulaList(dir_, {one, seven}));
  ExpectFiles({one, seven, above, tool});
  // No formulas left: only the rest stays.
  ASSERT_TRUE(WriteFormulaList(dir_, {}));
  ExpectFiles({above, tool});
}

TEST_F(ProgramRecordsTest, FormulaListRefusesKeysOutOfRangeOrOrder) {
  Write({Pair(5)});
  const std::vector<uint8_t> before = ReadAll(Codes());
  for (const std::vector<ProgramPair>& bad : std::vector<std::vector<ProgramPair>>{
           {Pair(7), Pair(3)}, {Pair(3), Pair(3)}, {Pair(0)}, {Pair(99999)}}) {
    EXPECT_FALSE(WriteFormulaList(dir_, bad));
  }
  ProgramPair wrongKey = Pair(4);
  wrongKey.key = 3;
  EXPECT_FALSE(WriteFormulaList(dir_, {wrongKey}));
  EXPECT_EQ(ReadAll(Codes()), before);
  EXPECT_FALSE(ErrorPending());
}

TEST_F(ProgramRecordsTest, ChangesMergeIntoBothFilesInOnePass) {
  const ProgramPair a = Pair(10), b = Pair(20), c = Pair(30), d = Pair(50);
  Write({a, b, c, d});
  const ProgramPair inserted = Pair(15, 0x20), first = Pair(5, 0x21), last = Pair(60, 0x22);
  const ProgramPair changed = Pair(20, 0x23), changedTwice = Pair(50, 0x24);
  ASSERT_TRUE(MergeProgramChanges(
      dir_, {
                {ChangeMark::Write, inserted},
                {ChangeMark::Write, changed},
                {ChangeMark::Delete, {30, {}, {}}},
                {ChangeMark::Delete, {40, {}, {}}},  // not in the files: nothing to drop
                {ChangeMark::Write, last},
                {ChangeMark::Write, first},
                {ChangeMark::Delete, {50, {}, {}}},
                {ChangeMark::Write, changedTwice},  // the later entry for 50 counts
            }));
  ExpectFiles({first, a, inserted, changed, changedTwice, last});
}

TEST_F(ProgramRecordsTest, MergeCreatesMissingFilesAndRestoresThePairing) {
  // TEXTFUN lacks program 20; writing it puts it back in both.
  WriteTableFile(Codes(), {Pair(10).codes, Pair(20).codes});
  WriteTableFile(Textfun(), {Pair(10).textfun});
  const ProgramPair fresh = NewProgramPair(20);
  ASSERT_TRUE(MergeProgramChanges(dir_, {{ChangeMark::Write, fresh}}));
  ExpectFiles({Pair(10), fresh});

  const std::string other = Path("new");
  ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
  ASSERT_TRUE(MergeProgramChanges(other, {{ChangeMark::Write, Pair(3)}}));
  EXPECT_TRUE(CheckTable(other + "/CODES").Sound());
  EXPECT_TRUE(CheckTable(other + "/TEXTFUN").Sound());
}

TEST_F(ProgramRecordsTest, AnEmptyChangeListLeavesTheFilesAlone) {
  Write({Pair(10)});
  const std::vector<uint8_t> codes = ReadAll(Codes()), texts = ReadAll(Textfun());
  ASSERT_TRUE(MergeProgramChanges(dir_, {}));
  EXPECT_EQ(ReadAll(Codes()), codes);
  EXPECT_EQ(ReadAll(Textfun()), texts);
  // A change whose payloads do not carry its key is refused before writing.
  ProgramPair wrong = Pair(11);
  wrong.key = 12;
  EXPECT_FALSE(MergeProgramChanges(dir_, {{ChangeMark::Write, wrong}}));
  EXPECT_EQ(ReadAll(Codes()), codes);
}

TEST_F(ProgramRecordsTest, ARecordWithoutItsKeyStopsAWrite) {
  WriteAll(Codes(), MakeDataFile({{10, {0xFE}}}));
  std::vector<uint8_t> text = MakeDataFile({});
  text.insert(text.end(), {3, 0, 1, 2, 3});  // a record of three bytes
  WriteAll(Textfun(), text);
  EXPECT_THROW(MergeProgramChanges(dir_, {{ChangeMark::Write, Pair(10)}}), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{100});
  EXPECT_EQ(ReadAll(Textfun()), text);
}

}  // namespace
}  // namespace sovir::test
