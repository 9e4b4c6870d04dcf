// The JSON value: what the strict parser takes and refuses (with the place),
// the one-line text the writer gives, and that writing then parsing gives
// the same value back.
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace sovir {
namespace {

Json Parse(const std::string& text) {
  std::string error;
  std::optional<Json> j = ParseJson(text, &error);
  EXPECT_TRUE(j) << text << ": " << error;
  return j ? *j : Json();
}

TEST(Json, WritesOneLineAndReadsBackTheSameValue) {
  struct Case {
    const char* text;  // as the writer prints it
  };
  const Case cases[] = {
      {"null"},
      {"true"},
      {"[]"},
      {"{}"},
      {"-9223372036854775808"},
      {"9223372036854775807"},
      {"[1, -2.5, 0.1, 1e+300, 5e-324, 3.0, -0.0]"},
      {"{\"key\": 12, \"name\": \"Токарная\", \"list\": [null, false, {\"a\": []}]}"},
      {"\"quote \\\" backslash \\\\ nl \\n cr \\r tab \\t ctl \\u0001 zero \\u0000 \\u001f\""},
      // Member order is kept as written, not sorted.
      {"{\"z\": 1, \"a\": 2, \"m\": 3}"},
  };
  for (const Case& c : cases) {
    Json j = Parse(c.text);
    EXPECT_EQ(WriteJson(j), c.text);
    EXPECT_EQ(Parse(WriteJson(j)), j) << c.text;
  }
}

TEST(Json, NumbersKeepTheirKind) {
  EXPECT_TRUE(Parse("12").IsInt());
  EXPECT_EQ(Parse("-0").AsInt(), 0);
  // A double stays a double, integral or not, and one beyond 64 bits too.
  Json d = Parse("12.0");
  EXPECT_EQ(d.kind(), Json::Kind::Double);
  EXPECT_EQ(WriteJson(Json(12.0)), "12.0");
  EXPECT_EQ(Parse("9223372036854775808").kind(), Json::Kind::Double);
  EXPECT_EQ(Parse("1E2").AsDouble(), 100.0);
  // The shortest text that reads back as the same double.
  for (double v : {0.1, 1.0 / 3, 999999999.999, -1e-7, 5e-324, std::numeric_limits<double>::max(),
                   123456789012345.67}) {
    Json back = Parse(WriteJson(Json(v)));
    EXPECT_EQ(back.AsDouble(), v) << WriteJson(Json(v));
  }
  EXPECT_EQ(WriteJson(Json(0.1)), "0.1");
  EXPECT_EQ(WriteJson(Json(std::nan(""))), "null");
}

TEST(Json, StringsAreUtf8WithPairedSurrogates) {
  EXPECT_EQ(Parse("\"\\u0416\\ud83d\\ude00\\/\"").AsString(), "Ж\xF0\x9F\x98\x80/");
  EXPECT_EQ(Parse("\"\xF4\x8F\xBF\xBF\"").AsString(), "\xF4\x8F\xBF\xBF");  // U+10FFFF
  EXPECT_EQ(Parse("\"a\\u0000b\"").AsString(), std::string("a\0b", 3));
}

TEST(Json, RefusesWhatIsNotStrictJsonWithItsPlace) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "line 1, column 1: a value is missing"},
      {"{\"a\": 1,}", "line 1, column 9: a member name in quotes is expected"},
      {"[1, 2,]", "line 1, column 7: unexpected character"},
      {"{\"a\": 1, \"a\": 2}", "line 1, column 10: duplicate member name"},
      {"{\"a\" 1}", "column 6: ':' is expected"},
      {"[1 2]", "column 4: ',' or ']' is expected"},
      {"{\"a\": 1", "the object is not closed"},
      {"[1", "the array is not closed"},
      {"01", "column 2: unexpected text after the value"},
      {"1.", "digits are expected after the point"},
      {"-", "digits are expected"},
      {"1e", "digits are expected in the exponent"},
      {"1e999", "column 1: number out of range"},
      {"+1", "unexpected character"},
      {"nul", "unknown literal"},
      {"\"abc", "the string is not closed"},
      {"\"\\x\"", "column 3: unknown escape"},
      {"\"\\u12\"", "\\u needs four hex digits"},
      {"\"\\udc00\"", "lone low surrogate"},
      {"\"\\ud800x\"", "high surrogate without its pair"},
      {"\"\\ud800\\u0041\"", "high surrogate without its pair"},
      {"\"a\tb\"", "column 3: control character in a string"},
      {"\"\xC0\x80\"", "invalid UTF-8"},          // overlong
      {"\"\xED\xA0\x80\"", "invalid UTF-8"},      // surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8"},  // above U+10FFFF
      {"\"\xE2\x82\"", "invalid UTF-8"},          // cut short
      {"\"\xFF\"", "invalid UTF-8"},
      {"[1]\n\n  x", "line 3, column 3: unexpected text after the value"},
      {"{} {}", "unexpected text after the value"},
      {"/* c */ 1", "unexpected character"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseJson(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(Json, NestingIsBoundedSoHostileInputCannotExhaustTheStack) {
  EXPECT_TRUE(ParseJson(std::string(200, '[') + std::string(200, ']')));
  std::string error;
  EXPECT_FALSE(ParseJson(std::string(201, '[') + std::string(201, ']'), &error));
  EXPECT_NE(error.find("nesting too deep"), std::string::npos);
  EXPECT_FALSE(ParseJson(std::string(100000, '[')));
}

TEST(Json, ObjectsReplaceByNameAndFindMembers) {
  Json o = Json::MakeObject();
  o.Set("b", 1);
  o.Set("a", "x");
  o.Set("b", Json::MakeArray()).Push(Json(2.5));
  EXPECT_EQ(WriteJson(o), "{\"b\": [2.5], \"a\": \"x\"}");
  ASSERT_TRUE(o.Find("a"));
  EXPECT_EQ(o.Find("a")->AsString(), "x");
  EXPECT_EQ(o.Find("c"), nullptr);
  EXPECT_EQ(Json(3).Find("a"), nullptr);
  EXPECT_FALSE(Json(1) == Json(1.0));
}

TEST(Json, HexCarriesBytes) {
  const std::vector<uint8_t> bytes = {0x00, 0x98, 0xFF, 0x0A};
  EXPECT_EQ(ToHex(bytes), "0098ff0a");
  std::vector<uint8_t> back;
  ASSERT_TRUE(FromHex("0098FF0a", back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(FromHex("abc", back));
  EXPECT_FALSE(FromHex("0g", back));
  EXPECT_TRUE(FromHex("", back));
  EXPECT_TRUE(back.empty());
}

}  // namespace
}  // namespace sovir
