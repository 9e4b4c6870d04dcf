// Saving the tables whose write order is more than "the editor's records in
// key order": MATERIAL (dictionaries first), KMSTRUCT (hidden nodes copied),
// KMLINK (one transition's entries replaced) and SLIDES (4-byte prefixes).
// Each has a builder over plain data, which the tests check directly, and a
// wrapper that reads the old file, builds and rewrites the table. Builders
// refuse what would break the file's key order or lose a record; wrappers
// return that refusal and leave the file alone. File errors go through
// CheckError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "refdb/records_components.h"
#include "refdb/records_equipment.h"
#include "refdb/tablewriter.h"

namespace sovir {

struct SaveRecords {
  std::vector<Payload> records;  // in the order they are written
  std::string error;             // empty on success
  bool Ok() const { return error.empty(); }
};

// --- MATERIAL --------------------------------------------------------------

struct MaterialLists {
  std::vector<MaterialRecord> kinds;      // keys 100..300, in list order
  std::vector<MaterialRecord> blanks;     // keys 301..999, in list order
  std::vector<MaterialRecord> grades;     // keys 2000..9999, in list order
  std::vector<MaterialRecord> materials;  // any order
};

// The hidden sort column of the material list: the key as 10 digits.
std::string MaterialKeyColumn(int64_t key);
// The three dictionaries in their list order, then the materials ordered by
// their key column.
SaveRecords MaterialSaveRecords(const MaterialLists& lists);
std::string SaveMaterials(const std::string& dataName, const MaterialLists& lists);

// --- KMSTRUCT --------------------------------------------------------------

// Node keys from here on are neither shown nor changed by the kit editor.
constexpr int64_t kHiddenKitKeys = 1000000000000000;

// The editor's nodes (keys below 10^15) sorted by key, each written as
// 38 + name length bytes, then the old records of keys 10^15 and above
// unchanged, in their old order.
SaveRecords KitStructureSaveRecords(const std::vector<KmstructRecord>& nodes,
                                    const std::vector<Payload>& old);
// Rewrites KMSTRUCT.DAT; both indexes are rebuilt.
std::string SaveKitStructure(const std::string& dataName, const std::vector<KmstructRecord>& nodes);

// --- KMLINK ----------------------------------------------------------------

constexpr int64_t kKitLinksPerTransition = 100000;

// The records of transition T (keys T*100000 .. T*100000+99999) replaced by
// `entries` (keys in that range, numbered by the editor, gaps allowed); every
// other record kept; the whole in key order.
SaveRecords TransitionKitLinksSaveRecords(const std::vector<Payload>& old, int64_t transition,
                                          const std::vector<KmlinkRecord>& entries);
std::string SaveTransitionKitLinks(const std::string& dataName, int64_t transition,
                                   const std::vector<KmlinkRecord>& entries);

// --- SLIDES ----------------------------------------------------------------

// Whole slide payloads (218-byte head + picture) in key order.
SaveRecords SlideSaveRecords(const std::vector<Payload>& slides);
// Written with 4-byte length prefixes: a picture easily exceeds 64K.
std::string SaveSlides(const std::string& dataName, const std::vector<Payload>& slides);

}  // namespace sovir
