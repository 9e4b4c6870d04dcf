// Program records: every program is kept twice under one key, compiled in
// CODES and as a readable text in TEXTFUN, and both files always list the
// same keys in the same order. The code inside CODES is the language's
// (engine/language.h); this module only moves records.
//
// CODES payload (variable-length records, key first):
//   offset  size      meaning
//    0       8        key (signed 64-bit)
//    8       0..1024  the code; none (payload 8) for a program never written
//
// TEXTFUN payload:
//   offset  size      meaning
//    0       8        key, the same as the CODES key
//    8      21        0 in every record the administrator writes
//   29       1        32 in every record the administrator writes
//   30       0..4096  the text: lines, each ended by a zero byte; the first is
//                     "!" and the program's name, then one line per program
//                     line. A program created but not yet edited has the text
//                     "!" alone, without a zero (payload 31).
//
// Keys 1..99998 are the formulas of the formula list; its write replaces
// them and copies the rest. Other editors merge a sorted list of changes.
//
// Writes go through refdb/tablewriter.h (temporary file, rename, index
// rebuilt), CODES first, then TEXTFUN, with both data files held exclusively
// throughout. Errors go through CheckError; a damaged file stops with its
// code (100 for a record too short to hold its fields, 251 when the index
// points at a record of another key, 252 for a data file of another format).
// Not thread-safe (the pending error and the cursor slots are process-wide).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/table.h"
#include "refdb/tablewriter.h"

namespace sovir {

constexpr int kMaxProgramCode = 1024;
constexpr int kMaxProgramText = 4096;
constexpr int kTextfunHeadSize = 30;  // key, 21 zero bytes, byte 32
constexpr int64_t kFirstFormulaKey = 1;
constexpr int64_t kLastFormulaKey = 99998;
constexpr int64_t kFirstOtherProgramKey = 99999;
constexpr uint8_t kCodesTableNumber = 7;  // display name 2807
constexpr uint8_t kTextfunTableNumber = 0;

// One program's two records, whole payloads (key included).
struct ProgramPair {
  int64_t key = 0;
  Payload codes;
  Payload textfun;
};

Payload MakeCodesPayload(int64_t key, std::span<const uint8_t> code);
Payload MakeTextfunPayload(int64_t key, std::string_view text);
// "!" + name and each line, every one ended by a zero byte.
std::string MakeProgramText(std::string_view name, const std::vector<std::string>& lines);
// The pair of a program created but not yet edited.
ProgramPair NewProgramPair(int64_t key);
// The pair of a written program. False (nothing made) when the code is
// longer than 1024 bytes or the text longer than 4096.
bool MakeProgramPair(int64_t key, std::span<const uint8_t> code, std::string_view text,
                     ProgramPair& out);

// The parts of a text: the name (first line without its "!") and the lines.
struct ProgramText {
  bool named = false;  // the first line starts with "!"
  std::string name;
  std::vector<std::string> lines;
};
ProgramText SplitProgramText(std::string_view text);

// Program `key` as read from both tables (each opened with OpenTable).
struct ProgramRecord {
  bool inCodes = false;
  bool inTextfun = false;
  std::vector<uint8_t> code;  // after the key, at most 1024 bytes
  std::string text;           // after the 30-byte head, at most 4096 bytes
};
// False when neither table holds the key, or after a reported error.
bool ReadProgram(TableHandle& codes, TableHandle& textfun, int64_t key, ProgramRecord& out);

// The formula list's write: `formulas` (keys 1..99998, ascending) replace
// every record before the first key at or above 99999, whose records and all
// after them are copied unchanged. False, nothing written, when a key is out
// of range or out of order.
bool WriteFormulaList(const std::string& dbDir, const std::vector<ProgramPair>& formulas);

enum class ChangeMark { Write, Delete };
struct ProgramChange {
  ChangeMark mark = ChangeMark::Write;
  ProgramPair pair;  // the key; for Write also both payloads
};
// Merges changes into both files in one pass: old records are copied in key
// order, a Write replaces the records of its key (or is inserted at its
// place), a Delete drops them. The list is taken in key order; of several
// entries with one key the last counts. An empty list leaves the files alone.
// False, nothing written, when a Write entry's payloads do not carry its key;
// false also after a reported error.
bool MergeProgramChanges(const std::string& dbDir, const std::vector<ProgramChange>& changes);

}  // namespace sovir
