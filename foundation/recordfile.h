// The record-file layer: typed binary files with a fixed-size header,
// positioned by record number, kept in a process-wide list of open files.
//
// Every operation first tests the pending error and does nothing while one is
// pending; every system call's result goes through CheckError; every operation
// makes its file the current file of the %F and %E placeholders.
//
// Data file NAME.DAT (little-endian):
//   offset size
//    0      2   format version, 302
//    2      2   record size; 0 = variable-length records
//    4      1   reserved, 0
//    5      1   length-prefix width: 0 = 2-byte prefix, else 4-byte prefix
//    6      2   database type (meaningful in FIRM.DAT only)
//    8      4   date stamp (packed DOS date-time); 0 = use the file's mtime
//   12     20   reserved, 0
// Records follow at byte 32. A variable-length record is a prefix holding the
// number of bytes that follow, then those bytes; its address is the offset of
// the prefix counted from byte 32.
//
// Files opened in the shared-read mode are memory-mapped (they are not written
// while anyone holds them); others are read and written with pread/pwrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/platform.h"

namespace sovir {

constexpr uint16_t kFormatVersion = 302;
constexpr int kDataHeaderSize = 32;
constexpr uint8_t kTempKind = 255;

struct DataHeader {
  uint16_t version = kFormatVersion;
  uint16_t recordSize = 0;
  uint8_t reserved4 = 0;
  uint8_t longPrefix = 0;
  uint16_t databaseType = 0;
  uint32_t dateStamp = 0;
  uint8_t reserved[20] = {};

  void Encode(uint8_t out[kDataHeaderSize]) const;
  static DataHeader Decode(const uint8_t in[kDataHeaderSize]);
};

enum class FileMode { Closed, Read, ReadWrite };

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();  // closes silently when still open
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  bool IsOpen() const { return mode != FileMode::Closed; }

  int fd = -1;
  FileMode mode = FileMode::Closed;
  std::string name;
  uint32_t recordSize = 1;
  uint32_t headerSize = 0;
  uint8_t kind = 0;
  int64_t recordCount = 0;
  bool longPrefix = false;  // data files: 4-byte length prefixes
  uint64_t pos = 0;         // byte position
  uint64_t size = 0;        // byte size of the file
  const uint8_t* map = nullptr;
  RecordFile* prev = nullptr;  // links of the list of open files
  RecordFile* next = nullptr;
};

// Mode used by the next OpenRecordFile / OpenDataFile.
void SetShareMode(ShareMode mode);
ShareMode CurrentShareMode();
// The share mode for the openings in its scope; the caller's mode is put
// back afterwards.
class ShareModeScope {
 public:
  explicit ShareModeScope(ShareMode mode) : keep_(CurrentShareMode()) { SetShareMode(mode); }
  ~ShareModeScope() { SetShareMode(keep_); }
  ShareModeScope(const ShareModeScope&) = delete;
  ShareModeScope& operator=(const ShareModeScope&) = delete;

 private:
  ShareMode keep_;
};

void OpenRecordFile(RecordFile& f, uint8_t kind, const std::string& name, uint32_t recordSize,
                    uint32_t headerSize);
void OpenDataFile(RecordFile& f, uint8_t kind, const std::string& name);
void CreateRecordFile(RecordFile& f, uint8_t kind, const std::string& name, uint32_t recordSize,
                      uint32_t headerSize);
// A unique "SOV..." file in `folder` (the system's temporary folder when empty).
void CreateTempRecordFile(RecordFile& f, const std::string& folder, uint32_t recordSize,
                          uint32_t headerSize);
void CloseRecordFile(RecordFile& f);
void EraseRecordFile(RecordFile& f);

void ReadHeader(RecordFile& f, void* buffer);
// Reads the 32-byte header of an open data file; the position is kept.
void ReadDataHeader(RecordFile& f, DataHeader& h);
void WriteHeader(RecordFile& f, const void* buffer);
void SeekRecordNo(RecordFile& f, int64_t n);
// Reads up to `count` records, sets `count` to how many; a partial record at
// the end is error 100.
void ReadRecords(RecordFile& f, void* buffer, int64_t& count);
// Exactly `count` records, else error 100.
void ReadRecordsExact(RecordFile& f, void* buffer, int64_t count);
void WriteRecords(RecordFile& f, const void* buffer, int64_t count);
// Byte-wise access at the position, whatever the record size: up to `n`
// bytes (returns how many were read), exactly `n` (else error 100), write.
int64_t ReadBytes(RecordFile& f, void* buffer, uint64_t n);
void ReadBytesExact(RecordFile& f, void* buffer, uint64_t n);
void WriteBytes(RecordFile& f, const void* buffer, uint64_t n);
int64_t RecordCount(const RecordFile& f);
int64_t RecordNo(const RecordFile& f);
bool AtEnd(const RecordFile& f);
// Flushes the file's data to the disk (fsync).
void FlushRecordFile(RecordFile& f);

// Swaps a rewritten file in: `temp` is flushed and closed, renamed over the
// target's name (atomic), and reopened as `target` with the target's kind,
// sizes and mode. The old file stays whole until the rename.
void ReplaceFile(RecordFile& target, RecordFile& temp);

// Text files (design protocol and the like): CP1251 lines ended by CR LF.
struct TextFile {
  RecordFile file;
};
void AppendTextFile(TextFile& t, uint8_t kind, const std::string& name);
void RewriteTextFile(TextFile& t, uint8_t kind, const std::string& name);
void WriteTextLine(TextFile& t, const std::string& line);
void FlushTextFile(TextFile& t);
void CloseTextFile(TextFile& t);

// Closes every file of the list; temporary files (kind 255) are deleted.
// Runs at program end (registered as a shutdown hook) and when a plan closes.
void CloseAllFiles();
int OpenFileCount();

}  // namespace sovir
