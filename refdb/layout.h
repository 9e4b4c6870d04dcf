// Record layouts as data. Each table's record is a plain struct whose
//
//   template <class V> void Visit(V& v)
//
// names every field in layout order with its offset and kind. The visitors
// here walk that one description to decode a payload, encode it, and turn it
// into JSON and back, so the four can never disagree about a layout.
//
// Field kinds (offsets count from the first payload byte; little-endian):
//
//   Int<T>(name, off, v)           int64/int32/int16/uint16/uint8 at off
//   Letter(name, off, c)           one byte shown as a one-character text
//   String(name, off, N, t)        string[N]: length byte, then N bytes
//   Area(name, off, n, t)          text area: zero-terminated text in n bytes
//   Reserved(name, off, n, b)      bytes without a meaning here, kept as they are
//   Real(name, off, r)             six-byte real
//   Number(name, off, n)           7-byte number payload (limits)
//   Cell(name, off, n)             7-byte table cell; the empty cell is null
//   Descriptor(name, off, c)       4-byte criterion descriptor
//   Descriptors(name, off, cs)     consecutive descriptors
//   --- variable part, at the end of the fixed part ---
//   Characteristics(name, countOff, entriesOff, e)
//                                  count byte + entries (uint16 length incl.
//                                  itself, uint16 concept code, typed value),
//                                  at most 256 bytes of entries
//   LinkEntries(name, countOff, entriesOff, e)
//                                  uint16 count <= 880, 9-byte entries
//   Cells(name, off, max, c)       7-byte cells to the end of the record
//   Name(name, off, max, s)        zero-terminated text of at most max chars
//   ListValue(off, v, comment)     CONSVAL's typed value and optional comment
//   Picture(name, off, b)          every byte to the end of the record
//   Trailing(b)                    bytes after the layout's end, kept
//
// Nothing is lost: unused bytes, the characters after a string's length up
// to its capacity, the bytes after a text area's zero and trailing bytes all
// live in the struct, so Encode(Decode(p)) == p for every payload that
// decodes. A payload that does not fit its layout (too short, a count or a
// length beyond the layout or the record) is refused with a reason naming
// the table and the key; no read goes past the payload.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/values.h"

namespace sovir {

using Bytes = std::vector<uint8_t>;

// string[N]: the text (CP1251, its length byte's worth) and the bytes after
// it up to the capacity, trailing zeros dropped.
struct CountedText {
  std::string text;
  Bytes slack;
  bool operator==(const CountedText&) const = default;
};

// Text area of n bytes: the text up to its zero (n characters when there is
// none) and the bytes after the zero, trailing zeros dropped.
struct AreaText {
  std::string text;
  Bytes slack;
  bool operator==(const AreaText&) const = default;
};

// Criterion descriptor: comparison 10 "=", 11 "<>", 12 "<", 13 "<=", 14 ">",
// 15 ">="; source 1 concept, 2 formula, 3 common table; the number.
struct Criterion {
  uint8_t comparison = 0;
  uint8_t source = 0;
  int16_t number = 0;
  bool operator==(const Criterion&) const = default;
};

// One entry of a characteristics block; `slack` holds bytes the entry's
// length covers beyond its value.
struct CharacteristicEntry {
  uint16_t conceptCode = 0;
  Value value;
  Bytes slack;
  bool operator==(const CharacteristicEntry& o) const {
    return conceptCode == o.conceptCode && SameValue(value, o.value) && slack == o.slack;
  }
};

struct LinkEntry {
  int64_t key = 0;
  uint8_t kind = 0;
  bool operator==(const LinkEntry&) const = default;
};

constexpr size_t kMaxCharacteristicBytes = 256;
constexpr size_t kMaxLinkEntries = 880;

// The empty table cell: form 0, the six-byte real 999999999.
NumberPayload EmptyCell();
bool IsEmptyCell(const NumberPayload& n);

// --- JSON forms of the field kinds ----------------------------------------

// A text as a UTF-8 string, or {"hex": ...} when a byte has no Unicode
// counterpart (0x98) and a string would not come back the same.
Json TextJson(std::string_view cp1251);
bool TextFromJson(const Json& j, std::string& cp1251, std::string& why);
// Six-byte real: a number, or {"hex": ...} when the bytes are not the
// canonical form of their value (exponent 0 with other bytes set).
Json RealJson(const Real48& r);
bool RealFromJson(const Json& j, Real48& r, std::string& why);
// Number payload: a number (form 0), {"fraction": [n, d]} (form 1), or
// {"hex": ...} for anything else.
Json NumberJson(const NumberPayload& n);
bool NumberFromJson(const Json& j, NumberPayload& n, std::string& why);
// Cell: null for the empty cell, else as a number payload.
Json CellJson(const NumberPayload& n);
bool CellFromJson(const Json& j, NumberPayload& n, std::string& why);
// {"comparison": ">=", "source": "concept", "number": 12}; unknown codes as
// integers.
Json CriterionJson(const Criterion& c);
bool CriterionFromJson(const Json& j, Criterion& c, std::string& why);

// Reads an object's members by name and notices the ones nobody asked for,
// so that a misspelt field is refused instead of silently dropped.
class JsonFields {
 public:
  explicit JsonFields(const Json& object);
  const Json* Take(std::string_view name);  // null when absent
  std::string Unused() const;               // first member not taken, "" if none

 private:
  const Json& object_;
  std::vector<bool> taken_;
};

// A typed value as members of an object: "type" and "value" (C, I, K; R and
// O as a number), or "fraction": [n, d], plus "upper", "lower" and
// "designation" for O when set; {"type": ..., "hex": ...} when the bytes are
// no canonical value.
void ValueToJson(const Value& v, Json& object);
bool ValueFromJson(JsonFields& fields, Value& v, std::string& why);

template <class T>
bool IntFromJson(const Json& j, T& out, std::string& why);

// --- the visitors ----------------------------------------------------------

class RecordDecoder {
 public:
  RecordDecoder(const char* table, std::span<const uint8_t> payload, size_t fixedSize);
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  template <class T>
  void Int(const char*, size_t off, T& v);
  void Letter(const char* name, size_t off, char& c);
  void String(const char* name, size_t off, size_t capacity, CountedText& t);
  void Area(const char* name, size_t off, size_t n, AreaText& t);
  void Reserved(const char* name, size_t off, size_t n, Bytes& b);
  void Real(const char* name, size_t off, Real48& r);
  void Number(const char* name, size_t off, NumberPayload& n);
  void Cell(const char* name, size_t off, NumberPayload& n);
  void Descriptor(const char* name, size_t off, Criterion& c);
  void Descriptors(const char* name, size_t off, std::span<Criterion> cs);
  void Characteristics(const char* name, size_t countOff, size_t entriesOff,
                       std::vector<CharacteristicEntry>& entries);
  void LinkEntries(const char* name, size_t countOff, size_t entriesOff,
                   std::vector<LinkEntry>& entries);
  void Cells(const char* name, size_t off, size_t maxCells, std::vector<NumberPayload>& cells);
  void Name(const char* name, size_t off, size_t maxChars, std::string& s);
  void ListValue(size_t off, Value& v, std::optional<std::string>& comment);
  void Picture(const char* name, size_t off, Bytes& b);
  void Trailing(Bytes& b);

 private:
  bool Have(const char* name, size_t off, size_t n);
  void Fail(const std::string& why);
  // Pointer arithmetic rather than p_[off]: `off` may be the end.
  const uint8_t* At(size_t off) const { return p_.data() + off; }

  const char* table_;
  std::span<const uint8_t> p_;
  size_t end_;  // end of what the layout has taken so far
  std::string error_;
};

class RecordEncoder {
 public:
  explicit RecordEncoder(size_t fixedSize) : out_(fixedSize) {}
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  Bytes& Out() { return out_; }

  template <class T>
  void Int(const char*, size_t off, const T& v);
  void Letter(const char* name, size_t off, const char& c);
  void String(const char* name, size_t off, size_t capacity, const CountedText& t);
  void Area(const char* name, size_t off, size_t n, const AreaText& t);
  void Reserved(const char* name, size_t off, size_t n, const Bytes& b);
  void Real(const char* name, size_t off, const Real48& r);
  void Number(const char* name, size_t off, const NumberPayload& n);
  void Cell(const char* name, size_t off, const NumberPayload& n);
  void Descriptor(const char* name, size_t off, const Criterion& c);
  void Descriptors(const char* name, size_t off, std::span<const Criterion> cs);
  void Characteristics(const char* name, size_t countOff, size_t entriesOff,
                       const std::vector<CharacteristicEntry>& entries);
  void LinkEntries(const char* name, size_t countOff, size_t entriesOff,
                   const std::vector<LinkEntry>& entries);
  void Cells(const char* name, size_t off, size_t maxCells,
             const std::vector<NumberPayload>& cells);
  void Name(const char* name, size_t off, size_t maxChars, const std::string& s);
  void ListValue(size_t off, const Value& v, const std::optional<std::string>& comment);
  void Picture(const char* name, size_t off, const Bytes& b);
  void Trailing(const Bytes& b);

 private:
  void Fail(const char* name, const std::string& why);
  void Append(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
  uint8_t* At(size_t off) { return out_.data() + off; }

  Bytes out_;
  std::string error_;
  // Trailing bytes a decoder would take as part of the field before them
  // (after a picture, a value without comment, or a row's cells) are refused.
  size_t trailingLimit_ = SIZE_MAX;
};

class JsonEncoder {
 public:
  Json& Out() { return object_; }

  template <class T>
  void Int(const char* name, size_t, const T& v) {
    object_.Set(name, Json(v));
  }
  void Letter(const char* name, size_t, const char& c);
  void String(const char* name, size_t, size_t, const CountedText& t);
  void Area(const char* name, size_t, size_t, const AreaText& t);
  void Reserved(const char* name, size_t, size_t, const Bytes& b);
  void Real(const char* name, size_t, const Real48& r);
  void Number(const char* name, size_t, const NumberPayload& n);
  void Cell(const char* name, size_t, const NumberPayload& n);
  void Descriptor(const char* name, size_t, const Criterion& c);
  void Descriptors(const char* name, size_t, std::span<const Criterion> cs);
  void Characteristics(const char* name, size_t, size_t,
                       const std::vector<CharacteristicEntry>& entries);
  void LinkEntries(const char* name, size_t, size_t, const std::vector<LinkEntry>& entries);
  void Cells(const char* name, size_t, size_t, const std::vector<NumberPayload>& cells);
  void Name(const char* name, size_t, size_t, const std::string& s);
  void ListValue(size_t, const Value& v, const std::optional<std::string>& comment);
  void Picture(const char* name, size_t, const Bytes& b);
  void Trailing(const Bytes& b);

 private:
  Json object_ = Json::MakeObject();
};

class JsonDecoder {
 public:
  explicit JsonDecoder(const Json& object) : fields_(object) {}
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // Refuses members that no field took.
  void Finish();

  template <class T>
  void Int(const char* name, size_t, T& v);
  void Letter(const char* name, size_t, char& c);
  void String(const char* name, size_t, size_t capacity, CountedText& t);
  void Area(const char* name, size_t, size_t n, AreaText& t);
  void Reserved(const char* name, size_t, size_t n, Bytes& b);
  void Real(const char* name, size_t, Real48& r);
  void Number(const char* name, size_t, NumberPayload& n);
  void Cell(const char* name, size_t, NumberPayload& n);
  void Descriptor(const char* name, size_t, Criterion& c);
  void Descriptors(const char* name, size_t, std::span<Criterion> cs);
  void Characteristics(const char* name, size_t, size_t, std::vector<CharacteristicEntry>& e);
  void LinkEntries(const char* name, size_t, size_t, std::vector<LinkEntry>& e);
  void Cells(const char* name, size_t, size_t, std::vector<NumberPayload>& cells);
  void Name(const char* name, size_t, size_t, std::string& s);
  void ListValue(size_t, Value& v, std::optional<std::string>& comment);
  void Picture(const char* name, size_t, Bytes& b);
  void Trailing(Bytes& b);

 private:
  const Json* Take(const char* name);
  void Fail(const char* name, const std::string& why);
  bool Hex(const char* name, Bytes& b);
  // Walks the array `name` of entry objects: `parse(fields, why)` reads one
  // entry and returns false with the reason; unknown members are refused.
  template <class F>
  void Entries(const char* name, F parse);

  JsonFields fields_;
  std::string error_;
};

// --- the generic operations ------------------------------------------------

// REQUIRES (for every record struct R): R::kTable, R::kFixedSize, R::Visit.
template <class R>
bool Decode(std::span<const uint8_t> payload, R& r, std::string& error) {
  r = R{};
  RecordDecoder d(R::kTable, payload, R::kFixedSize);
  if (d.Ok()) r.Visit(d);
  error = d.Error();
  return d.Ok();
}

// Checks the limits a struct can break (text lengths, counts) as it writes.
template <class R>
bool Encode(const R& r, Bytes& payload, std::string& error) {
  RecordEncoder e(R::kFixedSize);
  const_cast<R&>(r).Visit(e);  // the encoder only reads
  error = e.Error();
  if (!e.Ok()) return false;
  payload = std::move(e.Out());
  return true;
}

template <class R>
Json ToJson(const R& r) {
  JsonEncoder j;
  const_cast<R&>(r).Visit(j);  // the encoder only reads
  return std::move(j.Out());
}

// Absent fields keep their zero defaults; unknown fields are refused.
template <class R>
bool FromJson(const Json& object, R& r, std::string& error) {
  r = R{};
  if (!object.IsObject()) {
    error = "a record must be a JSON object";
    return false;
  }
  JsonDecoder j(object);
  r.Visit(j);
  j.Finish();
  error = j.Error();
  return j.Ok();
}

// --- template members ------------------------------------------------------

template <class T>
bool IntFromJson(const Json& j, T& out, std::string& why) {
  if (!j.IsInt() || j.AsInt() < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      j.AsInt() > static_cast<int64_t>(std::numeric_limits<T>::max())) {
    why = "an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
          std::to_string(std::numeric_limits<T>::max()) + " is expected";
    return false;
  }
  out = static_cast<T>(j.AsInt());
  return true;
}

template <class T>
void RecordDecoder::Int(const char* name, size_t off, T& v) {
  if (!Have(name, off, sizeof(T))) return;
  uint64_t u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<uint64_t>(p_[off + i]) << (8 * i);
  v = static_cast<T>(u);
}

template <class T>
void RecordEncoder::Int(const char*, size_t off, const T& v) {
  uint64_t u = static_cast<uint64_t>(v);
  for (size_t i = 0; i < sizeof(T); ++i) out_[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

template <class T>
void JsonDecoder::Int(const char* name, size_t, T& v) {
  const Json* j = Take(name);
  std::string why;
  if (j && !IntFromJson(*j, v, why)) Fail(name, why);
}

}  // namespace sovir
