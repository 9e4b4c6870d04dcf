// A whole table as JSON Lines (svdb dump and load) and the layout check of
// every record (svdb check).
//
// Line 1: {"header": {"version": 302, "record_size": 0, "reserved_4": 0,
//          "long_prefix": 0, "database_type": 0, "date_stamp": 0,
//          "reserved": "hex"}}   (reserved omitted when zero)
// Then one record per line, in data-file order: the table's JSON form
// (refdb/records.h), or {"key": k, "raw": "hex"} for a payload that does not
// fit its layout, or of a table without a known layout; "raw" holds the whole
// payload, key included. Loading the lines gives back the same payloads, so
// dump and load restore a table byte for byte.
//
// Apart from ReadTableFile these work on bytes and streams only.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/recordfile.h"
#include "refdb/records.h"

namespace sovir {

// Reads a whole data file under a shared lock (so not while the
// administrator holds it). Errors go through CheckError and stay pending
// when their text has no severity digit; false then.
bool ReadTableFile(const std::string& dataName, Bytes& bytes);

// Splits the bytes of a data file with variable-length records into its
// header and payloads. False with the reason for a header cut short, fixed
// length records, or a record running past the end of the file.
bool SplitDataFile(std::span<const uint8_t> file, DataHeader& header, std::vector<Bytes>& payloads,
                   std::string& error);

Json HeaderToJson(const DataHeader& h);
// Refuses what the table writer cannot restore: a version other than 302
// (the index builder takes no other) and fixed-length records.
bool HeaderFromJson(const Json& j, DataHeader& h, std::string& error);

// The JSON line of one payload (`layout` may be null). When the payload is
// kept raw and `note` is given, it gets the reason.
Json RecordToJsonLine(const TableLayout* layout, std::span<const uint8_t> payload,
                      std::string* note = nullptr);
bool RecordFromJsonLine(const TableLayout* layout, const Json& record, Bytes& payload,
                        std::string& error);

// Writes the header line and one line per record. `notes` gets one
// "key K: reason" line per record kept raw.
bool DumpTable(std::string_view table, std::span<const uint8_t> file, std::ostream& out,
               std::vector<std::string>& notes, std::string& error);

struct LoadedTable {
  bool haveHeader = false;
  DataHeader header;
  std::vector<Bytes> payloads;
};
// Reads what DumpTable wrote (the header line may be left out). On bad input
// returns false with "line N: reason" (and the column for bad JSON).
bool ParseTableDump(std::string_view table, std::istream& in, LoadedTable& t, std::string& error);

// One line per record of `file` that does not fit the table's layout
// ("record K: reason"); one line when the file cannot be split at all.
// Nothing for a table without a known layout.
std::vector<std::string> RecordLayoutProblems(std::string_view table,
                                              std::span<const uint8_t> file);

}  // namespace sovir
