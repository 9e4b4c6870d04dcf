#include "foundation/indexbuild.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/table.h"

namespace sovir {
namespace {

struct Entry {
  int64_t key;
  uint32_t address;
};

// Largest number of entries a five-level tree takes with this writer.
constexpr uint64_t kMaxIndexEntries = 42ull * 42 * 42 * 42 * 42 - 1;
constexpr int kTooLarge = 255;

// Sequential reader over a data file, in large chunks.
class ChunkReader {
 public:
  explicit ChunkReader(RecordFile& f) : f_(f) {}

  // Copies `n` bytes at absolute offset `at`; false at end of file.
  bool Read(uint64_t at, uint8_t* out, size_t n) {
    if (at + n > f_.size) return false;
    if (f_.map) {
      std::memcpy(out, f_.map + at, n);
      return true;
    }
    if (at < start_ || at + n > start_ + buf_.size()) {
      if (!Fill(at, n)) return false;
    }
    std::memcpy(out, buf_.data() + (at - start_), n);
    return true;
  }

 private:
  bool Fill(uint64_t at, size_t n) {
    size_t want = std::max<size_t>(n, 4u << 20);
    if (at + want > f_.size) want = static_cast<size_t>(f_.size - at);
    buf_.resize(want);
    start_ = at;
    f_.pos = at;
    int64_t count = ReadBytes(f_, buf_.data(), want);
    if (ErrorPending()) return false;
    buf_.resize(static_cast<size_t>(count));
    return count >= static_cast<int64_t>(n);
  }

  RecordFile& f_;
  std::vector<uint8_t> buf_;
  uint64_t start_ = 0;
};

void ReportTooLarge(RecordFile& f) {
  Msg().currentFile = f.name;
  Msg().currentFileKind = f.kind;
  CheckError(kTooLarge);
}

bool ScanEntries(RecordFile& data, const DataHeader& h, uint32_t keyOffset,
                 std::vector<Entry>& entries) {
  ChunkReader reader(data);
  uint64_t body = data.size > kDataHeaderSize ? data.size - kDataHeaderSize : 0;
  uint8_t key[8];
  if (h.recordSize != 0) {
    if (body % h.recordSize != 0) {
      CheckError(100);
      return false;
    }
    uint64_t n = body / h.recordSize;
    if (n > kMaxIndexEntries || n > 0xFFFFFFFFull) {
      ReportTooLarge(data);
      return false;
    }
    entries.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
      if (!reader.Read(kDataHeaderSize + i * h.recordSize, key, 8)) {
        if (!ErrorPending()) CheckError(100);
        return false;
      }
      entries.push_back({GetI64(key), static_cast<uint32_t>(i)});
    }
    return true;
  }
  int width = h.longPrefix ? 4 : 2;
  entries.reserve(body / (width + 8));  // records normally hold at least a key
  uint64_t pos = 0;
  uint8_t prefix[4];
  while (pos < body) {
    if (pos > 0xFFFFFFFFull || entries.size() >= kMaxIndexEntries) {
      ReportTooLarge(data);
      return false;
    }
    uint64_t at = kDataHeaderSize + pos;
    if (!reader.Read(at, prefix, width) || !reader.Read(at + width + keyOffset, key, 8)) {
      if (!ErrorPending()) CheckError(100);
      return false;
    }
    uint64_t length = width == 4 ? GetU32(prefix) : GetU16(prefix);
    if (pos + width + length > body) {  // the last record runs past the end
      CheckError(100);
      return false;
    }
    entries.push_back({GetI64(key), static_cast<uint32_t>(pos)});
    pos += width + length;
  }
  return true;
}

// Writes the tree bottom-up: full blocks are appended as they fill, each
// pushing its last key one level up; block 0 (the root) is written last.
class TreeWriter {
 public:
  explicit TreeWriter(RecordFile& out) : out_(out) {
    for (int l = 0; l < kMaxLevels; ++l) {
      std::memset(buf_[l], 0, kBlockSize);
      buf_[l][0] = static_cast<uint8_t>(l);
      buf_[l][511] = static_cast<uint8_t>(~l);
    }
  }

  void Add(int level, int64_t key, uint32_t ptr) {
    Put(level, key, ptr);
    if (buf_[level][1] == kMaxEntries) {
      Append(level);
      buf_[level][1] = 0;
      Add(level + 1, key, counter_);
    }
  }

  void Finish() {
    int top = 0;
    for (int l = kMaxLevels - 1; l >= 0; --l)
      if (buf_[l][1] > 0) {
        top = l;
        break;
      }
    bool carry = false;
    int64_t carryKey = 0;
    for (int l = 0; l < top; ++l) {
      if (carry) {
        Put(l, carryKey, counter_);
      } else if (buf_[l][1] > 0) {
        carryKey = LastKey(l);
        carry = true;
      }
      if (buf_[l][1] > 0) Append(l);
    }
    if (carry) Put(top, carryKey, counter_);
    Flush();
    SeekRecordNo(out_, 0);
    WriteRecords(out_, buf_[top], 1);
  }

 private:
  void Put(int level, int64_t key, uint32_t ptr) {
    uint8_t* b = buf_[level];
    uint8_t* e = b + 2 + 12 * b[1];
    PutI64(e, key);
    PutU32(e + 8, ptr);
    ++b[1];
  }
  int64_t LastKey(int level) const { return GetI64(buf_[level] + 2 + 12 * (buf_[level][1] - 1)); }

  void Append(int level) {
    ++counter_;
    pending_.insert(pending_.end(), buf_[level], buf_[level] + kBlockSize);
    if (pending_.size() >= (4u << 20)) Flush();
  }

  void Flush() {
    if (pending_.empty()) return;
    out_.pos = out_.size;
    WriteBytes(out_, pending_.data(), pending_.size());
    pending_.clear();
  }

  RecordFile& out_;
  uint8_t buf_[kMaxLevels][kBlockSize];
  uint32_t counter_ = 0;
  std::vector<uint8_t> pending_;
};

// LSD radix sort on the key (as unsigned with the sign bit flipped), then by
// address within equal keys, which the scan produced in ascending order
// already: the sort is stable, so equal keys stay in address order.
void SortEntries(std::vector<Entry>& v) {
  auto less = [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.address < b.address;
  };
  // Tables are stored in key order, so the scan is usually sorted already.
  if (std::is_sorted(v.begin(), v.end(), less)) return;
  if (v.size() < 4096) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  std::vector<Entry> tmp(v.size());
  auto ukey = [](const Entry& e) { return static_cast<uint64_t>(e.key) ^ 0x8000000000000000ull; };
  // Skip byte positions where every key has the same byte.
  uint64_t all = 0, any = 0;
  all = ~0ull;
  for (const Entry& e : v) {
    all &= ukey(e);
    any |= ukey(e);
  }
  Entry* src = v.data();
  Entry* dst = tmp.data();
  for (int shift = 0; shift < 64; shift += 8) {
    if (((all >> shift) & 0xFF) == ((any >> shift) & 0xFF)) continue;
    size_t count[257] = {};
    for (size_t i = 0; i < v.size(); ++i) ++count[((ukey(src[i]) >> shift) & 0xFF) + 1];
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (size_t i = 0; i < v.size(); ++i) dst[count[(ukey(src[i]) >> shift) & 0xFF]++] = src[i];
    std::swap(src, dst);
  }
  if (src != v.data()) std::memcpy(v.data(), src, v.size() * sizeof(Entry));
}

}  // namespace

std::string IndexNameFor(const std::string& dataName, const std::string& suffix) {
  size_t slash = dataName.find_last_of('/');
  size_t dot = dataName.find_last_of('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? dataName.substr(0, dot)
                         : dataName;
  return base + suffix + ".IDX";
}

std::string BuildIndexTemp(RecordFile& data, uint32_t keyOffset, const std::string& target) {
  if (ErrorPending()) return {};
  DataHeader h;
  ReadDataHeader(data, h);
  if (ErrorPending()) return {};
  // A file of another version, or with fixed records too short for a key,
  // is not a table this index can describe.
  if (h.version != kFormatVersion || (h.recordSize != 0 && h.recordSize < 8)) {
    Msg().currentFile = data.name;
    Msg().currentFileKind = data.kind;
    CheckError(252);
    return {};
  }
  if (h.recordSize != 0) keyOffset = 0;
  IndexHeader ih;
  // A stamp of 0 stands for the file's time when it is compared, so the
  // index takes that time: otherwise the table could never be opened.
  ih.dateStamp = h.dateStamp != 0 ? h.dateStamp : FileDosStamp(data.fd);
  ih.recordSize = h.recordSize;

  std::vector<Entry> entries;
  if (!ScanEntries(data, h, keyOffset, entries)) return {};
  SortEntries(entries);

  std::string folder = FolderOf(target);
  RecordFile out;
  CreateTempRecordFile(out, folder.empty() ? "." : folder, kBlockSize, kBlockSize);
  if (ErrorPending()) return {};
  uint8_t head[kBlockSize];
  ih.Encode(head);
  WriteHeader(out, head);
  TreeWriter writer(out);
  uint8_t empty[kBlockSize] = {};
  empty[511] = 0xFF;
  SeekRecordNo(out, 0);
  WriteRecords(out, empty, 1);
  for (const Entry& e : entries) writer.Add(0, e.key, e.address);
  writer.Finish();
  MatchFileMode(out.fd, target);
  FlushRecordFile(out);
  std::string tempName = out.name;
  if (ErrorPending()) {
    int code = TakeError();
    CloseRecordFile(out);
    TakeError();
    ::unlink(tempName.c_str());
    SetPendingError(code);
    return {};
  }
  out.kind = 0;  // no longer a temporary file once it is complete
  CloseRecordFile(out);
  if (ErrorPending()) {
    ::unlink(tempName.c_str());
    return {};
  }
  return tempName;
}

void InstallIndex(const std::string& tempName, const std::string& target) {
  if (ErrorPending()) {
    if (!tempName.empty()) ::unlink(tempName.c_str());
    return;
  }
  Msg().currentFile = target;
  if (::rename(tempName.c_str(), target.c_str()) != 0) {
    int code = MapErrno(errno);
    ::unlink(tempName.c_str());
    CheckError(code);
    return;
  }
  SyncFolder(FolderOf(target));
}

void BuildIndex(RecordFile& data, uint32_t keyOffset, const std::string& suffix) {
  if (ErrorPending()) return;
  std::string target = IndexNameFor(data.name, suffix);
  std::string temp = BuildIndexTemp(data, keyOffset, target);
  InstallIndex(temp, target);
}

bool FindRecordAddress(const std::string& dataName, int64_t key, uint32_t& address) {
  if (ErrorPending()) return false;
  RecordFile index;
  OpenRecordFile(index, 0, IndexNameFor(dataName, ""), kBlockSize, kBlockSize);
  if (ErrorPending()) return false;
  uint8_t b[kBlockSize];
  uint32_t number = 0;
  int expect = -1;
  bool found = false;
  for (int depth = 0; depth < kMaxLevels; ++depth) {
    if (!ReadIndexBlock(index, number, b)) break;
    if (expect >= 0 && b[0] != expect) {
      Msg().currentFile = index.name;
      CheckError(252);
      break;
    }
    int n = b[1], i = 0;
    while (i < n && GetI64(b + 2 + 12 * i) < key) ++i;
    if (i >= n) break;
    uint32_t ptr = GetU32(b + 2 + 12 * i + 8);
    if (b[0] == 0) {
      address = ptr;
      found = GetI64(b + 2 + 12 * i) == key;
      break;
    }
    number = ptr;
    expect = b[0] - 1;
  }
  if (ErrorPending()) {
    int code = TakeError();
    CloseRecordFile(index);
    TakeError();
    SetPendingError(code);
    return false;
  }
  CloseRecordFile(index);
  return found;
}

}  // namespace sovir
