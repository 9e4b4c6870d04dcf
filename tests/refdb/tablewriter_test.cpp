// Rewriting a table whole: the new file replaces the old, the index follows
// it (an empty table included), KMSTRUCT gets both indexes.
#include "refdb/tablewriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "foundation/bytes.h"
#include "foundation/indexbuild.h"
#include "foundation/platform.h"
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

// Reads every key of `keys` through the index. Returns the payloads found,
// or nothing when the table refused to open or reported a damaged index.
std::optional<std::vector<Payload>> LookUpAll(const std::string& base,
                                              const std::vector<int64_t>& keys, int& error) {
  SetShareMode(ShareMode::SharedRead);
  TableHandle t;
  OpenTable(t, 5, base);
  std::vector<Payload> found;
  for (int64_t k : keys) {
    if (ErrorPending() || !FindExactKey(t, k, 0)) continue;
    Payload p(64);
    size_t size = p.size();
    ReadRecord(t, p.data(), size);
    p.resize(size);
    if (!ErrorPending()) found.push_back(p);
  }
  error = TakeError();
  if (IsTableOpen(t)) CloseTable(t);
  TakeError();
  ResetCursorSlots();
  if (error != 0) return std::nullopt;
  return found;
}

Payload Named(int64_t key, char name) {
  Payload p(12, static_cast<uint8_t>(name));
  PutI64(p.data(), key);
  return p;
}

// Two versions of one table whose records sit at other addresses: the old
// index over the new data would hand out a wrong record for most keys.
const std::vector<Payload> kOld = {Named(10, 'a'), Named(20, 'b'), Named(30, 'c')};
const std::vector<Payload> kNew = {Named(5, 'x'), Named(10, 'y'), Named(20, 'z'), Named(30, 'w')};
const std::vector<int64_t> kKeys = {5, 10, 20, 30};

TEST_F(TableWriterTest, OldIndexOverNewDataIsRefusedNeverRead) {
  // Loading a dump restores the header, stamp included, so an index left
  // over from the old data has the right stamp.
  DataHeader keep;
  keep.dateStamp = 0x4B2A1234;
  TableWriteOptions o;
  o.header = &keep;
  std::string name = Path("OPERAT.DAT");
  WriteTableFile(name, kOld, o);
  std::vector<uint8_t> oldIndex = ReadAll(Path("OPERAT.IDX"));
  WriteTableFile(name, kNew, o);
  ASSERT_FALSE(ErrorPending());
  WriteAll(Path("OPERAT.IDX"), oldIndex);
  int error = 0;
  EXPECT_THROW(LookUpAll(Path("OPERAT"), kKeys, error), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{251});
}

TEST_F(TableWriterTest, StopAtAnyStepLeavesOldOrNewTableOrNoIndex) {
  DataHeader keep;
  keep.dateStamp = 0x4B2A1234;
  TableWriteOptions o;
  o.header = &keep;
  const char* points[] = {"data written", "indexes built", "old indexes removed", "data renamed",
                          "index renamed"};
  for (const char* point : points) {
    SCOPED_TRACE(point);
    std::string name = Path("OPERAT.DAT");
    WriteTableFile(name, kOld, o);
    ASSERT_FALSE(ErrorPending());
    ASSERT_TRUE(StopAt(point, SetTableWriteHook, [&] { WriteTableFile(name, kNew, o); }));
    int error = 0;
    std::optional<std::vector<Payload>> found = LookUpAll(Path("OPERAT"), kKeys, error);
    if (found) {
      EXPECT_TRUE(*found == kOld || *found == kNew);
    } else {
      // A table without its index: refused, and indexing it again makes it whole.
      EXPECT_EQ(error, 2);
      SetShareMode(ShareMode::Exclusive);
      RecordFile f;
      OpenDataFile(f, 0, name);
      BuildIndex(f, 0, "");
      CloseRecordFile(f);
      ASSERT_FALSE(ErrorPending());
      found = LookUpAll(Path("OPERAT"), kKeys, error);
      ASSERT_TRUE(found);
      EXPECT_TRUE(*found == kOld || *found == kNew);
    }
  }
  // The stops left their temporary files; the next rewrite takes them away.
  int leftovers = AgeTemporaryFiles(dir_);
  EXPECT_GT(leftovers, 0);
  EXPECT_EQ(CountStaleTempFiles(dir_), leftovers);
  WriteTableFile(Path("OPERAT.DAT"), kNew);
  EXPECT_EQ(CountStaleTempFiles(dir_), 0);
}

TEST_F(TableWriterTest, StaleTempFilesOfOthersOnlyGoWhenNobodyHoldsThem) {
  WriteAll(Path("SOVabc123"), {1, 2, 3});
  WriteAll(Path("SOVlocked"), {1, 2, 3});
  WriteAll(Path("SOVabc12"), {1});  // not a name of ours
  AgeTemporaryFiles(dir_);
  WriteAll(Path("SOVrecent"), {1, 2, 3});  // written after this process started
  int held = ::open(Path("SOVlocked").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(RemoveStaleTempFiles(dir_), 1);
  ::close(held);
  EXPECT_FALSE(FileExists(Path("SOVabc123")));
  EXPECT_TRUE(FileExists(Path("SOVlocked")));
  EXPECT_TRUE(FileExists(Path("SOVrecent")));
  EXPECT_TRUE(FileExists(Path("SOVabc12")));
}

}  // namespace
}  // namespace sovir::test
