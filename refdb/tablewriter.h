// Rewriting a reference table whole, the only way tables change: the records
// go to a temporary file in the database folder and its indexes are built
// over it (for an empty table too; for KMSTRUCT the second index over the
// parent key as well) into temporary files; then the old indexes are
// removed, the data file renamed over the old one, and the new indexes
// renamed in. A stop at any point leaves the old table, the new one, or a
// data file without an index (refused on opening until it is indexed again);
// never an index beside data it was not built over. Temporary files that a
// stopped writer left in the folder are removed first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/recordfile.h"

namespace sovir {

using Payload = std::vector<uint8_t>;

struct TableWriteOptions {
  bool longPrefix = false;  // 4-byte length prefixes (SLIDES)
  // When set, this header is written as it stands (svdb load restores a
  // dumped table byte for byte); otherwise the administrator's header:
  // version 302, the new file's date stamp, everything else 0.
  const DataHeader* header = nullptr;
};

// Rewrites the open data file `data` (opened exclusively) from `payloads`, in
// their order, and rebuilds its indexes. `data` stays open on the new file.
// Errors go through CheckError; a payload too long for its length prefix is
// error 256.
void RewriteTable(RecordFile& data, const std::vector<Payload>& payloads,
                  const TableWriteOptions& options = {});

// The same for a table given by its data file name, which is created when
// missing and closed again afterwards.
void WriteTableFile(const std::string& dataName, const std::vector<Payload>& payloads,
                    const TableWriteOptions& options = {});

// Tests only: called at each step of RewriteTable ("data written",
// "indexes built", "old indexes removed", "data renamed", "index renamed"),
// so that a stop can be forced at a chosen point.
using TableWriteHook = void (*)(const char* point);
void SetTableWriteHook(TableWriteHook hook);

// Reads every payload of a variable-length data file in file order.
std::vector<Payload> ReadAllPayloads(RecordFile& data);

}  // namespace sovir
