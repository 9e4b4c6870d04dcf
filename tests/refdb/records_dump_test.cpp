// Tables as JSON Lines: every table dumped and loaded again is the same file
// byte for byte (data and indexes); bad input is refused with its line; the
// layout check names each record that does not fit.
#include "refdb/records_dump.h"

#include <sys/stat.h>

#include <sstream>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "refdb/tablewriter.h"
#include "tests/foundation/test_support.h"
#include "tests/refdb/record_visitors.h"

namespace sovir::test {
namespace {

using RecordsDumpTest = CoreTest;

// Appends six filled payloads of R, variants 0 to 5, passing the variant number as both arguments
// of FilledPayload.
template <class R>
void AddFilled(std::vector<Bytes>& out) {
  for (int variant = 0; variant < 6; ++variant) out.push_back(FilledPayload<R>(variant, variant));
}

// Builds an 8-byte key written by PutI64, followed by `rest` copied unchanged. Payload(5, "\x98z")
// is 10 bytes, 05 00 00 00 00 00 00 00 98 7a, which is the raw hex the unknown-table test expects.
Bytes Payload(int64_t key, const std::string& rest) {
  Bytes p(8 + rest.size());
  PutI64(p.data(), key);
  std::copy(rest.begin(), rest.end(), p.begin() + 8);
  return p;
}

// Records of `table` with every field set, in every shape the filler knows.
std::vector<Bytes> FilledTable(const std::string& table) {
  std::vector<Bytes> out;
  // COMMTAB and PRTAB each have a heading struct and a row struct, so both shapes go into the one
  // table.
  if (table == "COMMTAB") {
    AddFilled<CommtabHeading>(out);
    AddFilled<CommtabRow>(out);
  } else if (table == "PRTAB") {
    AddFilled<PrtabHeading>(out);
    AddFilled<PrtabRow>(out);
  } else if (table == "CODES") {
    // CODES is built by hand. One record has an empty program; the other's program starts with
    // 0xFE, the byte a non-empty program is refused without.
    out = {Payload(1, ""), Payload(2, "\xFE\x01\x02\x03")};
  } else if (table == "TEXTFUN") {
    // The 22 bytes after the key bring TEXTFUN to its 30-byte fixed part. head[21] is payload byte
    // 29, the marker the records tests print as "marker": 32.
    std::string head(22, '\0');
    head[3] = 9;  // a reserved byte set
    head[21] = 32;
    // The first record has an all-zero fixed part and the one line "!" with no terminating zero.
    // The second carries two zero-terminated CP1251 lines.
    out = {Payload(1, std::string(22, '\0') + "!"),
           Payload(
               2, head + W("!Формула") + std::string(1, '\0') + W("КОНЕЦ") + std::string(1, '\0'))};
  } else {
    // Every other table takes the record struct whose kTable equals its name.
    ForEachRecordStruct([&](auto tag) {
      using R = decltype(tag);
      if (table == R::kTable) AddFilled<R>(out);
    });
  }
  // A table with no filled records would leave only the raw record below, so an empty list fails
  // here with the table's name.
  EXPECT_FALSE(out.empty()) << table;
  return out;
}

TEST_F(RecordsDumpTest, EveryTableComesBackByteForByte) {
  // The first file set goes into a and the reloaded one into b under the same names, so each pair
  // can be compared directly. mkdir must return 0, so neither directory may exist beforehand.
  ASSERT_EQ(::mkdir(Path("a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Path("b").c_str(), 0700), 0);
  for (const TableLayout& layout : TableLayouts()) {
    const std::string name = layout.name;
    SCOPED_TRACE(name);
    std::vector<Bytes> payloads = FilledTable(name);
    // One record in no shape of the layout: it travels raw.
    payloads.push_back(Payload(990000000, "X\x01\x02\x03\x04\x05\x06\x07"));
    // Header fields get nonzero values, so the second file matches only if the dump and load carry
    // each of them.
    DataHeader h;
    h.dateStamp = 0x5A8C6C21;
    h.databaseType = 3;
    h.reserved4 = 1;
    h.reserved[5] = 0x77;
    // longPrefix is 1 exactly when the layout uses 4-byte length prefixes.
    h.longPrefix = layout.prefixWidth == 4 ? 1 : 0;
    TableWriteOptions options;
    options.header = &h;
    // Writes the .DAT and the index files compared below. Failures show through ErrorPending, not
    // through a return value.
    WriteTableFile(Path("a/" + name + ".DAT"), payloads, options);
    ASSERT_FALSE(ErrorPending());

    std::ostringstream text;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(DumpTable(name, ReadAll(Path("a/" + name + ".DAT")), text, notes, error)) << error;
    // Filled records dump without notes, so the single note must be the raw record's. rfind at
    // position 0 checks that the note starts with its key.
    ASSERT_EQ(notes.size(), 1u) << notes[0];
    EXPECT_EQ(notes[0].rfind("key 990000000: ", 0), 0u) << notes[0];

    std::istringstream in(text.str());
    LoadedTable loaded;
    ASSERT_TRUE(ParseTableDump(name, in, loaded, error)) << error;
    ASSERT_TRUE(loaded.haveHeader);
    // The second write keeps the options but takes its header only from the parsed text, so a
    // header field lost in the dump changes the .DAT bytes.
    options.header = &loaded.header;
    WriteTableFile(Path("b/" + name + ".DAT"), loaded.payloads, options);
    ASSERT_FALSE(ErrorPending());
    for (const std::string& file : {name + ".DAT", name + ".IDX"})
      EXPECT_EQ(ReadAll(Path("a/" + file)), ReadAll(Path("b/" + file))) << file;
    // Only layouts with a non-negative secondIndexOffset have a second index, NAME2.IDX, which
    // must match too.
    if (layout.secondIndexOffset >= 0) {
      EXPECT_EQ(ReadAll(Path("a/" + name + "2.IDX")), ReadAll(Path("b/" + name + "2.IDX")));
    }
  }
}

TEST_F(RecordsDumpTest, LoadRefusesBadInputNamingTheLine) {
  const std::string header = "{\"header\": {\"version\": 302, \"record_size\": 0}}\n";
  // 140000 hex digits are 70000 bytes of picture. With the 218-byte SLIDES fixed part the record
  // is 70218 bytes, above the 65535 a 2-byte length prefix can hold.
  const std::string big = "{\"key\": 1, \"picture\": \"" + std::string(2 * 70000, 'a') + "\"}\n";
  struct Case {
    const char* table;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"OPERAT", header + "{\"key\": 1, \"name\": 5}\n",
       "line 2 (key 1): field 'name': a text or {\"hex\": ...} is expected"},
      {"OPERAT", "\n\n{\"key\": 1,}\n", "line 3, column 11: a member name in quotes is expected"},
      {"OPERAT", "{\"key\": 1}\n" + header, "line 2: the header must be the first line"},
      {"OPERAT", "{\"header\": {\"version\": 301}}\n",
       "line 1: header field 'version': only 302 can be written"},
      {"OPERAT", "{\"header\": {\"version\": 302, \"record_size\": 152}}\n",
       "line 1: header field 'record_size'"},
      {"OPERAT", "{\"header\": {\"version\": 302, \"stamp\": 1}}\n",
       "unknown header field 'stamp'"},
      {"OPERAT", "{\"header\": {\"version\": 302, \"reserved\": \"00\"}}\n", "20 bytes of hex"},
      {"OPERAT", "{\"key\": 2, \"raw\": \"0100000000000000\"}\n",
       "line 1 (key 2): field 'key' differs from the key in 'raw'"},
      {"OPERAT", "{\"raw\": \"0100\", \"x\": 1}\n", "unknown field 'x' beside 'raw'"},
      {"OPERAT", "{\"raw\": \"01000000\"}\n", "line 1: a record of 4 bytes is too short"},
      {"KMSTRUCT", "{\"raw\": \"010000000000000002000000\"}\n",
       "a record of 12 bytes is too short"},
      {"OPERAT", "[1]\n", "line 1: a record must be a JSON object"},
      {"NOSUCH", "{\"key\": 1}\n", "the table has no known layout: records must be {\"raw\": ...}"},
      {"SLIDES", "{\"header\": {\"version\": 302, \"long_prefix\": 0}}\n" + big,
       "record 1 (key 1) of 70218 bytes is too long for 2-byte length prefixes"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    LoadedTable t;
    std::string error;
    EXPECT_FALSE(ParseTableDump(c.table, in, t, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Without a header the table's own prefix width decides: SLIDES takes it.
  std::istringstream in(big);
  LoadedTable t;
  std::string error;
  // The same 70218-byte record loads without a header line, so SLIDES' own prefix width holds it,
  // and haveHeader stays false.
  EXPECT_TRUE(ParseTableDump("SLIDES", in, t, error)) << error;
  EXPECT_FALSE(t.haveHeader);
}

TEST_F(RecordsDumpTest, UnknownTablesTravelRaw) {
  DataHeader h;
  h.dateStamp = 7;
  // The file is assembled by hand: the encoded header, a 2-byte little-endian length of 10, then
  // the 10-byte payload. The dump below reports long_prefix 0 to match.
  std::vector<uint8_t> file(kDataHeaderSize);
  h.Encode(file.data());
  Bytes p = Payload(5, "\x98z");
  file.push_back(static_cast<uint8_t>(p.size()));
  file.push_back(0);
  file.insert(file.end(), p.begin(), p.end());
  std::ostringstream out;
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(DumpTable("NOSUCH", file, out, notes, error)) << error;
  // A table without a layout dumps each record as its key plus the whole payload in hex.
  EXPECT_EQ(out.str(),
            "{\"header\": {\"version\": 302, \"record_size\": 0, \"reserved_4\": 0, "
            "\"long_prefix\": 0, \"database_type\": 0, \"date_stamp\": 7}}\n"
            "{\"key\": 5, \"raw\": \"0500000000000000987a\"}\n");
  EXPECT_EQ(notes, std::vector<std::string>{"key 5: the table has no known layout"});
  std::istringstream in(out.str());
  LoadedTable t;
  // Loading the dump back gives the single original payload.
  ASSERT_TRUE(ParseTableDump("NOSUCH", in, t, error)) << error;
  EXPECT_EQ(t.payloads, std::vector<Bytes>{p});
}

TEST_F(RecordsDumpTest, CheckNamesEachRecordThatDoesNotFit) {
  LinkRecord good;
  good.key = 12;
  Bytes ok, bad;
  std::string error;
  ASSERT_TRUE(Encode(good, ok, error));
  bad = ok;
  // The copy gets key 1000001 and an entry count of 900 at offset 264, above the 880 LINK allows,
  // while staying 266 bytes long.
  PutI64(bad.data(), 1000001);
  PutU16(&bad[264], 900);
  // MakeDataFile takes each record as its key plus the bytes after the key, which is why the first
  // eight bytes are cut off.
  std::vector<uint8_t> file = MakeDataFile(
      {{12, Bytes(ok.begin() + 8, ok.end())}, {1000001, Bytes(bad.begin() + 8, bad.end())}});
  // The bytes 5, 0 are a 2-byte length prefix of 5. The five bytes after it are too few for an
  // 8-byte key.
  file.insert(file.end(), {5, 0, 1, 2, 3, 4, 5});  // a record too short for a key
  EXPECT_EQ(RecordLayoutProblems("LINK", file),
            (std::vector<std::string>{"record 1000001: field 'entries': count 900 above 880",
                                      "record (none): record of 5 bytes has no key"}));
  // A table without a layout has nothing to check against, so it lists no problems.
  EXPECT_TRUE(RecordLayoutProblems("NOSUCH", file).empty());
  // Once the records cannot be walked, only that one problem is listed. Byte 575 is 32 header
  // bytes plus 2+266, 2+266 and 2+5 for the three records.
  file.push_back(0xFF);  // half a length prefix
  EXPECT_EQ(RecordLayoutProblems("LINK", file),
            std::vector<std::string>{
                "records: the length prefix at byte 575 is cut off by the end of the file"});
}

TEST(DumpSplitDataFile, RefusesFilesItCannotWalk) {
  DataHeader h;
  std::vector<Bytes> payloads;
  std::string error;
  // 31 bytes are one short of the 32-byte header.
  EXPECT_FALSE(SplitDataFile(Bytes(31), h, payloads, error));
  EXPECT_EQ(error, "the file has 31 bytes, fewer than its 32-byte header");
  // The extra arguments give a file the error describes as holding fixed-length 8-byte records,
  // which SplitDataFile refuses.
  std::vector<uint8_t> fixed = MakeDataFile({{1, {}}}, false, 1, 8);
  EXPECT_FALSE(SplitDataFile(fixed, h, payloads, error));
  EXPECT_EQ(error,
            "fixed-length records of 8 bytes; reference tables have variable-length records");
  // The first payload is its 8-byte key plus 2 bytes, hence 10.
  std::vector<uint8_t> slides = MakeDataFile({{1, {1, 2}}, {2, {}}}, true);
  ASSERT_TRUE(SplitDataFile(slides, h, payloads, error)) << error;
  EXPECT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[0].size(), 10u);
  // Dropping the last byte cuts the second record. Its offset 46 is 32 header bytes, a 4-byte
  // prefix and the 10-byte first record, so this file uses 4-byte prefixes.
  slides.pop_back();
  EXPECT_FALSE(SplitDataFile(slides, h, payloads, error));
  EXPECT_EQ(error, "the record at byte 46 (8 bytes) runs past the end of the file");
  // A file holding only a header splits into no records and still succeeds.
  std::vector<uint8_t> empty = MakeDataFile({});
  ASSERT_TRUE(SplitDataFile(empty, h, payloads, error));
  EXPECT_TRUE(payloads.empty());
}

}  // namespace
}  // namespace sovir::test
