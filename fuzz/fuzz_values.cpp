// Typed values from raw bytes and numbers from text.
//
// The input is read three ways: as a stored typed value (FromBytes, then every
// conversion and the text form), as a 7-byte number payload, and as a text
// for ParseNumber. Properties: FromBytes accepts exactly the well-formed
// values and copies them unchanged; conversions keep the value where the
// target can hold it; a real formatted with decimals -1 parses back to the
// same six-byte real, a fraction to the same fraction, and a fixed form to
// the number within half its last decimal.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/values.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;

constexpr char kLetters[] = {'C', 'I', 'K', 'R', 'O', 'X'};
constexpr int64_t kExactInReal48 = int64_t{1} << 40;

bool ExpectWellFormed(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  switch (data[0]) {
    case 'C': {
      const size_t reach = std::min<size_t>(size, kMaxValueSize);
      return std::find(data + 1, data + reach, 0) != data + reach;
    }
    case 'I':
      return size >= 5;
    case 'K':
      return size >= 9;
    case 'R':
      return size >= 8;
    case 'O':
      return size >= 31;
    default:
      return false;
  }
}

int64_t WholeOf(const Value& v) {
  return v.Letter() == 'I' ? v.IntegerPart() : v.LongPart();
}

void CheckConversions(const Value& v) {
  (void)ValueToText(v);
  const char from = v.Letter();
  for (char target : kLetters) {
    Value out;
    const bool ok = ConvertValue(v, target, out);
    if (out.Letter() != target) Fail("ConvertValue: letter of the result", out.Letter(), target);
    if (!ok) {
      // Whole numbers go into every numeric letter that can hold them.
      const bool whole = from == 'I' || from == 'K';
      const bool numeric = target == 'K' || target == 'R' || target == 'O';
      if (whole && numeric) Fail("ConvertValue refused a whole number", from, target);
      if (whole && target == 'I' && WholeOf(v) >= INT32_MIN && WholeOf(v) <= INT32_MAX)
        Fail("ConvertValue refused an integer in range", WholeOf(v));
      if (from == target && from != 'X') Fail("ConvertValue refused its own letter", from);
      continue;
    }
    (void)ValueToText(out);
    if (from == target && !SameValue(out, v))
      Fail("ConvertValue changed a value of its own letter", from);
    if (from == 'I' || from == 'K') {
      const int64_t n = WholeOf(v);
      if (target == 'I' && out.IntegerPart() != n) Fail("to I", n, out.IntegerPart());
      if (target == 'K' && out.LongPart() != n) Fail("to K", n, out.LongPart());
      if ((target == 'R' || target == 'O') && n > -kExactInReal48 && n < kExactInReal48 &&
          NumberToReal(out.NumberPart()) != static_cast<double>(n))
        Fail("whole number to a real", n);
      // ... and comes back unchanged. The conversion to 'I' takes
      // -2147483647..2147483647, to 'K' 0..10^18-1.
      if (target == 'R') {
        Value back;
        const bool intBack = ConvertValue(out, 'I', back);
        if (n >= -INT32_MAX && n <= INT32_MAX && (!intBack || back.IntegerPart() != n))
          Fail("I -> R -> I", n);
        const bool longBack = ConvertValue(out, 'K', back);
        if (n >= 0 && n < kExactInReal48 && (!longBack || back.LongPart() != n))
          Fail("K -> R -> K", n);
      }
    } else if (from == 'R' || from == 'O') {
      const double x = NumberToReal(v.NumberPart());
      if (target == 'I' && static_cast<double>(out.IntegerPart()) != x) Fail("real to I");
      if (target == 'K' && static_cast<double>(out.LongPart()) != x) Fail("real to K");
      if ((target == 'R' || target == 'O') && !(out.NumberPart() == v.NumberPart()))
        Fail("number payload changed between R and O");
    }
  }
}

Real48 RealOf(const NumberPayload& n) {
  Real48 r;
  std::memcpy(r.data(), &n.bytes[1], r.size());
  return r;
}

// FormatNumber(-1) of `n` must read back as the same number.
void CheckRoundTrip(const NumberPayload& n) {
  if (n.IsFraction() && n.Denominator() == 0) return;  // shown as stars
  for (int width : {0, 24}) {
    const std::string text = FormatNumber(n, width, -1);
    NumberPayload back;
    if (int e = ParseNumber(TrimBlanks(text), back)) {
      std::fprintf(stderr, "text: \"%s\"\n", text.c_str());
      Fail("FormatNumber(-1) does not parse back", e);
    }
    if (n.IsFraction()) {
      if (!(back == n)) {
        std::fprintf(stderr, "text: \"%s\"\n", text.c_str());
        Fail("fraction does not read back as itself", n.Numerator(), n.Denominator());
      }
      continue;
    }
    const Real48 want = DoubleToReal48(NumberToReal(n));
    if (back.IsFraction() || RealOf(back) != want) {
      std::fprintf(stderr, "text: \"%s\"\n", text.c_str());
      Fail("real does not read back as the same six-byte real");
    }
  }
}

// A fixed form reads back within half its last decimal.
void CheckFixed(const NumberPayload& n, int decimals) {
  if (n.IsFraction()) return;
  const double x = NumberToReal(n);
  const std::string text = FormatNumber(n, 0, decimals);
  NumberPayload back;
  if (int e = ParseNumber(text, back)) {
    std::fprintf(stderr, "text: \"%s\"\n", text.c_str());
    Fail("fixed form does not parse back", e, decimals);
  }
  const int shown = x > 10000.0 && decimals > 3 ? 3 : decimals;
  const double tolerance = 0.5 * std::pow(10.0, -shown) * (1 + 1e-9) + std::fabs(x) * 4e-12;
  if (std::fabs(NumberToReal(back) - x) > tolerance) {
    std::fprintf(stderr, "text: \"%s\" for %.17g\n", text.c_str(), x);
    Fail("fixed form is off by more than half a decimal", decimals);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Value v;
  const bool ok = Value::FromBytes(data, size, v);
  if (ok != ExpectWellFormed(data, size))
    Fail("FromBytes accepts the wrong inputs", ok, size ? data[0] : -1);
  if (ok) {
    const int length = ValueLength(v);
    if (length <= 0 || static_cast<size_t>(length) > size ||
        std::memcmp(v.bytes.data(), data, length) != 0)
      Fail("FromBytes did not copy the value", length);
    if (std::any_of(v.bytes.begin() + length, v.bytes.end(), [](uint8_t b) { return b != 0; }))
      Fail("FromBytes left bytes past the value");
    CheckConversions(v);
  }

  if (size >= 7) {
    NumberPayload raw;
    std::memcpy(raw.bytes.data(), data, raw.bytes.size());
    if (!raw.IsFraction()) {
      const Real48 r = RealOf(raw);
      if (r[0] != 0 && DoubleToReal48(Real48ToDouble(r)) != r) Fail("six-byte real <-> double");
    }
    CheckRoundTrip(raw);
    CheckFixed(raw, size % 8);
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NumberPayload n;
  const int e = ParseNumber(text, n);
  if (e < 0 || static_cast<size_t>(e) > size + 1) Fail("ParseNumber error position", e, size);
  if (e == 0) {
    CheckRoundTrip(n);
    for (int decimals : {0, 2, 3, 7}) CheckFixed(n, decimals);
  }
  return 0;
}
