// Value blocks: the one layout of a plan line's values, on disk and in the
// concept context alike.
//
//   offset size
//    0      1   kind: the line kind, 0 plan options, 5 part-model surface
//    1      2   L, length of the entries in bytes (unsigned, at most 65000)
//    3      L   entries, in the order they were added
//
// An entry is: entry size (2 bytes, = value length + 4), concept code
// (2 bytes), the typed value (foundation/values.h). A code occurs at most
// once in a block. In a file each block is followed by a 2-byte checksum:
// the sum of its 3 + L bytes as unsigned bytes, modulo 65536.
//
// Blocks read from files are walked defensively: an entry whose size is
// below 4 or runs past L ends the walk, and a value is taken only when its
// bytes make a whole typed value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/values.h"

namespace sovir {

constexpr size_t kBlockHeadSize = 3;
constexpr size_t kMaxBlockEntries = 65000;
constexpr size_t kEntryHeadSize = 4;

// Line kinds (and the two block kinds that are not lines).
enum LineKind : uint8_t {
  kOptionsKind = 0,
  kSurfaceKind = 5,
  kPartDataKind = 10,
  kTitleKind = 11,
  kOperationKind = 20,
  kEquipmentKind = 30,
  kTransitionKind = 40,
  kSubOperationBeginKind = 41,
  kSubOperationEndKind = 42,
  kToolKind = 50,
  kKitEntryKind = 60,
  kRegimeKind = 70,
  kOperationEndKind = 255,
};

struct ValueBlock {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kBlockHeadSize, 0);  // head + entries

  uint8_t Kind() const { return bytes[0]; }
  uint16_t Length() const { return static_cast<uint16_t>(bytes[1] | (bytes[2] << 8)); }
  size_t Size() const { return kBlockHeadSize + Length(); }
  std::span<const uint8_t> Entries() const { return {bytes.data() + kBlockHeadSize, Length()}; }
};

// One entry found in a block: its code, where it starts in the entries, its
// size, and the value.
struct BlockEntry {
  uint16_t code = 0;
  size_t offset = 0;  // from the start of the entries
  uint16_t size = 0;  // entry size (value length + 4)
  Value value;
};

void InitBlock(ValueBlock& b, uint8_t kind);
// Appends an entry; code 0 adds nothing. False (nothing added) when the
// entries would pass 65000 bytes or the value is not a typed value.
bool AddEntry(ValueBlock& b, uint16_t code, const Value& v);
std::optional<Value> FindEntry(const ValueBlock& b, uint16_t code);
// Removes the entry with the code, closing the gap; false when none.
bool DeleteEntry(ValueBlock& b, uint16_t code);
bool SetEntry(ValueBlock& b, uint16_t code, const Value& v);
// The entry after `after` (the first when null), none at the end.
std::optional<BlockEntry> NextEntry(const ValueBlock& b, const BlockEntry* after);
void CopyBlock(ValueBlock& destination, const ValueBlock& b);

// Walks the entries of raw entry bytes. `visit(entry)` returns false to end
// the walk. Returns false when the bytes are not a sequence of whole entries.
template <class F>
bool WalkEntries(std::span<const uint8_t> entries, F&& visit);

// Sets a block from raw bytes (head + L entries); false when the head's L
// does not match the bytes.
bool BlockFromBytes(std::span<const uint8_t> bytes, ValueBlock& out);
uint16_t BlockChecksum(std::span<const uint8_t> bytes);

// --- implementation of the template ---

bool DecodeEntryAt(std::span<const uint8_t> entries, size_t offset, BlockEntry& out, bool& whole);

template <class F>
bool WalkEntries(std::span<const uint8_t> entries, F&& visit) {
  size_t offset = 0;
  while (offset < entries.size()) {
    BlockEntry e;
    bool whole = false;
    if (!DecodeEntryAt(entries, offset, e, whole)) return false;
    if (whole && !visit(e)) return true;
    offset += e.size;
  }
  return true;
}

}  // namespace sovir
