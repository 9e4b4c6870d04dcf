// Generic JSON forms of CODES and TEXTFUN records, used until the program
// module gives them the program text form (SetRecordCodec in records.h).
//
// CODES:   0 int64 key; 8.. the compiled program, at most 1024 bytes,
//          beginning with 0xFE when not empty.
// TEXTFUN: 0 int64 key; 8 21 bytes kept; 29 byte (32 from the administrator);
//          30.. at most 4096 bytes of lines, each ended by a zero byte (a
//          program not yet edited holds "!" without one).
#include <algorithm>

#include "foundation/bytes.h"
#include "refdb/records.h"

namespace sovir {
namespace {

// kTextStart is the offset where TEXTFUN's lines begin, after the key, the 21 kept bytes and the
// marker byte at 29.
constexpr size_t kMaxCode = 1024;
constexpr size_t kTextStart = 30;
constexpr size_t kMaxText = 4096;
constexpr uint8_t kCodeStart = 0xFE;

// Builds the error prefix from the table name and the record's key; callers first check that the
// record has its 8 key bytes.
std::string Where(const char* table, std::span<const uint8_t> p) {
  return std::string(table) + " " + std::to_string(GetI64(p.data())) + ": ";
}

// Used in both directions, so a program that reads to JSON also writes back. An empty program
// passes; a non-empty one must be at most 1024 bytes and begin with 0xFE.
bool CodeFits(const Bytes& code, std::string& why) {
  if (code.size() > kMaxCode) {
    why = "program of " + std::to_string(code.size()) + " bytes, above 1024";
    return false;
  }
  if (!code.empty() && code[0] != kCodeStart) {
    why = "the program does not begin with 0xFE";
    return false;
  }
  return true;
}

// Refuses the first field that no Take consumed, so a misspelt field fails instead of being
// dropped; it must run after every Take.
bool Unknown(const JsonFields& f, std::string& error) {
  if (std::string u = f.Unused(); !u.empty()) {
    error = "unknown field '" + u + "'";
    return true;
  }
  return false;
}

// Resets the payload to the 8-byte key, so it must come before any other bytes. An absent key
// field writes key 0; a key that is not an integer fails, with the field name added to the error.
bool TakeKey(JsonFields& f, Bytes& payload, std::string& error) {
  int64_t key = 0;
  if (const Json* k = f.Take("key"); k && !IntFromJson(*k, key, error)) {
    error = "field 'key': " + error;
    return false;
  }
  payload.assign(8, 0);
  PutI64(payload.data(), key);
  return true;
}

}  // namespace

bool ProgramCodeToJson(std::span<const uint8_t> p, Json& out, std::string& error) {
  if (p.size() < 8) {
    error = "CODES: record of " + std::to_string(p.size()) + " bytes has no key";
    return false;
  }
  // Every byte after the key is the program; for example, a 12-byte record gives 4 code bytes,
  // shown as 8 hex digits.
  Bytes code(p.begin() + 8, p.end());
  if (std::string why; !CodeFits(code, why)) {
    error = Where("CODES", p) + why;
    return false;
  }
  out = Json::MakeObject();
  out.Set("key", Json(GetI64(p.data())));
  out.Set("code", ToHex(code));
  return true;
}

bool ProgramCodeFromJson(const Json& record, Bytes& payload, std::string& error) {
  if (!record.IsObject()) {
    error = "a record must be a JSON object";
    return false;
  }
  JsonFields f(record);
  if (!TakeKey(f, payload, error)) return false;
  Bytes code;
  // An absent code field leaves the program empty, which CodeFits accepts.
  if (const Json* c = f.Take("code"); c && (!c->IsString() || !FromHex(c->AsString(), code))) {
    error = "field 'code': a string of hex digits is expected";
    return false;
  }
  if (std::string why; !CodeFits(code, why)) {
    error = "field 'code': " + why;
    return false;
  }
  if (Unknown(f, error)) return false;
  payload.insert(payload.end(), code.begin(), code.end());
  return true;
}

bool ProgramTextToJson(std::span<const uint8_t> p, Json& out, std::string& error) {
  if (p.size() < 8) {
    error = "TEXTFUN: record of " + std::to_string(p.size()) + " bytes has no key";
    return false;
  }
  // The earlier 8-byte check lets Where read the key for this message.
  if (p.size() < kTextStart) {
    error = Where("TEXTFUN", p) + "record of " + std::to_string(p.size()) +
            " bytes, its layout needs 30";
    return false;
  }
  if (p.size() - kTextStart > kMaxText) {
    error = Where("TEXTFUN", p) + "text of " + std::to_string(p.size() - kTextStart) +
            " bytes, above 4096";
    return false;
  }
  out = Json::MakeObject();
  out.Set("key", Json(GetI64(p.data())));
  // The 21 kept bytes appear only when one of them is non-zero; an absent field is written back as
  // zeros, so the record round-trips either way.
  if (std::any_of(p.begin() + 8, p.begin() + 29, [](uint8_t b) { return b != 0; }))
    out.Set("reserved", ToHex(p.data() + 8, 21));
  out.Set("marker", Json(p[29]));
  Json lines = Json::MakeArray();
  auto at = p.begin() + kTextStart;
  bool terminated = true;
  // Splits the text at zero bytes. "AB\0C\0" gives AB and C and stays terminated; "!" gives one
  // line "!" with terminated false; "AB\0\0" gives AB and an empty line; an empty text area gives
  // no lines.
  while (at != p.end()) {
    auto zero = std::find(at, p.end(), 0);
    lines.Push(TextJson(std::string(at, zero)));
    terminated = zero != p.end();
    at = terminated ? zero + 1 : zero;
  }
  out.Set("lines", std::move(lines));
  if (!terminated) out.Set("unterminated", Json(true));
  return true;
}

bool ProgramTextFromJson(const Json& record, Bytes& payload, std::string& error) {
  if (!record.IsObject()) {
    error = "a record must be a JSON object";
    return false;
  }
  JsonFields f(record);
  if (!TakeKey(f, payload, error)) return false;
  // Zero-fills the kept bytes and the marker up to the text start, so absent fields write as
  // zeros.
  payload.resize(kTextStart, 0);
  if (const Json* r = f.Take("reserved")) {
    Bytes b;
    if (!r->IsString() || !FromHex(r->AsString(), b) || b.size() != 21) {
      error = "field 'reserved': 21 bytes of hex are expected";
      return false;
    }
    std::copy(b.begin(), b.end(), payload.begin() + 8);
  }
  if (const Json* m = f.Take("marker"); m && !IntFromJson(*m, payload[29], error)) {
    error = "field 'marker': " + error;
    return false;
  }
  bool unterminated = false;
  if (const Json* u = f.Take("unterminated")) {
    if (!u->IsBool()) {
      error = "field 'unterminated': true or false is expected";
      return false;
    }
    unterminated = u->AsBool();
  }
  const Json* lines = f.Take("lines");
  if (lines && !lines->IsArray()) {
    error = "field 'lines': an array of texts is expected";
    return false;
  }
  const size_t count = lines ? lines->Items().size() : 0;
  for (size_t i = 0; i < count; ++i) {
    std::string line, why;
    if (!TextFromJson(lines->Items()[i], line, why)) {
      error = "field 'lines': line " + std::to_string(i + 1) + ": " + why;
      return false;
    }
    if (line.find('\0') != std::string::npos) {
      error = "field 'lines': line " + std::to_string(i + 1) + " holds a zero byte";
      return false;
    }
    // Only the last line may omit its zero byte, and only when unterminated is true.
    const bool last = i + 1 == count;
    // An empty unterminated last line would read back as nothing at all.
    if (last && unterminated && line.empty()) {
      error = "field 'unterminated': the last line is empty";
      return false;
    }
    payload.insert(payload.end(), line.begin(), line.end());
    if (!(last && unterminated)) payload.push_back(0);
  }
  // With no lines, there is no line to leave open.
  if (unterminated && count == 0) {
    error = "field 'unterminated': there are no lines";
    return false;
  }
  // The size is checked after building: each line takes its length plus one, except an
  // unterminated last line, so lines AB and C take 5 bytes.
  if (payload.size() - kTextStart > kMaxText) {
    error = "field 'lines': the text takes " + std::to_string(payload.size() - kTextStart) +
            " bytes, above 4096";
    return false;
  }
  return !Unknown(f, error);
}

}  // namespace sovir
