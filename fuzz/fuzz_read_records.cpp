// Builds the indexes of a fuzzer-made data file and reads the table back.
//
// Input: a whole KMSTRUCT.DAT (header and records as they come). Both indexes
// are built (main key at offset 0, additional at 8, as for KMSTRUCT).
// Properties:
//   - the build reports an error, or CheckTable finds the table sound;
//   - on a sound table no read reports an error; a scan by record number
//     with a small and a large buffer yields exactly the records of the file;
//     FindExactKey finds every record's key (main and additional index) at the
//     first record holding it; a NextKey walk yields every record once, in
//     (key, address) order.
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/indexbuild.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "foundation/tablecheck.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;
using sovir::fuzz::Guard;

struct Record {
  uint64_t address;  // record number, or prefix offset from byte 32
  uint64_t offset;   // of the record's bytes in the file
  uint64_t length;
  int64_t key;   // at offset 0
  int64_t key2;  // at offset 8 (variable-length records), else the key
};

// The records of a file that CheckTable found sound.
std::vector<Record> ParseRecords(const uint8_t* data, size_t size, const DataHeader& h) {
  std::vector<Record> out;
  const uint64_t body = size - kDataHeaderSize;
  if (h.recordSize != 0) {
    for (uint64_t n = 0; n < body / h.recordSize; ++n) {
      uint64_t at = kDataHeaderSize + n * h.recordSize;
      int64_t key = GetI64(data + at);
      out.push_back({n, at, h.recordSize, key, key});
    }
    return out;
  }
  const uint64_t width = h.longPrefix ? 4 : 2;
  for (uint64_t pos = 0; pos < body;) {
    const uint8_t* p = data + kDataHeaderSize + pos;
    uint64_t length = width == 4 ? GetU32(p) : GetU16(p);
    out.push_back(
        {pos, kDataHeaderSize + pos + width, length, GetI64(p + width), GetI64(p + width + 8)});
    pos += width + length;
  }
  return out;
}

void RemoveLeftovers(const std::string& dir) {
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec))
    std::filesystem::remove(e.path(), ec);
}

class Reading {
 public:
  Reading(TableHandle& t, const uint8_t* data, const std::vector<Record>& recs, const DataHeader& h)
      : t_(t), data_(data), recs_(recs), fixed_(h.recordSize != 0) {}

  void Check(int code, const char* what) {
    if (code != 0) Fail(what, code);
  }

  void Scan(size_t bufSize) {
    std::vector<uint8_t> buf(bufSize);
    Check(Guard([&] { SeekRecordNo(t_, 0); }), "SeekRecordNo");
    size_t i = 0;
    for (;;) {
      bool end = false;
      Check(Guard([&] { end = TableAtEnd(t_); }), "TableAtEnd");
      if (end) break;
      if (i >= recs_.size())
        Fail("scan reads more records than the file holds", static_cast<long long>(i));
      const Record& r = recs_[i++];
      size_t size = bufSize;
      Check(Guard([&] { ReadRecord(t_, buf.data(), size); }), "ReadRecord in a scan");
      size_t want = static_cast<size_t>(std::min<uint64_t>(r.length, bufSize));
      if (size != want)
        Fail("scan: record size", static_cast<long long>(size), static_cast<long long>(want));
      if (std::memcmp(buf.data(), data_ + r.offset, size) != 0)
        Fail("scan: record bytes differ", static_cast<long long>(i));
      // The rest of a record with a 4-byte prefix is left to the caller.
      uint64_t rest = static_cast<uint64_t>(t_.unread);
      uint64_t expectRest = !fixed_ && t_.data.longPrefix ? r.length - size : 0;
      if (rest != expectRest)
        Fail("unread count", static_cast<long long>(rest), static_cast<long long>(expectRest));
      uint64_t at = r.offset + size;
      while (rest > 0) {
        int64_t chunk = static_cast<int64_t>(std::min<uint64_t>(rest, bufSize));
        Check(Guard([&] { ReadRecordsExact(t_.data, buf.data(), chunk); }),
              "reading the rest of a record");
        if (std::memcmp(buf.data(), data_ + at, static_cast<size_t>(chunk)) != 0)
          Fail("rest of a record differs");
        at += static_cast<uint64_t>(chunk);
        rest -= static_cast<uint64_t>(chunk);
      }
    }
    if (i != recs_.size())
      Fail("scan ended early", static_cast<long long>(i), static_cast<long long>(recs_.size()));
  }

  // Every key is found at the first record (in address order) that holds it.
  void Lookups() {
    std::map<int64_t, size_t> first[2];
    for (size_t i = 0; i < recs_.size(); ++i) {
      first[0].emplace(recs_[i].key, i);
      first[1].emplace(recs_[i].key2, i);
    }
    std::vector<uint8_t> buf(70000);
    for (int selector = 0; selector < 2; ++selector)
      for (const Record& r : recs_) {
        int64_t key = selector == 0 ? r.key : r.key2;
        bool found = false;
        int64_t at = -1;
        Check(Guard([&] {
                found = FindExactKey(t_, key, selector);
                at = RecordNo(t_);
              }),
              "FindExactKey on a sound table");
        if (!found) Fail("a record's key is not found", key, selector);
        const Record& want = recs_[first[selector][key]];
        if (static_cast<uint64_t>(at) != want.address)
          Fail("key found at another record", at, static_cast<long long>(want.address));
        size_t size = buf.size();
        Check(Guard([&] { ReadRecord(t_, buf.data(), size); }), "ReadRecord after FindExactKey");
        if (size != std::min<uint64_t>(want.length, buf.size()) ||
            std::memcmp(buf.data(), data_ + want.offset, size) != 0)
          Fail("record read after FindExactKey differs");
      }
  }

  void Walk() {
    std::vector<std::pair<int64_t, uint64_t>> want, seen;
    for (const Record& r : recs_) want.push_back({r.key2, r.address});
    std::sort(want.begin(), want.end());
    int64_t k = INT64_MIN;
    bool more = false;
    CursorPath path;
    Check(Guard([&] {
            more = FindKey(t_, k, 1);
            if (more) {
              seen.push_back({k, static_cast<uint64_t>(RecordNo(t_))});
              SaveCursor(t_, path);
            }
          }),
          "FindKey on the additional index");
    while (more && seen.size() <= want.size()) {
      Check(Guard([&] {
              more = NextKey(t_, path);
              if (more) seen.push_back({Msg().currentKey, static_cast<uint64_t>(RecordNo(t_))});
            }),
            "NextKey on a sound table");
    }
    if (seen != want)
      Fail("NextKey walk differs from the records", static_cast<long long>(seen.size()),
           static_cast<long long>(want.size()));
  }

 private:
  TableHandle& t_;
  const uint8_t* data_;
  const std::vector<Record>& recs_;
  bool fixed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  const std::string dir = sovir::fuzz::WorkDir();
  const std::string base = dir + "/KMSTRUCT";
  sovir::fuzz::RemoveFile(base + ".IDX");
  sovir::fuzz::RemoveFile(base + "2.IDX");
  sovir::fuzz::WriteFile(base + ".DAT", data, size);

  int built = 0;
  {
    SetShareMode(ShareMode::Exclusive);
    RecordFile f;
    built = Guard([&] { OpenDataFile(f, 0, base + ".DAT"); });
    if (!built) built = Guard([&] { BuildIndex(f, 0, ""); });
    if (!built) built = Guard([&] { BuildIndex(f, 8, "2"); });
    Guard([&] { CloseRecordFile(f); });
  }
  if (built) {
    sovir::fuzz::EndInput();
    RemoveLeftovers(dir);
    return 0;
  }
  TableCheckResult check = CheckTable(base);
  if (!check.Sound()) {
    for (const auto& p : check.problems) std::fprintf(stderr, "  %s\n", p.c_str());
    Fail("BuildIndex succeeded but CheckTable finds the table unsound");
  }

  const DataHeader h = DataHeader::Decode(data);
  const std::vector<Record> recs = ParseRecords(data, size, h);
  {
    SetShareMode(ShareMode::SharedRead);
    TableHandle t;
    if (int code = Guard([&] { OpenTable(t, 1, base); })) Fail("OpenTable on a sound table", code);
    if (int code = Guard([&] { OpenExtraIndex(t, base + "2.IDX"); })) Fail("OpenExtraIndex", code);
    Reading r(t, data, recs, h);
    if (h.recordSize > 1) {
      // A buffer short of the record size is refused.
      std::vector<uint8_t> small(h.recordSize - 1);
      size_t n = small.size();
      bool atEnd = recs.empty();
      int code = Guard([&] {
        SeekRecordNo(t, 0);
        ReadRecord(t, small.data(), n);
      });
      if (!atEnd && code != 253) Fail("short buffer not refused", code);
    }
    r.Scan(h.recordSize ? h.recordSize : 5);
    r.Scan(70000);
    r.Lookups();
    r.Walk();
  }
  sovir::fuzz::EndInput();
  return 0;
}
