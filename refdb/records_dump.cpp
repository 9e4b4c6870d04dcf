#include "refdb/records_dump.h"

#include <algorithm>

#include "foundation/bytes.h"
#include "foundation/messages.h"

namespace sovir {
namespace {

constexpr size_t kMaxShortPayload = 0xFFFF;

std::string KeyText(std::span<const uint8_t> p) {
  return p.size() >= 8 ? std::to_string(GetI64(p.data())) : std::string("(none)");
}

// "CONSEPT 12: why" -> "why": the caller names the table and the key.
std::string Reason(std::string_view table, std::span<const uint8_t> p, const std::string& reason) {
  for (const std::string& prefix :
       {std::string(table) + " " + KeyText(p) + ": ", std::string(table) + ": "}) {
    if (reason.compare(0, prefix.size(), prefix) == 0) return reason.substr(prefix.size());
  }
  return reason;
}

// The layout's JSON of a payload, checked to come back as the same bytes.
bool LayoutJson(const TableLayout& layout, std::span<const uint8_t> p, Json& out,
                std::string& reason) {
  if (!layout.codec.toJson || !layout.codec.toJson(p, out, reason)) return false;
  Bytes back;
  std::string why;
  if (!layout.codec.fromJson || !layout.codec.fromJson(out, back, why) ||
      !std::equal(back.begin(), back.end(), p.begin(), p.end())) {
    reason = std::string(layout.name) + " " + KeyText(p) +
             ": the record does not come back the same from its JSON form" +
             (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  return true;
}

}  // namespace

bool ReadTableFile(const std::string& dataName, Bytes& bytes) {
  bytes.clear();
  if (ErrorPending()) return false;
  const ShareMode keep = CurrentShareMode();
  SetShareMode(ShareMode::SharedRead);
  RecordFile f;
  OpenRecordFile(f, 0, dataName, 1, 0);
  SetShareMode(keep);
  if (ErrorPending()) return false;
  if (f.map) {
    bytes.assign(f.map, f.map + f.size);
  } else {
    bytes.resize(f.size);
    ReadRecordsExact(f, bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  CloseRecordFile(f);
  return !ErrorPending();
}

bool SplitDataFile(std::span<const uint8_t> file, DataHeader& header, std::vector<Bytes>& payloads,
                   std::string& error) {
  payloads.clear();
  if (file.size() < static_cast<size_t>(kDataHeaderSize)) {
    error = "the file has " + std::to_string(file.size()) + " bytes, fewer than its 32-byte header";
    return false;
  }
  header = DataHeader::Decode(file.data());
  if (header.recordSize != 0) {
    error = "fixed-length records of " + std::to_string(header.recordSize) +
            " bytes; reference tables have variable-length records";
    return false;
  }
  const size_t width = header.longPrefix ? 4 : 2;
  size_t pos = kDataHeaderSize;
  while (pos < file.size()) {
    if (file.size() - pos < width) {
      error =
          "the length prefix at byte " + std::to_string(pos) + " is cut off by the end of the file";
      return false;
    }
    const size_t length = width == 4 ? GetU32(file.data() + pos) : GetU16(file.data() + pos);
    if (length > file.size() - pos - width) {
      error = "the record at byte " + std::to_string(pos) + " (" + std::to_string(length) +
              " bytes) runs past the end of the file";
      return false;
    }
    payloads.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(pos + width),
                          file.begin() + static_cast<std::ptrdiff_t>(pos + width + length));
    pos += width + length;
  }
  return true;
}

Json HeaderToJson(const DataHeader& h) {
  Json j = Json::MakeObject();
  j.Set("version", Json(h.version));
  j.Set("record_size", Json(h.recordSize));
  j.Set("reserved_4", Json(h.reserved4));
  j.Set("long_prefix", Json(h.longPrefix));
  j.Set("database_type", Json(h.databaseType));
  j.Set("date_stamp", Json(h.dateStamp));
  if (std::any_of(std::begin(h.reserved), std::end(h.reserved), [](uint8_t b) { return b; }))
    j.Set("reserved", ToHex(h.reserved, sizeof h.reserved));
  return j;
}

bool HeaderFromJson(const Json& j, DataHeader& h, std::string& error) {
  h = DataHeader{};
  if (!j.IsObject()) {
    error = "\"header\" must be an object";
    return false;
  }
  JsonFields f(j);
  struct Field {
    const char* name;
    bool (*read)(const Json&, DataHeader&, std::string&);
  };
  static const Field kFields[] = {
      {"version",
       [](const Json& v, DataHeader& d, std::string& e) { return IntFromJson(v, d.version, e); }},
      {"record_size", [](const Json& v, DataHeader& d,
                         std::string& e) { return IntFromJson(v, d.recordSize, e); }},
      {"reserved_4",
       [](const Json& v, DataHeader& d, std::string& e) { return IntFromJson(v, d.reserved4, e); }},
      {"long_prefix", [](const Json& v, DataHeader& d,
                         std::string& e) { return IntFromJson(v, d.longPrefix, e); }},
      {"database_type", [](const Json& v, DataHeader& d,
                           std::string& e) { return IntFromJson(v, d.databaseType, e); }},
      {"date_stamp",
       [](const Json& v, DataHeader& d, std::string& e) { return IntFromJson(v, d.dateStamp, e); }},
  };
  for (const Field& field : kFields) {
    if (const Json* v = f.Take(field.name); v && !field.read(*v, h, error)) {
      error = "header field '" + std::string(field.name) + "': " + error;
      return false;
    }
  }
  if (const Json* r = f.Take("reserved")) {
    Bytes b;
    if (!r->IsString() || !FromHex(r->AsString(), b) || b.size() != sizeof h.reserved) {
      error = "header field 'reserved': 20 bytes of hex are expected";
      return false;
    }
    std::copy(b.begin(), b.end(), h.reserved);
  }
  if (std::string u = f.Unused(); !u.empty()) {
    error = "unknown header field '" + u + "'";
    return false;
  }
  if (h.version != kFormatVersion) {
    error = "header field 'version': only 302 can be written";
    return false;
  }
  if (h.recordSize != 0) {
    error = "header field 'record_size': reference tables have variable-length records (0)";
    return false;
  }
  return true;
}

Json RecordToJsonLine(const TableLayout* layout, std::span<const uint8_t> p, std::string* note) {
  Json out;
  std::string reason;
  if (layout && LayoutJson(*layout, p, out, reason)) return out;
  if (note) *note = layout ? reason : "the table has no known layout";
  out = Json::MakeObject();
  if (p.size() >= 8) out.Set("key", Json(GetI64(p.data())));
  out.Set("raw", ToHex(p.data(), p.size()));
  return out;
}

bool RecordFromJsonLine(const TableLayout* layout, const Json& record, Bytes& payload,
                        std::string& error) {
  if (!record.IsObject()) {
    error = "a record must be a JSON object";
    return false;
  }
  if (const Json* raw = record.Find("raw")) {
    JsonFields f(record);
    f.Take("raw");
    const Json* key = f.Take("key");
    if (!raw->IsString() || !FromHex(raw->AsString(), payload)) {
      error = "field 'raw': a string of hex digits is expected";
      return false;
    }
    if (key && (!key->IsInt() || payload.size() < 8 || GetI64(payload.data()) != key->AsInt())) {
      error = "field 'key' differs from the key in 'raw'";
      return false;
    }
    if (std::string u = f.Unused(); !u.empty()) {
      error = "unknown field '" + u + "' beside 'raw'";
      return false;
    }
    return true;
  }
  if (!layout || !layout->codec.fromJson) {
    error = "the table has no known layout: records must be {\"raw\": ...}";
    return false;
  }
  return layout->codec.fromJson(record, payload, error);
}

bool DumpTable(std::string_view table, std::span<const uint8_t> file, std::ostream& out,
               std::vector<std::string>& notes, std::string& error) {
  DataHeader h;
  std::vector<Bytes> payloads;
  if (!SplitDataFile(file, h, payloads, error)) return false;
  const TableLayout* layout = FindTableLayout(table);
  Json head = Json::MakeObject();
  head.Set("header", HeaderToJson(h));
  out << WriteJson(head) << '\n';
  for (const Bytes& p : payloads) {
    std::string note;
    Json j = RecordToJsonLine(layout, p, &note);
    if (!note.empty()) notes.push_back("key " + KeyText(p) + ": " + Reason(table, p, note));
    out << WriteJson(j) << '\n';
  }
  out.flush();
  if (!out) {
    error = "cannot write the output";
    return false;
  }
  return true;
}

bool ParseTableDump(std::string_view table, std::istream& in, LoadedTable& t, std::string& error) {
  t = LoadedTable{};
  const TableLayout* layout = FindTableLayout(table);
  std::string line;
  size_t number = 0;
  bool first = true;
  while (std::getline(in, line)) {
    ++number;
    const std::string at = "line " + std::to_string(number);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string why;
    std::optional<Json> j = ParseJson(line, &why);
    if (!j) {
      // The parser counts lines within the one line it saw.
      if (why.compare(0, 8, "line 1, ") == 0) why.erase(0, 8);
      error = at + ", " + why;
      return false;
    }
    const Json* header = j->IsObject() && j->Members().size() == 1 ? j->Find("header") : nullptr;
    if (header) {
      if (!first) {
        error = at + ": the header must be the first line";
        return false;
      }
      if (!HeaderFromJson(*header, t.header, why)) {
        error = at + ": " + why;
        return false;
      }
      t.haveHeader = true;
      first = false;
      continue;
    }
    first = false;
    Bytes payload;
    if (!RecordFromJsonLine(layout, *j, payload, why)) {
      const Json* key = j->IsObject() ? j->Find("key") : nullptr;
      error = at + (key && key->IsInt() ? " (key " + std::to_string(key->AsInt()) + ")" : "") +
              ": " + why;
      return false;
    }
    const size_t keyEnd = layout && layout->secondIndexOffset >= 0
                              ? static_cast<size_t>(layout->secondIndexOffset) + 8
                              : 8;
    if (payload.size() < keyEnd) {
      error = at + ": a record of " + std::to_string(payload.size()) +
              " bytes is too short for the keys of its indexes";
      return false;
    }
    t.payloads.push_back(std::move(payload));
  }
  if (in.bad()) {
    error = "cannot read the input";
    return false;
  }
  const bool longPrefix =
      t.haveHeader ? t.header.longPrefix != 0 : layout && layout->prefixWidth == 4;
  if (!longPrefix) {
    for (size_t i = 0; i < t.payloads.size(); ++i) {
      if (t.payloads[i].size() > kMaxShortPayload) {
        error = "record " + std::to_string(i + 1) + " (key " + KeyText(t.payloads[i]) + ") of " +
                std::to_string(t.payloads[i].size()) +
                " bytes is too long for 2-byte length prefixes";
        return false;
      }
    }
  }
  return true;
}

std::vector<std::string> RecordLayoutProblems(std::string_view table,
                                              std::span<const uint8_t> file) {
  std::vector<std::string> problems;
  const TableLayout* layout = FindTableLayout(table);
  if (!layout) return problems;
  DataHeader h;
  std::vector<Bytes> payloads;
  std::string error;
  if (!SplitDataFile(file, h, payloads, error)) {
    problems.push_back("records: " + error);
    return problems;
  }
  for (const Bytes& p : payloads) {
    Json j;
    std::string reason;
    if (!LayoutJson(*layout, p, j, reason))
      problems.push_back("record " + KeyText(p) + ": " + Reason(table, p, reason));
  }
  return problems;
}

}  // namespace sovir
