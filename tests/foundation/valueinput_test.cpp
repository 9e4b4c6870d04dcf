// The concept value dialog without its window: list field length, the
// answer of an entry or a typed text, the deviation fields of a size and
// the size's answer as the context reads it back.
#include "foundation/valueinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/tolerance.h"

namespace sovir::test {
namespace {

TEST(ValueInput, ListFieldLengthAndAnswers) {
  EXPECT_EQ(ListFieldLength({W("-5  | мин"), "100 "}), 12);
  EXPECT_EQ(ListFieldLength({std::string(70, 'x')}), kValueFieldLength);

  const struct {
    const char* typed;  // UTF-8
    char type;
    bool listed;
    const char* answer;
  } cases[] = {
      {"12.5           | мм", 'R', true, "12.5"},  // an entry: its value
      {" 7 | семь", 'I', false, "7"},              // a typed entry's form too
      {"3/2", 'K', false, "2"},                    // a key rounds
      {"Ст3 ", 'C', true, "Ст3"},                  // a text chosen from a list
      {" a | b ", 'C', false, " a | b "},          // a typed text as it is
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp1251ToUtf8(ValueAnswer(W(c.typed), c.type, c.listed)), c.answer) << c.typed;
}

TEST(ValueInput, DeviationsFollowTheDesignationTyped) {
  const struct {
    const char* typed;
    bool known;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"25H7", true, "0.021", ""},  // zero is blank
      {"10P9", true, "-0.015", "-0.051"},   {"35k6", true, "0.018", "0.002"},
      {"20js6", true, "0.0065", "-0.0065"}, {"25", false, "old", "old"},  // no designation yet
      {"25H", false, "old", "old"},   // a designation half typed
      {"25X7", false, "old", "old"},  // unknown: left as they were
      {"25H13", false, "old", "old"},
  };
  for (const auto& c : cases) {
    std::string upper = "old", lower = "old";
    EXPECT_EQ(LookUpDeviations(c.typed, upper, lower), c.known) << c.typed;
    EXPECT_EQ(upper, c.upper) << c.typed;
    EXPECT_EQ(lower, c.lower) << c.typed;
  }
  EXPECT_EQ(DeviationText(0.00004), "");  // rounds to zero
  EXPECT_EQ(DeviationText(-0.12346), "-0.1235");
}

TEST(ValueInput, DeviationFieldsAndTheirOrder) {
  const TDefValidator field;
  for (const char* text : {"", "9.9999", "-9.9999", "0.021", "1/2"})
    EXPECT_TRUE(field.IsValid(text)) << text;
  for (const char* text : {"10", "-10", "abc"}) EXPECT_FALSE(field.IsValid(text)) << text;

  EXPECT_TRUE(DeviationsInOrder("0.021", ""));
  EXPECT_TRUE(DeviationsInOrder("", "0.1"));  // one given: nothing to compare
  EXPECT_TRUE(DeviationsInOrder("-0.015", "-0.051"));
  EXPECT_FALSE(DeviationsInOrder("-0.051", "-0.015"));
  EXPECT_FALSE(DeviationsInOrder("0.01", "0.01"));
}

// What the dialog answers for a size is read back by the context's parser
// with the deviations as the fields held them.
TEST(ValueInput, SizeAnswerCarriesTheFields) {
  const struct {
    const char* size;
    const char* upper;
    const char* lower;
    const char* answer;
    double nominal, high, low;
    const char* designation;
  } cases[] = {
      {"35k6", "0.018", "0.002", "35k6 0.018 0.002", 35, 0.018, 0.002, "k6"},
      {"25H7", "0.03", "", "25H7 0.03 0", 25, 0.03, 0, "H7"},  // typed over the table's
      {" 40 ", "0.1", "-0.2", "40 0.1 -0.2", 40, 0.1, -0.2, ""},
      {"1 1/2", "", "", "1 1/2 0 0", 1.5, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string answer = SizeAnswer(c.size, c.upper, c.lower);
    EXPECT_EQ(answer, c.answer);
    Value v;
    ASSERT_TRUE(SizeValueFromText(answer, v)) << answer;
    EXPECT_NEAR(NumberToReal(v.NumberPart()), c.nominal, 1e-9) << answer;
    EXPECT_NEAR(v.UpperDeviation(), c.high, 1e-9) << answer;
    EXPECT_NEAR(v.LowerDeviation(), c.low, 1e-9) << answer;
    EXPECT_EQ(v.Designation(), c.designation) << answer;
  }
  Value v;
  for (const char* refused : {"25X7 0.1 0", "40 10 0", "25 H7", "40 0.1", "1 1/2"})
    EXPECT_FALSE(SizeValueFromText(refused, v)) << refused;
}

}  // namespace
}  // namespace sovir::test
