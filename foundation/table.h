// Keyed tables: a data file NAME.DAT searched through its B+-tree index
// NAME.IDX (and optionally one additional index over another key).
//
// Index file (little-endian). Header, 512 bytes:
//   offset size
//    0      4   magic 0x3F2E1D0C
//    4      2   format version, 302
//    6      4   date stamp of the data file when the index was built
//   10      2   record size of the data file (0 = variable-length)
//   12      2   reserved, ignored by readers
//   14    498   0
// Then 512-byte blocks; block b at byte 512 + 512*b; block 0 is the root:
//    0      1   level: 0 leaf, a parent is its children's level + 1
//    1      1   entries in use, 0..42
//    2  42*12   entries: signed 64-bit key, 32-bit pointer
//  506      5   0
//  511      1   check byte: ~byte 0
// In a leaf the pointer is the record address (record number, or offset of
// the length prefix counted from byte 32 for variable-length files); in a
// parent, entry i's key is the last key of child i and its pointer the
// child's block number. At most 5 levels.
//
// Searches go through six process-wide cursor slots with five cached blocks
// each (one per tree level); a seventh (table, index) pair takes over the
// least recently used slot. A damaged index (bad level, count, check byte)
// gives error 252; a block or a record beyond the end of its file 100.
//
// Not thread-safe: the slots and the pending error are process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/recordfile.h"

namespace sovir {

constexpr uint32_t kIndexMagic = 0x3F2E1D0C;
constexpr int kBlockSize = 512;
constexpr int kMaxEntries = 42;
constexpr int kMaxLevels = 5;
constexpr int kCursorSlots = 6;

struct IndexHeader {
  uint32_t magic = kIndexMagic;
  uint16_t version = kFormatVersion;
  uint32_t dateStamp = 0;
  uint16_t recordSize = 0;
  uint16_t reserved = 0;

  void Encode(uint8_t out[kBlockSize]) const;
  static IndexHeader Decode(const uint8_t in[kBlockSize]);
};

// A saved position of the additional index (27 bytes on disk).
struct CursorPath {
  uint8_t currentBlock = 0;  // cache block of the leaf, 0 = no position
  uint8_t currentEntry = 0;
  uint32_t block[kMaxLevels] = {};
  uint8_t entry[kMaxLevels] = {};
};

struct TableHandle {
  uint8_t number = 0;  // display name 2800 + number, for %B
  RecordFile data;
  RecordFile index;
  RecordFile extraIndex;
  uint8_t extraSlot = 0;  // cursor slot of the additional index, 0 none
  uint8_t mainSlot = 0;   // cursor slot of the main index, 0 none
  bool variable = false;
  int64_t unread = 0;  // bytes of the last record left unread
  // The key the index entry that positioned the data file names, checked
  // against the record the next ReadRecord reads: an index left over from
  // another version of the data file must never hand out another record.
  int64_t expectedKey = 0;
  int8_t expectedKeyAt = -1;  // byte offset of that key in the record; -1 no check
  int8_t expectedSelector = 0;
};

// Byte offset of KMSTRUCT2's key in a record: the additional index of the
// kit structure is over the parent key.
constexpr int kExtraIndexKeyOffset = 8;

void OpenTable(TableHandle& t, int number, const std::string& base);
void OpenExtraIndex(TableHandle& t, const std::string& name);
void CloseTable(TableHandle& t);
bool IsTableOpen(const TableHandle& t);

// Positions at the first entry whose key is not less than `key` (selector 0
// main index, 1 additional index); returns the found key through `key`.
bool FindKey(TableHandle& t, int64_t& key, int selector);
bool FindExactKey(TableHandle& t, int64_t key, int selector);
bool NextKey(TableHandle& t, CursorPath& path);
void SaveCursor(TableHandle& t, CursorPath& path);
void RestoreCursor(TableHandle& t, const CursorPath& path);

// Reads the record at the data file's position into `buffer` of `size`
// bytes; `size` becomes the number of bytes read. A record reached through
// the main index whose key is not the entry's key: the index does not match
// the file (251).
void ReadRecord(TableHandle& t, void* buffer, size_t& size);
void SeekRecordNo(TableHandle& t, int64_t n);
int64_t RecordNo(TableHandle& t);
int64_t RawFilePos(TableHandle& t);
bool TableAtEnd(TableHandle& t);

// Forgets every slot's owner and cached blocks (program start, tests).
void ResetCursorSlots();

// Reads block `b` of an open index file into `out` and checks its level,
// count and check byte; false (with error 252 or 100 reported) when damaged.
bool ReadIndexBlock(RecordFile& index, uint32_t b, uint8_t out[kBlockSize]);
// The same without a copy when the index is memory-mapped: the checked
// block's bytes, in the map or in `scratch`; null after a reported error.
const uint8_t* IndexBlockAt(RecordFile& index, uint32_t b, uint8_t scratch[kBlockSize]);

}  // namespace sovir
