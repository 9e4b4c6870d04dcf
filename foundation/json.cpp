#include "foundation/json.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sovir {

Json& Json::Push(Json v) {
  array_.push_back(std::move(v));
  return array_.back();
}

Json& Json::Set(std::string_view key, Json v) {
  for (Member& m : object_) {
    if (m.first == key) {
      m.second = std::move(v);
      return m.second;
    }
  }
  object_.emplace_back(std::string(key), std::move(v));
  return object_.back().second;
}

const Json* Json::Find(std::string_view key) const {
  for (const Member& m : object_)
    if (m.first == key) return &m.second;
  return nullptr;
}

bool Json::operator==(const Json& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return bool_ == o.bool_;
    case Kind::Int:
      return int_ == o.int_;
    case Kind::Double:
      return double_ == o.double_;
    case Kind::String:
      return string_ == o.string_;
    case Kind::Array:
      return array_ == o.array_;
    case Kind::Object:
      return object_ == o.object_;
  }
  return false;
}

namespace {

// Deep enough for any record; shallow enough that hostile input cannot
// exhaust the stack.
constexpr int kMaxDepth = 200;

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text) {}

  std::optional<Json> Run(std::string* error) {
    Json v;
    SkipSpace();
    bool ok = Value(v, 0);
    if (ok) {
      SkipSpace();
      if (pos_ != t_.size()) ok = Fail("unexpected text after the value");
    }
    if (ok) return v;
    if (error) *error = Where() + why_;
    return std::nullopt;
  }

 private:
  bool Fail(const char* why) {
    why_ = why;
    return false;
  }

  std::string Where() const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < pos_ && i < t_.size(); ++i) {
      if (t_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  }

  bool AtEnd() const { return pos_ >= t_.size(); }
  char Peek() const { return t_[pos_]; }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++pos_;
  }

  bool Value(Json& out, int depth) {
    if (AtEnd()) return Fail("a value is missing");
    switch (Peek()) {
      case '{':
        return ObjectValue(out, depth);
      case '[':
        return ArrayValue(out, depth);
      case '"': {
        std::string s;
        if (!String(s)) return false;
        out = Json(std::move(s));
        return true;
      }
      case 't':
        return Literal("true", Json(true), out);
      case 'f':
        return Literal("false", Json(false), out);
      case 'n':
        return Literal("null", Json(), out);
      default:
        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return Number(out);
        return Fail("unexpected character");
    }
  }

  bool Literal(std::string_view word, Json v, Json& out) {
    if (t_.substr(pos_, word.size()) != word) return Fail("unknown literal");
    pos_ += word.size();
    out = std::move(v);
    return true;
  }

  bool ObjectValue(Json& out, int depth) {
    if (depth >= kMaxDepth) return Fail("nesting too deep");
    ++pos_;
    out = Json::MakeObject();
    SkipSpace();
    if (!AtEnd() && Peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (AtEnd() || Peek() != '"') return Fail("a member name in quotes is expected");
      size_t keyPos = pos_;
      std::string key;
      if (!String(key)) return false;
      if (out.Find(key)) {
        pos_ = keyPos;
        return Fail("duplicate member name");
      }
      SkipSpace();
      if (AtEnd() || Peek() != ':') return Fail("':' is expected");
      ++pos_;
      SkipSpace();
      Json v;
      if (!Value(v, depth + 1)) return false;
      out.Set(key, std::move(v));
      SkipSpace();
      if (AtEnd()) return Fail("the object is not closed");
      if (Peek() == '}') {
        ++pos_;
        return true;
      }
      if (Peek() != ',') return Fail("',' or '}' is expected");
      ++pos_;
    }
  }

  bool ArrayValue(Json& out, int depth) {
    if (depth >= kMaxDepth) return Fail("nesting too deep");
    ++pos_;
    out = Json::MakeArray();
    SkipSpace();
    if (!AtEnd() && Peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipSpace();
      Json v;
      if (!Value(v, depth + 1)) return false;
      out.Push(std::move(v));
      SkipSpace();
      if (AtEnd()) return Fail("the array is not closed");
      if (Peek() == ']') {
        ++pos_;
        return true;
      }
      if (Peek() != ',') return Fail("',' or ']' is expected");
      ++pos_;
    }
  }

  bool Hex4(uint32_t& v) {
    if (t_.size() - pos_ < 4) return Fail("\\u needs four hex digits");
    v = 0;
    for (int i = 0; i < 4; ++i) {
      int d = HexDigit(t_[pos_ + i]);
      if (d < 0) return Fail("\\u needs four hex digits");
      v = v << 4 | static_cast<uint32_t>(d);
    }
    pos_ += 4;
    return true;
  }

  bool Escape(std::string& out) {
    ++pos_;  // the backslash
    if (AtEnd()) return Fail("the string is not closed");
    char c = Peek();
    ++pos_;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out.push_back(c);
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        --pos_;
        return Fail("unknown escape");
    }
    uint32_t cp;
    if (!Hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("lone low surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (t_.substr(pos_, 2) != "\\u") return Fail("high surrogate without its pair");
      pos_ += 2;
      uint32_t low;
      if (!Hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Fail("high surrogate without its pair");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, cp);
    return true;
  }

  // One UTF-8 sequence copied through; false when malformed.
  bool Utf8(std::string& out) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(t_[pos_ + i]); };
    uint8_t c = b(0);
    size_t n;
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return Fail("invalid UTF-8");
    }
    if (t_.size() - pos_ < n) return Fail("invalid UTF-8");
    if (b(1) < lo || b(1) > hi) return Fail("invalid UTF-8");
    for (size_t i = 2; i < n; ++i)
      if ((b(i) & 0xC0) != 0x80) return Fail("invalid UTF-8");
    out.append(t_.substr(pos_, n));
    pos_ += n;
    return true;
  }

  bool String(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (AtEnd()) return Fail("the string is not closed");
      uint8_t c = static_cast<uint8_t>(Peek());
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!Escape(out)) return false;
      } else if (c < 0x20) {
        return Fail("control character in a string");
      } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
      } else if (!Utf8(out)) {
        return false;
      }
    }
  }

  bool Digits() {
    size_t start = pos_;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
    return pos_ > start;
  }

  bool Number(Json& out) {
    const size_t start = pos_;
    bool whole = true;
    if (Peek() == '-') ++pos_;
    if (AtEnd()) return Fail("digits are expected");
    if (Peek() == '0') {
      ++pos_;
    } else if (!Digits()) {
      return Fail("digits are expected");
    }
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      whole = false;
      if (!Digits()) return Fail("digits are expected after the point");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      whole = false;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (!Digits()) return Fail("digits are expected in the exponent");
    }
    const char* first = t_.data() + start;
    const char* last = t_.data() + pos_;
    if (whole) {
      int64_t v = 0;
      auto [p, ec] = std::from_chars(first, last, v);
      if (ec == std::errc() && p == last) {
        out = Json(v);
        return true;
      }
    }
    double d = 0;
    auto [p, ec] = std::from_chars(first, last, d);
    if (ec != std::errc() || p != last || !std::isfinite(d)) {
      pos_ = start;
      return Fail("number out of range");
    }
    out = Json(d);
    return true;
  }

  std::string_view t_;
  size_t pos_ = 0;
  std::string why_;
};

void Write(std::string& out, const Json& v) {
  switch (v.kind()) {
    case Json::Kind::Null:
      out += "null";
      break;
    case Json::Kind::Bool:
      out += v.AsBool() ? "true" : "false";
      break;
    case Json::Kind::Int:
      out += std::to_string(v.AsInt());
      break;
    case Json::Kind::Double:
      AppendJsonDouble(out, v.AsDouble());
      break;
    case Json::Kind::String:
      AppendJsonString(out, v.AsString());
      break;
    case Json::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : v.Items()) {
        if (!first) out += ", ";
        first = false;
        Write(out, item);
      }
      out.push_back(']');
      break;
    }
    case Json::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const Json::Member& m : v.Members()) {
        if (!first) out += ", ";
        first = false;
        AppendJsonString(out, m.first);
        out += ": ";
        Write(out, m.second);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  return Parser(text).Run(error);
}

std::string WriteJson(const Json& value) {
  std::string out;
  Write(out, value);
  return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  static const char kDigits[] = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kDigits[c >> 4]);
          out.push_back(kDigits[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void AppendJsonDouble(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 32 characters hold every shortest double
  std::string_view s(buf, static_cast<size_t>(end - buf));
  out += s;
  // A double stays a double when read back.
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    s[2 * i] = kDigits[data[i] >> 4];
    s[2 * i + 1] = kDigits[data[i] & 15];
  }
  return s;
}

bool FromHex(std::string_view hex, std::vector<uint8_t>& out) {
  out.clear();
  if (hex.size() % 2 != 0) return false;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

}  // namespace sovir
