// The index builder: scans a data file, sorts (key, address) entries and
// writes the B+-tree bottom-up (layout in table.h). The new index is written
// to a temporary file beside the data file, flushed and renamed over the old
// index, so a failed build never leaves a half-written index behind.
//
// Entries with equal keys are kept in address order. Table size is bounded
// only by the format: fewer than 42^5 entries, addresses below 4 GiB.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/recordfile.h"

namespace sovir {

// The index file name of a data file: its name up to the extension, then
// `suffix` and ".IDX" ("/db/KMSTRUCT.DAT", "2" -> "/db/KMSTRUCT2.IDX").
std::string IndexNameFor(const std::string& dataName, const std::string& suffix);

// Builds the index of the open data file `data` with the key at `keyOffset`
// bytes into each record (variable-length records only; 0 for the main
// index). Reports errors through CheckError; the data file's position is
// not kept.
void BuildIndex(RecordFile& data, uint32_t keyOffset, const std::string& suffix);

// The two halves of BuildIndex, for a writer that must put a data file and
// its index in place together: BuildIndexTemp writes the complete index of
// `data` to a temporary file beside `target` and returns its name ("" after
// a reported error); InstallIndex renames it over `target` and syncs the
// folder (with an error pending it only deletes the temporary file).
std::string BuildIndexTemp(RecordFile& data, uint32_t keyOffset, const std::string& target);
void InstallIndex(const std::string& tempName, const std::string& target);

// Uncached lookup in the main index of the data file `dataName`: true with
// the record address when `key` is present.
bool FindRecordAddress(const std::string& dataName, int64_t key, uint32_t& address);

}  // namespace sovir
