// Record layouts: exact bytes of every table against their JSON form, the
// refusals of payloads that do not fit, and the property that every payload
// that decodes encodes back to the same bytes, directly and through JSON.
#include "refdb/records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "tests/refdb/record_visitors.h"

namespace sovir::test {
namespace {

// A payload put together by offset, the way the layout tables give it.
class P {
 public:
  // Starts with `size` zero bytes. Setters write at absolute offsets and grow the buffer when a
  // write ends past it, so `size` is only a minimum: P(38).Z(38, "Диаметр") ends at 46 bytes, 7
  // CP1251 letters and a zero.
  explicit P(size_t size) : b_(size, 0) {}
  // The key is the 64-bit integer at offset 0 of every payload.
  P& Key(int64_t k) { return I64(0, k); }
  // The comma expression grows the buffer before PutI64 writes through a raw pointer, then yields
  // *this so calls chain.
  P& I64(size_t off, int64_t v) { return Fit(off, 8), PutI64(&b_[off], v), *this; }
  P& I32(size_t off, int32_t v) {
    return Fit(off, 4), PutU32(&b_[off], static_cast<uint32_t>(v)), *this;
  }
  // Takes an int so negative values can be written. The uint16_t cast stores -1 as ffff, the
  // pattern the heading test reads back as -1.
  P& I16(size_t off, int v) {
    return Fit(off, 2), PutU16(&b_[off], static_cast<uint16_t>(v)), *this;
  }
  P& Byte(size_t off, uint8_t v) { return Fit(off, 1), b_[off] = v, *this; }
  // The hex is decoded first, so the buffer grows by the decoded length, half the number of hex
  // digits.
  P& Raw(size_t off, const std::string& hex) {
    Bytes b;
    EXPECT_TRUE(FromHex(hex, b));
    Fit(off, b.size());
    std::copy(b.begin(), b.end(), b_.begin() + static_cast<std::ptrdiff_t>(off));
    return *this;
  }
  // string[N]: the length byte, then the CP1251 text of a UTF-8 literal.
  P& Str(size_t off, const char* utf8) {
    // The length byte counts CP1251 bytes, one per letter here, so "Меню" gets length 4 although
    // its UTF-8 form has 8 bytes.
    std::string s = W(utf8);
    Byte(off, static_cast<uint8_t>(s.size()));
    return Text(off + 1, s);
  }
  // A zero-terminated text.
  P& Z(size_t off, const char* utf8) { return Text(off, W(utf8) + std::string(1, '\0')); }
  // Lets a chain of setters stand wherever Bytes is expected, as in the case tables.
  operator Bytes() const { return b_; }

 private:
  P& Text(size_t off, const std::string& s) {
    Fit(off, s.size());
    std::copy(s.begin(), s.end(), b_.begin() + static_cast<std::ptrdiff_t>(off));
    return *this;
  }
  // Only grows, filling with zeros. A write inside the current size leaves the size unchanged.
  void Fit(size_t off, size_t n) {
    if (b_.size() < off + n) b_.resize(off + n, 0);
  }
  Bytes b_;
};

// Turns a payload into JSON text through the table's codec. A missing layout or a refused payload
// fails the expectation and returns the text of a default Json.
std::string JsonOf(const char* table, const Bytes& p) {
  const TableLayout* t = FindTableLayout(table);
  Json j;
  std::string error;
  EXPECT_TRUE(t && t->codec.toJson(p, j, error)) << table << ": " << error;
  return WriteJson(j);
}

// The reverse of JsonOf: parses the text, then encodes it through the table's codec. On failure
// the test fails and whatever bytes were built are returned.
Bytes PayloadOf(const char* table, const std::string& jsonText) {
  std::optional<Json> j = ParseJson(jsonText);
  EXPECT_TRUE(j) << jsonText;
  Bytes p;
  std::string error;
  EXPECT_TRUE(j && FindTableLayout(table)->codec.fromJson(*j, p, error)) << error;
  return p;
}

// ---- Exact bytes at every layout ---------------------------------------------

struct ExactCase {
  const char* table;
  // Built with P, so every byte not set stays zero.
  Bytes payload;
  // The exact JSON text, member order and number format included, that the payload must print as
  // and parse back from.
  std::string json;
};

TEST(RecordLayouts, ExactBytesOfEveryTableAndTheirJson) {
  // Seven-byte cells: a leading 00 then six bytes, named for the values the JSON shows them as,
  // 12.5 and 10.0. The COMMTAB row below shows a leading 01 giving a fraction instead.
  const std::string r12_5 = "00840000000048", r10 = "00840000000020";
  const ExactCase cases[] = {
      {"CONSEPT",
       P(38)
           .Key(17)
           .Raw(8, "52")
           .Byte(9, 20)
           .Byte(10, 2)
           .Raw(11, "52")
           .Byte(12, 1)
           .I64(13, 17)
           .Raw(22, "007dcdcccccc4c")
           .Raw(29, "01050000000200")
           .Z(38, "Диаметр"),
       "{\"key\": 17, \"type\": \"R\", \"level\": 20, \"list\": 2, \"type_copy\": \"R\", "
       "\"strictness\": 1, \"key_copy\": 17, \"standard_limits\": 0, \"min\": 0.1, "
       "\"max\": {\"fraction\": [5, 2]}, \"name\": \"Диаметр\"}"},
      {"CONSEPT",
       P(38)
           .Key(3)
           .Raw(8, "49")
           .Raw(11, "49")
           .I64(13, 3)
           .Byte(21, 1)
           .I32(22, -5)
           .I32(26, 100)
           .Byte(37, 9)
           .Z(38, ""),
       "{\"key\": 3, \"type\": \"I\", \"level\": 0, \"list\": 0, \"type_copy\": \"I\", "
       "\"strictness\": 0, \"key_copy\": 3, \"standard_limits\": 1, \"min\": -5, \"max\": 100, "
       "\"limits_slack\": \"0000000000000009\", \"name\": \"\"}"},
      {"CONSVAL", P(8).Key(17001).Raw(8, "4f" + r12_5).Z(16, "мм"),
       "{\"key\": 17001, \"type\": \"O\", \"value\": 12.5, \"comment\": \"мм\"}"},
      {"CONSVAL", P(8).Key(5000).Raw(8, "49fdffffff"),
       "{\"key\": 5000, \"type\": \"I\", \"value\": -3}"},
      {"CONSVAL", P(8).Key(9002).Raw(8, "43").Z(9, "пруток").Raw(16, "ab"),
       "{\"key\": 9002, \"type\": \"C\", \"value\": \"пруток\", \"trailing\": \"ab\"}"},
      {"OPERAT",
       P(152)
           .Key(12)
           .Str(8, "Токарная")
           .Str(49, "18217")
           .Byte(66, 1)
           .Raw(67, "0102030405060708")
           .Str(75, "ИОТ-12"),
       "{\"key\": 12, \"name\": \"Токарная\", \"profession\": \"18217\", \"equipment_from_menu\": "
       "1, "
       "\"reserved\": \"0102030405060708\", \"safety_instruction\": \"ИОТ-12\"}"},
      {"PHCONT",
       P(843)
           .Key(5)
           .I64(41, 4001)
           .I64(57, 9980)
           .I16(65, 999)
           .I64(67, 300000005)
           .Z(75, "@Подрезать торец")
           .Byte(332, 0x41),
       "{\"key\": 5, \"stands_table\": 0, \"fixtures_table\": 0, \"auxiliary_tools_table\": 0, "
       "\"fitting_tools_table\": 0, \"cutting_tools_table\": 4001, \"special_tools_table\": 0, "
       "\"measuring_tools_table\": 9980, \"time_norm_table\": 999, \"regime_program\": 300000005, "
       "\"text\": \"@Подрезать торец\", \"extra_text\": \"\", \"extra_text_slack\": \"41\"}"},
      {"LINK",
       P(266)
           .Key(1000000)
           .Str(8, "Меню")
           .I16(264, 2)
           .I64(266, 12)
           .Byte(274, 0)
           .I64(275, 1000001)
           .Byte(283, 1),
       "{\"key\": 1000000, \"name\": \"Меню\", \"entries\": [{\"key\": 12, \"kind\": 0}, "
       "{\"key\": 1000001, \"kind\": 1}]}"},
      {"OBMOD",
       P(116)
           .Key(501)
           .Str(8, "16К20")
           .Str(49, "381101")
           .Str(64, "")
           .Byte(65, 0x77)
           .Byte(115, 1)
           .I16(116, 9)
           .I16(118, 300)
           .Raw(120, "4907000000"),
       "{\"key\": 501, \"designation\": \"16К20\", \"code\": \"381101\", \"note\": \"\", "
       "\"note_slack\": \"77\", \"characteristics\": [{\"concept\": 300, \"type\": \"I\", "
       "\"value\": 7}]}"},
      {"OBORUD",
       P(49)
           .Key(12030401005)
           .I16(10, 12)
           .I16(12, 1203)
           .I16(14, 4)
           .I16(16, 1)
           .I64(22, 555)
           .Str(30, "И-17")
           .I64(41, 80012005),
       "{\"key\": 12030401005, \"operation\": 12, \"shop\": 1203, \"section\": 4, \"workplace\": "
       "1, "
       "\"coop_shop\": 0, \"coop_section\": 0, \"model\": 555, \"inventory\": \"И-17\", "
       "\"program\": 80012005}"},
      {"TOOLS",
       P(330)
           .Key(40010003)
           .I16(8, 1)
           .I64(10, 140010003)
           .I64(18, 77)
           .Z(26, "Резец")
           .Byte(282, 2)
           .I16(283, 12)
           .I16(285, 300)
           .Raw(287, "52" + r12_5)
           .I16(295, 35)
           .I16(297, 301)
           .Raw(299, "4f" + r10 + "7dcdcccccc4c" + "7ccdcccccccc")
           .Z(319, "h7"),
       "{\"key\": 40010003, \"not_applicable\": 1, \"program\": 140010003, \"slide\": 77, "
       "\"name\": \"Резец\", \"characteristics\": [{\"concept\": 300, \"type\": \"R\", "
       "\"value\": 12.5}, {\"concept\": 301, \"type\": \"O\", \"value\": 10.0, \"upper\": 0.1, "
       "\"lower\": -0.05, \"designation\": \"h7\"}]}"},
      {"MATERIAL",
       P(273)
           .Key(1103052010)
           .I64(8, 4512)
           .Byte(16, 1)
           .Str(17, "Сталь 45#ГОСТ 1050")
           .I16(273, 9)
           .I16(275, 310)
           .Raw(277, "43")
           .Z(278, "45")
           .Raw(281, "ee"),
       "{\"key\": 1103052010, \"code\": 4512, \"name\": \"Сталь 45#ГОСТ 1050\", "
       "\"characteristics\": [{\"concept\": 310, \"type\": \"C\", \"value\": \"45\", "
       "\"slack\": \"ee\"}]}"},
      {"KOMPMAT",
       P(296)
           .Key(70)
           .I32(8, 15)
           .Raw(12, "ca")
           .I64(13, 741)
           .Str(21, "шт")
           .I32(25, 1)
           .I32(29, 100)
           .Raw(33, "810000000040")
           .Str(39, "Болт")
           .Str(167, "М8х20")
           .Str(208, ""),
       "{\"key\": 70, \"formula\": 15, \"kind\": \"К\", \"classifier\": 741, \"unit\": \"шт\", "
       "\"norm_unit\": 1, \"batch\": 100, \"norm\": 1.5, \"name\": \"Болт\", "
       "\"designation\": \"М8х20\", \"note\": \"\", \"characteristics\": []}"},
      {"KMSTRUCT",
       P(37)
           .Key(5)
           .I64(8, 1)
           .Byte(24, 1)
           .I32(25, 12)
           .Raw(29, "820000000020")
           .I16(35, 3)
           .Z(37, "Комплект"),
       "{\"key\": 5, \"parent\": 1, \"component\": 0, \"group\": 1, \"formula\": 12, "
       "\"norm\": 2.5, \"order\": 3, \"name\": \"Комплект\"}"},
      {"KMLINK", P(26).Key(12300004).I64(8, 5).Raw(20, "000102030405"),
       "{\"key\": 12300004, \"kit\": 5, \"formula\": 0, \"norm\": {\"hex\": \"000102030405\"}}"},
      {"FIRM", P(67).Key(23).Str(8, "АО").Str(27, "Предприятие"),
       "{\"key\": 23, \"answer\": \"АО\", \"name\": \"Предприятие\"}"},
      {"SLIDES", P(218).Key(7).Str(8, "Вал").Str(136, "PART").Raw(218, "424d0a"),
       "{\"key\": 7, \"name\": \"Вал\", \"file\": \"PART\", \"picture\": \"424d0a\"}"},
      {"COMMTAB",
       P(8).Key(30002)
           .Raw(8,
                "009e00fc276b6e"
                "00810000000040"
                "01010000000200")
           .Raw(29, "ff"),
       "{\"key\": 30002, \"cells\": [null, 1.5, {\"fraction\": [1, 2]}], \"trailing\": \"ff\"}"},
      {"PRTAB",
       P(89)
           .Key(4000)
           .Str(8, "Припуски")
           .Byte(79, 2)
           .Raw(80, "0e020700")
           .Raw(84, "0f01f401")
           .Byte(88, 1),
       "{\"key\": 4000, \"name\": \"Припуски\", \"criteria_count\": 2, \"additional\": "
       "{\"comparison\": \">\", \"source\": \"formula\", \"number\": 7}, \"main\": "
       "{\"comparison\": \">=\", \"source\": \"concept\", \"number\": 500}, \"combine\": 1}"},
      {"PRTAB", P(8).Key(4001).Raw(8, "07010203040506"),
       "{\"key\": 4001, \"cells\": [{\"hex\": \"07010203040506\"}]}"},
      {"CODES", P(8).Key(80012005).Raw(8, "fe0102"), "{\"key\": 80012005, \"code\": \"fe0102\"}"},
      {"TEXTFUN", P(30).Key(7).Byte(29, 32).Z(30, "!Формула").Z(39, "КОНЕЦ"),
       "{\"key\": 7, \"marker\": 32, \"lines\": [\"!Формула\", \"КОНЕЦ\"]}"},
  };
  // Both directions are checked against the one text, so a payload that prints right but encodes
  // differently fails, and so does the reverse.
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(JsonOf(c.table, c.payload), c.json);
    EXPECT_EQ(PayloadOf(c.table, c.json), c.payload);
  }
}

TEST(RecordLayouts, CommonTableHeadingKeepsTheCoefficientByItsKind) {
  // Six 4-byte criteria per direction put the vertical ones 24 bytes after the horizontal ones at
  // 82. The coefficient kind sits at 136, followed by seven coefficient bytes, 137 to 143.
  Bytes heading = P(145)
                      .Key(30000)
                      .Str(8, "Скорость")
                      .Byte(79, 1)
                      .Byte(80, 1)
                      .Byte(81, 2)
                      .Raw(82, "0d010c00")
                      .Raw(106, "0a02ffff")
                      .I16(134, 44)
                      .Byte(136, 2)
                      .I16(137, 7)
                      .Raw(139, "0000000099")
                      .Byte(144, 1);
  CommtabHeading h;
  std::string error;
  ASSERT_TRUE(Decode(heading, h, error)) << error;
  // A criterion is a comparison byte, a source byte and a signed 16-bit number: 0d 01 0c00 gives
  // {13, 1, 12}, and 0a 02 ffff gives {10, 2, -1}.
  EXPECT_EQ(h.horizontal[0], (Criterion{13, 1, 12}));
  EXPECT_EQ(h.vertical[0], (Criterion{10, 2, -1}));
  EXPECT_EQ(h.formula, 44);
  EXPECT_EQ(h.coefficientNumber, 7);
  // With kind 2 the seven bytes split into the 16-bit coefficient number 7 and five slack bytes
  // kept as hex.
  Json j = ToJson(h);
  EXPECT_EQ(WriteJson(*j.Find("coefficient")), "7");
  EXPECT_EQ(WriteJson(*j.Find("coefficient_slack")), "\"0000000099\"");
  // An unset criterion prints comparison 0 and source 0 as numbers, not names.
  EXPECT_EQ(WriteJson(j.Find("horizontal")->Items()[1]),
            "{\"comparison\": 0, \"source\": 0, \"number\": 0}");
  // Kind 0: the same seven bytes are a cell.
  heading[136] = 0;
  ASSERT_TRUE(Decode(heading, h, error)) << error;
  // Under kind 0 the cell is the number's bytes 07 00 followed by the five former slack bytes.
  EXPECT_EQ(WriteJson(*ToJson(h).Find("coefficient")), "{\"hex\": \"07000000000099\"}");
  Bytes back;
  // The kind-0 heading encodes to the original bytes, so neither reading of the seven bytes loses
  // one.
  ASSERT_TRUE(Encode(h, back, error));
  EXPECT_EQ(back, heading);
}

TEST(RecordLayouts, EmptyCellIsNullAndCriteriaHaveNames) {
  // The empty cell is the same seven bytes the COMMTAB row prints as null.
  EXPECT_EQ(ToHex(EmptyCell().bytes.data(), 7), "009e00fc276b6e");
  NumberPayload n;
  std::string why;
  // JSON null reads back as that empty cell.
  ASSERT_TRUE(CellFromJson(Json(), n, why));
  EXPECT_TRUE(IsEmptyCell(n));
  // A real of 999999999 converts to a cell that also prints as null, while 0 prints as a number.
  EXPECT_TRUE(CellJson(RealToNumber(999999999.0)).IsNull());
  EXPECT_FALSE(CellJson(RealToNumber(0)).IsNull());
  Criterion c;
  // One criterion by names and one by raw numbers. Each must print back as the same text, so code
  // 200 stays numeric and -32768, the lowest 16-bit value, fits.
  for (const char* text : {"{\"comparison\": \"<>\", \"source\": \"table\", \"number\": 3}",
                           "{\"comparison\": 200, \"source\": 0, \"number\": -32768}"}) {
    ASSERT_TRUE(CriterionFromJson(*ParseJson(text), c, why)) << why;
    EXPECT_EQ(WriteJson(CriterionJson(c)), text);
  }
  // Refused: "=<" is no comparison name, 40000 is above the 16-bit maximum 32767, and "sauce" is
  // no member of a criterion.
  EXPECT_FALSE(CriterionFromJson(*ParseJson("{\"comparison\": \"=<\"}"), c, why));
  EXPECT_FALSE(CriterionFromJson(*ParseJson("{\"number\": 40000}"), c, why));
  EXPECT_FALSE(CriterionFromJson(*ParseJson("{\"sauce\": 1}"), c, why));
}

TEST(RecordLayouts, RealsAtTheEndsOfTheRangeComeBack) {
  // The shortest decimal of the largest reals rounds above 2^127, where a
  // six-byte real saturates: the text must keep enough digits.
  const Real48 cases[] = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                          {0xFF, 0, 0, 0, 0, 0x80},
                          {0x01, 0, 0, 0, 0, 0},
                          {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                          {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}};
  // Each real goes to JSON text and back and must give the same six bytes.
  for (const Real48& r : cases) {
    const std::string text = WriteJson(RealJson(r));
    Real48 back{};
    std::string why;
    ASSERT_TRUE(RealFromJson(*ParseJson(text), back, why)) << text << ": " << why;
    EXPECT_EQ(back, r) << text;
  }
  // The real CONSEPT's min prints as 0.1 uses no more digits than it needs.
  EXPECT_EQ(WriteJson(RealJson({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C})), "0.1");
}

// ---- Typed values and texts ------------------------------------------------------

Value ValueOf(const std::string& hex) {
  // Reads the whole hex string as one typed value, type byte first. Bytes that do not form a value
  // fail the test.
  Bytes b;
  EXPECT_TRUE(FromHex(hex, b));
  Value v;
  EXPECT_TRUE(Value::FromBytes(b.data(), b.size(), v)) << hex;
  return v;
}

TEST(TypedValueJson, EachTypeAndTheHexFormForBytesNoFieldShows) {
  // An O value as these cases build it: type byte 4f, a 7-byte nominal cell, two 6-byte reals,
  // then 11 designation bytes added per case. The JSON shows 10.0, 0.1 and -0.05.
  const std::string tolerance =
      "4f"
      "00840000000020"
      "7dcdcccccc4c"
      "7ccdcccccccc";
  struct Case {
    Value value;
    const char* json;
  };
  // Text that converts prints as a string. The byte 0x98 sends a text into {"hex": ...} inside
  // value instead, and bytes the value form cannot show move to fraction or hex members.
  const Case cases[] = {
      {Value::Text(W("Ст 3")), "{\"type\": \"C\", \"value\": \"Ст 3\"}"},
      {Value::Text("a\x98"), "{\"type\": \"C\", \"value\": {\"hex\": \"6198\"}}"},
      {Value::Integer(-7), "{\"type\": \"I\", \"value\": -7}"},
      {Value::Long(999999999999999999), "{\"type\": \"K\", \"value\": 999999999999999999}"},
      {Value::Real(12.5), "{\"type\": \"R\", \"value\": 12.5}"},
      {Value::Number(NumberPayload::Fraction(3, 2)), "{\"type\": \"R\", \"fraction\": [3, 2]}"},
      {ValueOf("52"
               "07010203040506"),
       "{\"type\": \"R\", \"hex\": \"07010203040506\"}"},
      // Exponent 0 with stray bytes is 0, which would not give them back.
      {ValueOf("52"
               "00000102030405"),
       "{\"type\": \"R\", \"hex\": \"00000102030405\"}"},
      {ValueOf(tolerance + "6837000000000000000000"),
       "{\"type\": \"O\", \"value\": 10.0, \"upper\": 0.1, \"lower\": -0.05, "
       "\"designation\": \"h7\"}"},
      {ValueOf("4f"
               "01030000000200"
               "000000000000"
               "000000000000"
               "0000000000000000000000"),
       "{\"type\": \"O\", \"fraction\": [3, 2]}"},
      // A designation without its zero, and bytes after the zero.
      {ValueOf(tolerance + "6161616161616161616161"),
       "{\"type\": \"O\", \"hex\": \"00840000000020"
       "7dcdcccccc4c7ccdcccccccc6161616161616161616161\"}"},
      {ValueOf(tolerance + "6800ff0000000000000000"),
       "{\"type\": \"O\", \"hex\": \"00840000000020"
       "7dcdcccccc4c7ccdcccccccc6800ff0000000000000000\"}"},
  };
  // Each value must print as its JSON, read back to an equal value and use every member, which an
  // empty f.Unused() shows.
  for (const Case& c : cases) {
    Json j = Json::MakeObject();
    ValueToJson(c.value, j);
    EXPECT_EQ(WriteJson(j), c.json);
    const Json parsed = *ParseJson(c.json);
    JsonFields f(parsed);
    Value back;
    std::string why;
    ASSERT_TRUE(ValueFromJson(f, back, why)) << c.json << ": " << why;
    EXPECT_TRUE(SameValue(back, c.value)) << c.json;
    EXPECT_EQ(f.Unused(), "");
  }
}

TEST(TypedValueJson, RefusesValuesTheEncodingCannotHold) {
  // Each case breaks something the encoding needs: an unknown or absent type, 2147483648 one past
  // the 32-bit range, or a non-integer for I. Others give a real beyond the six-byte range, both
  // value and fraction, a two-byte hex for R, a top-level hex for C, a zero inside a text, the
  // euro and snowman text, an 11-character designation, or a text bound.
  const char* cases[] = {
      "{\"type\": \"X\", \"value\": 1}",
      "{\"value\": 1}",
      "{\"type\": \"I\", \"value\": 2147483648}",
      "{\"type\": \"I\", \"value\": 1.5}",
      "{\"type\": \"R\", \"value\": 1e300}",
      "{\"type\": \"R\", \"value\": 1, \"fraction\": [1, 2]}",
      "{\"type\": \"R\", \"fraction\": [1, 70000]}",
      "{\"type\": \"R\", \"hex\": \"0001\"}",
      "{\"type\": \"C\", \"hex\": \"41\"}",
      "{\"type\": \"C\", \"value\": \"a\\u0000b\"}",
      "{\"type\": \"C\", \"value\": \"€€€ ☃\"}",
      "{\"type\": \"O\", \"value\": 1, \"designation\": \"12345678901\"}",
      "{\"type\": \"O\", \"value\": 1, \"upper\": \"x\"}",
  };
  for (const char* text : cases) {
    const Json parsed = *ParseJson(text);
    JsonFields f(parsed);
    Value v;
    std::string why;
    EXPECT_FALSE(ValueFromJson(f, v, why)) << text;
    // A refusal must also give its reason.
    EXPECT_FALSE(why.empty()) << text;
  }
  // 254 characters fit a text value, 255 do not.
  for (size_t n : {254u, 255u}) {
    Json j = Json::MakeObject();
    j.Set("type", "C");
    j.Set("value", std::string(n, 'a'));
    JsonFields f(j);
    Value v;
    std::string why;
    EXPECT_EQ(ValueFromJson(f, v, why), n == 254) << n;
  }
}

TEST(TypedValueJson, EveryByteOfATextComesBack) {
  // Tries every byte after an ASCII x. Only 0x98 makes TextJson choose the object form, and every
  // text, the zero byte included, must read back unchanged from the written JSON.
  for (int b = 0; b < 256; ++b) {
    const std::string text = "x" + std::string(1, static_cast<char>(b));
    Json j = TextJson(text);
    EXPECT_EQ(j.IsObject(), b == 0x98) << b;
    std::string back, why;
    ASSERT_TRUE(TextFromJson(*ParseJson(WriteJson(j)), back, why)) << b << why;
    EXPECT_EQ(back, text) << b;
  }
}

// ---- Payloads that do not fit ---------------------------------------------------

struct RefusalCase {
  const char* table;
  Bytes payload;
  // Matched as a substring, so a case may leave out the table and key prefix.
  const char* error;
};

TEST(RecordLayouts, RefusesPayloadsBeyondTheirLayoutNamingTableAndKey) {
  // LINK with 284 bytes and count 3 needs 266 + 3 × 9 = 293. TOOLS entries count their own 2-byte
  // length, so entries of 9 and 252 take 261 bytes, above 256; 0x58 is the 88 in the CONSVAL
  // message.
  const RefusalCase cases[] = {
      {"LINK", P(5), "LINK: record of 5 bytes has no key"},
      {"LINK", P(265).Key(9), "LINK 9: record of 265 bytes, its layout needs 266"},
      {"LINK", P(266 + 9 * 881).Key(9).I16(264, 881),
       "LINK 9: field 'entries': count 881 above 880"},
      {"LINK", P(266 + 18).Key(9).I16(264, 3),
       "LINK 9: field 'entries': 3 entries run past the end of the record (284 bytes)"},
      {"OPERAT", P(152).Key(4).Byte(8, 41),
       "OPERAT 4: field 'name': length 41 above its capacity 40"},
      {"FIRM", P(67).Key(6).Byte(27, 40), "field 'name': length 40 above its capacity 39"},
      {"TOOLS", P(283).Key(1).Byte(282, 1),
       "TOOLS 1: field 'characteristics': entry 1 of 1 runs past"},
      {"TOOLS", P(283).Key(1).Byte(282, 1).I16(283, 3), "entry 1 of 1 has length 3, below 4"},
      {"TOOLS", P(283).Key(1).Byte(282, 1).I16(283, 20), "entry 1 of 1 runs past the end"},
      {"TOOLS", P(283).Key(1).Byte(282, 1).I16(283, 9).Raw(287, "5801020304"),
       "holds no typed value"},
      {"TOOLS", P(283).Key(1).Byte(282, 1).I16(283, 8).Raw(287, "49010203"),
       "holds no typed value"},
      {"TOOLS",
       P(283)
           .Key(1)
           .Byte(282, 2)
           .I16(283, 9)
           .Raw(287, "4901000000")
           .I16(292, 252)
           .Raw(296, "43")
           .Z(297, std::string(246, 'a').c_str()),
       "entry 2 of 2 takes the entries beyond 256 bytes"},
      {"MATERIAL", P(273).Key(1).Byte(16, 2).I16(273, 9).Raw(277, "4901000000"),
       "entry 2 of 2 runs past"},
      {"CONSEPT", P(40).Key(2).Raw(8, "43").Raw(38, "4142"),
       "CONSEPT 2: field 'name': has no terminating zero"},
      {"CONSEPT", P(38).Key(2).Z(38, std::string(61, 'n').c_str()),
       "field 'name': 61 characters, above 60"},
      {"KMSTRUCT", P(37).Key(2).Z(37, std::string(128, 'n').c_str()), "128 characters, above 127"},
      {"CONSVAL", P(8).Key(1000).Raw(8, "58"), "CONSVAL 1000: value of unknown type byte 88"},
      {"CONSVAL", P(8).Key(1000).Raw(8, "4901000000414243"), "the comment has no terminating zero"},
      {"CONSVAL", P(8).Key(1000).Raw(8, "43414243"), "the text value has no terminating zero"},
      {"CONSVAL", P(8).Key(1000).Raw(8, "4f0084000000"),
       "CONSVAL 1000: field 'value': runs past the end"},
      {"COMMTAB", P(8 + 7 * 50).Key(30001), "COMMTAB 30001: field 'cells': 50 cells, above 49"},
      {"COMMTAB", P(144).Key(30000), "COMMTAB 30000: record of 144 bytes, its layout needs 145"},
      {"PRTAB", P(88).Key(4000), "PRTAB 4000: record of 88 bytes, its layout needs 89"},
      {"SLIDES", P(217).Key(3), "SLIDES 3: record of 217 bytes, its layout needs 218"},
      {"CODES", P(8 + 1025).Key(5).Byte(8, 0xFE), "CODES 5: program of 1025 bytes, above 1024"},
      {"CODES", P(9).Key(5).Byte(8, 0x01), "CODES 5: the program does not begin with 0xFE"},
      {"TEXTFUN", P(29).Key(5), "TEXTFUN 5: record of 29 bytes, its layout needs 30"},
      {"TEXTFUN", P(30 + 4097).Key(5), "TEXTFUN 5: text of 4097 bytes, above 4096"},
  };
  // toJson must refuse every payload, and its message must contain the case's text.
  for (const RefusalCase& c : cases) {
    Json j;
    std::string error;
    EXPECT_FALSE(FindTableLayout(c.table)->codec.toJson(c.payload, j, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(RecordLayouts, BoundaryCountsStillFit) {
  // 880 link entries, 49 cells, 256 bytes of characteristics, a 60-character name.
  Json j;
  std::string error;
  // 266 + 9 × 880 = 8186 bytes, nine per entry: an 8-byte key and a kind byte, as in the exact
  // LINK case.
  Bytes link = P(266 + 9 * 880).Key(9).I16(264, 880);
  EXPECT_TRUE(FindTableLayout("LINK")->codec.toJson(link, j, error)) << error;
  EXPECT_EQ(j.Find("entries")->Items().size(), 880u);
  // 8 + 7 × 49 = 351 bytes: the key and 49 seven-byte cells.
  Bytes row = P(8 + 7 * 49).Key(30001);
  EXPECT_TRUE(FindTableLayout("COMMTAB")->codec.toJson(row, j, error)) << error;
  // The one entry is 256 bytes: 2 of length, 2 of concept, the type byte, 250 letters and the
  // zero.
  Bytes tool =
      P(283).Key(1).Byte(282, 1).I16(283, 256).Raw(287, "43").Z(288, std::string(250, 'a').c_str());
  EXPECT_TRUE(FindTableLayout("TOOLS")->codec.toJson(tool, j, error)) << error;
  // 60 letters and the zero, the most a CONSEPT name holds.
  Bytes named = P(38).Key(2).Z(38, std::string(60, 'n').c_str());
  EXPECT_TRUE(FindTableLayout("CONSEPT")->codec.toJson(named, j, error)) << error;
}

// ---- JSON a record refuses -------------------------------------------------------

TEST(RecordLayouts, RefusesJsonTheLayoutCannotHold) {
  struct Case {
    const char* table;
    std::string json;
    const char* error;
  };
  const std::string many(250, 'a');
  const Case cases[] = {
      {"OPERAT", "{\"key\": 1, \"nmae\": \"x\"}", "unknown field 'nmae'"},
      {"OPERAT", "[1]", "a record must be a JSON object"},
      {"OPERAT", "{\"key\": \"1\"}", "field 'key': an integer from"},
      {"OPERAT", "{\"key\": 1, \"name\": \"" + std::string(41, 'a') + "\"}",
       "field 'name': text of 41 characters, above 40"},
      {"OPERAT",
       "{\"key\": 1, \"name\": \"" + std::string(39, 'a') + "\", \"name_slack\": \"0102\"}",
       "field 'name': the slack does not fit after the text"},
      {"OPERAT", "{\"key\": 1, \"reserved\": \"0102\"}", "field 'reserved': 8 bytes expected"},
      {"OPERAT", "{\"key\": 1, \"equipment_from_menu\": 256}", "field 'equipment_from_menu'"},
      {"PHCONT", "{\"key\": 1, \"text\": \"a\\u0000b\"}",
       "field 'text': the text holds a zero byte"},
      {"PHCONT",
       "{\"key\": 1, \"text\": \"" + std::string(256, 'a') + "\", \"text_slack\": \"01\"}",
       "field 'text': the slack does not fit"},
      {"LINK", "{\"key\": 1, \"entries\": [{\"key\": 1, \"kind\": 0, \"x\": 1}]}",
       "unknown field 'x'"},
      {"TOOLS",
       "{\"key\": 1, \"characteristics\": [{\"concept\": 1, \"type\": \"C\", \"value\": \"" + many +
           "\"}, {\"concept\": 2, \"type\": \"I\", \"value\": 1}]}",
       "field 'characteristics': the entries take 265 bytes, above 256"},
      {"TOOLS", "{\"key\": 1, \"characteristics\": [{\"concept\": 70000, \"type\": \"I\"}]}",
       "entry 1: an integer from 0 to 65535"},
      {"CONSEPT", "{\"key\": 1, \"type\": \"I\", \"max_length\": 5}", "unknown field 'max_length'"},
      {"CONSEPT", "{\"key\": 1, \"type\": \"IK\"}", "exactly one character"},
      {"CONSVAL", "{\"key\": 1, \"type\": \"O\", \"value\": 1, \"upper\": 0.5}",
       "a value list keeps only the nominal of an O value"},
      {"CONSVAL", "{\"key\": 1, \"type\": \"C\", \"value\": \"a\", \"comment\": \"b\"}",
       "a text value has no comment"},
      {"COMMTAB", "{\"key\": 10000, \"horizontal\": []}", "an array of 6 criteria"},
      {"COMMTAB", "{\"key\": 10001, \"cells\": [\"x\"]}", "field 'cells': cell 1"},
      {"COMMTAB", "{\"name\": \"x\"}", "field 'key': an integer is expected"},
      {"KMSTRUCT", "{\"key\": 1, \"name\": \"" + std::string(128, 'a') + "\"}", "above 127"},
      {"SLIDES", "{\"key\": 1, \"picture\": \"abc\"}", "field 'picture': a string of hex digits"},
      {"CODES", "{\"key\": 1, \"code\": \"01\"}", "the program does not begin with 0xFE"},
      {"TEXTFUN", "{\"key\": 1, \"lines\": [\"a\", \"\"], \"unterminated\": true}",
       "the last line is empty"},
      {"TEXTFUN", "{\"key\": 1, \"reserved\": \"00\"}", "21 bytes of hex"},
      // Bytes a decoder would read as part of the field before them.
      {"CONSVAL", "{\"key\": 1, \"type\": \"R\", \"value\": 1, \"trailing\": \"41\"}",
       "field 'trailing': the bytes would read back as part of the field before them"},
      {"SLIDES", "{\"key\": 1, \"picture\": \"00\", \"trailing\": \"01\"}", "field 'trailing'"},
      {"COMMTAB", "{\"key\": 10001, \"cells\": [], \"trailing\": \"00000000000000\"}",
       "field 'trailing'"},
  };
  // Every text parses as JSON, so each refusal comes from fromJson, and its message must contain
  // the expected text.
  for (const Case& c : cases) {
    std::optional<Json> j = ParseJson(c.json);
    ASSERT_TRUE(j) << c.json;
    Bytes p;
    std::string error;
    EXPECT_FALSE(FindTableLayout(c.table)->codec.fromJson(*j, p, error)) << c.json;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
  }
  // Six bytes after a row's cells are no cell; a comment ends a value.
  EXPECT_EQ(PayloadOf("COMMTAB", "{\"key\": 10001, \"cells\": [], \"trailing\": \"010203040506\"}")
                .size(),
            14u);
  EXPECT_EQ(PayloadOf("CONSVAL",
                      "{\"key\": 1, \"type\": \"I\", \"value\": 1, \"comment\": \"\", "
                      "\"trailing\": \"41\"}")
                .size(),
            15u);
  // 880 entries encode, 881 do not.
  LinkRecord link;
  // 881 entries, one more than the layout holds.
  link.entries.resize(881);
  Bytes p;
  std::string error;
  EXPECT_FALSE(Encode(link, p, error));
  EXPECT_EQ(error, "field 'entries': more than 880 entries");
  link.entries.resize(880);
  EXPECT_TRUE(Encode(link, p, error));
  // 266 + 880 × 9 = 8186.
  EXPECT_EQ(p.size(), 8186u);
}

TEST(RecordLayouts, ProgramTextLinesKeepWhereTheZerosAre) {
  struct Case {
    std::string text;
    const char* json;
  };
  // Text follows the 30-byte fixed part, and each zero ends a line. Bytes after the last zero
  // become a final line marked "unterminated": true, and two zeros in a row give an empty line.
  const Case cases[] = {
      {"", "[]"},
      {std::string("!\0", 2), "[\"!\"]"},
      {"!", "[\"!\"], \"unterminated\": true"},
      {std::string("a\0\0", 3), "[\"a\", \"\"]"},
      {std::string("a\0b", 3), "[\"a\", \"b\"], \"unterminated\": true"},
  };
  for (const Case& c : cases) {
    // Key 1 and marker 32 at byte 29. The case's text is appended after byte 30.
    Bytes p = P(30).Key(1).Byte(29, 32);
    p.insert(p.end(), c.text.begin(), c.text.end());
    const std::string json = std::string("{\"key\": 1, \"marker\": 32, \"lines\": ") + c.json + "}";
    EXPECT_EQ(JsonOf("TEXTFUN", p), json);
    EXPECT_EQ(PayloadOf("TEXTFUN", json), p);
  }
}

// ---- Properties over every layout -------------------------------------------------

TEST(RecordLayouts, FixedFieldsTileEachLayout) {
  // Each record struct is visited by a LayoutCheck of its kFixedSize once per type character and
  // kind. Only ConseptRecord's type and CommtabHeading's coefficientKind change, the fields whose
  // value switches how the fixed bytes are read.
  ForEachRecordStruct([](auto r) {
    using R = decltype(r);
    SCOPED_TRACE(R::kTable);
    // The literal holds six characters: the five letters and a byte 1.
    for (char type : std::string("CIKRO\x01")) {
      for (uint8_t kind : {0, 1}) {
        if constexpr (std::is_same_v<R, ConseptRecord>) r.type = type;
        if constexpr (std::is_same_v<R, CommtabHeading>) r.coefficientKind = kind;
        LayoutCheck c(R::kFixedSize);
        r.Visit(c);
      }
    }
  });
}

// Encode(Decode(p)) == p, through the struct and through the JSON text.
void ExpectRoundTrips(const TableLayout& layout, const Bytes& p) {
  Json j;
  std::string error;
  // Payloads the codec refuses are not checked; only what decodes must come back.
  if (!layout.codec.toJson(p, j, error)) return;
  // Goes through written and reparsed text, so a number or string the text form loses fails too.
  std::optional<Json> parsed = ParseJson(WriteJson(j), &error);
  ASSERT_TRUE(parsed) << error;
  Bytes back;
  ASSERT_TRUE(layout.codec.fromJson(*parsed, back, error)) << layout.name << ": " << error << "\n"
                                                           << WriteJson(j);
  ASSERT_EQ(back, p) << layout.name << ": " << WriteJson(j);
}

TEST(RecordLayouts, EveryFieldSetSurvivesDecodeEncodeAndJson) {
  ForEachRecordStruct([](auto tag) {
    using R = decltype(tag);
    for (int variant = 0; variant < 6; ++variant) {
      SCOPED_TRACE(std::string(R::kTable) + " variant " + std::to_string(variant));
      // The six variants with 0 as the second argument, each decoded to the struct and encoded
      // back.
      const Bytes p = FilledPayload<R>(variant, 0);
      R r;
      std::string error;
      ASSERT_TRUE(Decode(p, r, error)) << error;
      Bytes again;
      ASSERT_TRUE(Encode(r, again, error)) << error;
      EXPECT_EQ(again, p);
      Json j;
      // toJson must succeed here, because ExpectRoundTrips skips refused payloads without failing.
      ASSERT_TRUE(FindTableLayout(R::kTable)->codec.toJson(p, j, error)) << error;
      ExpectRoundTrips(*FindTableLayout(R::kTable), p);
    }
  });
}

// Truncations, extensions and flipped bytes of filled payloads: whatever
// still decodes must encode to the same bytes; nothing may read beyond.
TEST(RecordLayouts, DamagedPayloadsEitherFailOrComeBackTheSame) {
  // A fixed seed makes the same mutations repeat on every run.
  std::mt19937 random(20240611);
  ForEachRecordStruct([&](auto tag) {
    using R = decltype(tag);
    const TableLayout& layout = *FindTableLayout(R::kTable);
    for (int variant = 0; variant < 6; ++variant) {
      const Bytes p = FilledPayload<R>(variant, 0);
      // Every prefix from empty up to the whole payload, capped at 600 bytes.
      for (size_t n = 0; n <= std::min<size_t>(p.size(), 600); ++n)
        ExpectRoundTrips(layout, Bytes(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n)));
      // 300 mutants per variant: one to four bytes replaced with random values, and every tenth
      // also given one extra byte at the end.
      for (int i = 0; i < 300; ++i) {
        Bytes q = p;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) q[random() % q.size()] = static_cast<uint8_t>(random());
        if (i % 10 == 0) q.push_back(static_cast<uint8_t>(random()));
        ExpectRoundTrips(layout, q);
      }
    }
  });
}

}  // namespace
}  // namespace sovir::test
