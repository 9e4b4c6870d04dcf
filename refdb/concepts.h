// Concept lookups on the open CONSEPT and CONSVAL tables: the description
// of a concept by its code, its name and label, and its list of admissible
// values as the workstation offers it. Layouts: refdb/records_concepts.h.
//
// Like every table operation these do nothing while an error is pending and
// leave a read error pending for the caller. Not thread-safe (the tables'
// cursors and the message parameters are process-wide).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/table.h"
#include "refdb/records_concepts.h"

namespace sovir {

// The technical integer concept, which has no record.
constexpr int64_t kTechnicalConcept = 65530;
// Buffers the workstation reads the records with.
constexpr size_t kConceptBufferSize = 99;
constexpr size_t kValueListBufferSize = 146;

// The concept's record; code 65530 without reading the table. None when the
// code has no record, or its record does not fit the layout.
std::optional<ConseptRecord> ReadConcept(TableHandle& consept, int64_t code);
// The name, or the empty text.
std::string ConceptName(TableHandle& consept, int64_t code);
// "(" + code + ") " + name.
std::string ConceptLabel(TableHandle& consept, int64_t code);

struct ValueListEntry {
  std::string text;  // the value (R and O with five decimals), padded, "| comment"
  int64_t recordNo;  // where the record lies, to read the chosen value back exactly
};

// The concept's value list: None unless the concept has a list (byte 10 is
// 2) and a record with key code * 1000 exists. Records are read in file
// order while their keys run code * 1000, + 1, + 2, ...: a gap, another key,
// a damaged record or the end of the table ends the list. %K is kept.
std::optional<std::vector<ValueListEntry>> ReadValueList(TableHandle& consval,
                                                         const ConseptRecord& description);

// Width the values of a list are padded to: I and K one more than the
// longer of their limits' decimal forms, R and O 15, C none.
int ValueListWidth(const ConseptRecord& description);

}  // namespace sovir
