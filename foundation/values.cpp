#include "foundation/values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "foundation/bytes.h"

namespace sovir {
namespace {

constexpr int kTextLimit = kMaxValueSize - 2;  // characters of a 'C' value
constexpr int kDesignationLimit = 10;
constexpr int kToleranceLength = 31;
constexpr int kMaxDecimals = 30;  // keeps fixed-form buffers bounded

constexpr uint64_t kHiddenBit = uint64_t{1} << 39;
constexpr uint64_t kFractionMask = kHiddenBit - 1;
constexpr int kDoubleBias = 1023;
constexpr uint64_t kDoubleHiddenBit = uint64_t{1} << 52;
constexpr uint64_t kDoubleFractionMask = kDoubleHiddenBit - 1;

Real48 LoadReal48(const uint8_t* p) {
  Real48 r;
  std::memcpy(r.data(), p, r.size());
  return r;
}

void StoreReal48(uint8_t* p, const Real48& r) {
  std::memcpy(p, r.data(), r.size());
}

// Characters of a zero-terminated field of at most `limit` characters.
size_t FieldLength(const uint8_t* p, size_t limit) {
  size_t n = 0;
  while (n < limit && p[n] != 0) ++n;
  return n;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Strict integer: an optional sign (when allowed) and 1..18 digits.
bool ParseInteger(std::string_view s, bool allowSign, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (allowSign && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size() || s.size() - i > 18) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
  }
  out = negative ? -v : v;
  return true;
}

// Decimal real: [sign] digits [. digits] [e [sign] digits], at least one
// mantissa digit. Returns the 1-based position of the first character that
// cannot continue a valid number (one past the end for an incomplete text),
// 0 on success.
int ParseDecimal(std::string_view s, double& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const size_t intStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  const std::string_view intDigits = s.substr(intStart, i - intStart);
  std::string_view fracDigits;
  if (i < s.size() && s[i] == '.') {
    const size_t fracStart = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    fracDigits = s.substr(fracStart, i - fracStart);
  }
  if (intDigits.empty() && fracDigits.empty()) return static_cast<int>(i) + 1;

  std::string_view expText;
  long exponent = 0;  // clamped; only used to tell overflow from underflow
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    const size_t expStart = ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      expNegative = s[i] == '-';
      ++i;
    }
    const size_t digitsStart = i;
    while (i < s.size() && IsDigit(s[i])) {
      exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000L);
      ++i;
    }
    if (i == digitsStart) return static_cast<int>(i) + 1;
    if (expNegative) exponent = -exponent;
    expText = s.substr(expStart, i - expStart);
  }
  if (i != s.size()) return static_cast<int>(i) + 1;

  // Canonical form for from_chars, which is locale-independent but accepts
  // neither a leading '+' nor an empty integer or fraction part.
  std::string canon;
  canon.reserve(s.size() + 4);
  canon.append(intDigits.empty() ? std::string_view("0") : intDigits);
  canon.push_back('.');
  canon.append(fracDigits.empty() ? std::string_view("0") : fracDigits);
  if (!expText.empty()) {
    canon.push_back('e');
    canon.append(expText);
  }
  double v = 0;
  const auto [ptr, ec] = std::from_chars(canon.data(), canon.data() + canon.size(), v);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Decide by the decimal exponent of the leading significant digit.
    const std::string digits = std::string(intDigits) + std::string(fracDigits);
    const size_t lead = digits.find_first_not_of('0');
    const long leadExponent =
        lead == std::string::npos
            ? -1
            : static_cast<long>(intDigits.size()) - static_cast<long>(lead) - 1 + exponent;
    v = leadExponent >= 0 ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    return 1;  // not reached for a text that passed the scan above
  }
  out = negative ? -v : v;
  return 0;
}

// Fraction "n/d" or "w n/d"; false when the text is not of that shape.
// `slashPos` is the 0-based position of the '/', `result` is set on success;
// a zero denominator is reported through `zeroDenominator`.
bool ParseFraction(std::string_view s, size_t& slashPos, bool& zeroDenominator,
                   NumberPayload& result) {
  zeroDenominator = false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '+' || s[i] == '-') return false;
  }
  slashPos = s.find('/');
  if (slashPos == std::string_view::npos || slashPos + 1 == s.size()) return false;
  const std::string_view before = s.substr(0, slashPos);
  const size_t blank = before.find(' ');
  bool hasWhole = false;
  int64_t whole = 0;
  std::string_view numText = before;
  if (blank != std::string_view::npos) {
    if (blank + 2 > slashPos) return false;
    if (!ParseInteger(before.substr(0, blank), true, whole)) return false;
    hasWhole = true;
    numText = before.substr(blank + 1);
  }
  int64_t numerator = 0;
  int64_t denominator = 0;
  if (!ParseInteger(numText, !hasWhole, numerator)) return false;
  if (!ParseInteger(s.substr(slashPos + 1), false, denominator)) return false;
  if (denominator == 0) {
    zeroDenominator = true;
    return false;
  }
  if (denominator > 0xFFFF) return false;
  if (hasWhole) {
    const int64_t absWhole = whole < 0 ? -whole : whole;
    // INT32_MIN's magnitude is one above INT32_MAX; the range check below
    // decides, this bound only keeps the product from overflowing.
    if (absWhole > int64_t{INT32_MAX} + 1) return false;
    numerator += absWhole * denominator;
    if (whole < 0) numerator = -numerator;
  }
  if (numerator < INT32_MIN || numerator > INT32_MAX) return false;
  result =
      NumberPayload::Fraction(static_cast<int32_t>(numerator), static_cast<uint16_t>(denominator));
  return true;
}

// Fixed form with `decimals` places, right-aligned in `width`, then trailing
// zeros after the point and a trailing point removed.
std::string FixedTrimmed(double x, int width, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  char buf[128];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string text = ec == std::errc() ? std::string(buf, end) : std::string("0");
  // A tiny negative value rounds to zero: show it without the sign.
  if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  text = PadLeft(text, ' ', width);
  if (text.find('.') != std::string::npos) {
    text = TrimTrailing(text, '0');
    text = TrimTrailing(text, '.');
  }
  return text;
}

// Shortest general form that reads back as the same six-byte real.
std::string FloatingForm(double x, int width) {
  const Real48 target = DoubleToReal48(x);
  char buf[64];
  std::string text;
  for (int precision = 1; precision <= 17; ++precision) {
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
    if (ec != std::errc()) continue;
    text.assign(buf, end);
    double back = 0;
    if (ParseDecimal(text, back) == 0 && DoubleToReal48(back) == target) break;
  }
  return PadLeft(text, ' ', width);
}

std::string FormatFraction(int32_t numerator, uint16_t denominator, int width) {
  if (denominator == 0) return std::string(static_cast<size_t>(std::max(width, 1)), '*');
  const int64_t num = numerator;
  const int64_t den = denominator;
  const int64_t whole = num / den;
  int64_t rest = num - whole * den;
  if (rest < 0) rest = -rest;
  std::string text;
  if (whole != 0) {
    text = std::to_string(whole) + ' ';
  } else if (num < 0) {
    text = "-";
  }
  text += std::to_string(rest) + '/' + std::to_string(den);
  if (width > 0) {
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
    text = PadRight(text, ' ', width);
  }
  return text;
}

std::string FormatDeviation(double d) {
  std::string text = FixedTrimmed(d, 0, 4);
  if (d > 0) text.insert(text.begin(), '+');
  return text;
}

bool IsKnownLetter(char c) {
  return c == 'C' || c == 'I' || c == 'K' || c == 'R' || c == 'O';
}

int LengthOfLetter(char letter) {
  switch (letter) {
    case 'I':
      return 5;
    case 'K':
      return 9;
    case 'R':
      return 8;
    case 'O':
      return kToleranceLength;
    default:
      return 0;
  }
}

// The whole number a number payload holds, when it holds one.
bool WholeNumber(const NumberPayload& n, double& out) {
  if (n.IsFraction()) {
    const int64_t den = n.Denominator();
    const int64_t num = n.Numerator();
    if (den == 0 || num % den != 0) return false;
    out = static_cast<double>(num / den);
    return true;
  }
  const double x = NumberToReal(n);
  if (std::trunc(x) != x) return false;
  out = x;
  return true;
}

}  // namespace

// ---- Number payload --------------------------------------------------------

int32_t NumberPayload::Numerator() const {
  return static_cast<int32_t>(GetU32(&bytes[1]));
}

uint16_t NumberPayload::Denominator() const {
  return static_cast<uint16_t>(bytes[5] | bytes[6] << 8);
}

NumberPayload NumberPayload::Fraction(int32_t numerator, uint16_t denominator) {
  NumberPayload n;
  n.bytes[0] = 1;
  PutU32(&n.bytes[1], static_cast<uint32_t>(numerator));
  n.bytes[5] = static_cast<uint8_t>(denominator);
  n.bytes[6] = static_cast<uint8_t>(denominator >> 8);
  return n;
}

// ---- Six-byte real ---------------------------------------------------------

double Real48ToDouble(const Real48& r) {
  if (r[0] == 0) return 0.0;
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = fraction << 8 | r[i];
  // Put together as a double's bits: the 39 fraction bits fit its 52, and
  // every exponent of a six-byte real (-128..126) is a normal double's.
  const uint64_t sign = (fraction >> 39) << 63;
  const uint64_t exponent = static_cast<uint64_t>(r[0] - 129 + kDoubleBias) << 52;
  return std::bit_cast<double>(sign | exponent | ((fraction & kFractionMask) << 13));
}

Real48 DoubleToReal48(double v) {
  Real48 r{};
  if (std::isnan(v) || v == 0.0) return r;
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const int doubleExponent = static_cast<int>(bits >> 52 & 0x7FF);
  // A subnormal double lies far below the smallest six-byte real.
  if (doubleExponent == 0) return r;
  uint64_t mantissa = 0;  // 40 significant bits including the leading 1
  int biased = 256;       // infinity saturates
  if (doubleExponent != 0x7FF) {
    // The 53-bit mantissa rounded to 40 bits, halves away from zero.
    mantissa = (((bits & kDoubleFractionMask) | kDoubleHiddenBit) + (uint64_t{1} << 12)) >> 13;
    biased = doubleExponent - kDoubleBias + 129;
    if (mantissa == uint64_t{1} << 40) {  // rounding carried into the exponent
      mantissa = kHiddenBit;
      ++biased;
    }
  }
  if (biased < 1) return r;
  if (biased > 255) {
    biased = 255;
    mantissa = kHiddenBit | kFractionMask;
  }
  uint64_t fraction = mantissa & kFractionMask;
  if (negative) fraction |= kHiddenBit;
  r[0] = static_cast<uint8_t>(biased);
  for (int i = 1; i <= 5; ++i) r[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  return r;
}

double NumberToReal(const NumberPayload& n) {
  if (n.IsFraction()) {
    // A zero denominator is no number; 0 keeps it out of later arithmetic.
    if (n.Denominator() == 0) return 0.0;
    return static_cast<double>(n.Numerator()) / n.Denominator();
  }
  return Real48ToDouble(LoadReal48(&n.bytes[1]));
}

NumberPayload RealToNumber(double v) {
  NumberPayload n;
  StoreReal48(&n.bytes[1], DoubleToReal48(v));
  return n;
}

// ---- Value -----------------------------------------------------------------

Value Value::Text(std::string_view cp1251) {
  Value v;
  v.bytes[0] = 'C';
  const size_t n = FieldLength(reinterpret_cast<const uint8_t*>(cp1251.data()),
                               std::min(cp1251.size(), static_cast<size_t>(kTextLimit)));
  std::copy_n(cp1251.data(), n, &v.bytes[1]);
  return v;
}

Value Value::Integer(int32_t i) {
  Value v;
  v.bytes[0] = 'I';
  PutU32(&v.bytes[1], static_cast<uint32_t>(i));
  return v;
}

Value Value::Long(int64_t i) {
  Value v;
  v.bytes[0] = 'K';
  PutU64(&v.bytes[1], static_cast<uint64_t>(i));
  return v;
}

Value Value::Number(const NumberPayload& n) {
  Value v;
  v.bytes[0] = 'R';
  std::memcpy(&v.bytes[1], n.bytes.data(), n.bytes.size());
  return v;
}

Value Value::Real(double x) {
  return Number(RealToNumber(x));
}

Value Value::Tolerance(const NumberPayload& nominal, double upper, double lower,
                       std::string_view designation) {
  Value v;
  v.bytes[0] = 'O';
  std::memcpy(&v.bytes[1], nominal.bytes.data(), nominal.bytes.size());
  StoreReal48(&v.bytes[8], DoubleToReal48(upper));
  StoreReal48(&v.bytes[14], DoubleToReal48(lower));
  const size_t n =
      FieldLength(reinterpret_cast<const uint8_t*>(designation.data()),
                  std::min(designation.size(), static_cast<size_t>(kDesignationLimit)));
  std::copy_n(designation.data(), n, &v.bytes[20]);
  return v;
}

Value Value::EmptyTolerance() {
  Value v;
  v.bytes[0] = 'O';
  return v;
}

bool Value::FromBytes(const uint8_t* data, size_t size, Value& out) {
  out = Value{};
  if (data == nullptr || size == 0) return false;
  const char letter = static_cast<char>(data[0]);
  size_t length = 0;
  if (letter == 'C') {
    const size_t limit = std::min(size, static_cast<size_t>(kMaxValueSize)) - 1;
    const size_t n = FieldLength(data + 1, limit);
    if (n == limit) return false;  // no zero byte within reach
    length = n + 2;
  } else {
    length = static_cast<size_t>(LengthOfLetter(letter));
    if (length == 0 || size < length) return false;
  }
  std::memcpy(out.bytes.data(), data, length);
  return true;
}

std::string Value::TextPart() const {
  const size_t n = FieldLength(&bytes[1], kTextLimit);
  return std::string(reinterpret_cast<const char*>(&bytes[1]), n);
}

int32_t Value::IntegerPart() const {
  return static_cast<int32_t>(GetU32(&bytes[1]));
}

int64_t Value::LongPart() const {
  return static_cast<int64_t>(GetU64(&bytes[1]));
}

NumberPayload Value::NumberPart() const {
  NumberPayload n;
  std::memcpy(n.bytes.data(), &bytes[1], n.bytes.size());
  return n;
}

double Value::UpperDeviation() const {
  return Real48ToDouble(LoadReal48(&bytes[8]));
}

double Value::LowerDeviation() const {
  return Real48ToDouble(LoadReal48(&bytes[14]));
}

std::string Value::Designation() const {
  const size_t n = FieldLength(&bytes[20], kDesignationLimit);
  return std::string(reinterpret_cast<const char*>(&bytes[20]), n);
}

// ---- Operations on values --------------------------------------------------

int ValueLength(const Value& v) {
  if (v.Letter() == 'C') return static_cast<int>(FieldLength(&v.bytes[1], kTextLimit)) + 2;
  return LengthOfLetter(v.Letter());
}

bool SameValue(const Value& a, const Value& b) {
  const int length = ValueLength(a);
  if (length != ValueLength(b) || a.bytes[0] != b.bytes[0]) return false;
  return std::equal(a.bytes.begin(), a.bytes.begin() + length, b.bytes.begin());
}

bool ConvertValue(const Value& v, char target, Value& out) {
  out = Value{};
  out.bytes[0] = static_cast<uint8_t>(target);
  const char from = v.Letter();
  if (!IsKnownLetter(from) || !IsKnownLetter(target)) return false;
  if (from == target) {
    std::copy_n(v.bytes.begin(), ValueLength(v), out.bytes.begin());
    return true;
  }
  if (from == 'C' || target == 'C') return false;

  // `out` is cleared with its letter set: the payloads are written into it
  // (an O's zero deviations and empty designation are its zero bytes).
  if (from == 'I' || from == 'K') {
    const int64_t n = from == 'I' ? v.IntegerPart() : v.LongPart();
    switch (target) {
      case 'I':
        if (n < INT32_MIN || n > INT32_MAX) return false;
        PutU32(&out.bytes[1], static_cast<uint32_t>(n));
        return true;
      case 'K':
        PutU64(&out.bytes[1], static_cast<uint64_t>(n));
        return true;
      case 'R':
      case 'O':
        StoreReal48(&out.bytes[2], DoubleToReal48(static_cast<double>(n)));
        return true;
    }
    return false;
  }

  // From 'R' or 'O': the number payload is bytes 1..7 of both.
  switch (target) {
    case 'R':
    case 'O':
      std::memcpy(&out.bytes[1], &v.bytes[1], sizeof(NumberPayload::bytes));
      return true;
    case 'I': {
      double x = 0;
      if (!WholeNumber(v.NumberPart(), x) || x < -2147483647.0 || x > 2147483647.0) return false;
      PutU32(&out.bytes[1], static_cast<uint32_t>(static_cast<int32_t>(x)));
      return true;
    }
    case 'K': {
      double x = 0;
      // Every whole double below 1e18 is at most 999999999999999999.
      if (!WholeNumber(v.NumberPart(), x) || x < 0.0 || x >= 1e18) return false;
      PutU64(&out.bytes[1], static_cast<uint64_t>(static_cast<int64_t>(x)));
      return true;
    }
  }
  return false;
}

int32_t AsInteger(const Value& v) {
  Value out;
  return ConvertValue(v, 'I', out) ? out.IntegerPart() : 0;
}

int64_t AsLong(const Value& v) {
  Value out;
  return ConvertValue(v, 'K', out) ? out.LongPart() : 0;
}

std::string AsText(const Value& v) {
  Value out;
  return ConvertValue(v, 'C', out) ? out.TextPart() : std::string();
}

// ---- Text forms ------------------------------------------------------------

int ParseNumber(std::string_view text, NumberPayload& out) {
  double x = 0;
  const int decimalError = ParseDecimal(text, x);
  if (decimalError == 0) {
    out = RealToNumber(x);
    return 0;
  }
  size_t slash = 0;
  bool zeroDenominator = false;
  NumberPayload fraction;
  if (ParseFraction(text, slash, zeroDenominator, fraction)) {
    out = fraction;
    return 0;
  }
  if (zeroDenominator) return static_cast<int>(slash) + 1;
  return decimalError;
}

std::string FormatNumber(const NumberPayload& n, int width, int decimals) {
  if (n.IsFraction()) return FormatFraction(n.Numerator(), n.Denominator(), width);
  const double x = NumberToReal(n);
  if (decimals == -1) return FloatingForm(x, width);
  if (x > 10000.0 && decimals > 3) decimals = 3;
  return FixedTrimmed(x, width, decimals);
}

std::string ValueToText(const Value& v) {
  switch (v.Letter()) {
    case 'C':
      return v.TextPart();
    case 'I':
      return std::to_string(v.IntegerPart());
    case 'K':
      return std::to_string(v.LongPart());
    case 'R':
      return FormatNumber(v.NumberPart(), 0, 3);
    case 'O': {
      std::string text = FormatNumber(v.NumberPart(), 0, 3);
      const double upper = v.UpperDeviation();
      const double lower = v.LowerDeviation();
      if (upper == 0.0 && lower == 0.0) return text;
      text += '[';
      if (std::fabs(upper) != std::fabs(lower)) {
        if (lower != 0.0) text += FormatDeviation(lower);
        if (upper != 0.0) text += FormatDeviation(upper);
      } else {
        text += "+-" + FixedTrimmed(std::fabs(upper), 0, 4);
      }
      text += ']';
      return text;
    }
    default:
      return std::string();
  }
}

// ---- Text helpers ----------------------------------------------------------

std::string PadRight(std::string_view text, char c, int width) {
  std::string out(text);
  if (width > 0 && out.size() < static_cast<size_t>(width))
    out.append(static_cast<size_t>(width) - out.size(), c);
  return out;
}

std::string PadLeft(std::string_view text, char c, int width) {
  std::string out(text);
  if (width > 0 && out.size() < static_cast<size_t>(width))
    out.insert(0, static_cast<size_t>(width) - out.size(), c);
  return out;
}

std::string TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string TrimTrailing(std::string_view text, char c) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == c) --end;
  return std::string(text.substr(0, end));
}

int LastPos(char c, std::string_view text) {
  if (text.size() < 2) return 0;
  const size_t pos = text.substr(0, text.size() - 1).rfind(c);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

namespace {
template <typename Int>
bool ParseDecimal(std::string_view t, Int& out) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size();
}
}  // namespace

bool ParseInteger(std::string_view text, int32_t& out) {
  return ParseDecimal(text, out);
}
bool ParseInteger(std::string_view text, int64_t& out) {
  return ParseDecimal(text, out);
}

bool ParseTypedValue(std::string_view text, char type, Value& out) {
  if (type == 'C') {
    out = Value::Text(text);
    return true;
  }
  std::string t = TrimBlanks(text);
  int32_t i = 0;
  int64_t k = 0;
  NumberPayload n{};
  switch (type) {
    case 'I':
      if (!ParseDecimal(t, i)) return false;
      out = Value::Integer(i);
      return true;
    case 'K':
      if (!ParseDecimal(t, k)) return false;
      out = Value::Long(k);
      return true;
    case 'R':
    case 'O':
      if (t.empty() || ParseNumber(t, n) != 0) return false;
      out = type == 'R' ? Value::Number(n) : Value::Tolerance(n, 0.0, 0.0);
      return true;
    default:
      return false;
  }
}

}  // namespace sovir
