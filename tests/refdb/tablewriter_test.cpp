// Rewriting a table whole: the new file replaces the old, the index follows
// it (an empty table included), KMSTRUCT gets both indexes.
#include "refdb/tablewriter.h"

#include "foundation/bytes.h"
#include "foundation/table.h"
#include "foundation/tablecheck.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

using TableWriterTest = CoreTest;

Payload P(int64_t key, int64_t second = 0, size_t extra = 4) {
  Payload p(16 + extra, 0x5A);
  PutI64(p.data(), key);
  PutI64(p.data() + 8, second);
  return p;
}

TEST_F(TableWriterTest, RewriteReplacesDataAndIndex) {
  std::string name = Path("OPERAT.DAT");
  WriteTableFile(name, {P(1), P(5), P(9)});
  ASSERT_FALSE(ErrorPending());
  EXPECT_TRUE(CheckTable(Path("OPERAT")).Sound());
  WriteTableFile(name, {P(2), P(3)});
  ASSERT_FALSE(ErrorPending());
  TableCheckResult r = CheckTable(Path("OPERAT"));
  EXPECT_TRUE(r.Sound());
  EXPECT_EQ(r.records, 2);
  SetShareMode(ShareMode::Exclusive);
  RecordFile f;
  OpenDataFile(f, 0, name);
  std::vector<Payload> back = ReadAllPayloads(f);
  EXPECT_EQ(back, (std::vector<Payload>{P(2), P(3)}));
  // The header is the administrator's: version 302, a stamp, the rest 0.
  DataHeader h;
  ReadDataHeader(f, h);
  EXPECT_EQ(h.version, 302);
  EXPECT_NE(h.dateStamp, 0u);
  EXPECT_EQ(h.databaseType, 0);
}

TEST_F(TableWriterTest, EmptyTableStillGetsAMatchingIndex) {
  std::string name = Path("LINK.DAT");
  WriteTableFile(name, {P(1)});
  WriteTableFile(name, {});
  ASSERT_FALSE(ErrorPending());
  EXPECT_TRUE(CheckTable(Path("LINK")).Sound());
  SetShareMode(ShareMode::SharedRead);
  TableHandle t;
  OpenTable(t, 5, Path("LINK"));
  EXPECT_FALSE(ErrorPending());
  EXPECT_FALSE(FindExactKey(t, 1, 0));
}

TEST_F(TableWriterTest, KitStructureGetsBothIndexesAndHeadersCanBeKept) {
  DataHeader keep;
  keep.dateStamp = 0x4B2A1234;
  keep.databaseType = 7;
  keep.reserved[3] = 9;
  TableWriteOptions o;
  o.header = &keep;
  WriteTableFile(Path("KMSTRUCT.DAT"), {P(1, 0), P(2, 1), P(3, 1)}, o);
  ASSERT_FALSE(ErrorPending());
  EXPECT_TRUE(CheckTable(Path("KMSTRUCT")).Sound());
  std::vector<uint8_t> bytes = ReadAll(Path("KMSTRUCT.DAT"));
  uint8_t expected[32];
  keep.Encode(expected);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32),
            std::vector<uint8_t>(expected, expected + 32));
}

TEST_F(TableWriterTest, LongRecordsNeedLongPrefixes) {
  TableWriteOptions o;
  o.longPrefix = true;
  WriteTableFile(Path("SLIDES.DAT"), {P(1, 0, 70000)}, o);
  ASSERT_FALSE(ErrorPending());
  EXPECT_TRUE(CheckTable(Path("SLIDES")).Sound());
  std::vector<uint8_t> before = ReadAll(Path("OTHER.DAT"));
  EXPECT_THROW(WriteTableFile(Path("OTHER.DAT"), {P(1, 0, 70000)}), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{256});
}

}  // namespace
}  // namespace sovir::test
