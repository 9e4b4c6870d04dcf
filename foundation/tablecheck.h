// Verification of a table's files without trusting them: the data header,
// the index header and stamp, the whole tree (levels, counts, check bytes,
// ascending keys, each parent key equal to its child's last key, no block
// reached twice or left unreached) and that every record is indexed exactly
// once with its own key. Used by `svdb check` and the administrator.
// Reads through plain file access; reports problems as English text lines
// and never touches the pending error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sovir {

struct TableCheckResult {
  int64_t records = 0;
  std::vector<std::string> problems;
  bool Sound() const { return problems.empty(); }
};

// Checks `dataName` (a NAME.DAT path) against the index `indexName` built
// with the key at `keyOffset` bytes into each variable-length record.
void CheckIndexFile(const std::string& dataName, const std::string& indexName, uint32_t keyOffset,
                    TableCheckResult& result);

// Checks the table at `base` (folder + NAME, no extension): NAME.DAT with
// NAME.IDX, and for KMSTRUCT also KMSTRUCT2.IDX over the key at offset 8.
TableCheckResult CheckTable(const std::string& base);

}  // namespace sovir
