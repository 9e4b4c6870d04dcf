// A small JSON value, a strict parser and a one-line writer: what svdb's
// dump and load and the record layouts exchange. Standard library only.
//
// Values: null, bool, 64-bit integer, double, string (UTF-8), array, object.
// Objects keep their members in insertion order, so a written object reads
// in the order its fields were added.
//
// The parser takes exactly RFC 8259 JSON: one value, no comments, no
// trailing commas, no duplicate keys in an object, strings of valid UTF-8
// (escaped surrogates paired), nesting at most 200 deep. A number without a
// fraction or exponent that fits 64 bits is an integer, any other number a
// double. Errors name the line and column (from 1) of the offending byte.
//
// The writer puts everything on one line ("{"a": 1, "b": [2, 3]}"); a double
// is written in its shortest form that reads back as the same double and
// always with a point or an exponent, so it parses back as a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace sovir {

class Json {
 public:
  enum class Kind { Null, Bool, Int, Double, String, Array, Object };
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  using Object = std::vector<Member>;

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : kind_(Kind::Bool), bool_(b) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Json(T v) : kind_(Kind::Int), int_(static_cast<int64_t>(v)) {}
  Json(double v) : kind_(Kind::Double), double_(v) {}
  Json(std::string s) : kind_(Kind::String), string_(std::move(s)) {}
  Json(std::string_view s) : kind_(Kind::String), string_(s) {}
  Json(const char* s) : kind_(Kind::String), string_(s) {}
  static Json MakeArray() { return Json(Kind::Array); }
  static Json MakeObject() { return Json(Kind::Object); }

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsBool() const { return kind_ == Kind::Bool; }
  bool IsInt() const { return kind_ == Kind::Int; }
  bool IsNumber() const { return kind_ == Kind::Int || kind_ == Kind::Double; }
  bool IsString() const { return kind_ == Kind::String; }
  bool IsArray() const { return kind_ == Kind::Array; }
  bool IsObject() const { return kind_ == Kind::Object; }

  // REQUIRES: the matching kind (AsDouble: Int or Double).
  bool AsBool() const { return bool_; }
  int64_t AsInt() const { return int_; }
  double AsDouble() const { return kind_ == Kind::Int ? static_cast<double>(int_) : double_; }
  const std::string& AsString() const { return string_; }
  const Array& Items() const { return array_; }
  const Object& Members() const { return object_; }

  // Arrays: appends. REQUIRES: an array.
  Json& Push(Json v);
  // Objects: replaces the member of that name or appends it. REQUIRES: an object.
  Json& Set(std::string_view key, Json v);
  // The member of that name, null when absent or not an object.
  const Json* Find(std::string_view key) const;

  bool operator==(const Json& o) const;

 private:
  explicit Json(Kind k) : kind_(k) {}

  Kind kind_ = Kind::Null;
  bool bool_ = false;
  int64_t int_ = 0;
  double double_ = 0;
  std::string string_;
  Array array_;
  Object object_;
};

// Parses one JSON text; on failure returns nothing and sets `error` to
// "line L, column C: reason".
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

// The one-line text of a value.
std::string WriteJson(const Json& value);

// Pieces of the writer, shared with svdb's streaming writer.
void AppendJsonString(std::string& out, std::string_view utf8);
void AppendJsonDouble(std::string& out, double v);  // null when not finite

// Raw bytes travel through JSON as lower-case hex.
std::string ToHex(const uint8_t* data, size_t size);
inline std::string ToHex(const std::vector<uint8_t>& b) {
  return ToHex(b.data(), b.size());
}
// Either case; false on an odd length or a character that is no hex digit.
bool FromHex(std::string_view hex, std::vector<uint8_t>& out);

}  // namespace sovir
