// How each program opens the reference database, the database type, and the
// enterprise settings kept in the questionnaire table FIRM.
//
// FIRM record (payload 67 bytes; settings are read with a 67-byte buffer):
//   offset size
//    0      8   key: the item (setting) number
//    8     19   answer: a length byte + 18 characters
//   27     40   item name: a length byte + 39 characters
// A setting is the answer of the record whose key is its number. The database
// type is the 2-byte number at offset 6 of FIRM.DAT's header.
//
// Errors go through CheckError as everywhere; the stops below are the
// programs' own (1502 in the workstation and the documents program, 3, 5 and
// 3102 in the administrator). Not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "foundation/values.h"

namespace sovir {

// The workstation's tables, one handle each (the documents program uses
// firm, consept and consval).
struct WorkstationTables {
  TableHandle consept, consval, material, operat, link, firm, codes, oborud, phcont, prtab, obmod,
      tools, commtab, slides, kompmat, kmstruct, kmlink;

  // By workstation number (refdb/catalogue.h); nullptr outside 1..17.
  TableHandle* ByNumber(int number);
};

// The settings read once at start, with their defaults (FIRM key in brackets).
struct EnterpriseSettings {
  int32_t operationStep = 5;   // [6] step of operation numbers
  int32_t firstOperation = 5;  // [16] number of the first operation
  int32_t normingMode = 2;     // [77] default of concept 1957
  int32_t timesInMinutes = 0;  // [168] not 0: times are divided by 60
  int64_t regimeKeyFrom = 1;   // [308] key range tested by the cutting regimes
  int64_t regimeKeyTo = 1;     // [309]
  int32_t class3From = 1;      // [310] operation codes of class 3
  int32_t class3To = 1;        // [311]
  int32_t class1From = 1;      // [315] operation codes of class 1
  int32_t class1To = 1;        // [316]
  int32_t class2From = 1;      // [317] operation codes of class 2
  int32_t class2To = 1;        // [318]
  // Table-number ranges of the interpreter's table classes 2, 3, 4 and 7.
  int32_t tableClass2From = 5, tableClass2To = 102;    // [530], [531]
  int32_t tableClass3From = 701, tableClass3To = 850;  // [532], [533]
  int32_t tableClass4From = 103, tableClass4To = 700;  // [534], [535]
  int32_t tableClass7From = 900, tableClass7To = 930;  // [538], [539]

  int64_t placesFirst = 21;  // [1990] first key of the operation places
  int64_t placesLast = 41;   // [1991] last key
  int64_t pairsFirst = 0;    // [2000] first key of the number pairs
  int64_t pairsLast = 0;     // [2001] last key
};

// The run of FIRM records "code/a/b/c" that places operations.
struct OperationPlaces {
  bool available = false;   // the first key exists and the last is not smaller
  int64_t firstRecord = 0;  // RecordNo of the first record of the run
  int64_t lastKey = 0;
};

// The run of FIRM records "a/b" (a pair) and "/b" (the separate number).
struct NumberPairs {
  static constexpr size_t kMaxPairs = 20;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  bool hasSeparate = false;
  int32_t separate = 0;
};

// What the workstation knows about its database after opening it.
struct DatabaseInfo {
  uint16_t type = 0;  // FIRM.DAT header offset 6; recorded in every saved plan
  EnterpriseSettings settings;
  OperationPlaces places;
  NumberPairs pairs;
  bool kitAvailable = false;  // KOMPMAT, KMSTRUCT (both indexes) and KMLINK open
};

// The workstation at start: every table shared read-only except OPERAT,
// OBORUD and OBMOD (opened by their editors). FIRM, CONSEPT or CONSVAL that
// cannot be opened: 1502 with the quoted base name, box and stop. The other
// tables are opened without a check: the first failure leaves itself and
// every later table closed, the kit tables too (the kit card is then
// unavailable). Ends with no error pending.
void OpenDatabaseAtStart(const std::string& dbPath, WorkstationTables& tables, DatabaseInfo& info);

// The documents program: FIRM, CONSEPT and CONSVAL shared read-only; one
// that cannot be opened is reported with 1502 (%F the file), box and stop.
void OpenDocumentTables(const std::string& dbPath, WorkstationTables& tables);

// The administrator's data files, by its own numbering; opened exclusively
// for reading and writing.
struct AdminTables {
  std::array<RecordFile, 23> files;  // [number]; sections 15-17 and 19 unused
  RecordFile& operator[](int number) { return files.at(static_cast<size_t>(number)); }
};

// The administrator at start. CONSEPT, CONSVAL and FIRM must open (else 3 for
// a missing folder, 5 otherwise, box and stop; CONSEPT of another version:
// 252). Every other table is opened, its missing index built; a missing table
// is created empty when the user says yes to 3100/3101, else 3102 and stop.
void OpenOrCreateTables(const std::string& dbPath, AdminTables& tables);

// Settings of FIRM by key: the answer trimmed and converted; the default when
// the record is missing or the answer does not convert.
int32_t ReadSettingInt(TableHandle& firm, int64_t key, int32_t fallback);
int64_t ReadSettingLong(TableHandle& firm, int64_t key, int64_t fallback);
// The answer as stored (not trimmed); the default when the record is missing.
std::string ReadSettingText(TableHandle& firm, int64_t key, const std::string& fallback);
// The answer converted to the type of `fallback` ('C' gives it as stored).
Value ReadSettingValue(TableHandle& firm, int64_t key, const Value& fallback);

// An operation-code range is its "from" and "to" answers, or "from,to" in
// the first of them.
EnterpriseSettings ReadEnterpriseSettings(TableHandle& firm);
OperationPlaces FindOperationPlaces(TableHandle& firm, const EnterpriseSettings& s);
NumberPairs ReadNumberPairs(TableHandle& firm, const EnterpriseSettings& s);

// The first record of the run, in record order up to the last key, whose
// four fields are integers and whose code is `code`: its a, b and c.
bool FindOperationPlace(TableHandle& firm, const OperationPlaces& places, int32_t code,
                        std::array<int32_t, 3>& place);

// 1, 2 or 3 by the settings' code ranges (the first matching range wins), else 0.
int OperationClass(const EnterpriseSettings& s, int32_t code);

}  // namespace sovir
