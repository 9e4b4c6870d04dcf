// The input validators as pure functions of a field's text: the "|" cut and
// trimming, allow-empty, the range checks and their switch-off, exact keys,
// list entries, and sizes with tolerance designations.
#include "foundation/validators.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/cp1251.h"

namespace sovir::test {
namespace {

struct Case {
  std::string text;  // UTF-8
  bool valid;
};

void ExpectCases(const TValidator& v, const std::vector<Case>& cases, const char* what) {
  for (const Case& c : cases)
    EXPECT_EQ(v.IsValid(Utf8ToCp1251(c.text)), c.valid) << what << ": \"" << c.text << "\"";
}

TEST(Validators, IntegerWithinLimitsAfterTheCut) {
  ExpectCases(TIntValidator(1, 100),
              {{"0", false},
               {"101", false},
               {"1", true},
               {"100", true},
               {"7|comment", true},
               {"  7  | комментарий", true},
               {"+7", true},
               {"7.0", false},
               {"7 7", false},
               {"abc", false},
               {"", false},
               {"   ", false},
               {"|7", false}},
              "1..100");
  ExpectCases(TIntValidator(1, 100, true), {{"", true}, {"  | x", true}, {"0", false}},
              "1..100, empty allowed");
  ExpectCases(
      TIntValidator(10, 1),
      {{"-2147483648", true}, {"0", true}, {"999999", true}, {"2147483648", false}, {"x", false}},
      "maximum below minimum");
}

TEST(Validators, KeyIsANumberRoundedToAWholeKey) {
  ExpectCases(TKeyValidator(1, 1000),
              {{"1000", true},
               {"1001", false},
               {"1000.4", true},
               {"1000.5", false},
               {"0.5", true},
               {"0.4", false},
               {"3/2", true},
               {"12|ключ", true},
               {"", false},
               {"1e400", false},
               {"12a", false}},
              "1..1000");
  // Keys beyond 2^53 must not be compared through a double.
  ExpectCases(
      TKeyValidator(999999999999999999, 999999999999999999),
      {{"999999999999999999", true}, {"999999999999999998", false}, {"1000000000000000000", false}},
      "one long key");
  ExpectCases(TKeyValidator(5, 1),
              {{"-9223372036854775808", true},
               {"9223372036854775807", true},
               {"9223372036854775808", false},
               {"x", false}},
              "minimum above maximum");
}

TEST(Validators, RealIsADecimalOrAFractionBetweenTheLimits) {
  const std::vector<Case> cases = {{"0.5", true},   {"2.5", true},   {"2.51", false},
                                   {"0.49", false}, {"1 1/2", true}, {"3/4", true},
                                   {"5/2", true},   {"11/4", false}, {"1,5", false},
                                   {"2|два", true}, {"", false},     {"1/0", false}};
  ExpectCases(TDualValidator(0.5, 2.5), cases, "reals");
  ExpectCases(TDualValidator(Value::Real(0.5), Value::Real(2.5)), cases, "values R");
  ExpectCases(TDualValidator(0.5, 2.5, true), {{"", true}, {" |x", true}}, "empty allowed");
  // Limits that a six-byte real cannot hold exactly still include themselves.
  ExpectCases(TDualValidator(0.1, 0.3),
              {{"0.1", true}, {"0.3", true}, {"0.30001", false}, {"0.09999", false}},
              "inexact limits");
  ExpectCases(TDualValidator(3, 1), {{"-100", true}, {"1e6", true}, {"x", false}},
              "maximum below minimum");
}

std::vector<std::string> Entries(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const std::string& e : utf8) out.push_back(Utf8ToCp1251(e));
  return out;
}

TEST(Validators, ListAcceptsOnlyItsEntriesBeforeTheDelimiter) {
  ExpectCases(TStringListValidator(Entries({"10 | десять", "20 | двадцать"})),
              {{"20", true},
               {"15", false},
               {" 10 ", true},
               {"20|другой комментарий", true},
               {"2", false},
               {"", false}},
              "10, 20");
  ExpectCases(TStringListValidator({}), {{"", false}, {"x", false}}, "empty list");
  ExpectCases(TStringListValidator(Entries({"A;первый", "B;второй"}), ';'),
              {{"B", true}, {"B;что угодно", true}, {"A|x", false}}, "delimiter ;");
  ExpectCases(TStringListValidator(Entries({"Сталь 45"})),
              {{"сталь 45", false}, {"Сталь 45", true}}, "texts compare exactly");
}

TEST(Validators, SizeIsANominalWithAnOptionalDesignation) {
  ExpectCases(TDeflectValidator(0, 100000),
              {{"25H7", true},
               {"25h6", true},
               {"25(j6", true},
               {"25j6", false},
               {"25H13", false},
               {"25 H7", false},
               {"0.5H7", false},
               {"12000H7", false},
               {"12000", true},
               {"40", true},
               {" 40 ", true},
               {"25Н7", true},  // Cyrillic Н
               {"25js6", true},
               {"25Js7", true},
               {"50e8", true},
               {"50E8", true},
               {"1e3", false},
               {"25.H7", true},
               {"1 1/2", true},
               {"H7", false},
               {"+H7", false},
               {"", false},
               {"25H7|комментарий", false},
               {"400g7", false},
               {"600g7", true},
               {"18T7", false},
               {"20T7", true}},
              "0..100000");
  ExpectCases(
      TDeflectValidator(10, 50),
      {{"40", true}, {"10", true}, {"50h6", true}, {"60", false}, {"60H7", false}, {"5", false}},
      "10..50");
  ExpectCases(TDeflectValidator(50, 10), {{"60H7", true}, {"5", true}, {"60j6", false}},
              "maximum below minimum");
}

}  // namespace
}  // namespace sovir::test
