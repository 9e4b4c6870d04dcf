// Keyed-table throughput against SQLite on the same 1,000,000 records:
// random point lookups (warm cache) and index builds, plus std::sort of the
// index entries as the floor for a build. Tables are stored in ascending key
// order, so the data file and both SQLite tables are written that way.
//
// Prints one benchmark line per figure and a plain summary with the ratios.
// Exits 0 whatever the ratios; 1 when a lookup or an index gives wrong
// results or the core reports an error.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/indexbuild.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"

namespace {

using namespace sovir;
using Clock = std::chrono::steady_clock;

constexpr size_t kRecords = 1'000'000;
constexpr uint64_t kSeed = 0x5EED'2024'0611ull;
constexpr size_t kMinLength = 20;
constexpr size_t kMaxLength = 200;
constexpr size_t kAbsentKeys = 1000;
constexpr size_t kIndexSampleStep = 997;  // ranks checked after a build
// Other work on the machine skews single runs; the summary takes medians.
constexpr int kLookupRepetitions = 3;
constexpr int kBuildRepetitions = 5;
// Large enough that SQLite keeps the whole database in its page cache.
constexpr const char* kCachePragma = "PRAGMA cache_size=-1048576";

struct Dataset {
  std::vector<int64_t> keys;        // ascending, distinct
  std::vector<uint8_t> lengths;     // record length of keys[i], key included
  std::vector<uint32_t> addresses;  // offset of keys[i]'s length prefix after the header
  std::vector<uint32_t> order;      // the lookup sequence: every rank once, shuffled
  std::vector<int64_t> absent;      // keys not in the table
};

Dataset gData;
std::string gDir;     // temporary folder, removed at the end
std::string gBase;    // data file without ".DAT"
std::string gDbPath;  // SQLite database

double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Cleanup() {
  CloseAllFiles();
  if (!gDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
    gDir.clear();
  }
}

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "bench_table: FAILED: " << what << "\n";
  Cleanup();
  std::exit(1);
}

// Without an application object every core error stays pending.
void CheckCore(const std::string& what) {
  if (!ErrorPending()) return;
  std::string file = Msg().currentFile;
  int code = TakeError();
  Fail(what + ": core error " + std::to_string(code) + (file.empty() ? "" : " (" + file + ")"));
}

uint64_t SplitMix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A record's bytes follow from its key and length, so expected contents can
// be rebuilt for checking instead of kept in memory.
void FillRecord(int64_t key, size_t length, uint8_t* out) {
  PutI64(out, key);
  uint64_t s = static_cast<uint64_t>(key);
  for (size_t i = 8; i < length; i += 8) {
    uint8_t word[8];
    PutU64(word, SplitMix(s));
    std::memcpy(out + i, word, std::min<size_t>(8, length - i));
  }
}

bool SameRecord(size_t rank, const uint8_t* got, size_t size) {
  size_t length = gData.lengths[rank];
  if (size != length) return false;
  uint8_t want[kMaxLength];
  FillRecord(gData.keys[rank], length, want);
  return std::memcmp(want, got, length) == 0;
}

void MakeDataset() {
  std::mt19937_64 rng(kSeed);
  std::vector<int64_t>& keys = gData.keys;
  while (keys.size() < kRecords) {
    while (keys.size() < kRecords) keys.push_back(static_cast<int64_t>(rng()));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  }
  gData.lengths.resize(kRecords);
  gData.addresses.resize(kRecords);
  uint64_t at = 0;
  for (size_t i = 0; i < kRecords; ++i) {
    gData.lengths[i] = static_cast<uint8_t>(kMinLength + rng() % (kMaxLength - kMinLength + 1));
    gData.addresses[i] = static_cast<uint32_t>(at);
    at += 2 + gData.lengths[i];
  }
  gData.order.resize(kRecords);
  std::iota(gData.order.begin(), gData.order.end(), 0u);
  std::shuffle(gData.order.begin(), gData.order.end(), rng);
  while (gData.absent.size() < kAbsentKeys) {
    int64_t k = static_cast<int64_t>(rng());
    if (!std::binary_search(keys.begin(), keys.end(), k)) gData.absent.push_back(k);
  }
}

uint64_t WriteDataFile() {
  RecordFile f;
  CreateRecordFile(f, 0, gBase + ".DAT", 1, kDataHeaderSize);
  DataHeader h;
  h.dateStamp = DosDateTime(std::time(nullptr));
  uint8_t head[kDataHeaderSize];
  h.Encode(head);
  WriteHeader(f, head);
  std::vector<uint8_t> buf;
  constexpr size_t kChunk = 4u << 20;
  buf.reserve(kChunk + 2 + kMaxLength);
  for (size_t i = 0; i < kRecords; ++i) {
    size_t at = buf.size();
    buf.resize(at + 2 + gData.lengths[i]);
    PutU16(&buf[at], gData.lengths[i]);
    FillRecord(gData.keys[i], gData.lengths[i], &buf[at + 2]);
    if (buf.size() >= kChunk || i + 1 == kRecords) {
      WriteRecords(f, buf.data(), static_cast<int64_t>(buf.size()));
      buf.clear();
    }
  }
  uint64_t size = f.size;
  CloseRecordFile(f);
  CheckCore("write the data file");
  return size;
}

// --- SQLite helpers ---

sqlite3* OpenDb() {
  sqlite3* db = nullptr;
  // Our tables are single-threaded too; no per-call mutex for SQLite either.
  int rc =
      sqlite3_open_v2(gDbPath.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) Fail(std::string("sqlite open: ") + (db ? sqlite3_errmsg(db) : "no memory"));
  return db;
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string what = std::string("sqlite \"") + sql + "\": " + (err ? err : "?");
    sqlite3_free(err);
    Fail(what);
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
    Fail(std::string("sqlite prepare \"") + sql + "\": " + sqlite3_errmsg(db));
  return st;
}

void CloseDb(sqlite3* db) {
  if (sqlite3_close(db) != SQLITE_OK) Fail(std::string("sqlite close: ") + sqlite3_errmsg(db));
}

void LoadSqlite() {
  sqlite3* db = OpenDb();
  // Loading is setup, not measured: no journal, no syncs.
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  Exec(db, kCachePragma);
  Exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB); CREATE TABLE u(k INTEGER, v BLOB)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insT = Prepare(db, "INSERT INTO t(k, v) VALUES(?1, ?2)");
  sqlite3_stmt* insU = Prepare(db, "INSERT INTO u(k, v) VALUES(?1, ?2)");
  uint8_t rec[kMaxLength];
  for (size_t i = 0; i < kRecords; ++i) {
    FillRecord(gData.keys[i], gData.lengths[i], rec);
    for (sqlite3_stmt* st : {insT, insU}) {
      sqlite3_bind_int64(st, 1, gData.keys[i]);
      sqlite3_bind_blob(st, 2, rec, static_cast<int>(gData.lengths[i]), SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE)
        Fail(std::string("sqlite insert: ") + sqlite3_errmsg(db));
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(insT);
  sqlite3_finalize(insU);
  Exec(db, "COMMIT");
  CloseDb(db);
}

// --- Lookups ---

struct SovirLookup {
  TableHandle t;
  bool open = false;
} gSovir;

struct SqliteLookup {
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
} gLite;

// Opens the table and makes one pass over the lookup sequence, checking every
// record; the pass also brings both files into the page cache.
void OpenSovirLookup() {
  if (gSovir.open) return;
  SetShareMode(ShareMode::SharedRead);
  OpenTable(gSovir.t, 1, gBase);
  CheckCore("open the table");
  gSovir.open = true;
  std::array<uint8_t, 256> buf;
  for (uint32_t rank : gData.order) {
    if (!FindExactKey(gSovir.t, gData.keys[rank], 0)) {
      CheckCore("find a key");
      Fail("sovir: key of rank " + std::to_string(rank) + " not found");
    }
    size_t size = buf.size();
    ReadRecord(gSovir.t, buf.data(), size);
    CheckCore("read a record");
    if (!SameRecord(rank, buf.data(), size))
      Fail("sovir: wrong record bytes for the key of rank " + std::to_string(rank));
  }
  for (int64_t k : gData.absent)
    if (FindExactKey(gSovir.t, k, 0)) Fail("sovir: absent key " + std::to_string(k) + " found");
  CheckCore("look up absent keys");
}

// Returns false when the key is not there; copies the record into `out`.
bool SqliteFind(sqlite3_stmt* st, int64_t key, uint8_t* out, size_t& size) {
  sqlite3_reset(st);
  sqlite3_bind_int64(st, 1, key);
  if (sqlite3_step(st) != SQLITE_ROW) return false;
  const void* p = sqlite3_column_blob(st, 0);
  size_t n = static_cast<size_t>(sqlite3_column_bytes(st, 0));
  size = std::min(n, size);
  std::memcpy(out, p, size);
  return true;
}

void OpenSqliteLookup() {
  if (gLite.db) return;
  gLite.db = OpenDb();
  Exec(gLite.db, kCachePragma);
  gLite.select = Prepare(gLite.db, "SELECT v FROM t WHERE k=?1");
  // A read transaction held over the run keeps the shared lock and the page
  // cache valid, as our open table keeps its shared lock and mapping.
  Exec(gLite.db, "BEGIN");
  std::array<uint8_t, 256> buf;
  for (uint32_t rank : gData.order) {
    size_t size = buf.size();
    if (!SqliteFind(gLite.select, gData.keys[rank], buf.data(), size))
      Fail("sqlite: key of rank " + std::to_string(rank) + " not found");
    if (!SameRecord(rank, buf.data(), size))
      Fail("sqlite: wrong record bytes for the key of rank " + std::to_string(rank));
  }
  for (int64_t k : gData.absent) {
    size_t size = buf.size();
    if (SqliteFind(gLite.select, k, buf.data(), size))
      Fail("sqlite: absent key " + std::to_string(k) + " found");
  }
}

void CloseLookups() {
  if (gSovir.open) {
    CloseTable(gSovir.t);
    CheckCore("close the table");
    gSovir.open = false;
  }
  if (gLite.db) {
    sqlite3_finalize(gLite.select);
    Exec(gLite.db, "COMMIT");
    CloseDb(gLite.db);
    gLite = {};
  }
}

void BM_LookupSovir(benchmark::State& state) {
  OpenSovirLookup();
  TableHandle& t = gSovir.t;
  std::array<uint8_t, 256> buf;
  uint8_t* out = buf.data();
  size_t i = 0;
  int64_t misses = 0;
  for (auto _ : state) {
    int64_t key = gData.keys[gData.order[i]];
    if (++i == kRecords) i = 0;
    if (!FindExactKey(t, key, 0)) ++misses;
    size_t size = buf.size();
    ReadRecord(t, out, size);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(size);
  }
  CheckCore("timed lookups");
  if (misses != 0) Fail("sovir: " + std::to_string(misses) + " timed lookups missed");
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupSqlite(benchmark::State& state) {
  OpenSqliteLookup();
  sqlite3_stmt* st = gLite.select;
  std::array<uint8_t, 256> buf;
  uint8_t* out = buf.data();
  size_t i = 0;
  int64_t misses = 0;
  for (auto _ : state) {
    int64_t key = gData.keys[gData.order[i]];
    if (++i == kRecords) i = 0;
    size_t size = buf.size();
    if (!SqliteFind(st, key, out, size)) ++misses;
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(size);
  }
  if (misses != 0) Fail("sqlite: " + std::to_string(misses) + " timed lookups missed");
  state.SetItemsProcessed(state.iterations());
}

// --- Index builds ---

// Every kIndexSampleStep-th key must lead to its record's address, and no
// absent key may be found.
void VerifySovirIndex() {
  std::string dataName = gBase + ".DAT";
  for (size_t rank = 0; rank < kRecords; rank += kIndexSampleStep) {
    uint32_t address = 0;
    if (!FindRecordAddress(dataName, gData.keys[rank], address)) {
      CheckCore("find in the rebuilt index");
      Fail("rebuilt index: key of rank " + std::to_string(rank) + " not found");
    }
    if (address != gData.addresses[rank])
      Fail("rebuilt index: wrong address for the key of rank " + std::to_string(rank));
  }
  uint32_t address = 0;
  for (int64_t k : gData.absent)
    if (FindRecordAddress(dataName, k, address)) Fail("rebuilt index: absent key found");
  CheckCore("search the rebuilt index");
}

void BM_BuildSovir(benchmark::State& state) {
  CloseLookups();
  // Exclusive, as an index is rebuilt in practice.
  SetShareMode(ShareMode::Exclusive);
  RecordFile data;
  OpenDataFile(data, 0, gBase + ".DAT");
  CheckCore("open the data file");
  static bool warmedUp = false;
  if (!warmedUp) BuildIndex(data, 0, "");
  warmedUp = true;
  std::string indexName = IndexNameFor(data.name, "");
  for (auto _ : state) {
    // Removed first, so that the check below sees this build's index.
    std::filesystem::remove(indexName);
    auto t0 = Clock::now();
    BuildIndex(data, 0, "");
    state.SetIterationTime(SecondsSince(t0));
  }
  CheckCore("build the index");
  CloseRecordFile(data);
  CheckCore("close the data file");
  VerifySovirIndex();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRecords));
}

void BM_BuildSqlite(benchmark::State& state) {
  CloseLookups();
  sqlite3* db = OpenDb();
  Exec(db, kCachePragma);
  Exec(db, "PRAGMA temp_store=MEMORY");
  // Durable, as our build syncs the new index before renaming it in.
  Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  static bool warmedUp = false;
  if (!warmedUp) Exec(db, "DROP INDEX IF EXISTS i; CREATE INDEX i ON u(k)");
  warmedUp = true;
  for (auto _ : state) {
    Exec(db, "DROP INDEX IF EXISTS i");
    auto t0 = Clock::now();
    Exec(db, "CREATE INDEX i ON u(k)");
    state.SetIterationTime(SecondsSince(t0));
  }
  // u's rows were inserted by rank, so rank r has rowid r + 1.
  sqlite3_stmt* st = Prepare(db, "SELECT rowid FROM u INDEXED BY i WHERE k=?1");
  for (size_t rank = 0; rank < kRecords; rank += kIndexSampleStep) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, gData.keys[rank]);
    if (sqlite3_step(st) != SQLITE_ROW ||
        sqlite3_column_int64(st, 0) != static_cast<int64_t>(rank) + 1)
      Fail("sqlite index: wrong row for the key of rank " + std::to_string(rank));
  }
  sqlite3_finalize(st);
  CloseDb(db);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRecords));
}

// The entries the builder sorts, in the order its scan of the data file
// produces them.
void BM_BuildSort(benchmark::State& state) {
  struct Entry {
    int64_t key;
    uint32_t address;
  };
  std::vector<Entry> scanned(kRecords);
  for (size_t i = 0; i < kRecords; ++i) scanned[i] = {gData.keys[i], gData.addresses[i]};
  std::vector<Entry> v;
  for (auto _ : state) {
    v = scanned;
    auto t0 = Clock::now();
    std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
      return a.key != b.key ? a.key < b.key : a.address < b.address;
    });
    Entry* p = v.data();
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    state.SetIterationTime(SecondsSince(t0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRecords));
}

// --- Summary ---

// Shows one line per figure (the median when a benchmark repeats) and keeps
// the medians for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double seconds = 0;  // per iteration
    double rate = 0;     // iterations per second
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration) {
        if (!r.error_occurred && r.iterations > 0 && r.real_accumulated_time > 0)
          samples_[r.run_name.function_name].push_back(r.real_accumulated_time /
                                                       static_cast<double>(r.iterations));
        if (r.repetitions <= 1) shown.push_back(r);
      } else if (r.aggregate_name == "median") {
        shown.push_back(r);
      }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // Median over the repetitions; null when the benchmark did not run.
  std::optional<Figure> Find(const std::string& name) const {
    auto it = samples_.find(name);
    if (it == samples_.end() || it->second.empty()) return std::nullopt;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return Figure{median, 1 / median};
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};

std::string Fixed(double v, int digits) {
  char s[64];
  std::snprintf(s, sizeof s, "%.*f", digits, v);
  return s;
}

std::string Verdict(double ratio, double goal) {
  return ratio >= goal ? "met" : "MISSED";
}

void PrintSummary(const SummaryReporter& rep) {
  std::cout << "\nsummary: " << kRecords << " records of " << kMinLength << ".." << kMaxLength
            << " bytes, ascending key order; medians of " << kLookupRepetitions << " lookup and "
            << kBuildRepetitions << " build runs; SQLite " << sqlite3_libversion() << "\n";
  auto ls = rep.Find("lookup/sovir");
  auto lq = rep.Find("lookup/sqlite");
  std::string line = "lookup: sovir " + (ls ? Fixed(ls->rate / 1e6, 2) + "M/s" : "n/a") +
                     ", sqlite " + (lq ? Fixed(lq->rate / 1e6, 2) + "M/s" : "n/a");
  if (ls && lq) {
    double ratio = ls->rate / lq->rate;
    line += ", ratio " + Fixed(ratio, 2) + "x (goal >= 2x, " + Verdict(ratio, 2) + ")";
  }
  std::cout << line << "\n";
  auto bs = rep.Find("build/sovir");
  auto bq = rep.Find("build/sqlite");
  auto bo = rep.Find("build/std_sort");
  line = "index build: sovir " + (bs ? Fixed(bs->seconds * 1e3, 1) + " ms" : "n/a") + ", sqlite " +
         (bq ? Fixed(bq->seconds * 1e3, 1) + " ms" : "n/a");
  if (bs && bq) {
    double ratio = bq->seconds / bs->seconds;
    line += ", ratio " + Fixed(ratio, 2) + "x (goal >= 2x, " + Verdict(ratio, 2) + ")";
  }
  line += "; std::sort " + (bo ? Fixed(bo->seconds * 1e3, 1) + " ms" : "n/a");
  if (bs && bo) line += ", sovir/sort " + Fixed(bs->seconds / bo->seconds, 2) + "x";
  std::cout << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  std::string folder = TempFolder();
  std::string pattern =
      folder + (folder.empty() || folder.back() != '/' ? "/" : "") + "sovir-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("bench_table: mkdtemp");
    return 1;
  }
  gDir = pattern;
  gBase = gDir + "/BENCH";
  gDbPath = gDir + "/bench.sqlite";

  auto t0 = Clock::now();
  MakeDataset();
  uint64_t dataBytes = WriteDataFile();
  double writeSeconds = SecondsSince(t0);
  SetShareMode(ShareMode::Exclusive);
  {
    RecordFile data;
    OpenDataFile(data, 0, gBase + ".DAT");
    BuildIndex(data, 0, "");
    CloseRecordFile(data);
    CheckCore("build the first index");
  }
  t0 = Clock::now();
  LoadSqlite();
  double loadSeconds = SecondsSince(t0);
  std::cout << "setup: data file " << Fixed(static_cast<double>(dataBytes) / 1e6, 1)
            << " MB generated and written in " << Fixed(writeSeconds, 2) << " s; SQLite "
            << Fixed(static_cast<double>(std::filesystem::file_size(gDbPath)) / 1e6, 1)
            << " MB loaded in " << Fixed(loadSeconds, 2) << " s; folder " << gDir << "\n";

  using Fn = void (*)(benchmark::State&);
  for (auto [name, fn] : {std::pair<const char*, Fn>{"lookup/sovir", BM_LookupSovir},
                          {"lookup/sqlite", BM_LookupSqlite}})
    benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Repetitions(kLookupRepetitions);
  for (auto [name, fn] : {std::pair<const char*, Fn>{"build/sovir", BM_BuildSovir},
                          {"build/sqlite", BM_BuildSqlite},
                          {"build/std_sort", BM_BuildSort}})
    benchmark::RegisterBenchmark(name, fn)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kBuildRepetitions)
        ->Unit(benchmark::kMillisecond);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  CloseLookups();
  benchmark::Shutdown();
  PrintSummary(reporter);
  Cleanup();
  return 0;
}
