// Keyed tables: the index builder's exact bytes, searches through the cursor
// slots, the additional index, record reading, and damaged files.
#include "foundation/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "foundation/bytes.h"
#include "foundation/indexbuild.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"
#include "foundation/tablecheck.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

// The fixture writes data files straight from Rec lists with MakeDataFile and indexes them with
// BuildIndex, then reads them back through the table calls.
class TableTest : public CoreTest {
 protected:
  // Writes NAME.DAT from records and builds its index (and the second index
  // over offset 8 when `second`).
  std::string Make(const std::string& name, const std::vector<Rec>& recs, bool longPrefix = false,
                   bool second = false) {
    std::string base = Path(name);
    WriteAll(base + ".DAT", MakeDataFile(recs, longPrefix));
    Build(base, second);
    return base;
  }

  void Build(const std::string& base, bool second = false) {
    // The build opens the data file under Exclusive and then restores SharedRead, the mode SetUp
    // sets, so the test's own opens that follow run as usual.
    SetShareMode(ShareMode::Exclusive);
    RecordFile data;
    OpenDataFile(data, 0, base + ".DAT");
    BuildIndex(data, 0, "");
    // The second index takes its keys at offset 8 and gets the suffix 2, so it lands in NAME2.IDX,
    // the file later passed to OpenExtraIndex.
    if (second) BuildIndex(data, 8, "2");
    CloseRecordFile(data);
    SetShareMode(ShareMode::SharedRead);
    ASSERT_FALSE(ErrorPending()) << PendingError();
  }

  // Reads the record at the table's position and returns its key.
  int64_t ReadKey(TableHandle& t) {
    // size goes in as the buffer's capacity and comes back as the number of bytes read. Fewer than
    // 8 bytes yields -1 instead of a key.
    uint8_t buf[300];
    size_t size = sizeof buf;
    ReadRecord(t, buf, size);
    EXPECT_FALSE(ErrorPending());
    return size >= 8 ? GetI64(buf) : -1;
  }

  static std::vector<Rec> Keys(const std::vector<int64_t>& keys) {
    std::vector<Rec> r;
    // Each record is the 8-byte key plus 3 bytes: the key's low byte, 1 and 2. That makes 11 bytes
    // of body and 13 with a 2-byte prefix, which gives the 13 * i addresses below.
    for (int64_t k : keys) r.push_back({k, {static_cast<uint8_t>(k & 0xFF), 1, 2}});
    return r;
  }
  static std::vector<Rec> Range(int64_t from, int64_t count, int64_t step = 1) {
    std::vector<int64_t> k;
    // For example, Range(10, 42, 10) gives the keys 10, 20, ..., 420.
    for (int64_t i = 0; i < count; ++i) k.push_back(from + i * step);
    return Keys(k);
  }

  const uint8_t* Block(const std::vector<uint8_t>& idx, int b) {
    // The first 512 bytes of an index are its header, so block b starts at 512 + 512 * b.
    return idx.data() + 512 + 512 * b;
  }
};

// Expected bytes of a block from its level and entries.
std::vector<uint8_t> BlockBytes(int level, const std::vector<std::pair<int64_t, uint32_t>>& e) {
  // Byte 0 holds the level and byte 1 the count. From byte 2 come entries of an 8-byte key and a
  // 4-byte pointer, and byte 511 holds the complemented level as a check. 2 + 12 * 42 = 506 bytes
  // fit before that byte; 43 entries would need 518.
  std::vector<uint8_t> b(512, 0);
  b[0] = static_cast<uint8_t>(level);
  b[1] = static_cast<uint8_t>(e.size());
  for (size_t i = 0; i < e.size(); ++i) {
    PutI64(&b[2 + 12 * i], e[i].first);
    PutU32(&b[2 + 12 * i + 8], e[i].second);
  }
  b[511] = static_cast<uint8_t>(~level);
  return b;
}

TEST_F(TableTest, EmptyTableHasAnEmptyLeafRootAndFindsNothing) {
  // With no records the index is the 512-byte header plus one level-0 block without entries, 1024
  // bytes in all.
  std::string base = Make("EMPTY", {});
  std::vector<uint8_t> idx = ReadAll(base + ".IDX");
  ASSERT_EQ(idx.size(), 1024u);
  std::vector<uint8_t> header(512, 0);
  PutU32(&header[0], 0x3F2E1D0C);
  PutU16(&header[4], 302);
  // Offset 6 holds 0x5A8C6C21, the same stamp MakeDataFile writes into the data file by default;
  // offset 4 holds 302.
  PutU32(&header[6], 0x5A8C6C21);
  EXPECT_EQ(std::vector<uint8_t>(idx.begin(), idx.begin() + 512), header);
  EXPECT_EQ(std::vector<uint8_t>(idx.begin() + 512, idx.end()), BlockBytes(0, {}));

  TableHandle t;
  OpenTable(t, 1, base);
  ASSERT_FALSE(ErrorPending());
  // Even the smallest key finds nothing when the root leaf is empty.
  int64_t k = INT64_MIN;
  EXPECT_FALSE(FindKey(t, k, 0));
}

TEST_F(TableTest, FortyTwoAndFortyThreeEntriesGiveTheExactTree) {
  // Variable-length records of 2 + 11 bytes: address of record i is 13 * i.
  auto entries = [](int n) {
    std::vector<std::pair<int64_t, uint32_t>> e;
    // The key of entry i is 10 * (i + 1), matching Range(10, n, 10).
    for (int i = 0; i < n; ++i) e.push_back({10 * (i + 1), static_cast<uint32_t>(13 * i)});
    return e;
  };
  // 42 entries fill one leaf exactly, so the file is header, root in block 0 and leaf in block 1.
  // The root's single entry is the leaf's last key, 420, with block number 1.
  std::vector<uint8_t> idx = ReadAll(Make("T42", Range(10, 42, 10)) + ".IDX");
  ASSERT_EQ(idx.size(), 512u * 3);
  EXPECT_EQ(std::vector<uint8_t>(Block(idx, 1), Block(idx, 1) + 512), BlockBytes(0, entries(42)));
  EXPECT_EQ(std::vector<uint8_t>(Block(idx, 0), Block(idx, 0) + 512), BlockBytes(1, {{420, 1}}));

  // The 43rd key no longer fits, so it starts a second leaf in block 2 and the root gains the
  // entry 430 -> 2.
  idx = ReadAll(Make("T43", Range(10, 43, 10)) + ".IDX");
  ASSERT_EQ(idx.size(), 512u * 4);
  auto e43 = entries(43);
  EXPECT_EQ(std::vector<uint8_t>(Block(idx, 1), Block(idx, 1) + 512), BlockBytes(0, entries(42)));
  // The second leaf reuses the buffer: entry 0 is new, the rest is the old data.
  auto leaf2 = BlockBytes(0, entries(42));
  leaf2[1] = 1;
  // Entry 0 of the second leaf is key 430 at address 13 * 42 = 546.
  PutI64(&leaf2[2], 430);
  PutU32(&leaf2[10], 13 * 42);
  EXPECT_EQ(std::vector<uint8_t>(Block(idx, 2), Block(idx, 2) + 512), leaf2);
  EXPECT_EQ(std::vector<uint8_t>(Block(idx, 0), Block(idx, 0) + 512),
            BlockBytes(1, {{420, 1}, {430, 2}}));
}

TEST_F(TableTest, SearchesBeyondBetweenAndExact) {
  // The keys run from -500 in steps of 7, so the last one is -500 + 7 * 999 = 6493.
  std::string base = Make("KEYS", Range(-500, 1000, 7));  // -500, -493, ...
  TableHandle t;
  OpenTable(t, 4, base);
  ASSERT_FALSE(ErrorPending());
  // 6494 lies past the last key, so FindKey fails.
  int64_t k = -500 + 7 * 999 + 1;
  EXPECT_FALSE(FindKey(t, k, 0));
  k = -499;
  // FindKey moves k up to the first key not below it, -493, and positions the table on that
  // record.
  ASSERT_TRUE(FindKey(t, k, 0));
  EXPECT_EQ(k, -493);
  EXPECT_EQ(ReadKey(t), -493);
  // FindExactKey does not round up: -499 is not found, while 3000 is, and the found key is copied
  // to Msg().currentKey.
  EXPECT_FALSE(FindExactKey(t, -499, 0));
  ASSERT_TRUE(FindExactKey(t, -500 + 7 * 500, 0));
  EXPECT_EQ(ReadKey(t), -500 + 7 * 500);
  EXPECT_EQ(Msg().currentKey, -500 + 7 * 500);
  // The key under the cursor is found again without a search.
  ASSERT_TRUE(FindExactKey(t, -500 + 7 * 500, 0));
  EXPECT_EQ(ReadKey(t), -500 + 7 * 500);
}

TEST_F(TableTest, RandomTableAgreesWithLowerBound) {
  // The fixed seed makes every run the same. Shifting right by i % 40 gives keys of every size and
  // both signs.
  std::mt19937_64 rng(7);
  std::vector<int64_t> keys;
  for (int i = 0; i < 80000; ++i) keys.push_back(static_cast<int64_t>(rng()) >> (i % 40));
  std::sort(keys.begin(), keys.end());
  // Duplicates are removed so that each probe's lower_bound names exactly one record.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::string base = Make("RAND", Keys(keys));
  // CheckTable walks the built table and must count every key.
  TableCheckResult r = CheckTable(base);
  EXPECT_TRUE(r.Sound()) << r.problems[0];
  EXPECT_EQ(r.records, static_cast<int64_t>(keys.size()));
  TableHandle t;
  OpenTable(t, 1, base);
  for (int i = 0; i < 20000; ++i) {
    // Odd rounds probe existing keys, even rounds fresh random values. FindKey must agree with
    // lower_bound both on whether a key is found and on which key.
    int64_t probe = i % 2 ? keys[rng() % keys.size()] : static_cast<int64_t>(rng()) >> (i % 40);
    auto it = std::lower_bound(keys.begin(), keys.end(), probe);
    int64_t k = probe;
    ASSERT_EQ(FindKey(t, k, 0), it != keys.end()) << probe;
    if (it == keys.end()) continue;
    ASSERT_EQ(k, *it);
    ASSERT_EQ(ReadKey(t), *it);
  }
}

TEST_F(TableTest, EqualKeysAcrossLeavesAreVisitedInOrderByNextKey) {
  // Records: key i, then at offset 8 the parent key; parent 5 has 60 children
  // spanning two leaves of the second index, others one or two.
  std::vector<Rec> recs;
  // Ids 1-30 have parent 3, ids 31-90 parent 5 and ids 91-92 parent 9. The 92 second-index entries
  // need three leaves of at most 42.
  int64_t id = 1;
  auto add = [&](int64_t parent, int n) {
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> rest(8);
      PutI64(rest.data(), parent);
      recs.push_back({id++, rest});
    }
  };
  add(3, 30);
  add(5, 60);
  add(9, 2);
  std::string base = Make("KMSTRUCT", recs, false, true);
  EXPECT_TRUE(CheckTable(base).Sound());
  TableHandle t;
  OpenTable(t, 16, base);
  OpenExtraIndex(t, base + "2.IDX");
  ASSERT_FALSE(ErrorPending());

  int64_t parent = 4;
  // The third argument 1 searches the second index: parent 4 rounds up to 5, and the table stands
  // on 5's first child, 31.
  ASSERT_TRUE(FindKey(t, parent, 1));
  EXPECT_EQ(parent, 5);
  std::vector<int64_t> seen{ReadKey(t)};
  CursorPath path;
  // SaveCursor keeps the second index's position so that NextKey can go on from it after other
  // searches.
  SaveCursor(t, path);
  // An unrelated search in the main index between steps does not disturb
  // the saved iteration, nor does a search of the second index elsewhere.
  ASSERT_TRUE(FindExactKey(t, 92, 0));
  CursorPath other;
  int64_t p3 = 3;
  ASSERT_TRUE(FindKey(t, p3, 1));
  SaveCursor(t, other);
  // NextKey steps the saved path and reports the entry's key through Msg().currentKey. The loop
  // stops at the first key that is no longer 5.
  while (NextKey(t, path)) {
    if (Msg().currentKey != 5) break;
    seen.push_back(ReadKey(t));
  }
  std::vector<int64_t> expected;
  // The children of 5 come in id order, 31 to 90, even where they cross from one leaf to the next.
  for (int64_t i = 31; i <= 90; ++i) expected.push_back(i);
  EXPECT_EQ(seen, expected);
  // The other path continues where it was: the second child of parent 3.
  ASSERT_TRUE(NextKey(t, other));
  EXPECT_EQ(ReadKey(t), 2);
  // Past the last entry the iteration ends and the path loses its position.
  int64_t last = 9;
  // Parent 9's first child is 91; the step after it reaches 92, the last entry.
  ASSERT_TRUE(FindKey(t, last, 1));
  ReadKey(t);
  CursorPath end;
  SaveCursor(t, end);
  ASSERT_TRUE(NextKey(t, end));
  EXPECT_EQ(ReadKey(t), 92);
  EXPECT_FALSE(NextKey(t, end));
  EXPECT_EQ(end.currentBlock, 0);
}

TEST_F(TableTest, SeventhTableTakesTheOldestSlotAndTheFirstStillFinds) {
  std::vector<std::unique_ptr<TableHandle>> tables;
  // Each of the seven tables has 200 keys, from n * 1000 to n * 1000 + 597 in steps of 3.
  for (int n = 0; n < 7; ++n) {
    std::string base = Make("TAB" + std::to_string(n), Range(n * 1000, 200, 3));
    tables.push_back(std::make_unique<TableHandle>());
    OpenTable(*tables.back(), n + 1, base);
  }
  ASSERT_FALSE(ErrorPending());
  // The first round opens a cursor for each table. The second comes back to each table after the
  // others have taken slots, so a table that lost its slot must still find its key.
  for (int round = 0; round < 2; ++round)
    for (int n = 0; n < 7; ++n) {
      // n * 1000 + 31 is not a key; the next key up is n * 1000 + 33.
      int64_t k = n * 1000 + 31;
      ASSERT_TRUE(FindKey(*tables[n], k, 0));
      EXPECT_EQ(k, n * 1000 + 33);
      EXPECT_EQ(ReadKey(*tables[n]), n * 1000 + 33);
    }
  // Seven pairs over six slots: the sixth-newest took the first's slot.
  EXPECT_EQ(tables[0]->mainSlot, tables[6]->mainSlot);
  EXPECT_NE(tables[0]->mainSlot, 0);
}

TEST_F(TableTest, StampAndVersionChecks) {
  std::string base = Make("STAMP", Range(1, 5));
  struct Case {
    const char* what;
    int offset;  // in the data file (>= 0) or the index file (< 0: -1 - offset)
    uint8_t value;
    int code;
  };
  // Each case changes one byte of fresh copies. In the data file byte 8 is the stamp and byte 0
  // the version; in the index, byte 0 is the magic and byte 4 the field holding 302.
  const Case cases[] = {
      {"data rewritten without its index", 8, 0x22, 251},
      {"data file of another version", 0, 0x2F, 252},
      {"index magic wrong", -1 - 0, 0x0D, 252},
      {"index version wrong", -1 - 4, 0x2F, 252},
  };
  std::vector<uint8_t> dat = ReadAll(base + ".DAT"), idx = ReadAll(base + ".IDX");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A negative offset addresses the index, and -1 - offset undoes the encoding, so index byte 0
    // is written as -1.
    auto d = dat, i = idx;
    (c.offset >= 0 ? d[c.offset] : i[-1 - c.offset]) = c.value;
    WriteAll(base + ".DAT", d);
    WriteAll(base + ".IDX", i);
    dialogs_.shown.clear();
    TableHandle t;
    EXPECT_THROW(OpenTable(t, 1, base), StopCalled);
    EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{c.code});
    ResetMessageState();
    // Every case ends by closing all files and resetting message state, so the next case starts
    // afresh.
    CloseAllFiles();
  }
  // A data stamp of 0 stands for the file's time.
  auto d = dat;
  // Once the data stamp field is zero and the index rebuilt, the pair opens without an error.
  PutU32(&d[8], 0);
  WriteAll(base + ".DAT", d);
  Build(base);
  TableHandle t;
  OpenTable(t, 1, base);
  EXPECT_FALSE(ErrorPending());
}

TEST_F(TableTest, MissingFilesStayPending) {
  TableHandle t;
  // Missing files leave an error pending without a box or a stop: 2 for a missing file, 3 for a
  // missing folder and 254 for a missing second index.
  OpenTable(t, 1, Path("NONE"));
  EXPECT_EQ(TakeError(), 2);
  EXPECT_TRUE(dialogs_.shown.empty());
  OpenTable(t, 1, Path("no/such/dir/X"));
  EXPECT_EQ(TakeError(), 3);
  OpenExtraIndex(t, Path("X2.IDX"));
  EXPECT_EQ(TakeError(), 254);
  // An index whose data file is missing: the index is closed again.
  std::string base = Make("ONLYIDX", Range(1, 3));
  std::remove((base + ".DAT").c_str());
  // Counting open files before and after shows that the index opened first is closed again when
  // its data file is missing.
  int before = OpenFileCount();
  OpenTable(t, 1, base);
  EXPECT_EQ(TakeError(), 2);
  EXPECT_EQ(Msg().currentFile, base + ".DAT");
  EXPECT_EQ(OpenFileCount(), before);
}

TEST_F(TableTest, LongRecordWithBothPrefixWidths) {
  // Record 1 is 8 + 40 = 48 bytes long and record 2 is 8 + 1 = 9.
  std::vector<Rec> recs = {{1, std::vector<uint8_t>(40, 0xAA)}, {2, {0xBB}}};
  for (bool longPrefix : {false, true}) {
    SCOPED_TRACE(longPrefix ? "4-byte prefixes" : "2-byte prefixes");
    std::string base = Make(longPrefix ? "SLIDES" : "SHORT", recs, longPrefix);
    TableHandle t;
    OpenTable(t, 14, base);
    ASSERT_TRUE(FindExactKey(t, 1, 0));
    uint8_t buf[20];
    size_t size = sizeof buf;
    // The 20-byte buffer takes only the first 20 bytes of record 1.
    ReadRecord(t, buf, size);
    ASSERT_FALSE(ErrorPending());
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(GetI64(buf), 1);
    int width = longPrefix ? 4 : 2;
    if (longPrefix) {
      // The file stands at the first unread byte; the rest is left for the caller.
      EXPECT_EQ(t.unread, 28);
      // 48 - 20 = 28 bytes remain unread. The file offset is the 32-byte header plus the 4-byte
      // prefix plus 20, which is 56.
      EXPECT_EQ(RawFilePos(t), 32 + width + 20);
    } else {
      size = sizeof buf;
      // With 2-byte prefixes the next read returns record 2 whole, so the 28 unread bytes of
      // record 1 were passed over, and the table is then at its end.
      ReadRecord(t, buf, size);
      EXPECT_EQ(size, 9u);
      EXPECT_EQ(GetI64(buf), 2);
      EXPECT_TRUE(TableAtEnd(t));
    }
    CloseTable(t);
  }
}

TEST_F(TableTest, FixedSizeRecords) {
  std::string base = Path("FIXED");
  // Records are 16 bytes each with no prefix: the key and 3 bytes, padded with zeros. The keys run
  // from 100 to 198 in steps of 2.
  WriteAll(base + ".DAT", MakeDataFile(Range(100, 50, 2), false, 0x5A8C6C21, 16));
  Build(base);
  EXPECT_TRUE(CheckTable(base).Sound());
  TableHandle t;
  OpenTable(t, 1, base);
  ASSERT_TRUE(FindExactKey(t, 140, 0));
  // Key 140 is record (140 - 100) / 2 = 20, counting from 0.
  EXPECT_EQ(RecordNo(t), 20);
  uint8_t buf[16];
  size_t size = sizeof buf;
  ReadRecord(t, buf, size);
  EXPECT_EQ(GetI64(buf), 140);
  uint8_t small[8];
  size = sizeof small;
  // The 8-byte buffer is smaller than the 16-byte record, which stops with 253.
  EXPECT_THROW(ReadRecord(t, small, size), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{253});
}

TEST_F(TableTest, DamagedIndexGivesTheSystemsError) {
  std::string base = Make("DAMAGE", Range(1, 2000));
  std::vector<uint8_t> good = ReadAll(base + ".IDX");
  // 2000 keys need 48 leaves of at most 42 entries. 48 level-1 entries exceed 42, so two level-1
  // blocks sit under a level-2 root.
  ASSERT_EQ(good[512], 2);  // root level: 2000 entries need three levels
  struct Case {
    const char* what;
    int offset;
    std::vector<uint8_t> bytes;
    int code;
  };
  // Offset 512 + 2 + 8 is the child pointer of the root's first entry, 512 + 1 is its count and
  // 512 + 511 its check byte.
  const Case cases[] = {
      {"child pointer beyond the file", 512 + 2 + 8, {0xFF, 0xFF, 0, 0}, 100},
      {"count above 42", 512 + 1, {43}, 252},
      {"check byte", 512 + 511, {0}, 252},
      {"level that does not descend", 512 + 2 + 8, {0, 0, 0, 0}, 252},  // root points at itself
      {"level above four", 512, {5}, 252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto idx = good;
    std::copy(c.bytes.begin(), c.bytes.end(), idx.begin() + c.offset);
    // When the level changes, the check byte is recomputed so that only the level itself is wrong.
    if (c.offset == 512) idx[512 + 511] = static_cast<uint8_t>(~idx[512]);
    WriteAll(base + ".IDX", idx);
    // CheckTable must notice every fault, yet the table still opens; only the search stops, with
    // that case's code.
    EXPECT_FALSE(CheckTable(base).Sound());
    dialogs_.shown.clear();
    TableHandle t;
    OpenTable(t, 1, base);
    ASSERT_FALSE(ErrorPending());
    EXPECT_THROW(FindExactKey(t, 1, 0), StopCalled);
    EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{c.code});
    ResetMessageState();
    CloseAllFiles();
    // Cursor slots are cleared too, so no case begins from the position left by the previous
    // damaged file.
    ResetCursorSlots();
  }
  // A record length running past the end of the data file.
  WriteAll(base + ".IDX", good);
  std::vector<uint8_t> dat = ReadAll(base + ".DAT");
  // Offset 32 is the first record's 2-byte length prefix, right after the data header, and 0xFFFF
  // runs past the end of the file.
  PutU16(&dat[32], 0xFFFF);
  WriteAll(base + ".DAT", dat);
  TableHandle t;
  OpenTable(t, 1, base);
  ASSERT_TRUE(FindExactKey(t, 1, 0));
  // A 70000-byte buffer can hold 65535 bytes, so the stop comes from the short file, 100, not from
  // a small buffer, 253.
  std::vector<uint8_t> buf(70000);
  size_t size = buf.size();
  EXPECT_THROW(ReadRecord(t, buf.data(), size), StopCalled);
  EXPECT_EQ(ErrorBoxCodes().back(), 100);
}

TEST_F(TableTest, ARestoredPathThatDoesNotFitTheTreeHasNoPosition) {
  std::vector<Rec> recs;
  for (int64_t i = 1; i <= 100; ++i) {
    std::vector<uint8_t> rest(8);
    // The parent is i / 10: ids 1-9 have parent 0, ids 10-19 parent 1, ids 30-39 parent 3, and 100
    // alone has parent 10.
    PutI64(rest.data(), i / 10);
    recs.push_back({i, rest});
  }
  std::string base = Make("KMSTRUCT", recs, false, true);
  TableHandle t;
  OpenTable(t, 16, base);
  OpenExtraIndex(t, base + "2.IDX");
  int64_t parent = 3;
  ASSERT_TRUE(FindKey(t, parent, 1));
  CursorPath good;
  SaveCursor(t, good);
  ASSERT_NE(good.currentBlock, 0);
  // The depth of the saved leaf comes from currentBlock. With 100 entries the second index is a
  // root over leaves, so the leaf is at depth 1.
  int depth = (good.currentBlock - 1) % kMaxLevels;
  ASSERT_EQ(depth, 1);
  auto entryBeyond = good, negative = good, wrongChild = good, notLeaf = good;
  // There are four broken copies: entry number 255 or 200 in the leaf, the leaf's block number off
  // by one, and a currentBlock that yields depth 0, the root.
  entryBeyond.currentEntry = entryBeyond.entry[depth] = 255;
  negative.currentEntry = negative.entry[depth] = 200;
  wrongChild.block[depth] += 1;
  notLeaf.currentBlock -= 1;
  for (CursorPath* p : {&entryBeyond, &negative, &wrongChild, &notLeaf}) {
    CursorPath path = *p;
    // NextKey on each of them fails quietly: nothing is left pending and the path is cleared.
    EXPECT_FALSE(NextKey(t, path));
    EXPECT_EQ(path.currentBlock, 0);
    EXPECT_FALSE(ErrorPending());
    // The shortcut of a repeated search must not trust such a position.
    int64_t k = 1;
    // After the broken path is restored, a search for parent 1 must still land on id 10, whatever
    // position the path claims.
    RestoreCursor(t, *p);
    ASSERT_TRUE(FindKey(t, k, 1));
    EXPECT_EQ(ReadKey(t), 10);  // the first record whose parent is 1
  }
  CursorPath path = good;
  // The unbroken path still steps from 30 to 31.
  ASSERT_TRUE(NextKey(t, path));
  EXPECT_EQ(ReadKey(t), 31);
}

TEST_F(TableTest, BuildRefusesFilesItCannotIndex) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int code;
  };
  // The three bad files are: two bytes cut from the last record, a wrong version byte, and a fixed
  // record size of 4, shorter than the 8-byte key.
  auto truncated = MakeDataFile(Range(1, 3));
  truncated.resize(truncated.size() - 2);
  auto version = MakeDataFile(Range(1, 3));
  version[0] = 0x2F;
  std::vector<uint8_t> shortFixed = MakeDataFile({}, false, 0x5A8C6C21, 4);
  const Case cases[] = {{"last record runs past the end", truncated, 100},
                        {"another version", version, 252},
                        {"fixed records shorter than a key", shortFixed, 252}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(Path("BAD.DAT"), c.file);
    dialogs_.shown.clear();
    SetShareMode(ShareMode::Exclusive);
    RecordFile data;
    OpenDataFile(data, 0, Path("BAD.DAT"));
    EXPECT_THROW(BuildIndex(data, 0, ""), StopCalled);
    EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{c.code});
    // A refused build leaves no index file behind.
    EXPECT_FALSE(FileExists(Path("BAD.IDX")));
    ResetMessageState();
    CloseAllFiles();
  }
}

TEST_F(TableTest, FindRecordAddressIsExactOnly) {
  std::string base = Make("ADDR", Range(10, 100, 10));
  uint32_t address = 0;
  // 500 is the 50th of the keys 10, 20, ..., so its address is 49 * 13 = 637. Only exact keys are
  // found, and no file is left open.
  EXPECT_TRUE(FindRecordAddress(base + ".DAT", 500, address));
  EXPECT_EQ(address, 49u * 13);
  EXPECT_FALSE(FindRecordAddress(base + ".DAT", 505, address));
  EXPECT_FALSE(FindRecordAddress(base + ".DAT", 5000, address));
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(TableTest, RebuildReplacesTheIndexWhole) {
  std::string base = Make("REBUILD", Range(1, 100));
  // A data file of 300 records with a different stamp replaces the 100-record file, and the
  // rebuilt index must fit the new one.
  WriteAll(base + ".DAT", MakeDataFile(Range(1, 300), false, 0x5A8C6C22));
  Build(base);
  EXPECT_TRUE(CheckTable(base).Sound());
  // No temporary file is left in the folder.
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"REBUILD.DAT", "REBUILD.IDX"}));
  // The new index is as readable as the old one, not private like a
  // temporary file.
  ::chmod((base + ".IDX").c_str(), 0644);
  Build(base);
  struct stat st {};
  ASSERT_EQ(::stat((base + ".IDX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace sovir::test
