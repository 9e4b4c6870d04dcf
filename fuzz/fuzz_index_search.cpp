// Searches through an index whose blocks come from the fuzzer.
//
// Input: a flags byte, 1..8 search keys (8 bytes each), optionally a saved
// cursor path (27 bytes), then the block area of NAME.IDX (also used as the
// additional index NAME2.IDX). The index header is written valid, and the
// data file is made to match the leaf entries found anywhere in the block
// area, so a well-formed tree is also a sound table. Flags: bits 0-2 number
// of keys - 1, bit 3 set every check byte, bits 4-5 layout (fixed 8, fixed
// 16, 2-byte prefix, 4-byte prefix), bit 6 a cursor path follows, bit 7 four
// handles sharing the files (memory-mapped), else one handle opened
// exclusive (read through pread). Properties:
//   - FindKey never returns a key below the one searched for;
//   - when CheckIndexFile finds the table sound: no operation reports an
//     error, FindKey (main and additional index, through several handles
//     sharing the cursor slots) equals lower_bound over the record keys,
//     the record read at the found position carries the found key, and a
//     NextKey walk from the smallest key visits exactly the sorted keys.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "foundation/tablecheck.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;
using sovir::fuzz::Guard;

constexpr uint32_t kStamp = 0x5A8C6C21;
constexpr size_t kMaxRecords = 2048;
constexpr int kHandles = 4;  // 8 (table, index) pairs on 6 slots force takeovers

enum Layout { kFixed8, kFixed16, kVar2, kVar4 };

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint8_t Byte() { return n_ ? (--n_, *p_++) : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  int64_t I64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{Byte()} << (8 * i);
    return static_cast<int64_t>(v);
  }
  std::vector<uint8_t> Rest() { return std::vector<uint8_t>(p_, p_ + n_); }

 private:
  const uint8_t* p_;
  size_t n_;
};

struct Table {
  Layout layout;
  uint16_t recordSize;        // 0 for variable-length records
  std::vector<int64_t> keys;  // keys of all records, sorted
  bool sound = false;
};

// Record addresses advance by one record (fixed) or by prefix + 8-byte key.
uint32_t Stride(Layout l) {
  return l == kVar2 ? 10 : l == kVar4 ? 12 : 1;
}

std::vector<uint8_t> MakeDataFile(const std::vector<uint8_t>& area, Table& tb) {
  std::vector<std::optional<int64_t>> rec;
  const uint32_t stride = Stride(tb.layout);
  for (size_t b = 0; b + kBlockSize <= area.size(); b += kBlockSize) {
    const uint8_t* p = area.data() + b;
    if (p[0] != 0 || p[1] > kMaxEntries) continue;
    for (int i = 0; i < p[1]; ++i) {
      int64_t key = GetI64(p + 2 + 12 * i);
      uint32_t ptr = GetU32(p + 2 + 12 * i + 8);
      if (ptr % stride != 0 || ptr / stride >= kMaxRecords) continue;
      size_t n = ptr / stride;
      if (n >= rec.size()) rec.resize(n + 1);
      if (!rec[n]) rec[n] = key;
    }
  }
  DataHeader h;
  h.recordSize = tb.recordSize;
  h.longPrefix = tb.layout == kVar4;
  h.dateStamp = kStamp;
  std::vector<uint8_t> out(kDataHeaderSize);
  h.Encode(out.data());
  for (const auto& r : rec) {
    int64_t key = r.value_or(0);
    tb.keys.push_back(key);
    uint8_t buf[16];
    size_t n = 0;
    if (tb.layout == kVar2) {
      PutU16(buf, 8);
      n = 2;
    } else if (tb.layout == kVar4) {
      PutU32(buf, 8);
      n = 4;
    }
    PutI64(buf + n, key);
    n += 8;
    if (tb.layout == kFixed16) {
      PutI64(buf + n, ~key);
      n += 8;
    }
    out.insert(out.end(), buf, buf + n);
  }
  std::sort(tb.keys.begin(), tb.keys.end());
  return out;
}

class Session {
 public:
  Session(const Table& tb, const std::vector<int64_t>& searchKeys)
      : tb_(tb), searchKeys_(searchKeys) {}

  void Expect(int code, const char* what) {
    if (code != 0 && tb_.sound) Fail(what, code);
  }

  // The record at the data position must hold `key` on a sound table.
  void ReadAndCheck(TableHandle& t, int64_t key) {
    uint8_t buf[64] = {};
    size_t size = sizeof buf;
    Expect(Guard([&] { ReadRecord(t, buf, size); }), "ReadRecord failed on a sound table");
    if (!tb_.sound) return;
    size_t want = tb_.recordSize ? tb_.recordSize : 8;
    if (size != want)
      Fail("record size", static_cast<long long>(size), static_cast<long long>(want));
    if (GetI64(buf) != key) Fail("record read does not carry the found key", GetI64(buf), key);
    if (tb_.layout == kFixed16 && GetI64(buf + 8) != ~key) Fail("second half of the record");
  }

  void Search(TableHandle& t, int selector, int64_t key) {
    int64_t k = key;
    bool found = false;
    Expect(Guard([&] { found = FindKey(t, k, selector); }), "FindKey failed on a sound table");
    if (found && k < key) Fail("FindKey returned a smaller key", k, key);
    if (tb_.sound) {
      auto it = std::lower_bound(tb_.keys.begin(), tb_.keys.end(), key);
      if (found != (it != tb_.keys.end())) Fail("FindKey disagrees with lower_bound", key, found);
      if (found && k != *it) Fail("FindKey found another key than lower_bound", k, *it);
      bool exact = false;
      Expect(Guard([&] { exact = FindExactKey(t, key, selector); }), "FindExactKey failed");
      if (exact != std::binary_search(tb_.keys.begin(), tb_.keys.end(), key))
        Fail("FindExactKey disagrees with the keys", key, exact);
    }
    if (found) ReadAndCheck(t, k);
  }

  // Walks the additional index of every handle, interleaved with searches
  // of the main index so that the slots are taken over in between.
  void Walk(std::array<TableHandle, kHandles>& hs, int handles, size_t blocks) {
    struct State {
      CursorPath path;
      std::vector<int64_t> seen;
      bool active = false;
    };
    std::array<State, kHandles> st;
    for (int h = 0; h < handles; ++h) {
      int64_t k = INT64_MIN;
      bool found = false;
      Expect(Guard([&] { found = FindKey(hs[h], k, 1); }), "FindKey on the additional index");
      if (!found) continue;
      st[h].seen.push_back(k);
      Guard([&] { SaveCursor(hs[h], st[h].path); });
      st[h].active = true;
    }
    // A sound tree has at most 42 entries per block; stop a damaged one's
    // walk (it may visit shared children many times) at that bound.
    const size_t limit = blocks * kMaxEntries + 1;
    for (size_t step = 0;; ++step) {
      bool any = false;
      for (int h = 0; h < handles; ++h) {
        State& s = st[h];
        if (!s.active) continue;
        if (s.seen.size() > limit) {
          s.active = false;
          continue;
        }
        bool more = false;
        int64_t key = 0;
        int code = Guard([&] {
          more = NextKey(hs[h], s.path);
          key = Msg().currentKey;
        });
        Expect(code, "NextKey failed on a sound table");
        if (code != 0 || !more) {
          s.active = false;
          continue;
        }
        any = true;
        s.seen.push_back(key);
        ReadAndCheck(hs[h], key);
        Search(hs[h], 0, searchKeys_[step % searchKeys_.size()]);
      }
      if (!any) break;
    }
    if (!tb_.sound) return;
    for (int h = 0; h < handles; ++h)
      if (st[h].seen != tb_.keys)
        Fail("NextKey walk differs from the sorted keys", static_cast<long long>(st[h].seen.size()),
             static_cast<long long>(tb_.keys.size()));
  }

  // A saved cursor path comes from a file and is not to be trusted: restoring
  // it may fail, but the walk must stay on entries of the tree.
  void RestoredWalk(TableHandle& t, const CursorPath& saved) {
    CursorPath path = saved;
    Guard([&] { RestoreCursor(t, path); });
    for (int64_t key : searchKeys_) {
      int64_t k = key;
      bool found = false;
      int code = Guard([&] { found = FindKey(t, k, 1); });
      if (found && k < key) Fail("FindKey after RestoreCursor returned a smaller key", k, key);
      if (code == 0 && tb_.sound) {
        auto it = std::lower_bound(tb_.keys.begin(), tb_.keys.end(), key);
        if (found != (it != tb_.keys.end()) || (found && k != *it))
          Fail("FindKey after RestoreCursor disagrees with lower_bound", key, k);
      }
      path = saved;
      Guard([&] { RestoreCursor(t, path); });
    }
    for (int i = 0; i < 8; ++i) {
      bool more = false;
      int64_t key = 0;
      int code = Guard([&] {
        more = NextKey(t, path);
        key = Msg().currentKey;
      });
      if (code != 0 || !more) break;
      if (tb_.sound && !std::binary_search(tb_.keys.begin(), tb_.keys.end(), key))
        Fail("NextKey from a restored path reached a key not in the tree", key);
    }
  }

 private:
  const Table& tb_;
  const std::vector<int64_t>& searchKeys_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  Reader in(data, size);
  const uint8_t flags = in.Byte();
  std::vector<int64_t> searchKeys(1 + (flags & 7));
  for (auto& k : searchKeys) k = in.I64();
  const bool fixChecks = flags & 8;
  Table tb;
  tb.layout = static_cast<Layout>((flags >> 4) & 3);
  tb.recordSize = tb.layout == kFixed8 ? 8 : tb.layout == kFixed16 ? 16 : 0;
  const bool hasPath = flags & 0x40;
  const bool shared = flags & 0x80;
  const int handles = shared ? kHandles : 1;
  CursorPath saved;
  if (hasPath) {
    saved.currentBlock = in.Byte();
    saved.currentEntry = in.Byte();
    for (auto& b : saved.block) b = in.U32();
    for (auto& e : saved.entry) e = in.Byte();
  }
  std::vector<uint8_t> area = in.Rest();
  // Setting every check byte lets the fuzzer spend its mutations on the tree.
  if (fixChecks)
    for (size_t b = 0; b + kBlockSize <= area.size(); b += kBlockSize)
      area[b + 511] = static_cast<uint8_t>(~area[b]);

  std::vector<uint8_t> idx(kBlockSize);
  IndexHeader ih;
  ih.dateStamp = kStamp;
  ih.recordSize = tb.recordSize;
  ih.Encode(idx.data());
  idx.insert(idx.end(), area.begin(), area.end());
  std::vector<uint8_t> dat = MakeDataFile(area, tb);

  const std::string base = sovir::fuzz::WorkDir() + "/T";
  sovir::fuzz::WriteFile(base + ".IDX", idx.data(), idx.size());
  sovir::fuzz::WriteFile(base + "2.IDX", idx.data(), idx.size());
  sovir::fuzz::WriteFile(base + ".DAT", dat.data(), dat.size());
  TableCheckResult check;
  CheckIndexFile(base + ".DAT", base + ".IDX", 0, check);
  tb.sound = check.Sound();

  {
    SetShareMode(shared ? ShareMode::SharedRead : ShareMode::Exclusive);
    std::array<TableHandle, kHandles> hs;
    for (int h = 0; h < handles; ++h) {
      // The header and the data file are made valid: opening cannot fail.
      if (int code = Guard([&] { OpenTable(hs[h], 1 + h, base); })) Fail("OpenTable", code);
      if (int code = Guard([&] { OpenExtraIndex(hs[h], base + "2.IDX"); }))
        Fail("OpenExtraIndex", code);
    }
    Session s(tb, searchKeys);
    // First, while the slots are fresh: the restored path then lies in the
    // last cache blocks, where a stray entry index leaves the cache.
    if (hasPath)
      for (int h = 0; h < handles; ++h) s.RestoredWalk(hs[h], saved);
    for (int64_t key : searchKeys)
      for (int h = 0; h < handles; ++h)
        for (int selector = 0; selector < 2; ++selector) s.Search(hs[h], selector, key);
    s.Walk(hs, handles, area.size() / kBlockSize);
  }
  sovir::fuzz::EndInput();
  return 0;
}
