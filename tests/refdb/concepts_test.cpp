// Concept lookups on open tables: the record by code (and the technical
// concept without one), the label, and the value list as offered: widths,
// five decimals, the comment, the end at a gap, %K kept. Characteristic c
// of a record.
#include "refdb/concepts.h"

#include "foundation/cp1251.h"
#include "refdb/characteristics.h"
#include "refdb/records.h"
#include "refdb/tablewriter.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

// Sets key and keyCopy to the same code and type and typeCopy to the same letter. The list flag is
// what ReadValueList looks at first: concept 60 is written with 0 and gets no list.
ConseptRecord Concept(int64_t code, char type, uint8_t list, const char* name) {
  ConseptRecord c;
  c.key = c.keyCopy = code;
  c.type = c.typeCopy = type;
  c.list = list;
  c.name = W(name);
  return c;
}

// A CONSVAL key is the concept code times 1000 plus the entry's position, so 3000 and 3001 belong
// to concept 3. An absent or empty comment adds no " | " part to the offered text: 3001 shows as
// "100 ".
ConsvalRecord ListValue(int64_t key, Value v, std::optional<std::string> comment = {}) {
  ConsvalRecord r;
  r.key = key;
  r.value = v;
  if (comment) r.comment = W(*comment);
  return r;
}

// Fails the test with the encoder's error text but still returns whatever bytes were produced.
template <class R>
Bytes Encoded(const R& r) {
  Bytes p;
  std::string error;
  EXPECT_TRUE(Encode(r, p, error)) << error;
  return p;
}

// SetUp writes both data files and then opens CONSEPT as table 1 and CONSVAL as table 2. These are
// their workstation catalogue numbers. Every test reads through the two handles left open here.
class ConceptRecordsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ConseptRecord integer = Concept(3, 'I', 2, "Число проходов");
    integer.minInt = -5;
    integer.maxInt = 100;
    // The minimum -1000000000000000000 is 20 characters as text, longer than "99999". The K list
    // width is therefore 21.
    ConseptRecord longer = Concept(40, 'K', 2, "Ключ");
    longer.minLong = -1000000000000000000;
    longer.maxLong = 99999;
    std::vector<Bytes> concepts = {Encoded(integer),
                                   Encoded(Concept(9, 'C', 2, "Марка")),
                                   Encoded(Concept(17, 'R', 2, "Диаметр")),
                                   Encoded(longer),
                                   Encoded(Concept(50, 'I', 2, "Без списка")),
                                   Encoded(Concept(60, 'I', 0, "Список не задан"))};
    // A name that runs past the 99 bytes the workstation reads.
    Bytes damaged = Encoded(Concept(70, 'I', 0, ""));
    // Drops the encoded record's last byte and appends 70 'a' bytes. Concept 70's name then has no
    // terminating zero within the 99 bytes read, so ReadConcept(70) must fail without leaving an
    // error pending.
    damaged.pop_back();
    damaged.insert(damaged.end(), 70, 'a');
    concepts.push_back(damaged);
    WriteTableFile(Path("CONSEPT.DAT"), concepts);

    // A Number payload of 0.123456 retagged as an O value by overwriting its first byte. It is
    // offered like R: five decimals ("0.12346"), width 15.
    Value o = Value::Number(RealToNumber(0.123456));
    o.bytes[0] = 'O';
    // Key 3002 is missing, so concept 3's list ends at 3001 and 3003 is never offered. Concept
    // 17's list stops at 17002 because 18000 is the next concept's first entry.
    WriteTableFile(Path("CONSVAL.DAT"),
                   {Encoded(ListValue(3000, Value::Integer(-5), "  мин ")),
                    Encoded(ListValue(3001, Value::Integer(100), "")),
                    Encoded(ListValue(3003, Value::Integer(7))),  // after a gap
                    Encoded(ListValue(9000, Value::Text(W("Ст3")))),
                    Encoded(ListValue(17000, Value::Real(12.5), " мм")),
                    Encoded(ListValue(17001, Value::Number(NumberPayload::Fraction(3, 2)))),
                    Encoded(ListValue(17002, o)), Encoded(ListValue(18000, Value::Real(1))),
                    Encoded(ListValue(40000, Value::Long(123)))});
    // Writing the files can leave an error pending; checking before opening keeps a write failure
    // from being blamed on OpenTable.
    ASSERT_FALSE(ErrorPending());
    OpenTable(consept_, 1, Path("CONSEPT"));
    OpenTable(consval_, 2, Path("CONSVAL"));
    ASSERT_FALSE(ErrorPending());
  }

  // Returns an empty vector when the concept is missing. The failed EXPECT records why, so the
  // callers' comparisons don't also have to explain it.
  std::vector<std::string> Texts(int64_t code) {
    std::optional<ConseptRecord> c = ReadConcept(consept_, code);
    EXPECT_TRUE(c) << code;
    std::vector<std::string> texts;
    if (!c) return texts;
    std::optional<std::vector<ValueListEntry>> list = ReadValueList(consval_, *c);
    EXPECT_TRUE(list) << code;
    if (list)
      for (const ValueListEntry& e : *list) texts.push_back(Cp1251ToUtf8(e.text));
    return texts;
  }

  TableHandle consept_, consval_;
};

TEST_F(ConceptRecordsTest, ReadsConceptsByCodeAndTheTechnicalOneWithoutATable) {
  std::optional<ConseptRecord> c = ReadConcept(consept_, 17);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->type, 'R');
  EXPECT_EQ(Cp1251ToUtf8(ConceptLabel(consept_, 17)), "(17) Диаметр");
  EXPECT_FALSE(ReadConcept(consept_, 18));
  // A missing concept still gets a label: the code in parentheses and a trailing space, with an
  // empty name.
  EXPECT_EQ(ConceptName(consept_, 18), "");
  EXPECT_EQ(ConceptLabel(consept_, 18), "(18) ");
  EXPECT_FALSE(ReadConcept(consept_, 70));  // damaged: no terminating zero in reach
  EXPECT_FALSE(ErrorPending());

  // A default handle is not open, yet kTechnicalConcept is still returned with fixed fields. These
  // are type I, level 0, no value list, and standard limits 0..2147483647.
  TableHandle closed;
  std::optional<ConseptRecord> t = ReadConcept(closed, kTechnicalConcept);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->type, 'I');
  EXPECT_EQ(t->level, 0);
  EXPECT_FALSE(t->HasValueList());
  EXPECT_EQ(t->standardLimits, 1);
  EXPECT_EQ(t->minInt, 0);
  EXPECT_EQ(t->maxInt, 2147483647);
  EXPECT_FALSE(ErrorPending());
}

TEST_F(ConceptRecordsTest, ValueListsArePaddedByTypeAndEndAtAGap) {
  // I: one more than the longer of "-5" and "100"; the gap at 3002 ends it.
  EXPECT_EQ(Texts(3), (std::vector<std::string>{"-5  | мин", "100 "}));
  // C values are offered as their text with no padding added.
  EXPECT_EQ(Texts(9), std::vector<std::string>{"Ст3"});
  // R and O: five decimals, width 15; the list stops at the next concept.
  EXPECT_EQ(Texts(17), (std::vector<std::string>{"12.5           | мм", "1 1/2          ",
                                                 "0.12346        "}));
  // K like I: the minimum's 20 characters are the longer.
  EXPECT_EQ(Texts(40), std::vector<std::string>{"123                  "});
}

// Concept 60 has no list flag; concept 50 is flagged but has no 50000 record. Both give no list.
// Whether the list is read or not, Msg().currentKey must come back as it was, 4242.
TEST_F(ConceptRecordsTest, NoListWithoutItsFlagOrItsFirstRecord) {
  const ConseptRecord unflagged = *ReadConcept(consept_, 60);
  const ConseptRecord unlisted = *ReadConcept(consept_, 50);
  const ConseptRecord listed = *ReadConcept(consept_, 3);
  Msg().currentKey = 4242;
  EXPECT_FALSE(ReadValueList(consval_, unflagged));
  EXPECT_FALSE(ReadValueList(consval_, unlisted));
  EXPECT_EQ(Msg().currentKey, 4242);
  ASSERT_TRUE(ReadValueList(consval_, listed));
  EXPECT_EQ(Msg().currentKey, 4242);
  EXPECT_FALSE(ErrorPending());
}

// Each entry's recordNo lets a caller seek back to its CONSVAL record. Entry 1 of concept 17 must
// lead to key 17001, the 3/2 fraction shown as "1 1/2".
TEST_F(ConceptRecordsTest, EntriesRememberWhereTheirRecordLies) {
  std::optional<std::vector<ValueListEntry>> list =
      ReadValueList(consval_, *ReadConcept(consept_, 17));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  SeekRecordNo(consval_, (*list)[1].recordNo);
  // size goes in as the buffer's capacity and is used afterwards as the length of the record read.
  uint8_t buffer[kValueListBufferSize];
  size_t size = sizeof buffer;
  ReadRecord(consval_, buffer, size);
  ConsvalRecord r;
  std::string error;
  ASSERT_TRUE(Decode(std::span<const uint8_t>(buffer, size), r, error)) << error;
  EXPECT_EQ(r.key, 17001);
  EXPECT_EQ(r.value.NumberPart(), NumberPayload::Fraction(3, 2));
}

// Characteristic returns the first entry with the code: 12.5, not the later 99. An absent code
// gives nullopt.
TEST(RecordCharacteristics, FirstEntryOfTheCodeAndTheBlockOfAStoredPayload) {
  ToolRecord tool;
  tool.key = 40010003;
  tool.characteristics = {
      {300, Value::Integer(1), {}}, {301, Value::Real(12.5), {}}, {301, Value::Real(99), {}}};
  std::optional<Value> v = Characteristic(tool, 301);
  ASSERT_TRUE(v);
  EXPECT_EQ(ValueToText(*v), "12.5");
  EXPECT_FALSE(Characteristic(tool, 302));

  // The block read back from the encoded TOOLS record equals the one encoded. After dropping one
  // byte, the third entry overruns. The error names the table, key, field and entry, and the block
  // is left empty.
  Bytes p = Encoded(tool);
  std::vector<CharacteristicEntry> block;
  std::string error;
  ASSERT_TRUE(ReadCharacteristics("TOOLS", p, block, error)) << error;
  EXPECT_EQ(block, tool.characteristics);
  p.pop_back();
  EXPECT_FALSE(ReadCharacteristics("TOOLS", p, block, error));
  EXPECT_EQ(
      error,
      "TOOLS 40010003: field 'characteristics': entry 3 of 3 runs past the end of the record");
  EXPECT_TRUE(block.empty());
  EXPECT_FALSE(ReadCharacteristics("FIRM", p, block, error));

  // An entry with a third field ({0x01}) also survives encoding and reading back unchanged.
  MaterialRecord m;
  m.characteristics = {{7, Value::Text("x"), {0x01}}};
  ASSERT_TRUE(ReadCharacteristics("MATERIAL", Encoded(m), block, error)) << error;
  EXPECT_EQ(block, m.characteristics);
}

}  // namespace
}  // namespace sovir::test
