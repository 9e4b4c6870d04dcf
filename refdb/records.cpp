#include "refdb/records.h"

#include "foundation/bytes.h"

namespace sovir {
namespace {

template <class R>
bool StructToJson(std::span<const uint8_t> payload, Json& out, std::string& error) {
  R r;
  if (!Decode(payload, r, error)) return false;
  out = ToJson(r);
  return true;
}

template <class R>
bool StructFromJson(const Json& record, Bytes& payload, std::string& error) {
  R r;
  return FromJson(record, r, error) && Encode(r, payload, error);
}

// The key of a JSON record, for the tables whose key tells the layout.
bool JsonKey(const Json& record, int64_t& key, std::string& error) {
  const Json* k = record.IsObject() ? record.Find("key") : nullptr;
  if (!k || !k->IsInt()) {
    error = "field 'key': an integer is expected";
    return false;
  }
  key = k->AsInt();
  return true;
}

template <class Heading, class Row, bool (*IsHeading)(int64_t)>
bool SplitToJson(std::span<const uint8_t> payload, Json& out, std::string& error) {
  if (payload.size() >= 8 && IsHeading(GetI64(payload.data())))
    return StructToJson<Heading>(payload, out, error);
  return StructToJson<Row>(payload, out, error);
}

template <class Heading, class Row, bool (*IsHeading)(int64_t)>
bool SplitFromJson(const Json& record, Bytes& payload, std::string& error) {
  int64_t key;
  if (!JsonKey(record, key, error)) return false;
  if (IsHeading(key)) return StructFromJson<Heading>(record, payload, error);
  return StructFromJson<Row>(record, payload, error);
}

template <class R>
constexpr RecordCodec StructCodec() {
  return {&StructToJson<R>, &StructFromJson<R>};
}

std::vector<TableLayout>& Registry() {
  static std::vector<TableLayout> layouts = {
      {"CONSEPT", 2, -1, StructCodec<ConseptRecord>()},
      {"CONSVAL", 2, -1, StructCodec<ConsvalRecord>()},
      {"MATERIAL", 2, -1, StructCodec<MaterialRecord>()},
      {"OPERAT", 2, -1, StructCodec<OperatRecord>()},
      {"LINK", 2, -1, StructCodec<LinkRecord>()},
      {"FIRM", 2, -1, StructCodec<FirmRecord>()},
      {"CODES", 2, -1, {&ProgramCodeToJson, &ProgramCodeFromJson}},
      {"OBORUD", 2, -1, StructCodec<OborudRecord>()},
      {"PHCONT", 2, -1, StructCodec<PhcontRecord>()},
      {"PRTAB",
       2,
       -1,
       {&SplitToJson<PrtabHeading, PrtabRow, IsPrtabHeading>,
        &SplitFromJson<PrtabHeading, PrtabRow, IsPrtabHeading>}},
      {"OBMOD", 2, -1, StructCodec<ObmodRecord>()},
      {"TOOLS", 2, -1, StructCodec<ToolRecord>()},
      {"COMMTAB",
       2,
       -1,
       {&SplitToJson<CommtabHeading, CommtabRow, IsCommtabHeading>,
        &SplitFromJson<CommtabHeading, CommtabRow, IsCommtabHeading>}},
      {"SLIDES", 4, -1, StructCodec<SlideRecord>()},
      {"KOMPMAT", 2, -1, StructCodec<KompmatRecord>()},
      {"KMSTRUCT", 2, 8, StructCodec<KmstructRecord>()},
      {"KMLINK", 2, -1, StructCodec<KmlinkRecord>()},
      {"TEXTFUN", 2, -1, {&ProgramTextToJson, &ProgramTextFromJson}},
  };
  return layouts;
}

}  // namespace

const std::vector<TableLayout>& TableLayouts() {
  return Registry();
}

const TableLayout* FindTableLayout(std::string_view table) {
  for (const TableLayout& t : Registry())
    if (table == t.name) return &t;
  return nullptr;
}

void SetRecordCodec(std::string_view table, RecordCodec codec) {
  for (TableLayout& t : Registry())
    if (table == t.name) t.codec = codec;
}

}  // namespace sovir
