#include "plan/block.h"

#include <cstring>

#include "foundation/bytes.h"

namespace sovir {
namespace {

void SetLength(ValueBlock& b, size_t l) {
  b.bytes[1] = static_cast<uint8_t>(l & 0xFF);
  b.bytes[2] = static_cast<uint8_t>(l >> 8);
}

std::optional<BlockEntry> Locate(const ValueBlock& b, uint16_t code) {
  std::optional<BlockEntry> found;
  WalkEntries(b.Entries(), [&](const BlockEntry& e) {
    if (e.code != code) return true;
    found = e;
    return false;
  });
  return found;
}

}  // namespace

bool DecodeEntryAt(std::span<const uint8_t> entries, size_t offset, BlockEntry& out, bool& whole) {
  whole = false;
  if (entries.size() - offset < kEntryHeadSize) return false;
  const uint8_t* p = entries.data() + offset;
  uint16_t size = static_cast<uint16_t>(p[0] | (p[1] << 8));
  if (size < kEntryHeadSize || size > entries.size() - offset) return false;
  out.size = size;
  out.offset = offset;
  out.code = static_cast<uint16_t>(p[2] | (p[3] << 8));
  size_t valueLength = size - kEntryHeadSize;
  if (valueLength > kMaxValueSize) return true;  // not a value: stepped over
  whole = Value::FromBytes(p + kEntryHeadSize, valueLength, out.value);
  return true;
}

void InitBlock(ValueBlock& b, uint8_t kind) {
  b.bytes.assign(kBlockHeadSize, 0);
  b.bytes[0] = kind;
}

bool AddEntry(ValueBlock& b, uint16_t code, const Value& v) {
  if (code == 0) return true;
  int length = ValueLength(v);
  if (length <= 0) return false;
  size_t size = static_cast<size_t>(length) + kEntryHeadSize;
  size_t l = b.Length();
  if (l + size > kMaxBlockEntries) return false;
  b.bytes.resize(kBlockHeadSize + l);
  uint8_t head[kEntryHeadSize] = {
      static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8),
      static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)};
  b.bytes.insert(b.bytes.end(), head, head + kEntryHeadSize);
  b.bytes.insert(b.bytes.end(), v.bytes.begin(), v.bytes.begin() + length);
  SetLength(b, l + size);
  return true;
}

std::optional<Value> FindEntry(const ValueBlock& b, uint16_t code) {
  auto e = Locate(b, code);
  if (!e) return std::nullopt;
  return e->value;
}

bool DeleteEntry(ValueBlock& b, uint16_t code) {
  auto e = Locate(b, code);
  if (!e) return false;
  auto from = b.bytes.begin() + static_cast<std::ptrdiff_t>(kBlockHeadSize + e->offset);
  b.bytes.erase(from, from + e->size);
  SetLength(b, b.Length() - e->size);
  return true;
}

bool SetEntry(ValueBlock& b, uint16_t code, const Value& v) {
  if (code == 0) return true;
  if (ValueLength(v) <= 0) return false;
  ValueBlock keep = b;
  DeleteEntry(b, code);
  if (AddEntry(b, code, v)) return true;
  b = std::move(keep);
  return false;
}

std::optional<BlockEntry> NextEntry(const ValueBlock& b, const BlockEntry* after) {
  auto entries = b.Entries();
  size_t offset = after ? after->offset + after->size : 0;
  while (offset < entries.size()) {
    BlockEntry e;
    bool whole = false;
    if (!DecodeEntryAt(entries, offset, e, whole)) return std::nullopt;
    if (whole) return e;
    offset += e.size;
  }
  return std::nullopt;
}

void CopyBlock(ValueBlock& destination, const ValueBlock& b) {
  destination.bytes.assign(b.bytes.begin(),
                           b.bytes.begin() + static_cast<std::ptrdiff_t>(b.Size()));
}

bool BlockFromBytes(std::span<const uint8_t> bytes, ValueBlock& out) {
  if (bytes.size() < kBlockHeadSize) return false;
  size_t l = bytes[1] | (bytes[2] << 8);
  if (bytes.size() != kBlockHeadSize + l) return false;
  out.bytes.assign(bytes.begin(), bytes.end());
  return true;
}

uint16_t BlockChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t c : bytes) sum += c;
  return static_cast<uint16_t>(sum & 0xFFFF);
}

}  // namespace sovir
