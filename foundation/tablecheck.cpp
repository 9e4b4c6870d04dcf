/*
 * Verifies a data file against one index without using the table's search code. FileView maps each
 * file read-only, and the two headers are compared. The data file is then scanned into (key,
 * address) pairs, and TreeCheck walks the tree from block 0 to collect the leaf pairs in tree
 * order. Both lists are sorted and merged to count records that no entry names and entries that
 * match no record. Problems pile up as text lines in the result, and CheckTable runs one pass per
 * index file.
 */
#include "foundation/tablecheck.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/bytes.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"

namespace sovir {
namespace {

// A read-only view of a whole file under a shared lock.
class FileView {
 public:
  // On failure ok() stays false and error_ holds the reason; an OpenLocked code of 2 is reported
  // as "missing", any other code by its number.
  explicit FileView(const std::string& name) {
    int code = 0;
    fd_ = OpenLocked(name, ShareMode::SharedRead, false, code);
    if (fd_ < 0) {
      error_ = code == 2 ? "missing" : "cannot be opened (code " + std::to_string(code) + ")";
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      error_ = "cannot be read";
      return;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    // A zero-length file is not mapped, since mmap rejects a zero length, so data() stays null
    // while ok() is true; callers check size() before reading.
    if (size_ > 0) {
      void* m = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
      if (m == MAP_FAILED) {
        error_ = "cannot be mapped";
        return;
      }
      data_ = static_cast<const uint8_t*>(m);
    }
    ok_ = true;
  }
  ~FileView() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  bool ok_ = false;
  std::string error_;
};

struct Pair {
  int64_t key;
  uint32_t address;
  // Ordering by key, then address, means a record matches only an entry with both its key and its
  // address. A second entry for the same record stays unmatched and counts as extra.
  bool operator<(const Pair& o) const { return key != o.key ? key < o.key : address < o.address; }
  bool operator==(const Pair& o) const = default;
};

std::string BaseName(const std::string& path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

class TreeCheck {
 public:
  TreeCheck(const FileView& idx, const std::string& name, std::vector<std::string>& problems)
      : idx_(idx), name_(name), problems_(problems) {
    // Counts whole blocks after the 512-byte header, e.g. a size of 512 + 1300 gives 2 blocks; Run
    // reports the trailing remainder separately.
    blocks_ = idx.size() >= kBlockSize ? (idx.size() - kBlockSize) / kBlockSize : 0;
    seen_.assign(blocks_, false);
  }

  // Walks from the root; collects the leaf entries in tree order.
  void Run(std::vector<Pair>& leaves) {
    if ((idx_.size() % kBlockSize) != 0) Problem("file size is not a whole number of blocks");
    if (blocks_ == 0) {
      Problem("has no root block");
      return;
    }
    // The starting 0 is never compared, because Walk checks lastKey only once a leaf entry has
    // been collected.
    int64_t last = 0;
    Walk(0, -1, leaves, last, 0);
    // Every block that Walk did not mark is unreachable from the root.
    uint64_t unreached = std::count(seen_.begin(), seen_.end(), false);
    if (unreached) Problem(std::to_string(unreached) + " block(s) not reached from the root");
  }

 private:
  void Problem(const std::string& text) {
    // Capped at 200 lines so a badly damaged tree cannot flood the output; the cap counts all
    // lines already in the shared vector.
    if (problems_.size() < 200) problems_.push_back(BaseName(name_) + ": " + text);
  }

  // Returns false when the subtree cannot be trusted further.
  bool Walk(uint64_t b, int expectLevel, std::vector<Pair>& leaves, int64_t& lastKey, int depth) {
    std::string where = "block " + std::to_string(b);
    if (b >= blocks_) {
      Problem(where + " lies beyond the end of the file");
      return false;
    }
    if (seen_[b]) {
      Problem(where + " is reached twice (a loop or a shared child)");
      return false;
    }
    seen_[b] = true;
    const uint8_t* p = idx_.data() + kBlockSize + b * kBlockSize;
    int level = p[0], count = p[1];
    bool ok = true;
    if (p[511] != static_cast<uint8_t>(~p[0])) {
      Problem(where + ": check byte does not match the level");
      ok = false;
    }
    // depth is 0 at the root, so a depth of 5 means a sixth level.
    if (level >= kMaxLevels || depth >= kMaxLevels) {
      Problem(where + ": level " + std::to_string(level) + " is too deep");
      return false;
    }
    if (expectLevel >= 0 && level != expectLevel) {
      Problem(where + ": level " + std::to_string(level) + " where " + std::to_string(expectLevel) +
              " was expected");
      return false;
    }
    if (count > kMaxEntries) {
      Problem(where + ": count " + std::to_string(count) + " above 42");
      return false;
    }
    // Only the root may be empty, as it is for a table without records.
    if (count == 0 && b != 0) {
      Problem(where + ": empty block below the root");
      ok = false;
    }
    if (level > 0 && count == 0) {
      Problem(where + ": empty parent block");
      return false;
    }
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = p + 2 + 12 * i;
      int64_t key = GetI64(e);
      uint32_t ptr = GetU32(e + 8);
      if (i > 0 && key < GetI64(e - 12)) {
        Problem(where + ": keys not ascending at entry " + std::to_string(i));
        ok = false;
      }
      if (level == 0) {
        // lastKey carries across leaves in tree order, so this also catches order faults between
        // sibling leaves, not only within one block.
        if (!leaves.empty() && key < lastKey) {
          Problem(where + ": key " + std::to_string(key) +
                  " smaller than the previous leaf's last");
          ok = false;
        }
        lastKey = key;
        leaves.push_back({key, ptr});
        continue;
      }
      // A parent key must equal the last key its child's subtree added; the comparison is skipped
      // when the child added nothing.
      size_t before = leaves.size();
      if (!Walk(ptr, level - 1, leaves, lastKey, depth + 1)) {
        ok = false;
        continue;
      }
      if (leaves.size() > before && leaves.back().key != key)
        Problem(where + ": entry " + std::to_string(i) + " key " + std::to_string(key) +
                " differs from its child's last key " + std::to_string(leaves.back().key));
    }
    return ok;
  }

  const FileView& idx_;
  std::string name_;
  std::vector<std::string>& problems_;
  uint64_t blocks_ = 0;
  std::vector<bool> seen_;
};

}  // namespace

// keyOffset applies only to variable-length records; fixed-size records always take their key from
// byte 0.
void CheckIndexFile(const std::string& dataName, const std::string& indexName, uint32_t keyOffset,
                    TableCheckResult& result) {
  auto& problems = result.problems;
  std::string dn = BaseName(dataName), in = BaseName(indexName);
  FileView dat(dataName);
  if (!dat.ok()) {
    problems.push_back(dn + ": " + dat.error());
    return;
  }
  // Without a readable data header nothing else can be compared, so the index is not even opened.
  if (dat.size() < kDataHeaderSize) {
    problems.push_back(dn + ": shorter than its 32-byte header");
    return;
  }
  DataHeader dh = DataHeader::Decode(dat.data());
  if (dh.version != kFormatVersion)
    problems.push_back(dn + ": version " + std::to_string(dh.version) + ", expected 302");
  FileView idx(indexName);
  if (!idx.ok()) {
    problems.push_back(in + ": " + idx.error());
    return;
  }
  if (idx.size() < kBlockSize) {
    problems.push_back(in + ": shorter than its 512-byte header");
    return;
  }
  IndexHeader ih = IndexHeader::Decode(idx.data());
  if (ih.magic != kIndexMagic) problems.push_back(in + ": wrong magic number");
  if (ih.version != kFormatVersion)
    problems.push_back(in + ": version " + std::to_string(ih.version) + ", expected 302");
  // Same rule as opening a table: a zero stamp in the header falls back to the data file's own DOS
  // time stamp.
  uint32_t stamp = dh.dateStamp != 0 ? dh.dateStamp : FileDosStamp(dat.fd());
  if (ih.dateStamp != stamp) problems.push_back(in + ": date stamp differs from the data file's");
  if (ih.recordSize != dh.recordSize)
    problems.push_back(in + ": record size differs from the data file's");

  // Records of the data file: (key, address).
  std::vector<Pair> records;
  uint64_t body = dat.size() - kDataHeaderSize;
  const uint8_t* base = dat.data() + kDataHeaderSize;
  // For fixed-size records the address is the record number. E.g. recordSize 40 and a body of 100
  // bytes give records 0 and 1, plus a partial-record problem.
  if (dh.recordSize != 0) {
    if (body % dh.recordSize) problems.push_back(dn + ": ends in a partial record");
    // Returns before walking the tree, because no key can be read from such records.
    if (dh.recordSize < 8) {
      problems.push_back(dn + ": records are shorter than a key");
      return;
    }
    for (uint64_t n = 0; n < body / dh.recordSize; ++n)
      records.push_back({GetI64(base + n * dh.recordSize), static_cast<uint32_t>(n)});
  } else {
    // For variable-length records the address is the offset of the length prefix, counted from the
    // end of the data header, matching the leaf pointers.
    int width = dh.longPrefix ? 4 : 2;
    uint64_t pos = 0;
    while (pos < body) {
      if (pos + width > body) {
        problems.push_back(dn + ": partial length prefix at offset " + std::to_string(pos));
        break;
      }
      uint64_t len = width == 4 ? GetU32(base + pos) : GetU16(base + pos);
      if (pos + width + len > body) {
        problems.push_back(dn + ": record at offset " + std::to_string(pos) + " runs past the end");
        break;
      }
      if (pos + width + keyOffset + 8 > body) {
        problems.push_back(dn + ": key of record at offset " + std::to_string(pos) +
                           " lies past the end");
        break;
      }
      // Leaf pointers are 32-bit, so larger offsets cannot be indexed.
      if (pos > 0xFFFFFFFFull) {
        problems.push_back(dn + ": larger than 4 GiB, beyond the index's addresses");
        break;
      }
      records.push_back({GetI64(base + pos + width + keyOffset), static_cast<uint32_t>(pos)});
      pos += width + len;
    }
  }
  result.records = static_cast<int64_t>(records.size());

  std::vector<Pair> leaves;
  TreeCheck(idx, indexName, problems).Run(leaves);

  // Trace: records {(5,0),(7,1)} and leaves {(5,0),(5,0),(9,3)}. The two (5,0) match; the second
  // (5,0) is extra; (7,1) is missing; (9,3) is extra. Result: missing 1, extra 2.
  std::sort(records.begin(), records.end());
  std::sort(leaves.begin(), leaves.end());
  size_t i = 0, j = 0, missing = 0, extra = 0;
  std::string firstMissing, firstExtra;
  while (i < records.size() || j < leaves.size()) {
    if (j >= leaves.size() || (i < records.size() && records[i] < leaves[j])) {
      if (!missing++)
        firstMissing =
            "key " + std::to_string(records[i].key) + " at " + std::to_string(records[i].address);
      ++i;
    } else if (i >= records.size() || leaves[j] < records[i]) {
      if (!extra++)
        firstExtra =
            "key " + std::to_string(leaves[j].key) + " at " + std::to_string(leaves[j].address);
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  if (missing)
    problems.push_back(in + ": " + std::to_string(missing) + " record(s) not indexed, first " +
                       firstMissing);
  if (extra)
    problems.push_back(in + ": " + std::to_string(extra) +
                       " entr(y/ies) naming no record or the wrong key or twice, first " +
                       firstExtra);
}

TableCheckResult CheckTable(const std::string& base) {
  TableCheckResult r;
  CheckIndexFile(base + ".DAT", base + ".IDX", 0, r);
  // The second pass's record count is dropped. Only its lines beginning with the second index's
  // name are kept.
  if (BaseName(base) == "KMSTRUCT") {
    TableCheckResult second;
    CheckIndexFile(base + ".DAT", base + "2.IDX", 8, second);
    // Problems of the data file itself were reported by the first pass.
    for (auto& p : second.problems)
      if (p.rfind("KMSTRUCT2.IDX", 0) == 0) r.problems.push_back(p);
  }
  return r;
}

}  // namespace sovir
