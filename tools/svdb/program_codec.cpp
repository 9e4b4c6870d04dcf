#include "tools/svdb/program_codec.h"

#include <span>
#include <string>

#include "engine/language.h"
#include "engine/program_text.h"
#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "foundation/json.h"
#include "refdb/records.h"

namespace sovir::svdb {
namespace {

// The program's lines in the text form (UTF-8), without the name line; false
// when the code does not decode or would not come back byte for byte.
bool CodeToLines(std::span<const uint8_t> code, Json& lines) {
  Program p;
  if (!DecodeProgram(code, p)) return false;
  std::string text = ProgramToText("", p);
  std::string utf8 = Cp1251ToUtf8(text);
  ProgramSource back;
  if (Utf8ToCp1251(utf8) != text || !ParseProgramText(text, back) ||
      EncodeProgram(back.program) != std::vector<uint8_t>(code.begin(), code.end()))
    return false;
  lines = Json::MakeArray();
  size_t pos = utf8.find('\n');  // skip the name line
  while (pos != std::string::npos && pos + 1 < utf8.size()) {
    size_t end = utf8.find('\n', pos + 1);
    lines.Push(Json(utf8.substr(pos + 1, end == std::string::npos ? end : end - pos - 1)));
    pos = end;
  }
  return true;
}

bool CodesToJson(std::span<const uint8_t> payload, Json& out, std::string& error) {
  if (payload.size() > 8) {
    Json lines;
    if (CodeToLines(payload.subspan(8), lines)) {
      out = Json::MakeObject();
      out.Set("key", Json(GetI64(payload.data())));
      out.Set("program", std::move(lines));
      return true;
    }
  }
  return ProgramCodeToJson(payload, out, error);
}

bool CodesFromJson(const Json& record, Bytes& payload, std::string& error) {
  const Json* program = record.IsObject() ? record.Find("program") : nullptr;
  if (!program) return ProgramCodeFromJson(record, payload, error);
  const Json* key = record.Find("key");
  if (!key || !key->IsInt() || record.Members().size() != 2 || !program->IsArray()) {
    error = "a program record holds \"key\" (an integer) and \"program\" (a list of lines)";
    return false;
  }
  std::string text = "!\n";
  for (const Json& line : program->Items()) {
    if (!line.IsString()) {
      error = "field 'program': every line must be a string";
      return false;
    }
    bool lossless = true;
    text += Utf8ToCp1251(line.AsString(), &lossless) + "\n";
    if (!lossless) {
      error = "field 'program': a line holds characters outside Windows-1251";
      return false;
    }
  }
  ProgramSource source;
  LanguageError e;
  if (!ParseProgramText(text, source, &e)) {
    error = "field 'program': " + Cp1251ToUtf8(e.Describe());
    return false;
  }
  payload.assign(8, 0);
  PutI64(payload.data(), key->AsInt());
  std::vector<uint8_t> code = EncodeProgram(source.program);
  payload.insert(payload.end(), code.begin(), code.end());
  return true;
}

}  // namespace

void InstallProgramCodec() {
  SetRecordCodec("CODES", {&CodesToJson, &CodesFromJson});
}

}  // namespace sovir::svdb
