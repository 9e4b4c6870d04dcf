// Typed values: the one encoding of every concept value of the system, in
// reference tables, plan blocks, the concept context and program constants.
//
// A typed value is a type letter followed by its payload (little-endian):
//
//   letter  type                    payload                               length
//   'C'     text                    CP1251 characters, then a zero byte   chars + 2
//   'I'     integer                 signed 32-bit                          5
//   'K'     long integer            signed 64-bit                          9
//   'R'     number                  number payload (7 bytes, below)        8
//   'O'     number with tolerance   bytes 1..7 nominal number payload,     31
//                                   8..13 upper deviation (six-byte real),
//                                   14..19 lower deviation (six-byte real),
//                                   20..30 designation, zero-terminated,
//                                   at most 10 characters
//
// Any other letter has length 0 (not a value). In memory a value takes at most
// 256 bytes, so a text holds at most 254 characters.
//
// Number payload (7 bytes):
//   byte 0 = 0: bytes 1..6 are a six-byte real;
//   byte 0 = 1: bytes 1..4 a signed 32-bit numerator, 5..6 an unsigned 16-bit
//               denominator; the value is numerator / denominator.
//
// Six-byte real: byte 0 is the binary exponent biased by 129 (0 means the value
// 0 whatever the rest holds); bytes 1..5 the 40-bit mantissa, byte 1 least
// significant; the top bit of byte 5 is the sign in place of the leading 1.
//
// Texts here are CP1251 byte strings (std::string).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sovir {

constexpr int kMaxValueSize = 256;

using Real48 = std::array<uint8_t, 6>;

// The 7-byte number payload.
struct NumberPayload {
  std::array<uint8_t, 7> bytes{};

  bool IsFraction() const { return bytes[0] == 1; }
  int32_t Numerator() const;
  uint16_t Denominator() const;
  static NumberPayload Fraction(int32_t numerator, uint16_t denominator);
  bool operator==(const NumberPayload&) const = default;
};

// A typed value held in memory: the letter and payload bytes, at most 256.
struct Value {
  std::array<uint8_t, kMaxValueSize> bytes{};

  char Letter() const { return static_cast<char>(bytes[0]); }

  static Value Text(std::string_view cp1251);  // truncated to 254 characters
  static Value Integer(int32_t v);
  static Value Long(int64_t v);
  static Value Number(const NumberPayload& n);
  static Value Real(double v);
  // 'O': nominal, upper and lower deviation, designation (at most 10 chars).
  static Value Tolerance(const NumberPayload& nominal, double upper, double lower,
                         std::string_view designation = {});
  static Value EmptyTolerance();
  // Copies a value from raw bytes; false when the letter is unknown or the
  // bytes are too short for the value's length (a 'C' needs its zero byte).
  static bool FromBytes(const uint8_t* data, size_t size, Value& out);

  // Payload accessors; meaningful only for the matching letter.
  std::string TextPart() const;      // 'C'
  int32_t IntegerPart() const;       // 'I'
  int64_t LongPart() const;          // 'K'
  NumberPayload NumberPart() const;  // 'R' and the nominal of 'O'
  double UpperDeviation() const;     // 'O' bytes 8..13
  double LowerDeviation() const;     // 'O' bytes 14..19
  std::string Designation() const;   // 'O' bytes 20..30
};

// Six-byte real <-> double. Rounds the mantissa to nearest; magnitudes below
// the smallest representable become 0; magnitudes above the largest saturate.
double Real48ToDouble(const Real48& r);
Real48 DoubleToReal48(double v);

int ValueLength(const Value& v);
bool SameValue(const Value& a, const Value& b);
// Converts to the target letter; on failure `out` has the target letter and a
// zero payload and the result is false.
bool ConvertValue(const Value& v, char target, Value& out);
int32_t AsInteger(const Value& v);
int64_t AsLong(const Value& v);
std::string AsText(const Value& v);

double NumberToReal(const NumberPayload& n);
NumberPayload RealToNumber(double v);

// Parses a (trimmed) text as a decimal real or a fraction ("3/4", "1 1/2").
// Returns the error position (from 1), 0 on success.
int ParseNumber(std::string_view text, NumberPayload& out);
std::string FormatNumber(const NumberPayload& n, int width, int decimals);
// A decimal integer: an optional sign, digits, nothing else (no blanks);
// false when the text is not one or does not fit.
bool ParseInteger(std::string_view text, int32_t& out);
bool ParseInteger(std::string_view text, int64_t& out);
// A value of type `type` from a text as a user or a questionnaire writes it:
// C the text as it stands; I and K a decimal integer (trimmed, optional
// sign); R and O a number as ParseNumber reads it (O without deviations).
// False when the text does not give such a value.
bool ParseTypedValue(std::string_view text, char type, Value& out);
std::string ValueToText(const Value& v);

std::string PadRight(std::string_view text, char c, int width);
std::string PadLeft(std::string_view text, char c, int width);
std::string TrimBlanks(std::string_view text);
std::string TrimTrailing(std::string_view text, char c);
// Position (from 1) of the last occurrence of c before the last character of
// the text, 0 when none.
int LastPos(char c, std::string_view text);

}  // namespace sovir
