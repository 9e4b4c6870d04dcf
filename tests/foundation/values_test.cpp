#include "foundation/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace sovir {
namespace {

NumberPayload Real(double x) {
  return RealToNumber(x);
}

// ---- Six-byte real ---------------------------------------------------------

struct Real48Case {
  double value;
  Real48 bytes;
};

class Real48Encoding : public ::testing::TestWithParam<Real48Case> {};

TEST_P(Real48Encoding, EncodesExactBytes) {
  EXPECT_EQ(DoubleToReal48(GetParam().value), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Real48Encoding,
    ::testing::Values(
        Real48Case{0.0, {0, 0, 0, 0, 0, 0}}, Real48Case{-0.0, {0, 0, 0, 0, 0, 0}},
        Real48Case{1.0, {0x81, 0, 0, 0, 0, 0}}, Real48Case{-1.0, {0x81, 0, 0, 0, 0, 0x80}},
        Real48Case{0.5, {0x80, 0, 0, 0, 0, 0}}, Real48Case{2.5, {0x82, 0, 0, 0, 0, 0x20}},
        Real48Case{-2.5, {0x82, 0, 0, 0, 0, 0xA0}}, Real48Case{12.5, {0x84, 0, 0, 0, 0, 0x48}},
        // 0.6 * 2^39 ends in .8: the mantissa rounds up.
        Real48Case{0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
        Real48Case{1e10, {0xA2, 0, 0, 0xF9, 0x02, 0x15}},
        // Rounding carries into the exponent.
        Real48Case{2.0 - std::ldexp(1.0, -45), {0x82, 0, 0, 0, 0, 0}},
        // Smallest magnitude, one rounded up to it, and ones below it.
        Real48Case{std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0}},
        Real48Case{std::ldexp(1.0 - std::ldexp(1.0, -45), -128), {0x01, 0, 0, 0, 0, 0}},
        Real48Case{std::ldexp(1.0, -129), {0, 0, 0, 0, 0, 0}},
        Real48Case{1e-39, {0, 0, 0, 0, 0, 0}}, Real48Case{-1e-39, {0, 0, 0, 0, 0, 0}},
        // Overflow saturates at the largest magnitude, keeping the sign.
        Real48Case{1e39, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        Real48Case{-HUGE_VAL, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        Real48Case{NAN, {0, 0, 0, 0, 0, 0}}));

TEST(Real48, DecodesExactly) {
  EXPECT_EQ(Real48ToDouble({0x81, 0, 0, 0, 0, 0x80}), -1.0);
  EXPECT_EQ(Real48ToDouble({0x82, 0, 0, 0, 0, 0x20}), 2.5);
  EXPECT_EQ(Real48ToDouble({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
            std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
  // Exponent byte 0 is zero whatever the mantissa holds.
  EXPECT_EQ(Real48ToDouble({0, 0xFF, 0x12, 0x34, 0x56, 0xFF}), 0.0);
}

TEST(Real48, EveryEncodingRoundTrips) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = rng();
    Real48 r;
    for (int b = 0; b < 6; ++b) r[b] = static_cast<uint8_t>(bits >> (8 * b));
    if (r[0] == 0) continue;
    ASSERT_EQ(DoubleToReal48(Real48ToDouble(r)), r) << i;
  }
}

// ---- Value encoding --------------------------------------------------------

TEST(Value, LayoutAndLength) {
  const Value i = Value::Integer(-2);
  EXPECT_EQ(std::vector<uint8_t>(i.bytes.begin(), i.bytes.begin() + 5),
            (std::vector<uint8_t>{'I', 0xFE, 0xFF, 0xFF, 0xFF}));
  const Value k = Value::Long(0x0102030405060708);
  EXPECT_EQ(std::vector<uint8_t>(k.bytes.begin(), k.bytes.begin() + 9),
            (std::vector<uint8_t>{'K', 8, 7, 6, 5, 4, 3, 2, 1}));
  const Value f = Value::Number(NumberPayload::Fraction(-3, 0x0102));
  EXPECT_EQ(std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + 8),
            (std::vector<uint8_t>{'R', 1, 0xFD, 0xFF, 0xFF, 0xFF, 0x02, 0x01}));

  EXPECT_EQ(ValueLength(Value::Text("")), 2);
  EXPECT_EQ(ValueLength(Value::Text("abc")), 5);
  EXPECT_EQ(ValueLength(i), 5);
  EXPECT_EQ(ValueLength(k), 9);
  EXPECT_EQ(ValueLength(f), 8);
  EXPECT_EQ(ValueLength(Value::EmptyTolerance()), 31);
  Value unknown;
  unknown.bytes[0] = 'X';
  EXPECT_EQ(ValueLength(unknown), 0);
}

TEST(Value, TextIsTruncatedTo254Characters) {
  const Value v = Value::Text(std::string(300, 'x'));
  EXPECT_EQ(v.TextPart(), std::string(254, 'x'));
  EXPECT_EQ(ValueLength(v), 256);
}

TEST(Value, ToleranceFields) {
  const Value v = Value::Tolerance(Real(10), 0.1, -0.05, "h7 and more");
  EXPECT_EQ(v.Letter(), 'O');
  EXPECT_EQ(NumberToReal(v.NumberPart()), 10.0);
  EXPECT_EQ(DoubleToReal48(v.UpperDeviation()), DoubleToReal48(0.1));
  EXPECT_EQ(DoubleToReal48(v.LowerDeviation()), DoubleToReal48(-0.05));
  EXPECT_EQ(v.Designation(), "h7 and mor");
  EXPECT_EQ(v.bytes[30], 0);
}

TEST(Value, SameValueComparesOnlyTheValueBytes) {
  Value a = Value::Text("ab");
  Value b = Value::Text("ab");
  b.bytes[10] = 0x55;  // beyond the terminator
  EXPECT_TRUE(SameValue(a, b));
  EXPECT_FALSE(SameValue(a, Value::Text("ac")));
  EXPECT_FALSE(SameValue(a, Value::Text("abc")));
  EXPECT_FALSE(SameValue(Value::Integer(1), Value::Integer(2)));
  EXPECT_TRUE(SameValue(Value::Real(2.5), Value::Real(2.5)));
}

TEST(Value, FromBytes) {
  Value out;
  const uint8_t text[] = {'C', 'a', 'b', 0, 0xEE};
  ASSERT_TRUE(Value::FromBytes(text, sizeof text, out));
  EXPECT_EQ(out.TextPart(), "ab");
  EXPECT_EQ(out.bytes[4], 0);                    // nothing past the value is copied
  EXPECT_FALSE(Value::FromBytes(text, 3, out));  // terminator out of range

  const uint8_t integer[] = {'I', 7, 0, 0, 0};
  ASSERT_TRUE(Value::FromBytes(integer, 5, out));
  EXPECT_EQ(out.IntegerPart(), 7);
  EXPECT_FALSE(Value::FromBytes(integer, 4, out));

  const uint8_t bad[] = {'Z', 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(Value::FromBytes(bad, sizeof bad, out));
  EXPECT_FALSE(Value::FromBytes(integer, 0, out));

  // A text must end within 256 bytes even when more bytes are available.
  std::vector<uint8_t> longText(400, 'x');
  longText[0] = 'C';
  longText[255] = 0;
  ASSERT_TRUE(Value::FromBytes(longText.data(), longText.size(), out));
  EXPECT_EQ(ValueLength(out), 256);
  longText[255] = 'x';
  longText[256] = 0;
  EXPECT_FALSE(Value::FromBytes(longText.data(), longText.size(), out));
}

// ---- Conversions -----------------------------------------------------------

struct ConvertCase {
  const char* name;
  Value from;
  char target;
  bool ok;
  Value expected;  // compared only on success
};

class Convert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Convert, Result) {
  const ConvertCase& c = GetParam();
  Value out = Value::Text("garbage");
  EXPECT_EQ(ConvertValue(c.from, c.target, out), c.ok);
  EXPECT_EQ(out.Letter(), c.target);
  if (c.ok) {
    EXPECT_TRUE(SameValue(out, c.expected)) << ValueToText(out);
  } else {
    for (size_t i = 1; i < out.bytes.size(); ++i) ASSERT_EQ(out.bytes[i], 0) << i;
  }
}

const Value kEmpty{};

INSTANTIATE_TEST_SUITE_P(
    Table, Convert,
    ::testing::Values(
        ConvertCase{"TextToText", Value::Text("a b "), 'C', true, Value::Text("a b ")},
        ConvertCase{"TextToInteger", Value::Text("12"), 'I', false, kEmpty},
        ConvertCase{"IntegerToText", Value::Integer(12), 'C', false, kEmpty},
        ConvertCase{"IntegerToLong", Value::Integer(-5), 'K', true, Value::Long(-5)},
        ConvertCase{"IntegerToNumber", Value::Integer(-5), 'R', true, Value::Real(-5)},
        ConvertCase{"IntegerToTolerance", Value::Integer(7), 'O', true,
                    Value::Tolerance(Real(7), 0, 0)},
        ConvertCase{"LongToInteger", Value::Long(-2147483648LL), 'I', true,
                    Value::Integer(INT32_MIN)},
        ConvertCase{"LongThreeBillionToInteger", Value::Long(3000000000LL), 'I', false, kEmpty},
        ConvertCase{"LongToNumber", Value::Long(1LL << 40), 'R', true,
                    Value::Real(std::ldexp(1.0, 40))},
        ConvertCase{"LongToTolerance", Value::Long(9), 'O', true, Value::Tolerance(Real(9), 0, 0)},
        ConvertCase{"NumberToTolerance", Value::Real(2.5), 'O', true,
                    Value::Tolerance(Real(2.5), 0, 0)},
        ConvertCase{"ToleranceToNumber", Value::Tolerance(Real(2.5), 0.1, -0.1, "h7"), 'R', true,
                    Value::Real(2.5)},
        ConvertCase{"FractionToTolerance", Value::Number(NumberPayload::Fraction(3, 4)), 'O', true,
                    Value::Tolerance(NumberPayload::Fraction(3, 4), 0, 0)},
        ConvertCase{"NumberToInteger", Value::Real(-1), 'I', true, Value::Integer(-1)},
        ConvertCase{"NumberNegativeToLong", Value::Real(-1), 'K', false, kEmpty},
        ConvertCase{"NumberFractionalToInteger", Value::Real(2.5), 'I', false, kEmpty},
        ConvertCase{"NumberFractionalToLong", Value::Real(2.5), 'K', false, kEmpty},
        ConvertCase{"NumberIntMaxToInteger", Value::Real(2147483647.0), 'I', true,
                    Value::Integer(INT32_MAX)},
        ConvertCase{"NumberIntMinToInteger", Value::Real(-2147483648.0), 'I', false, kEmpty},
        ConvertCase{"HugeNumberToInteger", Value::Real(1e30), 'I', false, kEmpty},
        ConvertCase{"NumberToLong", Value::Real(1e15), 'K', true, Value::Long(1000000000000000LL)},
        ConvertCase{"NumberAbove18DigitsToLong", Value::Real(2e18), 'K', false, kEmpty},
        ConvertCase{"HugeNumberToLong", Value::Real(1e38), 'K', false, kEmpty},
        ConvertCase{"ToleranceToInteger", Value::Tolerance(Real(12), 0.1, 0), 'I', true,
                    Value::Integer(12)},
        ConvertCase{"WholeFractionToInteger", Value::Number(NumberPayload::Fraction(-6, 3)), 'I',
                    true, Value::Integer(-2)},
        ConvertCase{"WholeFractionToLong", Value::Number(NumberPayload::Fraction(6, 3)), 'K', true,
                    Value::Long(2)},
        ConvertCase{"ProperFractionToInteger", Value::Number(NumberPayload::Fraction(3, 2)), 'I',
                    false, kEmpty},
        ConvertCase{"ZeroDenominatorToInteger", Value::Number(NumberPayload::Fraction(3, 0)), 'I',
                    false, kEmpty},
        ConvertCase{"ToUnknownLetter", Value::Integer(1), 'X', false, kEmpty}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST(Convert, AsHelpers) {
  EXPECT_EQ(AsInteger(Value::Long(42)), 42);
  EXPECT_EQ(AsInteger(Value::Real(2.5)), 0);
  EXPECT_EQ(AsLong(Value::Real(-1)), 0);
  EXPECT_EQ(AsLong(Value::Integer(-3)), -3);
  EXPECT_EQ(AsText(Value::Text("x")), "x");
  EXPECT_EQ(AsText(Value::Integer(3)), "");
}

// ---- ParseNumber -----------------------------------------------------------

struct ParseCase {
  const char* text;
  int error;
  NumberPayload expected;  // compared only on success
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, Result) {
  const ParseCase& c = GetParam();
  NumberPayload out;
  EXPECT_EQ(ParseNumber(c.text, out), c.error) << c.text;
  if (c.error == 0) {
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"2.5", 0, Real(2.5)}, ParseCase{"-2.5", 0, Real(-2.5)},
        ParseCase{"+7", 0, Real(7)}, ParseCase{".5", 0, Real(0.5)}, ParseCase{"5.", 0, Real(5)},
        ParseCase{"0.1", 0, Real(0.1)}, ParseCase{"1.5e3", 0, Real(1500)},
        ParseCase{"1E-2", 0, Real(0.01)}, ParseCase{"1e999", 0, Real(HUGE_VAL)},
        ParseCase{"-1e999", 0, Real(-HUGE_VAL)}, ParseCase{"1e-999", 0, Real(0)},
        ParseCase{"0.000e999", 0, Real(0)}, ParseCase{"3/4", 0, NumberPayload::Fraction(3, 4)},
        ParseCase{"-3/4", 0, NumberPayload::Fraction(-3, 4)},
        ParseCase{"1 1/2", 0, NumberPayload::Fraction(3, 2)},
        ParseCase{"-1 1/2", 0, NumberPayload::Fraction(-3, 2)},
        ParseCase{"2 0/5", 0, NumberPayload::Fraction(10, 5)},
        ParseCase{"7/65535", 0, NumberPayload::Fraction(7, 65535)},
        // Error positions: the first character that cannot continue a number.
        ParseCase{"", 1, {}}, ParseCase{"abc", 1, {}}, ParseCase{"-", 2, {}},
        ParseCase{"12a", 3, {}}, ParseCase{"1.2.3", 4, {}}, ParseCase{"1,5", 2, {}},
        ParseCase{"1e", 3, {}}, ParseCase{"1e+", 4, {}}, ParseCase{"2.5 ", 4, {}},
        ParseCase{"1/0", 2, {}}, ParseCase{"1 1/0", 4, {}}, ParseCase{"12 3/00", 5, {}},
        // Not a fraction: the decimal error stands.
        ParseCase{"1 /2", 2, {}}, ParseCase{"3/", 2, {}}, ParseCase{"1 -1/2", 2, {}},
        ParseCase{"1/-2", 2, {}}, ParseCase{"1.5/2", 4, {}}, ParseCase{"1/2/3", 2, {}},
        ParseCase{"a 1/2", 1, {}}, ParseCase{"1 1 1/2", 2, {}}, ParseCase{"1/65536", 2, {}},
        ParseCase{"3000000000/1", 11, {}}, ParseCase{"1 1/x", 2, {}}));

// ---- FormatNumber ----------------------------------------------------------

struct FormatCase {
  NumberPayload number;
  int width;
  int decimals;
  const char* text;
};

class Format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Format, Text) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatNumber(c.number, c.width, c.decimals), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Format,
    ::testing::Values(FormatCase{Real(12.5), 0, 3, "12.5"}, FormatCase{Real(7), 0, 3, "7"},
                      FormatCase{Real(0), 0, 3, "0"}, FormatCase{Real(-0.25), 0, 3, "-0.25"},
                      FormatCase{Real(2.0 / 3), 0, 3, "0.667"}, FormatCase{Real(100), 0, 0, "100"},
                      FormatCase{Real(-0.0001), 0, 3, "0"}, FormatCase{Real(12.5), 8, 3, "  12.5"},
                      // Above 10000 at most three decimals.
                      FormatCase{Real(12345.678912), 0, 5, "12345.679"},
                      FormatCase{Real(9999.12345), 0, 5, "9999.12345"},
                      FormatCase{Real(12345.5), 0, 2, "12345.5"},
                      FormatCase{NumberPayload::Fraction(3, 2), 0, 3, "1 1/2"},
                      FormatCase{NumberPayload::Fraction(-1, 2), 0, 3, "-1/2"},
                      FormatCase{NumberPayload::Fraction(-3, 2), 0, 3, "-1 1/2"},
                      FormatCase{NumberPayload::Fraction(3, 4), 0, 3, "3/4"},
                      FormatCase{NumberPayload::Fraction(4, 2), 0, 3, "2 0/2"},
                      FormatCase{NumberPayload::Fraction(INT32_MIN, 65535), 0, 3,
                                 "-32768 32768/65535"},
                      FormatCase{NumberPayload::Fraction(3, 4), 6, 3, "3/4   "},
                      FormatCase{NumberPayload::Fraction(3, 2), 4, 3, "****"},
                      FormatCase{NumberPayload::Fraction(3, 0), 0, 3, "*"},
                      FormatCase{NumberPayload::Fraction(3, 0), 4, 3, "****"},
                      FormatCase{Real(0.1), 0, -1, "0.1"}, FormatCase{Real(-2.5), 6, -1, "  -2.5"},
                      FormatCase{Real(1e20), 0, -1, "1e+20"}));

TEST(Format, FloatingFormReadsBackAsTheSameReal) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    const uint64_t bits = rng();
    NumberPayload n;
    for (int b = 1; b < 7; ++b) n.bytes[b] = static_cast<uint8_t>(bits >> (8 * (b - 1)));
    if (n.bytes[1] == 0) continue;
    const std::string text = FormatNumber(n, 0, -1);
    NumberPayload back;
    ASSERT_EQ(ParseNumber(text, back), 0) << text;
    ASSERT_EQ(back, n) << text;
  }
}

TEST(Format, FractionsReadBack) {
  for (int32_t num : {-70000, -5, -1, 0, 1, 5, 99999, INT32_MAX, INT32_MIN + 1}) {
    for (uint16_t den : {1, 2, 7, 65535}) {
      const NumberPayload n = NumberPayload::Fraction(num, den);
      NumberPayload back;
      const std::string text = FormatNumber(n, 0, 3);
      ASSERT_EQ(ParseNumber(text, back), 0) << text;
      EXPECT_EQ(NumberToReal(back), NumberToReal(n)) << text;
    }
  }
}

// ---- ValueToText -----------------------------------------------------------

TEST(ValueToText, PlainTypes) {
  EXPECT_EQ(ValueToText(Value::Text("  a b  ")), "  a b  ");
  EXPECT_EQ(ValueToText(Value::Text("\xCF\xF0\xE8\xE2\xE5\xF2")), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(ValueToText(Value::Integer(INT32_MIN)), "-2147483648");
  EXPECT_EQ(ValueToText(Value::Long(999999999999999999LL)), "999999999999999999");
  EXPECT_EQ(ValueToText(Value::Real(12.5)), "12.5");
  EXPECT_EQ(ValueToText(Value::Real(1.0 / 3)), "0.333");
  EXPECT_EQ(ValueToText(Value::Number(NumberPayload::Fraction(3, 2))), "1 1/2");
  Value unknown;
  unknown.bytes[0] = 'Q';
  EXPECT_EQ(ValueToText(unknown), "");
}

TEST(ValueToText, Tolerance) {
  struct Case {
    double upper, lower;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "10"},
      {0.1, -0.05, "10[-0.05+0.1]"},
      {0.02, -0.02, "10[+-0.02]"},
      {0.1, 0, "10[+0.1]"},
      {0, -0.2, "10[-0.2]"},
      {-0.01, -0.03, "10[-0.03-0.01]"},
      {0.12346, -0.5, "10[-0.5+0.1235]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueToText(Value::Tolerance(Real(10), c.upper, c.lower, "h7")), c.text);
  }
  EXPECT_EQ(ValueToText(Value::EmptyTolerance()), "0");
  EXPECT_EQ(ValueToText(Value::Tolerance(NumberPayload::Fraction(3, 2), 0.1, 0)), "1 1/2[+0.1]");
}

// ---- Text helpers ----------------------------------------------------------

TEST(TextHelpers, Padding) {
  EXPECT_EQ(PadRight("ab", '.', 5), "ab...");
  EXPECT_EQ(PadLeft("ab", '0', 5), "000ab");
  EXPECT_EQ(PadRight("abcdef", '.', 5), "abcdef");
  EXPECT_EQ(PadLeft("abc", ' ', 3), "abc");
  EXPECT_EQ(PadLeft("abc", ' ', -1), "abc");
}

TEST(TextHelpers, Trimming) {
  EXPECT_EQ(TrimBlanks(" \t\r\n a b \x01\x20"), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  // CP1251 letters are above 127 and must not count as blanks.
  EXPECT_EQ(TrimBlanks("\xC0 \xFF"), "\xC0 \xFF");
  EXPECT_EQ(TrimTrailing("1.500", '0'), "1.5");
  EXPECT_EQ(TrimTrailing("000", '0'), "");
  EXPECT_EQ(TrimTrailing("a0b", '0'), "a0b");
}

TEST(TextHelpers, LastPosIgnoresTheLastCharacter) {
  EXPECT_EQ(LastPos('/', "a/b/c"), 4);
  EXPECT_EQ(LastPos('/', "a/b/"), 2);
  EXPECT_EQ(LastPos('/', "/"), 0);
  EXPECT_EQ(LastPos('/', ""), 0);
  EXPECT_EQ(LastPos('x', "abc"), 0);
}

}  // namespace
}  // namespace sovir
