// The LINK writers: each rewrites its own key range and nothing else.
#include "refdb/linkwriters.h"

#include <functional>
#include <map>

#include "foundation/bytes.h"
#include "foundation/tablecheck.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

using Entries = std::vector<LinkEntry>;

// In the fixture, kind 1 marks entries that name another LINK record (a macro or a menu group) and
// kind 0 the rest.
LinkRecord Rec(int64_t key, const std::string& name, Entries entries) {
  LinkRecord r;
  r.key = key;
  r.name.text = name;
  r.entries = std::move(entries);
  return r;
}

// Enc and Dec fail the test with the codec's error but still return their result, so one bad
// record doesn't stop the rest of a check.
Payload Enc(const LinkRecord& r) {
  Payload p;
  std::string error;
  EXPECT_TRUE(Encode(r, p, error)) << error;
  return p;
}

LinkRecord Dec(const Payload& p) {
  LinkRecord r;
  std::string error;
  EXPECT_TRUE(Decode(p, r, error)) << error;
  return r;
}

// A record in every range: transition menus 5, 12, 13 (13 refers to the
// missing macro 555555), macros, the unowned 999999 and 1999999 (both naming
// operation 12 and transition 102), the menu root and a group, equipment
// lists of 5, 12, 13 and a record beyond them.
std::vector<Payload> Fixture() {
  // The records are in ascending key order, the order every writer must produce. Ranges by key:
  // 1..99999 transition menus, 100000..999998 macros, 1000000..1999998 the menu, 2000000 plus an
  // operation number its equipment list.
  std::vector<LinkRecord> r = {
      Rec(5, "Токарная", {{101, 0}, {100001, 1}}),
      Rec(12, "Фрезерная", {{102, 0}}),
      Rec(13, "Сверлильная", {{102, 0}, {555555, 1}}),
      Rec(100001, "Макро 1", {{101, 0}, {102, 0}}),
      Rec(100002, "Макро 2", {{103, 0}, {100001, 1}}),
      Rec(999999, "", {{12, 0}, {102, 0}}),
      Rec(1000000, "Меню \"Виды операций\"", {{5, 0}, {12, 0}, {1000001, 1}}),
      Rec(1000001, "Механообработка", {{12, 0}, {13, 0}, {5, 0}}),
      Rec(1999999, "", {{12, 0}, {7002, 0}}),
      Rec(2000005, "", {{7001, 0}, {7002, 0}}),
      Rec(2000012, "", {{7003, 0}}),
      Rec(2000013, "", {{7002, 0}}),
      Rec(3000000, "", {{7002, 0}, {7002, 0}}),
  };
  std::vector<Payload> out;
  for (const LinkRecord& x : r) out.push_back(Enc(x));
  return out;
}

// Indexes payloads by their first eight bytes read as the key. A duplicate key fails the emplace
// and the test.
std::map<int64_t, Payload> ByKey(const std::vector<Payload>& records) {
  std::map<int64_t, Payload> m;
  for (const Payload& p : records) EXPECT_TRUE(m.emplace(GetI64(p.data()), p).second);
  return m;
}

// A missing key fails the test and yields an empty list, so the caller's comparison reports the
// entries too.
Entries EntriesOf(const std::vector<Payload>& records, int64_t key) {
  auto m = ByKey(records);
  EXPECT_TRUE(m.count(key)) << key;
  return m.count(key) ? Dec(m[key]).entries : Entries{};
}

// The cases pin the cap, kMaxLinkEntries: 880. Inserting at 99 into 3 entries appends at index 3.
// Inserting at 10 into 880 entries pushes out and returns the last entry, key 879. Inserting at
// 880 returns the new entry {9999, 1} itself, with nothing else changed.
TEST(LinkWriters, InsertIntoAFullRecordKeeps880) {
  struct Case {
    size_t size, at;
    size_t index;  // where the new entry ends up, or SIZE_MAX when it is dropped itself
    std::optional<int64_t> dropped;
  };
  const Case cases[] = {
      {3, 1, 1, std::nullopt}, {3, 99, 3, std::nullopt}, {879, 0, 0, std::nullopt},
      {880, 10, 10, 879},      {880, 0, 0, 879},         {880, 880, SIZE_MAX, 9999},
  };
  for (const Case& c : cases) {
    // Packs the case into one number, e.g. 880010 for 880 entries with insertion at 10.
    SCOPED_TRACE(c.size * 1000 + c.at);
    LinkRecord r;
    for (size_t i = 0; i < c.size; ++i) r.entries.push_back({static_cast<int64_t>(i), 0});
    std::optional<LinkEntry> dropped = InsertLinkEntry(r, c.at, {9999, 1});
    EXPECT_EQ(r.entries.size(), std::min(c.size + 1, kMaxLinkEntries));
    EXPECT_EQ(dropped ? std::optional<int64_t>(dropped->key) : std::nullopt, c.dropped);
    if (c.index != SIZE_MAX) {
      EXPECT_EQ(r.entries[c.index], (LinkEntry{9999, 1}));
    }
    // The entries before the insertion point stay, the rest move down by one.
    for (size_t i = 0; i < r.entries.size(); ++i) {
      if (i == c.index) continue;
      // With index SIZE_MAX every i is below it, so every key must still equal its position.
      EXPECT_EQ(r.entries[i].key, static_cast<int64_t>(i < c.index ? i : i - 1));
    }
    Payload p;
    std::string error;
    // A record of exactly 880 entries must still encode.
    EXPECT_TRUE(Encode(r, p, error));
  }
}

// Each removed key takes out at most one entry: the first match, of the given kind if one is
// given. The return value is the count removed. {12} with kind 1 takes only {12,1}. {14,13}
// removes one, since 14 is absent.
TEST(LinkWriters, RemovalTakesTheFirstMatchOncePerRemovedKey) {
  const Entries start = {{12, 0}, {13, 0}, {12, 0}, {12, 1}};
  struct Case {
    std::vector<int64_t> removed;
    std::optional<uint8_t> kind;
    Entries expected;
  };
  const Case cases[] = {
      {{12}, uint8_t{0}, {{13, 0}, {12, 0}, {12, 1}}},
      {{12, 12}, std::nullopt, {{13, 0}, {12, 1}}},
      {{12, 12, 12}, std::nullopt, {{13, 0}}},
      {{12}, uint8_t{1}, {{12, 0}, {13, 0}, {12, 0}}},
      {{14, 13}, std::nullopt, {{12, 0}, {12, 0}, {12, 1}}},
      {{}, std::nullopt, start},
  };
  for (const Case& c : cases) {
    LinkRecord r = Rec(1, "", start);
    EXPECT_EQ(RemoveLinkEntries(r, c.removed, c.kind), start.size() - c.expected.size());
    EXPECT_EQ(r.entries, c.expected);
  }
}

// Every writer, on the fixture: the result is in strictly ascending key
// order, and every old record outside the writer's range is there exactly
// once with its bytes unchanged.
TEST(LinkWriters, NoWriterTouchesRecordsOutsideItsRange) {
  // owns says which keys the writer may rewrite. The loop checks every other record is carried
  // over byte for byte.
  struct Case {
    const char* name;
    std::function<LinkWriteResult(const std::vector<Payload>&)> write;
    std::function<bool(int64_t)> owns;
  };
  OperationListLinks ops;
  ops.operations = {5, 13};
  ops.deleted = {12};
  // Deleting operation 12 may touch transition menus, equipment lists and the menu groups. It may
  // not touch 999999 or 1999999, which lie outside all three ranges.
  auto opRange = [](int64_t k) {
    return (k >= 1 && k <= 99999) || (k >= 2000001 && k <= 2099999) ||
           (k >= 1000000 && k <= 1999998);
  };
  const Case cases[] = {
      {"operations list", [&](auto& old) { return WriteOperationListLinks(old, ops); }, opRange},
      {"transitions list",
       [](auto& old) {
         // The second argument lists the transitions to delete, here 102 and 101.
         return WriteTransitionListLinks(old, {102, 101});
       },
       [](int64_t k) { return k >= 1 && k <= 999998; }},
      {"equipment list", [](auto& old) { return WriteEquipmentListLinks(old, {7002}); },
       [](int64_t k) { return k >= 2000000; }},
      {"macro-transitions",
       [](auto& old) {
         // The macro writer gets the complete new set of macros; 100001 is missing from it here.
         return WriteMacroLinks(old, {Rec(100002, "Макро 2", {}), Rec(100003, "Новое", {{1, 0}})});
       },
       [](int64_t k) { return k >= 100000 && k <= 999998; }},
      {"operations menu",
       [](auto& old) {
         // The first list is the menu records and the second the operation records to store.
         // Operation 5 is why key 5 counts as owned.
         return WriteOperationsMenuLinks(old, {Rec(1000002, "Сборка", {}), Rec(1000000, "", {})},
                                         {Rec(5, "Токарная", {{104, 0}})});
       },
       [](int64_t k) { return k == 5 || (k >= 1000000 && k <= 1999998); }},
  };
  std::vector<Payload> old = Fixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkWriteResult r = c.write(old);
    ASSERT_TRUE(r.Ok()) << r.error;
    // Strictly ascending, so no writer may emit a key twice or out of order.
    for (size_t i = 1; i < r.records.size(); ++i)
      EXPECT_LT(GetI64(r.records[i - 1].data()), GetI64(r.records[i].data()));
    std::map<int64_t, Payload> out = ByKey(r.records);
    for (const Payload& p : old) {
      int64_t k = GetI64(p.data());
      if (c.owns(k)) continue;
      ASSERT_TRUE(out.count(k)) << k;
      EXPECT_EQ(out[k], p) << k;
    }
    // Outside its range a writer may only keep old records, never add new ones.
    for (const auto& [k, p] : out) {
      if (!c.owns(k)) {
        EXPECT_TRUE(ByKey(old).count(k)) << "new record " << k;
      }
    }
  }
}

// Deleting 12 drops records 12 and 2000012 and removes 12 from the root and from group 1000001.
// Exactly two records go. The kept operations' records and equipment lists stay byte for byte.
TEST(LinkWriters, DeletingAnOperationRemovesItsRecordsAndMenuEntries) {
  std::vector<Payload> old = Fixture();
  OperationListLinks ops;
  ops.operations = {5, 13};
  ops.deleted = {12};
  LinkWriteResult r = WriteOperationListLinks(old, ops);
  ASSERT_TRUE(r.Ok()) << r.error;
  std::map<int64_t, Payload> out = ByKey(r.records);
  EXPECT_FALSE(out.count(12));
  EXPECT_FALSE(out.count(2000012));
  EXPECT_EQ(out.size(), old.size() - 2);
  EXPECT_EQ(EntriesOf(r.records, 1000000), (Entries{{5, 0}, {1000001, 1}}));
  EXPECT_EQ(EntriesOf(r.records, 1000001), (Entries{{13, 0}, {5, 0}}));
  // 1999999 is no menu group: it still names 12.
  EXPECT_EQ(EntriesOf(r.records, 1999999), (Entries{{12, 0}, {7002, 0}}));
  for (int64_t k : {5, 13, 2000005, 2000013}) EXPECT_EQ(out[k], ByKey(old)[k]) << k;
}

// With nothing deleted, or only a key no record names (7777), the output must equal the input byte
// for byte.
TEST(LinkWriters, SavingWithNothingDeletedKeepsEveryByte) {
  std::vector<Payload> old = Fixture();
  OperationListLinks ops;
  ops.operations = {5, 12, 13};
  LinkWriteResult r = WriteOperationListLinks(old, ops);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(r.records, old);
  r = WriteTransitionListLinks(old, {});
  EXPECT_EQ(r.records, old);
  r = WriteEquipmentListLinks(old, {7777});
  EXPECT_EQ(r.records, old);
}

// copiedFrom maps a new operation to its source. 50 gets a copy of 5's record and of 2000005. 60
// gets 13's edited record ({105}) but the old equipment list 2000013. 14 has neither record nor
// source, so nothing is written. That makes four new records.
TEST(LinkWriters, CopiedOperationGetsItsMenuAndEquipmentList) {
  std::vector<Payload> old = Fixture();
  OperationListLinks ops;
  ops.operations = {5, 12, 13, 50, 60, 14};
  ops.copiedFrom = {{50, 5}, {60, 13}};
  // 13 was edited before being copied to 60; 14 has no records at all.
  ops.changed[13] = Rec(13, "Сверлильная", {{105, 0}});
  LinkWriteResult r = WriteOperationListLinks(old, ops);
  ASSERT_TRUE(r.Ok()) << r.error;
  std::map<int64_t, Payload> out = ByKey(r.records);
  EXPECT_EQ(Dec(out[50]).entries, Dec(out[5]).entries);
  EXPECT_EQ(Dec(out[50]).name.text, "Токарная");
  EXPECT_EQ(EntriesOf(r.records, 2000050), (Entries{{7001, 0}, {7002, 0}}));
  EXPECT_EQ(out[5], ByKey(old)[5]);
  EXPECT_EQ(EntriesOf(r.records, 13), (Entries{{105, 0}}));
  EXPECT_EQ(EntriesOf(r.records, 60), (Entries{{105, 0}}));
  EXPECT_EQ(EntriesOf(r.records, 2000060), (Entries{{7002, 0}}));
  EXPECT_FALSE(out.count(14));
  EXPECT_FALSE(out.count(2000014));
  EXPECT_EQ(out.size(), old.size() + 4);
}

// Deleting 102 leaves record 12 empty but present. Record 13 keeps {555555,1} although no macro
// 555555 exists. 999999, outside the range, keeps its 102.
TEST(LinkWriters, TransitionDeletionSparesAnEntryToAMissingMacro) {
  LinkWriteResult r = WriteTransitionListLinks(Fixture(), {102});
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(EntriesOf(r.records, 13), (Entries{{555555, 1}}));
  EXPECT_EQ(EntriesOf(r.records, 12), Entries{});
  EXPECT_EQ(EntriesOf(r.records, 100001), (Entries{{101, 0}}));
  EXPECT_EQ(EntriesOf(r.records, 999999), (Entries{{12, 0}, {102, 0}}));
  // Either kind goes: a deleted transition coded like a macro takes the macro entry.
  r = WriteTransitionListLinks(Fixture(), {100001});
  EXPECT_EQ(EntriesOf(r.records, 5), (Entries{{101, 0}}));
  EXPECT_EQ(EntriesOf(r.records, 100002), (Entries{{103, 0}}));
}

TEST(LinkWriters, EquipmentDeletionReachesOnlyEquipmentLists) {
  LinkWriteResult r = WriteEquipmentListLinks(Fixture(), {7002});
  ASSERT_TRUE(r.Ok()) << r.error;
  // Record 2000013 is kept with no entries. 3000000 had 7002 twice and loses one, the single match
  // per removed key. 1999999 keeps its 7002.
  EXPECT_EQ(EntriesOf(r.records, 2000005), (Entries{{7001, 0}}));
  EXPECT_EQ(EntriesOf(r.records, 2000013), Entries{});
  EXPECT_EQ(EntriesOf(r.records, 3000000), (Entries{{7002, 0}}));
  EXPECT_EQ(EntriesOf(r.records, 1999999), (Entries{{12, 0}, {7002, 0}}));
}

// Each editor replaces its whole range. Macros absent from the new set are dropped, and the menu
// group 1000001 too. Operation 12 is stored with the empty list it was given, and the new 7 is
// added. Operation 13, not passed, is unchanged.
TEST(LinkWriters, MacroAndMenuEditorsReplaceTheirRange) {
  std::vector<Payload> old = Fixture();
  LinkWriteResult r = WriteMacroLinks(old, {Rec(100003, "Новое", {{1, 0}})});
  ASSERT_TRUE(r.Ok()) << r.error;
  std::map<int64_t, Payload> out = ByKey(r.records);
  EXPECT_FALSE(out.count(100001));
  EXPECT_FALSE(out.count(100002));
  EXPECT_EQ(Dec(out[100003]).name.text, "Новое");
  EXPECT_EQ(out.size(), old.size() - 1);

  r = WriteOperationsMenuLinks(old, {Rec(1000000, "Меню", {{1000002, 1}}), Rec(1000002, "Г", {})},
                               {Rec(12, "Фрезерная", {}), Rec(7, "Новая", {{1, 0}})});
  ASSERT_TRUE(r.Ok()) << r.error;
  out = ByKey(r.records);
  EXPECT_FALSE(out.count(1000001));
  EXPECT_EQ(EntriesOf(r.records, 1000000), (Entries{{1000002, 1}}));
  EXPECT_EQ(EntriesOf(r.records, 12), Entries{});
  EXPECT_EQ(EntriesOf(r.records, 7), (Entries{{1, 0}}));
  EXPECT_EQ(out[13], ByKey(old)[13]);
}

// Refused cases: a macro key outside 100000..999998, the same macro key twice, and a menu group or
// operation key outside its range. Also an operations list naming 100000, a changed record of 881
// entries (one over the cap), and an old record given as Payload(5).
TEST(LinkWriters, RefusesRecordsOutsideTheEditorsRange) {
  std::vector<Payload> old = Fixture();
  EXPECT_FALSE(WriteMacroLinks(old, {Rec(999999, "", {})}).Ok());
  EXPECT_FALSE(WriteMacroLinks(old, {Rec(100005, "", {}), Rec(100005, "", {})}).Ok());
  EXPECT_FALSE(WriteOperationsMenuLinks(old, {Rec(1999999, "", {})}, {}).Ok());
  EXPECT_FALSE(WriteOperationsMenuLinks(old, {}, {Rec(100000, "", {})}).Ok());
  OperationListLinks ops;
  ops.operations = {100000};
  EXPECT_FALSE(WriteOperationListLinks(old, ops).Ok());
  LinkRecord tooMany = Rec(5, "", Entries(881));
  ops.operations = {5};
  ops.changed[5] = tooMany;
  EXPECT_FALSE(WriteOperationListLinks(old, ops).Ok());
  EXPECT_FALSE(WriteEquipmentListLinks({Payload(5)}, {}).Ok());
}

using LinkWriterFileTest = CoreTest;

// RewriteLink returns "" on success. When the writer fails it returns the writer's error after
// "LINK: ", and the file keeps the first rewrite's result. The read-back and the table check
// confirm that data file and index agree.
TEST_F(LinkWriterFileTest, RewriteLinkReplacesTheFileAndIndex) {
  std::string name = Path("LINK.DAT");
  WriteTableFile(name, Fixture());
  ASSERT_FALSE(ErrorPending());
  // The file is opened exclusive before RewriteLink is asked to replace it.
  SetShareMode(ShareMode::Exclusive);
  RecordFile f;
  OpenDataFile(f, 0, name);
  ASSERT_FALSE(ErrorPending());
  OperationListLinks ops;
  ops.operations = {5, 13};
  ops.deleted = {12};
  EXPECT_EQ(RewriteLink(f, [&](auto& old) { return WriteOperationListLinks(old, ops); }), "");
  EXPECT_EQ(RewriteLink(f, [](auto& old) { return WriteMacroLinks(old, {Rec(1, "", {})}); }),
            "LINK: macro-transition key 1 is outside 100000..999998");
  std::vector<Payload> back = ReadAllPayloads(f);
  CloseRecordFile(f);
  ASSERT_FALSE(ErrorPending());
  EXPECT_EQ(back, WriteOperationListLinks(Fixture(), ops).records);
  EXPECT_TRUE(CheckTable(Path("LINK")).Sound());
}

}  // namespace
}  // namespace sovir::test
