// The plan file format: the one reader and the writer of a plan file's bytes
// (and of the part model file, which has the same shape), and block reads and
// appends in open files.
//
// Plan file N.KTP (header size 0, record size 1, little-endian):
//   offset size
//    0      2   reserved (kept as read; 0 in a new plan)
//    2      2   0
//    4      2   database type of the database the plan was designed with
//    6      2   database format version, 302
//    8      2   checksum: the sum of bytes 0..7 as unsigned bytes
//   10      ... blocks: a value block (plan/block.h) then its 2-byte checksum
// Block order: the options (kind 0), then every line in list order except
// end lines (255), the kit card entries (60) of a transition right after it.
//
// Part model file N.DET: the same shape. Bytes 0..7 are its own header (a
// new file: 06 00 00 00 00 00 2D 01), bytes 8..9 their sum, then one block of
// kind 5 per surface (plan/partmodel.h).
//
// Block positions are 32-bit, so a file above 4 GiB is refused. Whatever the
// bytes, the reader never reads outside them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/recordfile.h"
#include "plan/block.h"

namespace sovir {

constexpr uint8_t kPlanFileKind = 50;
constexpr uint8_t kPartModelFileKind = 51;
constexpr size_t kPlanHeaderSize = 10;
constexpr size_t kBlockChecksumSize = 2;

// What is wrong with a file's bytes; the first three are header faults.
enum class PlanFileFault : uint8_t {
  None,
  Short,          // shorter than the 10-byte header
  HeaderSum,      // bytes 8..9 are not the sum of bytes 0..7
  TooLarge,       // above 4 GiB
  BlockCutShort,  // a block runs past the end of the file
  BlockChecksum,  // a block's checksum does not match
};

struct PlanFileHeader {
  uint8_t head[8] = {};  // bytes 0..7 as read
  uint16_t reserved = 0, zero = 0, databaseType = 0, version = 0;
};

// A sound block: its position in the file, its head and entries (the
// checksum checked and left off). The bytes are the reader's input.
struct BlockView {
  uint32_t position = 0;
  std::span<const uint8_t> bytes;
  uint8_t Kind() const { return bytes[0]; }
};

// The one reader of a plan file's bytes: the header is decoded when it is
// made, then Next gives the blocks in file order. It stops at the first
// fault, which it keeps: whoever reads a plan file accepts and refuses the
// same files, because every reading goes through here.
class PlanFileReader {
 public:
  explicit PlanFileReader(std::span<const uint8_t> file);

  const PlanFileHeader& Header() const { return header_; }
  bool HeaderSound() const { return fault_ == PlanFileFault::None || BlockFault(); }
  // The next block; false at the end of the file or at a fault.
  bool Next(BlockView& block);
  PlanFileFault Fault() const { return fault_; }
  // Where the damaged block starts (0 for a header fault).
  size_t FaultAt() const { return faultAt_; }
  // The fault in words (svdb, fuzzing); empty when there is none.
  std::string Reason() const;

 private:
  bool BlockFault() const {
    return fault_ == PlanFileFault::BlockCutShort || fault_ == PlanFileFault::BlockChecksum;
  }

  std::span<const uint8_t> file_;
  PlanFileHeader header_;
  PlanFileFault fault_ = PlanFileFault::None;
  size_t at_ = kPlanHeaderSize;
  size_t faultAt_ = 0;
};

// --- A whole file read into blocks (svdb plan dump, the plan summaries,
// fuzzing) ---

struct FileBlock {
  uint32_t position = 0;
  ValueBlock block;
  bool entriesWhole = true;  // the entries follow one another exactly up to L
};

struct PlanFileImage : PlanFileHeader {
  std::vector<FileBlock> blocks;  // the sound blocks before any fault
  PlanFileFault fault = PlanFileFault::None;
};

// Reads a whole plan file (or part model file, whose header fields mean
// nothing here) through PlanFileReader. False with the reason in `error`
// when the reader found a fault; the blocks before it are in `out`.
bool ReadPlanBytes(std::span<const uint8_t> file, PlanFileImage& out, std::string& error);

// --- Writing ---

uint16_t HeaderSum(const uint8_t* head);  // of the 8 header bytes
// The 10 header bytes of a plan file of the current format version.
std::vector<uint8_t> PlanHeaderBytes(uint16_t reserved, uint16_t databaseType);
// The 10 header bytes of a part model file with these 8 bytes.
std::vector<uint8_t> PartModelHeaderBytes(const uint8_t (&head)[8]);
// Appends the block's head and entries and its checksum to `out`.
void AppendWithChecksum(std::vector<uint8_t>& out, std::span<const uint8_t> block);

// --- Blocks of files held in memory (saving) ---

// Size of the stored block (head, entries, checksum) at `position`; 0 when
// its head is not inside the bytes.
size_t StoredSize(std::span<const uint8_t> file, uint64_t position);
// The stored block at `position`, its checksum checked when `check`; empty
// when it runs past the end or its sum is wrong.
std::span<const uint8_t> StoredBlock(std::span<const uint8_t> file, uint64_t position, bool check);
// Reports 261 (box and stop) for a damaged block of the file.
void ReportDamagedBlock(const std::string& fileName);

// --- Blocks and whole files in open record files ---

// One block at `position` (-1: the current position). False at the end of
// the file, or when `expectedKind` (>= 0) differs from the block's kind (the
// file is then positioned back). A wrong checksum or a block cut short by
// the end of the file is 261 (box and stop).
bool ReadBlockAt(RecordFile& f, int64_t position, ValueBlock& out, int expectedKind);
// Writes the block and its checksum at the end of the file and flushes the
// file to the disk; the block's position, or -1 after an error.
int64_t AppendBlock(RecordFile& f, const ValueBlock& b);
// The whole file in one read; false after an error (pending).
bool ReadWholeFile(RecordFile& f, std::vector<uint8_t>& bytes);
// Writes `bytes` as the new file `path` (created, flushed, closed); false
// after an error (pending).
bool WriteNewFile(uint8_t kind, const std::string& path, std::span<const uint8_t> bytes);

}  // namespace sovir
