// The JSON side of the record layouts: the JSON forms of the field kinds and
// of typed values, and the two visitors between a record and its JSON.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "refdb/layout.h"
#include "refdb/layout_detail.h"

namespace sovir {

using namespace layout_detail;

namespace {

// Checked in ValueFromJson before Value::Text is built, so an over-long text is refused with a
// reason instead of being passed on.
constexpr int kMaxTextValue = kMaxValueSize - 2;  // characters of a 'C' value
constexpr size_t kDesignationBytes = 11;

// With exponent byte 0 the real is zero, and only the all-zero bytes count as its canonical form.
// Otherwise the bytes are canonical when going to double and back gives the same six bytes. Bytes
// that fail this are shown as hex by RealJson and NumberJson.
bool CanonicalReal(const Real48& r) {
  if (r[0] == 0) return AllZero(r.data(), r.size());
  return DoubleToReal48(Real48ToDouble(r)) == r;
}

// Beyond 2^127 a six-byte real saturates, so a number there would not
// come back as itself.
bool InReal48Range(double d) {
  // The bound is strict, so 2^127 itself is refused. NaN and infinities also fail the comparison,
  // so DoubleFromJson refuses them.
  return std::fabs(d) < std::ldexp(1.0, 127);
}

// The double with the fewest decimal digits that still gives the same six
// bytes: 0.1 rather than the six-byte real's exact 0.10000000000002274.
double ReadableReal(const Real48& r) {
  // Tries 1 to 17 significant digits in turn. Each try is formatted, parsed back, and kept only if
  // it gives exactly the bytes of r. Example: at one digit "0.1" parses to 0.1, which gives the
  // same six bytes, so 0.1 is returned. The exact value is the fallback.
  const double exact = Real48ToDouble(r);
  for (int digits = 1; digits <= 17; ++digits) {
    char buf[40];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, exact, std::chars_format::general, digits);
    double d = 0;
    if (ec == std::errc() && std::from_chars(buf, end, d).ec == std::errc() && InReal48Range(d) &&
        DoubleToReal48(d) == r)
      return d;
  }
  return exact;
}

// Matches only an object whose sole member is a string "hex". A shape mismatch returns false with
// `why` left empty, so callers can try another form or supply their own message. `why` is set only
// for bad digits.
bool HexMember(const Json& j, Bytes& out, std::string& why) {
  const Json* h = j.Find("hex");
  if (!h || j.Members().size() != 1 || !h->IsString()) return false;
  if (!FromHex(h->AsString(), out)) {
    why = "\"hex\" must hold pairs of hex digits";
    return false;
  }
  return true;
}

// Used for a typed value's hex form, whose size is fixed by the value's letter. Both non-hex text
// and a wrong byte count are refused.
bool HexOfSize(const Json& j, size_t n, Bytes& out, std::string& why) {
  if (!j.IsString() || !FromHex(j.AsString(), out)) {
    why = "a string of hex digits is expected";
    return false;
  }
  if (out.size() != n) {
    why = std::to_string(n) + " bytes of hex expected, got " + std::to_string(out.size());
    return false;
  }
  return true;
}

// Both RealFromJson and NumberFromJson take numbers through here, so neither can produce a real
// that would saturate.
bool DoubleFromJson(const Json& j, double& d, std::string& why) {
  if (!j.IsNumber() || !InReal48Range(j.AsDouble())) {
    why = "a number within the range of a six-byte real is expected";
    return false;
  }
  d = j.AsDouble();
  return true;
}

// Each table pairs a code with its JSON name. CodeJson and CodeFromJson share the tables, so names
// and codes cannot drift apart between writing and reading.
struct Name {
  uint8_t code;
  const char* text;
};
constexpr Name kComparisons[] = {{10, "="},  {11, "<>"}, {12, "<"},
                                 {13, "<="}, {14, ">"},  {15, ">="}};
constexpr Name kSources[] = {{1, "concept"}, {2, "formula"}, {3, "table"}};

// A code missing from the table is written as a plain integer, e.g. comparison 20 gives 20.
// CodeFromJson reads that back through IntFromJson.
template <size_t N>
Json CodeJson(uint8_t code, const Name (&names)[N]) {
  for (const Name& n : names)
    if (n.code == code) return Json(n.text);
  return Json(code);
}

// A string must match a table name exactly. An integer is accepted for any uint8 value, known or
// not, so both 14 and ">=" give comparison 14.
template <size_t N>
bool CodeFromJson(const Json& j, uint8_t& code, const Name (&names)[N], std::string& why) {
  if (j.IsString()) {
    for (const Name& n : names) {
      if (j.AsString() == n.text) {
        code = n.code;
        return true;
      }
    }
    why = "unknown name '" + j.AsString() + "'";
    return false;
  }
  return IntFromJson(j, code, why);
}

}  // namespace

// If any byte is 0x98, the whole text goes out as hex, not just that character. Otherwise the
// result is UTF-8, which TextFromJson converts back.
Json TextJson(std::string_view cp1251) {
  if (cp1251.find('\x98') == std::string_view::npos) return Json(Cp1251ToUtf8(cp1251));
  Json j = Json::MakeObject();
  j.Set("hex", ToHex(reinterpret_cast<const uint8_t*>(cp1251.data()), cp1251.size()));
  return j;
}

// A string is refused if Windows-1251 cannot hold one of its characters. Hex bytes are copied as
// they are, with no check of their content.
bool TextFromJson(const Json& j, std::string& cp1251, std::string& why) {
  if (j.IsString()) {
    bool lossless = true;
    cp1251 = Utf8ToCp1251(j.AsString(), &lossless);
    if (!lossless) {
      why = "the text has a character that Windows-1251 cannot hold";
      return false;
    }
    return true;
  }
  Bytes b;
  if (j.IsObject() && HexMember(j, b, why)) {
    cp1251.assign(b.begin(), b.end());
    return true;
  }
  // Keeps the more specific reason HexMember may already have set, such as bad hex digits.
  if (why.empty()) why = "a text or {\"hex\": ...} is expected";
  return false;
}

Json RealJson(const Real48& r) {
  if (CanonicalReal(r)) return Json(ReadableReal(r));
  Json j = Json::MakeObject();
  j.Set("hex", ToHex(r.data(), r.size()));
  return j;
}

// A number goes through DoubleToReal48, so it always yields the canonical bytes for its value.
// Only the hex form can bring back non-canonical bytes exactly.
bool RealFromJson(const Json& j, Real48& r, std::string& why) {
  if (j.IsNumber()) {
    double d;
    if (!DoubleFromJson(j, d, why)) return false;
    r = DoubleToReal48(d);
    return true;
  }
  Bytes b;
  if (j.IsObject() && HexMember(j, b, why)) {
    if (b.size() != r.size()) {
      why = "a six-byte real takes 6 bytes of hex";
      return false;
    }
    std::memcpy(r.data(), b.data(), r.size());
    return true;
  }
  if (why.empty()) why = "a number or {\"hex\": ...} is expected";
  return false;
}

// Byte 0 selects the form. Form 0 with a canonical real becomes a plain number. Form 0 with
// non-canonical bytes falls through to hex, sharing `j` with the fallback for any other form that
// is not a fraction.
Json NumberJson(const NumberPayload& n) {
  Json j = Json::MakeObject();
  if (n.bytes[0] == 0) {
    Real48 r = RealAt(&n.bytes[1]);
    if (CanonicalReal(r)) return Json(ReadableReal(r));
  } else if (n.IsFraction()) {
    Json f = Json::MakeArray();
    f.Push(Json(n.Numerator()));
    f.Push(Json(n.Denominator()));
    j.Set("fraction", std::move(f));
    return j;
  }
  j.Set("hex", ToHex(n.bytes.data(), n.bytes.size()));
  return j;
}

// Numbers become form 0 through RealToNumber. An object must hold exactly one member, either
// "fraction" or "hex"; an object with a second member gets the generic reason.
bool NumberFromJson(const Json& j, NumberPayload& n, std::string& why) {
  if (j.IsNumber()) {
    double d;
    if (!DoubleFromJson(j, d, why)) return false;
    n = RealToNumber(d);
    return true;
  }
  if (j.IsObject() && j.Members().size() == 1) {
    if (const Json* f = j.Find("fraction")) {
      int32_t num;
      uint16_t den;
      // The numerator must fit int32 and the denominator uint16. The combined message replaces
      // whatever reason IntFromJson gave.
      if (!f->IsArray() || f->Items().size() != 2 || !IntFromJson(f->Items()[0], num, why) ||
          !IntFromJson(f->Items()[1], den, why)) {
        why = "\"fraction\" must be [numerator, denominator] (32-bit, unsigned 16-bit)";
        return false;
      }
      n = NumberPayload::Fraction(num, den);
      return true;
    }
    Bytes b;
    if (HexMember(j, b, why)) {
      if (b.size() != n.bytes.size()) {
        why = "a number payload takes 7 bytes of hex";
        return false;
      }
      std::copy(b.begin(), b.end(), n.bytes.begin());
      return true;
    }
  }
  if (why.empty()) why = "a number, {\"fraction\": [n, d]} or {\"hex\": ...} is expected";
  return false;
}

// Only the empty cell becomes null. Every other cell takes the number payload's form, and
// CellFromJson maps null back to EmptyCell.
Json CellJson(const NumberPayload& n) {
  return IsEmptyCell(n) ? Json() : NumberJson(n);
}

bool CellFromJson(const Json& j, NumberPayload& n, std::string& why) {
  if (j.IsNull()) {
    n = EmptyCell();
    return true;
  }
  return NumberFromJson(j, n, why);
}

Json CriterionJson(const Criterion& c) {
  Json j = Json::MakeObject();
  j.Set("comparison", CodeJson(c.comparison, kComparisons));
  j.Set("source", CodeJson(c.source, kSources));
  j.Set("number", Json(c.number));
  return j;
}

// Each member is optional, and an absent one keeps the zero from the reset on the next line.
// Members other than the three names are refused.
bool CriterionFromJson(const Json& j, Criterion& c, std::string& why) {
  c = Criterion{};
  if (!j.IsObject()) {
    why = "a criterion object is expected";
    return false;
  }
  JsonFields f(j);
  const Json* comparison = f.Take("comparison");
  const Json* source = f.Take("source");
  const Json* number = f.Take("number");
  if ((comparison && !CodeFromJson(*comparison, c.comparison, kComparisons, why)) ||
      (source && !CodeFromJson(*source, c.source, kSources, why)) ||
      (number && !IntFromJson(*number, c.number, why)))
    return false;
  if (std::string u = f.Unused(); !u.empty()) {
    why = "unknown field '" + u + "'";
    return false;
  }
  return true;
}

// `taken_` runs parallel to the object's members by index. This relies on the referenced object
// staying alive and unchanged while the JsonFields is in use.
JsonFields::JsonFields(const Json& object) : object_(object), taken_(object.Members().size()) {}

// Only the first member with a given name is marked. With {"a":1,"a":2}, Take("a") returns 1 and
// Unused then reports "a", so duplicate names are refused.
const Json* JsonFields::Take(std::string_view name) {
  const Json::Object& m = object_.Members();
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i].first == name) {
      taken_[i] = true;
      return &m[i].second;
    }
  }
  return nullptr;
}

// Reports the first untaken member in object order, which gives a stable error message.
std::string JsonFields::Unused() const {
  const Json::Object& m = object_.Members();
  for (size_t i = 0; i < m.size(); ++i)
    if (!taken_[i]) return m[i].first;
  return {};
}

// --- typed values ------------------------------------------------------------

namespace {

// NumberJson's non-number forms hold exactly one member. front() therefore carries the whole form,
// which lands beside "type" as "fraction" or "hex".
void PutNumber(Json& object, const NumberPayload& n) {
  Json j = NumberJson(n);
  if (j.IsNumber()) {
    object.Set("value", std::move(j));
  } else {
    // {"fraction": ...} or {"hex": ...} become members of the value itself.
    Json::Member m = j.Members().front();
    object.Set(m.first, std::move(m.second));
  }
}

// Letters outside C, I, K, R and O get only "type" here, and ValueToJson's round-trip check
// decides what is finally written.
Json SemanticValueJson(const Value& v) {
  Json j = Json::MakeObject();
  j.Set("type", std::string(1, v.Letter()));
  switch (v.Letter()) {
    case 'C':
      j.Set("value", TextJson(v.TextPart()));
      break;
    case 'I':
      j.Set("value", Json(v.IntegerPart()));
      break;
    case 'K':
      j.Set("value", Json(v.LongPart()));
      break;
    case 'R':
      PutNumber(j, v.NumberPart());
      break;
    case 'O': {
      PutNumber(j, v.NumberPart());
      // An O value keeps its upper limit at bytes 8 to 13 and its lower limit at 14 to 19.
      // All-zero limits are left out because ValueFromJson uses zero for an absent limit.
      Real48 upper = RealAt(&v.bytes[8]), lower = RealAt(&v.bytes[14]);
      if (!AllZero(upper.data(), upper.size())) j.Set("upper", RealJson(upper));
      if (!AllZero(lower.data(), lower.size())) j.Set("lower", RealJson(lower));
      std::string designation = v.Designation();
      if (!designation.empty()) j.Set("designation", TextJson(designation));
      break;
    }
    default:
      break;
  }
  return j;
}

}  // namespace

// Builds the readable form, parses it back with ValueFromJson and compares the result using
// SameValue. The readable form is written only if it reproduces the value; otherwise the raw bytes
// are written. The members are copied into the caller's object, so they sit beside "concept" or
// the record's own fields.
void ValueToJson(const Value& v, Json& object) {
  Json j = SemanticValueJson(v);
  JsonFields f(j);
  Value back;
  std::string why;
  if (!ValueFromJson(f, back, why) || !SameValue(back, v)) {
    // Bytes no field can show (a deviation's stray bytes, a designation
    // without its zero): the payload as it is.
    j = Json::MakeObject();
    j.Set("type", std::string(1, v.Letter()));
    // The max with 1 keeps length - 1 from going negative, so a zero length gives empty hex rather
    // than a huge size.
    int length = std::max(ValueLength(v), 1);
    j.Set("hex", ToHex(&v.bytes[1], static_cast<size_t>(length - 1)));
  }
  for (const Json::Member& m : j.Members()) object.Set(m.first, m.second);
}

// "type" is required and must be one of the five letters. For any letter except C, a "hex" member
// takes precedence over every other member.
bool ValueFromJson(JsonFields& f, Value& v, std::string& why) {
  v = Value{};
  const Json* type = f.Take("type");
  if (!type || !type->IsString() || type->AsString().size() != 1 ||
      std::string_view("CIKRO").find(type->AsString()[0]) == std::string_view::npos) {
    why = "\"type\" must be one of \"C\", \"I\", \"K\", \"R\", \"O\"";
    return false;
  }
  const char letter = type->AsString()[0];
  v.bytes[0] = static_cast<uint8_t>(letter);
  if (const Json* hex = f.Take("hex"); hex && letter != 'C') {
    Value probe;
    probe.bytes[0] = v.bytes[0];
    Bytes b;
    // The expected hex size is what ValueLength gives for a value holding only the letter, minus
    // the letter byte itself.
    if (!HexOfSize(*hex, static_cast<size_t>(ValueLength(probe) - 1), b, why)) return false;
    std::copy(b.begin(), b.end(), v.bytes.begin() + 1);
    return true;
  } else if (hex) {
    why = "a text value takes \"value\"";
    return false;
  }
  // An absent "value" gives the zero or empty default; for example, {"type":"I"} yields integer 0.
  const Json* value = f.Take("value");
  switch (letter) {
    case 'C': {
      std::string text;
      if (value && !TextFromJson(*value, text, why)) return false;
      if (text.size() > static_cast<size_t>(kMaxTextValue) ||
          text.find('\0') != std::string::npos) {
        why = "a text value holds at most 254 characters and no zero byte";
        return false;
      }
      v = Value::Text(text);
      return true;
    }
    case 'I': {
      int32_t i = 0;
      if (value && !IntFromJson(*value, i, why)) return false;
      v = Value::Integer(i);
      return true;
    }
    case 'K': {
      int64_t k = 0;
      if (value && !IntFromJson(*value, k, why)) return false;
      v = Value::Long(k);
      return true;
    }
    default:
      break;
  }
  NumberPayload n;
  const Json* fraction = f.Take("fraction");
  // For R and O, a payload comes from either "value" or "fraction". With neither, `n` keeps its
  // default.
  if (value && fraction) {
    why = "\"value\" and \"fraction\" exclude each other";
    return false;
  }
  if (value && !NumberFromJson(*value, n, why)) return false;
  if (fraction) {
    // The fraction is wrapped back into its own object, so NumberFromJson applies exactly the
    // checks it uses elsewhere.
    Json wrapped = Json::MakeObject();
    wrapped.Set("fraction", *fraction);
    if (!NumberFromJson(wrapped, n, why)) return false;
  }
  // The payload fills bytes 1 to 7. R ends here, and only O goes on to read limits and a
  // designation.
  std::copy(n.bytes.begin(), n.bytes.end(), v.bytes.begin() + 1);
  if (letter == 'R') return true;
  Real48 upper{}, lower{};
  if (const Json* j = f.Take("upper"); j && !RealFromJson(*j, upper, why)) return false;
  if (const Json* j = f.Take("lower"); j && !RealFromJson(*j, lower, why)) return false;
  std::string designation;
  if (const Json* j = f.Take("designation"); j && !TextFromJson(*j, designation, why)) return false;
  if (designation.size() >= kDesignationBytes || designation.find('\0') != std::string::npos) {
    why = "a designation holds at most 10 characters and no zero byte";
    return false;
  }
  std::memcpy(&v.bytes[8], upper.data(), upper.size());
  std::memcpy(&v.bytes[14], lower.data(), lower.size());
  std::memcpy(&v.bytes[20], designation.data(), designation.size());
  return true;
}

// --- JsonEncoder ---------------------------------------------------------------

namespace {
std::string SlackName(const char* name) {
  return std::string(name) + "_slack";
}
}  // namespace

// The single byte goes out as a one-character text, or as hex when it is 0x98.
void JsonEncoder::Letter(const char* name, size_t, const char& c) {
  object_.Set(name, TextJson(std::string_view(&c, 1)));
}

// Slack is written only when non-empty. JsonDecoder::String leaves it empty when the member is
// absent, so both cases come back the same.
void JsonEncoder::String(const char* name, size_t, size_t, const CountedText& t) {
  object_.Set(name, TextJson(t.text));
  if (!t.slack.empty()) object_.Set(SlackName(name), ToHex(t.slack));
}

void JsonEncoder::Area(const char* name, size_t, size_t, const AreaText& t) {
  object_.Set(name, TextJson(t.text));
  if (!t.slack.empty()) object_.Set(SlackName(name), ToHex(t.slack));
}

// Empty and all-zero reserved bytes are both left out. JsonDecoder::Reserved clears all-zero input
// to empty as well, so the two sides agree.
void JsonEncoder::Reserved(const char* name, size_t, size_t, const Bytes& b) {
  if (!b.empty() && !AllZero(b.data(), b.size())) object_.Set(name, ToHex(b));
}

void JsonEncoder::Real(const char* name, size_t, const Real48& r) {
  object_.Set(name, RealJson(r));
}

void JsonEncoder::Number(const char* name, size_t, const NumberPayload& n) {
  object_.Set(name, NumberJson(n));
}

void JsonEncoder::Cell(const char* name, size_t, const NumberPayload& n) {
  object_.Set(name, CellJson(n));
}

void JsonEncoder::Descriptor(const char* name, size_t, const Criterion& c) {
  object_.Set(name, CriterionJson(c));
}

void JsonEncoder::Descriptors(const char* name, size_t, std::span<const Criterion> cs) {
  Json a = Json::MakeArray();
  for (const Criterion& c : cs) a.Push(CriterionJson(c));
  object_.Set(name, std::move(a));
}

// Each entry object merges "concept", the value's members from ValueToJson, and "slack" when there
// is any.
void JsonEncoder::Characteristics(const char* name, size_t, size_t,
                                  const std::vector<CharacteristicEntry>& entries) {
  Json a = Json::MakeArray();
  for (const CharacteristicEntry& e : entries) {
    Json j = Json::MakeObject();
    j.Set("concept", Json(e.conceptCode));
    ValueToJson(e.value, j);
    if (!e.slack.empty()) j.Set("slack", ToHex(e.slack));
    a.Push(std::move(j));
  }
  object_.Set(name, std::move(a));
}

void JsonEncoder::LinkEntries(const char* name, size_t, size_t,
                              const std::vector<LinkEntry>& entries) {
  Json a = Json::MakeArray();
  for (const LinkEntry& e : entries) {
    Json j = Json::MakeObject();
    j.Set("key", Json(e.key));
    j.Set("kind", Json(e.kind));
    a.Push(std::move(j));
  }
  object_.Set(name, std::move(a));
}

void JsonEncoder::Cells(const char* name, size_t, size_t, const std::vector<NumberPayload>& cells) {
  Json a = Json::MakeArray();
  for (const NumberPayload& c : cells) a.Push(CellJson(c));
  object_.Set(name, std::move(a));
}

void JsonEncoder::Name(const char* name, size_t, size_t, const std::string& s) {
  object_.Set(name, TextJson(s));
}

// The value's members go straight into the record object rather than into a nested one.
// JsonDecoder::ListValue reads them from the same place.
void JsonEncoder::ListValue(size_t, const Value& v, const std::optional<std::string>& comment) {
  ValueToJson(v, object_);
  if (comment) object_.Set("comment", TextJson(*comment));
}

void JsonEncoder::Picture(const char* name, size_t, const Bytes& b) {
  object_.Set(name, ToHex(b));
}

// "trailing" appears only when there are bytes after the layout's end.
void JsonEncoder::Trailing(const Bytes& b) {
  if (!b.empty()) object_.Set("trailing", ToHex(b));
}

// --- JsonDecoder ---------------------------------------------------------------

const Json* JsonDecoder::Take(const char* name) {
  // Once an error is recorded, later fields get null and keep their defaults. Their members are
  // also never marked as taken.
  return Ok() ? fields_.Take(name) : nullptr;
}

// Only the first failure is kept, so the reason names the first bad field.
void JsonDecoder::Fail(const char* name, const std::string& why) {
  if (error_.empty()) error_ = Quoted(name) + why;
}

// Must run after the whole Visit, because only then has every field taken its member. It is
// skipped after an error so the first reason survives.
void JsonDecoder::Finish() {
  if (!Ok()) return;
  if (std::string u = fields_.Unused(); !u.empty()) error_ = "unknown field '" + u + "'";
}

// Returns true when the member is absent, leaving `b` unchanged, so true does not mean a member
// was present.
bool JsonDecoder::Hex(const char* name, Bytes& b) {
  const Json* j = Take(name);
  if (!j) return true;
  if (!j->IsString() || !FromHex(j->AsString(), b)) {
    Fail(name, "a string of hex digits is expected");
    return false;
  }
  return true;
}

void JsonDecoder::Letter(const char* name, size_t, char& c) {
  const Json* j = Take(name);
  if (!j) return;
  std::string s, why;
  if (!TextFromJson(*j, s, why)) return Fail(name, why);
  if (s.size() != 1) return Fail(name, "exactly one character is expected");
  c = s[0];
}

void JsonDecoder::String(const char* name, size_t, size_t, CountedText& t) {
  std::string why;
  if (const Json* j = Take(name); j && !TextFromJson(*j, t.text, why)) return Fail(name, why);
  const std::string slack = SlackName(name);
  // Drops trailing zeros so the slack has the form RecordDecoder keeps; for example, "ab0000"
  // becomes the single byte ab.
  if (Hex(slack.c_str(), t.slack)) t.slack = TrimZeros(t.slack.data(), t.slack.size());
}

void JsonDecoder::Area(const char* name, size_t, size_t, AreaText& t) {
  std::string why;
  if (const Json* j = Take(name); j && !TextFromJson(*j, t.text, why)) return Fail(name, why);
  const std::string slack = SlackName(name);
  if (Hex(slack.c_str(), t.slack)) t.slack = TrimZeros(t.slack.data(), t.slack.size());
}

void JsonDecoder::Reserved(const char* name, size_t, size_t n, Bytes& b) {
  if (!Hex(name, b)) return;
  // Non-empty hex must hold exactly n bytes; with n = 4, "0000" is refused because it holds only
  // 2.
  if (!b.empty() && b.size() != n) return Fail(name, std::to_string(n) + " bytes expected");
  if (AllZero(b.data(), b.size())) b.clear();
}

void JsonDecoder::Real(const char* name, size_t, Real48& r) {
  std::string why;
  if (const Json* j = Take(name); j && !RealFromJson(*j, r, why)) Fail(name, why);
}

void JsonDecoder::Number(const char* name, size_t, NumberPayload& n) {
  std::string why;
  if (const Json* j = Take(name); j && !NumberFromJson(*j, n, why)) Fail(name, why);
}

void JsonDecoder::Cell(const char* name, size_t, NumberPayload& n) {
  std::string why;
  if (const Json* j = Take(name); j && !CellFromJson(*j, n, why)) Fail(name, why);
}

void JsonDecoder::Descriptor(const char* name, size_t, Criterion& c) {
  std::string why;
  if (const Json* j = Take(name); j && !CriterionFromJson(*j, c, why)) Fail(name, why);
}

void JsonDecoder::Descriptors(const char* name, size_t, std::span<Criterion> cs) {
  const Json* j = Take(name);
  if (!j) return;
  // The array length must equal the fixed count, and items fill the span in order. The first bad
  // item stops reading and is named by its 1-based position.
  if (!j->IsArray() || j->Items().size() != cs.size())
    return Fail(name, "an array of " + std::to_string(cs.size()) + " criteria is expected");
  std::string why;
  for (size_t i = 0; i < cs.size(); ++i)
    if (!CriterionFromJson(j->Items()[i], cs[i], why))
      return Fail(name, "item " + std::to_string(i + 1) + ": " + why);
}

// Each entry gets its own JsonFields, so unknown members are checked per entry. Reading stops at
// the first bad entry, and entries read before it stay in the vector.
template <class F>
void JsonDecoder::Entries(const char* name, F parse) {
  const Json* j = Take(name);
  if (!j) return;
  if (!j->IsArray()) return Fail(name, "an array of entries is expected");
  for (size_t i = 0; i < j->Items().size(); ++i) {
    const Json& item = j->Items()[i];
    const std::string where = "entry " + std::to_string(i + 1) + ": ";
    if (!item.IsObject()) return Fail(name, where + "an object is expected");
    JsonFields f(item);
    std::string why;
    if (!parse(f, why)) return Fail(name, where + why);
    if (std::string u = f.Unused(); !u.empty())
      return Fail(name, where + "unknown field '" + u + "'");
  }
}

// Entry slack is kept byte for byte without trimming, since the entry's length covers those bytes.
// Count and size limits are left to RecordEncoder.
void JsonDecoder::Characteristics(const char* name, size_t, size_t,
                                  std::vector<CharacteristicEntry>& entries) {
  Entries(name, [&](JsonFields& f, std::string& why) {
    CharacteristicEntry e;
    const Json* code = f.Take("concept");
    if (code && !IntFromJson(*code, e.conceptCode, why)) return false;
    if (!ValueFromJson(f, e.value, why)) return false;
    if (const Json* s = f.Take("slack");
        s && (!s->IsString() || !FromHex(s->AsString(), e.slack))) {
      why = "\"slack\" must be hex";
      return false;
    }
    entries.push_back(std::move(e));
    return true;
  });
}

void JsonDecoder::LinkEntries(const char* name, size_t, size_t, std::vector<LinkEntry>& entries) {
  Entries(name, [&](JsonFields& f, std::string& why) {
    LinkEntry e;
    const Json* key = f.Take("key");
    const Json* kind = f.Take("kind");
    if ((key && !IntFromJson(*key, e.key, why)) || (kind && !IntFromJson(*kind, e.kind, why)))
      return false;
    entries.push_back(e);
    return true;
  });
}

// The vector takes the array's length; maxCells is not checked here. Reading stops at the first
// bad cell, which is named by its 1-based position.
void JsonDecoder::Cells(const char* name, size_t, size_t, std::vector<NumberPayload>& cells) {
  const Json* j = Take(name);
  if (!j) return;
  if (!j->IsArray()) return Fail(name, "an array of cells is expected");
  cells.resize(j->Items().size());
  std::string why;
  for (size_t i = 0; i < cells.size(); ++i)
    if (!CellFromJson(j->Items()[i], cells[i], why))
      return Fail(name, "cell " + std::to_string(i + 1) + ": " + why);
}

void JsonDecoder::Name(const char* name, size_t, size_t, std::string& s) {
  std::string why;
  if (const Json* j = Take(name); j && !TextFromJson(*j, s, why)) Fail(name, why);
}

// ValueFromJson reads from `fields_` directly and so bypasses Take's error guard; the Ok() check
// above it stands in for that guard. A present "comment" engages the optional even if its text
// then fails.
void JsonDecoder::ListValue(size_t, Value& v, std::optional<std::string>& comment) {
  if (!Ok()) return;
  std::string why;
  if (!ValueFromJson(fields_, v, why)) return Fail("value", why);
  if (const Json* j = Take("comment")) {
    comment.emplace();
    if (!TextFromJson(*j, *comment, why)) Fail("comment", why);
  }
}

// An absent member leaves the picture empty.
void JsonDecoder::Picture(const char* name, size_t, Bytes& b) {
  Hex(name, b);
}

void JsonDecoder::Trailing(Bytes& b) {
  Hex("trailing", b);
}

}  // namespace sovir
