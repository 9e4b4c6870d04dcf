// The five writers of the link file (LINK). Each editor owns one key range;
// it builds the new file from its own records plus every other record of the
// old file, so that no record outside its range is ever dropped or doubled.
//
//   operations list   writes K and K + 2000000 of every listed operation;
//                     removes deleted operations from menu keys 1000000..1999998
//   transitions list  removes deleted transitions from keys 1..999998
//   equipment list    removes deleted equipment from keys 2000000 upwards
//   macro-transitions writes keys 100000..999998
//   operations menu   writes 1000000..1999998 and changed transition menus
//
// Keys 999999 and 1999999 belong to nobody and are always copied unchanged.
// Records copied without a removal keep their bytes exactly; the result is in
// ascending key order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "refdb/records_operations.h"
#include "refdb/tablewriter.h"

namespace sovir {

constexpr int64_t kMacroFirst = 100000;
constexpr int64_t kMacroLast = 999998;
constexpr int64_t kLinkUnownedLow = 999999;
constexpr int64_t kMenuRoot = 1000000;
constexpr int64_t kMenuGroupLast = 1999998;
constexpr int64_t kLinkUnownedHigh = 1999999;
constexpr int64_t kEquipmentListBase = 2000000;
constexpr int64_t kOperationLast = 99999;

struct LinkWriteResult {
  std::vector<Payload> records;  // ascending key order
  std::string error;             // empty on success; records are then unusable
  bool Ok() const { return error.empty(); }
};

// Inserts `entry` before position `at` (clamped to the end). A record that
// would exceed 880 entries loses its last entry. Returns the dropped entry.
std::optional<LinkEntry> InsertLinkEntry(LinkRecord& record, size_t at, const LinkEntry& entry);

// For every key in `removed`, in turn, deletes the first entry with that key
// (of kind `onlyKind` when given). Returns the number of entries deleted.
size_t RemoveLinkEntries(LinkRecord& record, const std::vector<int64_t>& removed,
                         std::optional<uint8_t> onlyKind = std::nullopt);

struct OperationListLinks {
  std::vector<int64_t> operations;  // codes in the list when saved
  std::vector<int64_t> deleted;     // codes deleted since the list was opened
  // Operation K' copied (or moved) from K: K' -> K. Its transition menu and
  // equipment list are taken from K unless the editor changed K' itself.
  std::map<int64_t, int64_t> copiedFrom;
  // Transition menus and equipment lists changed in the editor, by LINK key.
  std::map<int64_t, LinkRecord> changed;
};
LinkWriteResult WriteOperationListLinks(const std::vector<Payload>& old,
                                        const OperationListLinks& edit);

LinkWriteResult WriteTransitionListLinks(const std::vector<Payload>& old,
                                         const std::vector<int64_t>& deletedTransitions);

LinkWriteResult WriteEquipmentListLinks(const std::vector<Payload>& old,
                                        const std::vector<int64_t>& deletedEquipment);

// `macros`: every macro-transition of the editor, keys 100000..999998.
LinkWriteResult WriteMacroLinks(const std::vector<Payload>& old,
                                const std::vector<LinkRecord>& macros);

// `menu`: the root and every group, keys 1000000..1999998; `changedMenus`:
// transition menus (keys 1..99999) changed in the menu editor.
LinkWriteResult WriteOperationsMenuLinks(const std::vector<Payload>& old,
                                         const std::vector<LinkRecord>& menu,
                                         const std::vector<LinkRecord>& changedMenus);

// Reads the open LINK data file whole, builds the new records with `build`
// and rewrites the table. Returns the builder's error, if any, and writes
// nothing then. File errors go through CheckError.
std::string RewriteLink(RecordFile& link,
                        const std::function<LinkWriteResult(const std::vector<Payload>&)>& build);

}  // namespace sovir
