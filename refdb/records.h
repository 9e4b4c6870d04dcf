// The record layouts of every reference table and the registry that maps a
// table name to them: the length-prefix width, the second index, and the
// JSON form of a record (decode + JSON, JSON + encode). svdb's dump, load
// and check and the fuzz target go through the registry; code that knows
// its table uses the structs directly (Decode, Encode, ToJson, FromJson of
// refdb/layout.h).
//
// Not thread-safe only in SetRecordCodec, which is meant for start-up.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "refdb/layout.h"
#include "refdb/records_components.h"
#include "refdb/records_concepts.h"
#include "refdb/records_equipment.h"
#include "refdb/records_operations.h"
#include "refdb/records_tables.h"

namespace sovir {

// The JSON form of a payload; false with the reason when the payload does
// not fit the table's layout.
using RecordToJsonFn = bool (*)(std::span<const uint8_t> payload, Json& out, std::string& error);
// The payload of a JSON record; false with the reason when it is refused.
using RecordFromJsonFn = bool (*)(const Json& record, Bytes& payload, std::string& error);

struct RecordCodec {
  RecordToJsonFn toJson = nullptr;
  RecordFromJsonFn fromJson = nullptr;
};

struct TableLayout {
  const char* name;
  int prefixWidth;        // bytes of a record's length prefix: 4 for SLIDES, else 2
  int secondIndexOffset;  // offset of the second index's key (KMSTRUCT: 8), -1 none
  RecordCodec codec;
};

// Every table with a known layout, in the workstation's numbering order,
// then TEXTFUN.
const std::vector<TableLayout>& TableLayouts();
// Null for a table without a known layout.
const TableLayout* FindTableLayout(std::string_view table);

// CODES and TEXTFUN get a generic form until the program module supplies
// the program text form; this points a table at another codec.
void SetRecordCodec(std::string_view table, RecordCodec codec);

// The generic forms (refdb/records_programs.cpp):
//   CODES   {"key": k, "code": "hex"}: the compiled program, at most 1024
//           bytes, starting with 0xFE when not empty
//   TEXTFUN {"key": k, "reserved": "hex" (21 bytes, omitted when zero),
//           "marker": 32, "lines": ["!name", ...]} with "unterminated": true
//           when the last line has no zero byte
bool ProgramCodeToJson(std::span<const uint8_t> payload, Json& out, std::string& error);
bool ProgramCodeFromJson(const Json& record, Bytes& payload, std::string& error);
bool ProgramTextToJson(std::span<const uint8_t> payload, Json& out, std::string& error);
bool ProgramTextFromJson(const Json& record, Bytes& payload, std::string& error);

}  // namespace sovir
