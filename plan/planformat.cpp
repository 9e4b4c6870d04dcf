/*
 * Reads and writes the byte layout of plan files: a header of eight bytes followed by a 16-bit sum
 * of them at byte 8, then blocks, each a head whose bytes 1 and 2 hold the body length, the body,
 * and a 16-bit block checksum. PlanFileReader walks a file held in memory block by block and stops
 * at the first fault; ReadPlanBytes keeps the blocks read up to that fault. The write helpers
 * build headers and checksummed blocks. The RecordFile helpers read or append one block at a time,
 * do nothing once an error is pending, and report damage through CheckError.
 */
#include "plan/planformat.h"

#include <cstring>

#include "foundation/bytes.h"
#include "foundation/messages.h"

namespace sovir {
namespace {

constexpr int kBlockChecksumError = 261;
constexpr int kFileTooLarge = 101;

}  // namespace

// --- reading ---

PlanFileReader::PlanFileReader(std::span<const uint8_t> file) : file_(file) {
  if (file.size() < kPlanHeaderSize) {
    fault_ = PlanFileFault::Short;
    return;
  }
  const uint8_t* p = file.data();
  std::memcpy(header_.head, p, 8);
  header_.reserved = GetU16(p);
  header_.zero = GetU16(p + 2);
  header_.databaseType = GetU16(p + 4);
  header_.version = GetU16(p + 6);
  // The sum covers only the first eight bytes. The size limit keeps every block position within
  // the uint32_t that Next stores.
  if (GetU16(p + 8) != HeaderSum(p))
    fault_ = PlanFileFault::HeaderSum;
  else if (file.size() > UINT32_MAX)
    fault_ = PlanFileFault::TooLarge;
}

bool PlanFileReader::Next(BlockView& block) {
  // Once a fault is set, Next keeps returning false, so no block after a damaged one is ever
  // handed out.
  if (fault_ != PlanFileFault::None || at_ >= file_.size()) return false;
  const size_t left = file_.size() - at_;
  const uint8_t* p = file_.data() + at_;
  // For example, a length field of 20 needs kBlockHeadSize + 20 bytes plus the checksum still left
  // in the file. Fewer bytes than a head gives 0, which counts as cut short.
  const size_t size = left < kBlockHeadSize ? 0 : kBlockHeadSize + GetU16(p + 1);
  if (size == 0 || left < size + kBlockChecksumSize) {
    fault_ = PlanFileFault::BlockCutShort;
    faultAt_ = at_;
    return false;
  }
  const std::span<const uint8_t> bytes(p, size);
  if (BlockChecksum(bytes) != GetU16(p + size)) {
    fault_ = PlanFileFault::BlockChecksum;
    faultAt_ = at_;
    return false;
  }
  block.position = static_cast<uint32_t>(at_);
  block.bytes = bytes;
  // Steps past the checksum to the next block's head.
  at_ += size + kBlockChecksumSize;
  return true;
}

std::string PlanFileReader::Reason() const {
  // faultAt_ is set only by the two block faults, so only their texts use it.
  const std::string at = "block at byte " + std::to_string(faultAt_);
  switch (fault_) {
    case PlanFileFault::None:
      return {};
    case PlanFileFault::Short:
      return "shorter than the 10-byte header";
    case PlanFileFault::HeaderSum:
      return "header checksum does not match";
    case PlanFileFault::TooLarge:
      return "larger than 4 GiB";
    case PlanFileFault::BlockCutShort:
      return at + ": runs past the end of the file";
    case PlanFileFault::BlockChecksum:
      return at + ": checksum does not match";
  }
  return {};
}

bool ReadPlanBytes(std::span<const uint8_t> file, PlanFileImage& out, std::string& error) {
  // Resetting first means no blocks from an earlier read survive in out.
  out = PlanFileImage{};
  PlanFileReader reader(file);
  static_cast<PlanFileHeader&>(out) = reader.Header();
  BlockView view;
  while (reader.Next(view)) {
    FileBlock b;
    b.position = view.position;
    BlockFromBytes(view.bytes, b.block);
    // The callback accepts every entry; entriesWhole keeps WalkEntries' result for the block.
    b.entriesWhole = WalkEntries(b.block.Entries(), [](const BlockEntry&) { return true; });
    out.blocks.push_back(std::move(b));
  }
  out.fault = reader.Fault();
  error = reader.Reason();
  // Blocks read before a fault stay in out even when this returns false.
  return out.fault == PlanFileFault::None;
}

// --- writing ---

uint16_t HeaderSum(const uint8_t* head) {
  uint16_t sum = 0;
  // Sums the bytes and wraps at 16 bits. Eight bytes of 0xFF give 2040.
  for (int i = 0; i < 8; ++i) sum = static_cast<uint16_t>(sum + head[i]);
  return sum;
}

std::vector<uint8_t> PlanHeaderBytes(uint16_t reserved, uint16_t databaseType) {
  // Bytes 2 and 3 stay zero.
  std::vector<uint8_t> h(kPlanHeaderSize, 0);
  PutU16(h.data(), reserved);
  PutU16(h.data() + 4, databaseType);
  PutU16(h.data() + 6, kFormatVersion);
  PutU16(h.data() + 8, HeaderSum(h.data()));
  return h;
}

std::vector<uint8_t> PartModelHeaderBytes(const uint8_t (&head)[8]) {
  // The eight head bytes are copied unchanged; only the sum is computed.
  std::vector<uint8_t> h(head, head + 8);
  h.resize(kPlanHeaderSize);
  PutU16(h.data() + 8, HeaderSum(head));
  return h;
}

void AppendWithChecksum(std::vector<uint8_t>& out, std::span<const uint8_t> block) {
  out.insert(out.end(), block.begin(), block.end());
  uint8_t sum[2];
  PutU16(sum, BlockChecksum(block));
  out.insert(out.end(), sum, sum + 2);
}

// --- blocks of files in memory ---

size_t StoredSize(std::span<const uint8_t> file, uint64_t position) {
  // A result of 0 means no block head fits here. Whether the whole block fits is checked by
  // StoredBlock.
  if (position >= file.size() || file.size() - position < kBlockHeadSize) return 0;
  return kBlockHeadSize + GetU16(file.data() + position + 1) + kBlockChecksumSize;
}

std::span<const uint8_t> StoredBlock(std::span<const uint8_t> file, uint64_t position, bool check) {
  const size_t stored = StoredSize(file, position);
  if (stored == 0 || file.size() - position < stored) return {};
  const uint8_t* p = file.data() + position;
  const size_t size = stored - kBlockChecksumSize;
  // With check false, a block with a wrong checksum is still returned.
  if (check && BlockChecksum({p, size}) != GetU16(p + size)) return {};
  // The span includes the trailing checksum bytes.
  return {p, stored};
}

void ReportDamagedBlock(const std::string& fileName) {
  Msg().currentFile = fileName;
  CheckError(kBlockChecksumError);
}

// --- open files ---

bool ReadBlockAt(RecordFile& f, int64_t position, ValueBlock& out, int expectedKind) {
  if (ErrorPending()) return false;
  // A negative position reads from wherever f.pos already stands.
  if (position >= 0) f.pos = static_cast<uint64_t>(position);
  if (f.IsOpen() && AtEnd(f)) return false;
  uint64_t start = f.pos;
  uint8_t head[kBlockHeadSize];
  int64_t got = ReadBytes(f, head, kBlockHeadSize);
  if (ErrorPending()) return false;
  // A block of another kind is not an error: the position is rewound so the same block can be read
  // again.
  if (got == static_cast<int64_t>(kBlockHeadSize) && expectedKind >= 0 && head[0] != expectedKind) {
    f.pos = start;
    return false;
  }
  if (got == static_cast<int64_t>(kBlockHeadSize)) {
    size_t length = GetU16(head + 1);
    out.bytes.resize(kBlockHeadSize + length + kBlockChecksumSize);
    std::memcpy(out.bytes.data(), head, kBlockHeadSize);
    uint64_t rest = length + kBlockChecksumSize;
    got = ReadBytes(f, out.bytes.data() + kBlockHeadSize, rest);
    if (ErrorPending()) return false;
    if (static_cast<uint64_t>(got) == rest) {
      size_t size = kBlockHeadSize + length;
      uint16_t stored = GetU16(out.bytes.data() + size);
      // Trimmed to head and body before comparing, so out never holds the checksum.
      out.bytes.resize(size);
      if (BlockChecksum(out.bytes) == stored) return true;
    }
  }
  // A wrong sum, or a block cut short by the end of the file.
  InitBlock(out, 0);
  // Reached on a wrong sum and also when the end of the file cuts the block short.
  CheckError(kBlockChecksumError);
  return false;
}

int64_t AppendBlock(RecordFile& f, const ValueBlock& b) {
  if (ErrorPending()) return -1;
  std::vector<uint8_t> bytes;
  bytes.reserve(b.Size() + kBlockChecksumSize);
  AppendWithChecksum(bytes, {b.bytes.data(), b.Size()});
  uint64_t position = f.size;
  // Positions must fit in 32 bits, as they do for the plan file reader.
  if (position > UINT32_MAX) {
    Msg().currentFile = f.name;
    CheckError(kFileTooLarge);
    return -1;
  }
  f.pos = position;
  // One write, no fsync: the working file only lives as long as the
  // program, nothing reads it after a crash, and a sync per changed line
  // made long edits crawl.
  WriteBytes(f, bytes.data(), bytes.size());
  // On success the block's start offset is returned, for later reads through ReadBlockAt.
  return ErrorPending() ? -1 : static_cast<int64_t>(position);
}

bool ReadWholeFile(RecordFile& f, std::vector<uint8_t>& bytes) {
  bytes.resize(f.size);
  f.pos = 0;
  // Any short read shows up only as a pending error.
  ReadBytesExact(f, bytes.data(), bytes.size());
  return !ErrorPending();
}

bool WriteNewFile(uint8_t kind, const std::string& path, std::span<const uint8_t> bytes) {
  RecordFile f;
  CreateRecordFile(f, kind, path, 1, 0);
  WriteBytes(f, bytes.data(), bytes.size());
  FlushRecordFile(f);
  CloseRecordFile(f);
  // An error already pending before the call also makes this return false.
  return !ErrorPending();
}

}  // namespace sovir
