#include "foundation/table.h"

#include <cstring>

#include "foundation/bytes.h"
#include "foundation/messages.h"

namespace sovir {
namespace {

constexpr int kCacheBlocks = kCursorSlots * kMaxLevels;

// A cached block: its bytes are either in `own` or, for a memory-mapped
// index, read in place from the map (after the same checks).
struct CacheBlock {
  uint8_t own[kBlockSize];
  const uint8_t* data = own;
  int64_t number = -1;  // block number held, -1 when empty
  int8_t cursor = -1;   // entry index on the search path, -1 none

  void Invalidate() {
    data = own;
    own[0] = 0xFF;
    number = -1;
  }
};

struct Slot {
  TableHandle* owner = nullptr;
  int selector = 0;
  int age = 0;
  int first = 0;  // index of the first cache block (1-based)
  int currentBlock = 0;
  int currentEntry = 0;
};

// Index 0 of both arrays is unused so that the numbers match the slot and
// cache-block numbers of the saved cursor paths.
CacheBlock gCache[kCacheBlocks + 1];
Slot gSlots[kCursorSlots + 1];
bool gSlotsReady = false;

void InitSlots() {
  for (int s = 1; s <= kCursorSlots; ++s) {
    gSlots[s] = Slot{};
    gSlots[s].age = s;
    gSlots[s].first = 1 + kMaxLevels * (s - 1);
  }
  for (auto& b : gCache) {
    b.Invalidate();
    b.cursor = -1;
  }
  gSlotsReady = true;
}

inline int Level(const uint8_t* b) {
  return b[0];
}
inline int Count(const uint8_t* b) {
  return b[1];
}
inline int64_t EntryKey(const uint8_t* b, int i) {
  return GetI64(b + 2 + 12 * i);
}
inline uint32_t EntryPtr(const uint8_t* b, int i) {
  return GetU32(b + 2 + 12 * i + 8);
}

// Gets the slot of (t, selector); `isNew` tells whether it was reassigned.
int GetSlot(TableHandle& t, int selector, bool& isNew) {
  if (!gSlotsReady) InitSlots();
  uint8_t& own = selector == 0 ? t.mainSlot : t.extraSlot;
  int s = own;
  isNew = false;
  if (s == 0 || gSlots[s].owner != &t || gSlots[s].selector != selector) {
    for (s = 1; s <= kCursorSlots; ++s)
      if (gSlots[s].age == kCursorSlots) break;
    Slot& sl = gSlots[s];
    sl.owner = &t;
    sl.selector = selector;
    sl.currentBlock = 0;
    sl.currentEntry = 0;
    for (int i = 0; i < kMaxLevels; ++i) gCache[sl.first + i].Invalidate();
    own = static_cast<uint8_t>(s);
    isNew = true;
  }
  int age = gSlots[s].age;
  if (age != 1) {
    for (int o = 1; o <= kCursorSlots; ++o)
      if (gSlots[o].age < age) ++gSlots[o].age;
    gSlots[s].age = 1;
  }
  return s;
}

RecordFile& IndexOf(TableHandle& t, int selector) {
  return selector == 0 ? t.index : t.extraIndex;
}

// Reads and checks block `number` into `c`.
bool Fetch(RecordFile& index, uint32_t number, CacheBlock& c) {
  c.Invalidate();
  const uint8_t* p = IndexBlockAt(index, number, c.own);
  if (!p) return false;
  c.data = p;
  c.number = number;
  return true;
}

// Loads block `number` into cache block `cb` unless it is there already.
bool Load(RecordFile& index, int cb, uint32_t number) {
  CacheBlock& c = gCache[cb];
  if (c.number == static_cast<int64_t>(number)) return true;
  if (!Fetch(index, number, c)) return false;
  c.cursor = -1;
  return true;
}

void PositionData(TableHandle& t, uint32_t address, int64_t key, int selector) {
  if (t.variable)
    t.data.pos = kDataHeaderSize + static_cast<uint64_t>(address);
  else
    SeekRecordNo(t.data, address);
  t.unread = 0;
  // The main index is over the key at byte 0 by the format; where the key
  // of an additional index lies only its builder knows, so it is not checked.
  t.expectedKey = key;
  t.expectedKeyAt = static_cast<int8_t>(selector == 0 ? 0 : -1);
  t.expectedSelector = static_cast<int8_t>(selector);
}

void Damaged(RecordFile& f) {
  Msg().currentFile = f.name;
  Msg().currentFileKind = f.kind;
  CheckError(252);
}

}  // namespace

void IndexHeader::Encode(uint8_t out[kBlockSize]) const {
  std::memset(out, 0, kBlockSize);
  PutU32(out, magic);
  PutU16(out + 4, version);
  PutU32(out + 6, dateStamp);
  PutU16(out + 10, recordSize);
  PutU16(out + 12, reserved);
}

IndexHeader IndexHeader::Decode(const uint8_t in[kBlockSize]) {
  IndexHeader h;
  h.magic = GetU32(in);
  h.version = GetU16(in + 4);
  h.dateStamp = GetU32(in + 6);
  h.recordSize = GetU16(in + 10);
  h.reserved = GetU16(in + 12);
  return h;
}

const uint8_t* IndexBlockAt(RecordFile& index, uint32_t b, uint8_t scratch[kBlockSize]) {
  if (ErrorPending()) return nullptr;
  const uint8_t* p = scratch;
  uint64_t at = kBlockSize + static_cast<uint64_t>(b) * kBlockSize;
  if (index.map && at + kBlockSize <= index.size) {
    p = index.map + at;
  } else {
    SeekRecordNo(index, static_cast<int64_t>(b));
    ReadRecordsExact(index, scratch, 1);
    if (ErrorPending()) return nullptr;
  }
  if (p[0] >= kMaxLevels || p[1] > kMaxEntries || p[511] != static_cast<uint8_t>(~p[0])) {
    Damaged(index);
    return nullptr;
  }
  return p;
}

bool ReadIndexBlock(RecordFile& index, uint32_t b, uint8_t out[kBlockSize]) {
  const uint8_t* p = IndexBlockAt(index, b, out);
  if (p && p != out) std::memcpy(out, p, kBlockSize);
  return p != nullptr;
}

void ResetCursorSlots() {
  InitSlots();
}

namespace {

// Opens an index file of the table and checks its magic and version (252).
bool OpenIndexFile(RecordFile& f, const std::string& name, IndexHeader& ih) {
  OpenRecordFile(f, 0, name, kBlockSize, kBlockSize);
  if (ErrorPending()) return false;
  uint8_t head[kBlockSize];
  ReadHeader(f, head);
  if (ErrorPending()) return false;
  ih = IndexHeader::Decode(head);
  if (ih.version != kFormatVersion || ih.magic != kIndexMagic) {
    Damaged(f);
    return false;
  }
  return true;
}

// Compares the open data file with an index built over it: the date stamp
// (251), the data file's version and the record size (252). `shown` is the
// file the message names.
void CheckAgainstData(TableHandle& t, const IndexHeader& ih, const RecordFile& shown) {
  DataHeader h;
  ReadDataHeader(t.data, h);
  if (ErrorPending()) return;
  uint32_t stamp = h.dateStamp != 0 ? h.dateStamp : FileDosStamp(t.data.fd);
  Msg().currentFile = shown.name;
  Msg().currentFileKind = shown.kind;
  if (stamp != ih.dateStamp) {
    CheckError(251);
    return;
  }
  // An index that disagrees on the record size would search at wrong
  // addresses: treat it as one of another format.
  if (h.version != kFormatVersion || ih.recordSize != h.recordSize) CheckError(252);
}

}  // namespace

void OpenTable(TableHandle& t, int number, const std::string& base) {
  if (ErrorPending()) return;
  IndexHeader ih;
  t.number = static_cast<uint8_t>(number);
  Msg().currentTable = number;
  t.mainSlot = t.extraSlot = 0;
  if (!OpenIndexFile(t.index, base + ".IDX", ih)) return;
  t.variable = ih.recordSize == 0;
  OpenDataFile(t.data, 0, base + ".DAT");
  if (ErrorPending()) {
    // Close the index again, but leave %F naming the data file that failed.
    int code = TakeError();
    std::string failed = Msg().currentFile;
    int failedKind = Msg().currentFileKind;
    CloseRecordFile(t.index);
    TakeError();
    Msg().currentFile = failed;
    Msg().currentFileKind = failedKind;
    SetPendingError(code);
    return;
  }
  CheckAgainstData(t, ih, t.data);
  if (ErrorPending()) return;
  SeekRecordNo(t.data, 0);
  t.unread = 0;
}

void OpenExtraIndex(TableHandle& t, const std::string& name) {
  if (ErrorPending()) return;
  if (!t.data.IsOpen()) {
    CheckError(254);
    return;
  }
  t.extraSlot = 0;
  IndexHeader ih;
  if (!OpenIndexFile(t.extraIndex, name, ih)) return;
  CheckAgainstData(t, ih, t.extraIndex);
}

void CloseTable(TableHandle& t) {
  if (ErrorPending()) return;
  CloseRecordFile(t.data);
  CloseRecordFile(t.index);
  if (t.extraIndex.IsOpen()) CloseRecordFile(t.extraIndex);
  for (int s = 1; s <= kCursorSlots && gSlotsReady; ++s)
    if (gSlots[s].owner == &t) gSlots[s].owner = nullptr;
  t.mainSlot = t.extraSlot = 0;
}

bool IsTableOpen(const TableHandle& t) {
  return t.data.IsOpen();
}

bool FindKey(TableHandle& t, int64_t& key, int selector) {
  if (ErrorPending()) return false;
  Msg().currentTable = t.number;
  Msg().currentKey = key;
  RecordFile& index = IndexOf(t, selector);
  if (!index.IsOpen() || !t.data.IsOpen()) {
    CheckError(6);
    return false;
  }
  bool isNew;
  Slot& sl = gSlots[GetSlot(t, selector, isNew)];
  if (sl.currentBlock != 0) {
    const CacheBlock& c = gCache[sl.currentBlock];
    if (sl.currentEntry < Count(c.data) && Level(c.data) == 0 &&
        EntryKey(c.data, sl.currentEntry) == key) {
      PositionData(t, EntryPtr(c.data, sl.currentEntry), key, selector);
      return true;
    }
  }
  sl.currentBlock = 0;
  uint32_t number = 0;
  int cb = sl.first;
  int expectLevel = -1;
  for (;;) {
    if (!Load(index, cb, number)) return false;
    CacheBlock& c = gCache[cb];
    int level = Level(c.data);
    if (expectLevel >= 0 && level != expectLevel) {
      c.Invalidate();
      Damaged(index);
      return false;
    }
    int n = Count(c.data);
    // First entry not less than the key; entries of a block ascend.
    int i = 0, hi = n;
    while (i < hi) {
      int mid = (i + hi) / 2;
      if (EntryKey(c.data, mid) < key)
        i = mid + 1;
      else
        hi = mid;
    }
    if (i >= n) return false;
    c.cursor = static_cast<int8_t>(i);
    if (level == 0) {
      sl.currentBlock = cb;
      sl.currentEntry = i;
      key = EntryKey(c.data, i);
      Msg().currentKey = key;
      PositionData(t, EntryPtr(c.data, i), key, selector);
      return true;
    }
    if (cb == sl.first + kMaxLevels - 1) {  // deeper than five levels
      Damaged(index);
      return false;
    }
    number = EntryPtr(c.data, i);
    expectLevel = level - 1;
    ++cb;
  }
}

bool FindExactKey(TableHandle& t, int64_t key, int selector) {
  int64_t k = key;
  return FindKey(t, k, selector) && k == key;
}

void SaveCursor(TableHandle& t, CursorPath& path) {
  bool isNew;
  Slot& sl = gSlots[GetSlot(t, 1, isNew)];
  if (isNew) {
    path.currentBlock = 0;
    return;
  }
  path.currentBlock = static_cast<uint8_t>(sl.currentBlock);
  path.currentEntry = static_cast<uint8_t>(sl.currentEntry);
  for (int l = 0; l < kMaxLevels; ++l) {
    const CacheBlock& c = gCache[sl.first + l];
    path.block[l] = static_cast<uint32_t>(c.number < 0 ? 0 : c.number);
    path.entry[l] = static_cast<uint8_t>(c.cursor);
  }
}

void RestoreCursor(TableHandle& t, const CursorPath& path) {
  if (ErrorPending()) return;
  bool isNew;
  Slot& sl = gSlots[GetSlot(t, 1, isNew)];
  sl.currentBlock = 0;
  if (path.currentBlock == 0 || path.currentBlock > kCacheBlocks) return;
  // The path names the leaf by its cache block; only its depth below the
  // slot's first block matters, since the slot may have moved.
  int depth = (path.currentBlock - 1) % kMaxLevels;
  for (int l = 0; l <= depth; ++l) {
    CacheBlock& c = gCache[sl.first + l];
    if (isNew || c.number != static_cast<int64_t>(path.block[l])) {
      if (!Fetch(t.extraIndex, path.block[l], c)) return;
    }
    // A path that does not fit the tree (an entry beyond the block, a level
    // that does not descend to a leaf, a child the parent does not name)
    // leaves the cursor without a position.
    int level = Level(c.data);
    bool fits =
        path.entry[l] < Count(c.data) && level == depth - l &&
        (l == 0 || EntryPtr(gCache[sl.first + l - 1].data, path.entry[l - 1]) == path.block[l]);
    if (!fits) return;
    c.cursor = static_cast<int8_t>(path.entry[l]);
  }
  if (path.currentEntry != path.entry[depth]) return;
  sl.currentBlock = sl.first + depth;
  sl.currentEntry = path.currentEntry;
}

bool NextKey(TableHandle& t, CursorPath& path) {
  if (ErrorPending()) return false;
  Msg().currentTable = t.number;
  if (!t.extraIndex.IsOpen()) {
    CheckError(6);
    return false;
  }
  RestoreCursor(t, path);
  if (ErrorPending()) return false;
  bool isNew;
  Slot& sl = gSlots[GetSlot(t, 1, isNew)];
  if (sl.currentBlock == 0) {
    path.currentBlock = 0;
    return false;
  }
  int cb = sl.currentBlock;
  while (gCache[cb].cursor + 1 >= Count(gCache[cb].data)) {
    if (cb == sl.first) {
      sl.currentBlock = 0;
      path.currentBlock = 0;
      return false;
    }
    --cb;
  }
  ++gCache[cb].cursor;
  while (Level(gCache[cb].data) != 0) {
    CacheBlock& parent = gCache[cb];
    if (cb == sl.first + kMaxLevels - 1 || parent.cursor < 0) {
      Damaged(t.extraIndex);
      return false;
    }
    uint32_t child = EntryPtr(parent.data, parent.cursor);
    int parentLevel = Level(parent.data);
    ++cb;
    CacheBlock& c = gCache[cb];
    if (!Fetch(t.extraIndex, child, c)) return false;
    c.cursor = 0;
    if (Level(c.data) != parentLevel - 1 || Count(c.data) == 0) {
      c.Invalidate();
      Damaged(t.extraIndex);
      return false;
    }
  }
  CacheBlock& leaf = gCache[cb];
  sl.currentBlock = cb;
  sl.currentEntry = leaf.cursor;
  SaveCursor(t, path);
  Msg().currentKey = EntryKey(leaf.data, leaf.cursor);
  PositionData(t, EntryPtr(leaf.data, leaf.cursor), EntryKey(leaf.data, leaf.cursor), 1);
  return true;
}

namespace {

// The record read must carry the key of the index entry that led to it;
// only the first read after a positioning is checked.
void CheckExpectedKey(TableHandle& t, const uint8_t* record, size_t size) {
  int at = t.expectedKeyAt;
  t.expectedKeyAt = -1;
  if (at < 0 || size < static_cast<size_t>(at) + 8) return;
  if (GetI64(record + at) != t.expectedKey) {
    // Named as the opening's stamp check names them.
    const RecordFile& shown = t.expectedSelector == 0 ? t.data : t.extraIndex;
    Msg().currentKey = t.expectedKey;
    Msg().currentFile = shown.name;
    Msg().currentFileKind = shown.kind;
    CheckError(251);
  }
}

}  // namespace

void ReadRecord(TableHandle& t, void* buffer, size_t& size) {
  if (ErrorPending()) return;
  Msg().currentTable = t.number;
  RecordFile& f = t.data;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (!t.variable) {
    if (f.recordSize > size) {
      CheckError(253);
      return;
    }
    ReadRecordsExact(f, out, 1);
    if (ErrorPending()) return;
    if (f.recordSize >= 8) Msg().currentKey = GetI64(out);
    t.unread = 0;
    size = f.recordSize;
    CheckExpectedKey(t, out, size);
    return;
  }
  uint8_t prefix[4] = {};
  int width = f.longPrefix ? 4 : 2;
  ReadBytesExact(f, prefix, width);
  if (ErrorPending()) return;
  uint64_t length = f.longPrefix ? GetU32(prefix) : GetU16(prefix);
  uint64_t take = length > size ? size : length;
  t.unread = static_cast<int64_t>(length - take);
  ReadBytesExact(f, out, take);
  if (ErrorPending()) return;
  if (!f.longPrefix && t.unread > 0) {
    f.pos += static_cast<uint64_t>(t.unread);
    t.unread = 0;
  }
  if (take >= 8) Msg().currentKey = GetI64(out);
  size = take;
  CheckExpectedKey(t, out, size);
}

void SeekRecordNo(TableHandle& t, int64_t n) {
  SeekRecordNo(t.data, n);
  t.unread = 0;
  t.expectedKeyAt = -1;
}

int64_t RecordNo(TableHandle& t) {
  return RecordNo(t.data);
}

int64_t RawFilePos(TableHandle& t) {
  if (t.data.recordSize > 1) return static_cast<int64_t>(t.data.pos / t.data.recordSize);
  return static_cast<int64_t>(t.data.pos);
}

bool TableAtEnd(TableHandle& t) {
  return AtEnd(t.data);
}

}  // namespace sovir
