// Plan files at the size of a large process plan: 500 operations with 10
// transitions each, every transition with two tools and its cutting regimes
// (21,002 blocks). Measures
//   - opening the plan (blocks per second; the goal is at least 50,000),
//   - saving it whole, against writing the same bytes to a new file with one
//     write and one fsync (the goal is at most 1.5 times that).
// The saved file must read back with the same blocks.
//
// Exits 1 when the plan does not open, save or read back intact.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/tablewriter.h"
#include "resources/catalogues.h"

namespace {

using namespace sovir;
using Clock = std::chrono::steady_clock;

// Each operation adds 42 blocks: its header and equipment, then per transition one transition
// block, two tool blocks and one regime block.
constexpr int kOperations = 500;
constexpr int kTransitions = 10;
constexpr int kToolsPerTransition = 2;
// Each figure is the median of this many runs, so one slow run does not decide it.
constexpr int kRepetitions = 5;

// Little-endian, low byte first: 302 is written as 0x2E, 0x01.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// On disk a block is its first Size() bytes followed by a 16-bit BlockChecksum of exactly those
// bytes, so it takes Size() + 2 bytes.
void PutBlock(std::vector<uint8_t>& out, const ValueBlock& b) {
  out.insert(out.end(), b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(b.Size()));
  Put16(out, BlockChecksum({b.bytes.data(), b.Size()}));
}

// Entries are added in the order they are listed, so the same list always gives the same block
// bytes.
ValueBlock Block(uint8_t kind, std::initializer_list<std::pair<uint16_t, Value>> entries) {
  ValueBlock b;
  InitBlock(b, kind);
  for (auto& [code, v] : entries) AddEntry(b, code, v);
  return b;
}

// The literals in this file are UTF-8, but block text is stored as CP1251, so every string is
// converted before it enters a block.
Value Text(const char* utf8) {
  return Value::Text(Utf8ToCp1251(utf8));
}

// The plan file of a shaft's process plan, repeated to the size above.
std::vector<uint8_t> MakePlanFile(uint16_t databaseType, int& blocks) {
  // The file header is four 16-bit words followed by the byte sum of their 8 bytes.
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, databaseType);
  Put16(out, 302);
  // For databaseType 3 the bytes are 0,0,0,0,3,0,0x2E,0x01, so the sum is 3 + 46 + 1 = 50.
  uint16_t sum = 0;
  for (uint8_t c : out) sum = static_cast<uint16_t>(sum + c);
  Put16(out, sum);
  // The caller learns the block count only through this counter, which add() increments.
  blocks = 0;
  auto add = [&](const ValueBlock& b) {
    PutBlock(out, b);
    ++blocks;
  };
  add(Block(0, {{1, Value::Integer(5)},
                {2, Value::Integer(0)},
                {3, Value::Integer(5)},
                {4, Value::Integer(1)},
                {5, Value::Integer(1)},
                {6, Value::Integer(1)},
                {7, Value::Integer(0)}}));
  add(Block(10, {{2007, Text("Вал")},
                 {2006, Text("ДМЗ.711141.001")},
                 {300, Text("Сталь 45 ГОСТ 1050-2013")},
                 {301, Value::Real(2.35)}}));
  add(Block(11, {{2000, Text("АО «Демонстрационный машиностроительный завод»")},
                 {2029, Text("12.12.2026")},
                 {76, Value::Integer(1)},
                 {1957, Value::Integer(2)}}));
  for (int op = 1; op <= kOperations; ++op) {
    // Operation numbers run 5, 10, … 2500.
    add(Block(20, {{1, Value::Integer(4110)},
                   {2, Value::Integer(op * 5)},
                   {3, Text("Токарная с ЧПУ")},
                   {4, Text("01 02 05")},
                   {5, Value::Integer(1)}}));
    add(Block(30, {{1965, Value::Long(1020105001)},
                   {1966, Text("16К20Ф3")},
                   {1967, Text("Токарный станок с ЧПУ")},
                   {1968, Value::Real(11.0)}}));
    for (int tr = 1; tr <= kTransitions; ++tr) {
      add(Block(40, {{1980, Value::Integer(tr)},
                     {1981, Value::Long(120000 + tr)},
                     {1982, Text("Точить поверхность 1, выдерживая размер ø40h9(-0,062) на длину "
                                 "120±0,5; Ra 3,2")},
                     {1983, Value::Real(40.0)},
                     {1984, Value::Real(120.0)}}));
      for (int t = 1; t <= kToolsPerTransition; ++t)
        add(Block(50, {{1980, Value::Integer(t == 1 ? 3 : 7)},
                       {1990, Value::Long(2102055000 + t)},
                       {1991, Text(t == 1 ? "Резец 2102-0055 Т15К6 ГОСТ 18877-73"
                                          : "Штангенциркуль ШЦ-I-125-0,1 ГОСТ 166-89")}}));
      add(Block(70, {{2100, Value::Real(1.5)},
                     {2101, Value::Real(0.3)},
                     {2102, Value::Real(142.0)},
                     {2103, Value::Real(1120.0)},
                     {2104, Value::Real(0.36)},
                     {2105, Value::Integer(1)}}));
    }
  }
  return out;
}

// If the file cannot be opened, the result is an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The vector is taken by copy, so the caller's order is kept. With an even count this returns the
// upper middle value; with kRepetitions = 5 it returns the sorted element at index 2.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void WriteFileSynced(const std::string& path, const std::vector<uint8_t>& bytes) {
  // O_TRUNC discards earlier contents, so each repetition starts from the same bytes.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // A failed open, a short write or a failed fsync ends the process with status 1.
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0) {
    std::perror("bench: write");
    std::exit(1);
  }
  ::close(fd);
}

// The timing covers open, write, fsync and close. The copy is removed after the clock stops, so
// the removal is not counted.
double WriteAndSync(const std::string& path, const std::vector<uint8_t>& bytes) {
  auto start = Clock::now();
  WriteFileSynced(path, bytes);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::filesystem::remove(path);
  return s;
}

}  // namespace

int main() {
  MessageCatalogue catalogue;
  catalogue.Load(resources::svdbCatalogue());
  TSovirApp app(std::move(catalogue));
  ScriptedDialogs dialogs;
  SetDialogs(&dialogs);
  char templ[] = "/tmp/sovir-plan-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in templ itself, so root names the folder it created.
  if (!::mkdtemp(templ)) return 1;
  const std::string root = templ;
  const std::string db = root + "/db/";
  std::filesystem::create_directories(db);
  DataHeader header;
  header.databaseType = 3;
  // Every catalogue table that has a file gets an empty data file. Only FIRM carries the header
  // whose databaseType is 3.
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    if (e.file.empty()) continue;
    TableWriteOptions options;
    if (e.file == "FIRM") options.header = &header;
    WriteTableFile(TableBase(db, e.file) + ".DAT", {}, options);
  }
  // A pending error after opening the session ends the run before anything is measured.
  OpenSessionDatabase(db);
  if (ErrorPending()) return 1;

  int blocks = 0;
  // Type 3 matches the database header written above.
  const std::vector<uint8_t> file = MakePlanFile(3, blocks);
  const std::string folder = root + "/plans/";
  const std::string planDir = PlanFolder(folder, "SHAFT");
  const std::string ktp = PlanFilePath(folder, "SHAFT", ".KTP");
  std::filesystem::create_directories(planDir);

  std::vector<double> opens, saves, writes;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    // The plan file as a workstation finds it: on the disk, nothing of it
    // waiting to be written (else the save's flush would write it too).
    WriteFileSynced(ktp, file);
    auto start = Clock::now();
    if (!OpenPlan(folder, "SHAFT", false)) {
      std::fprintf(stderr, "bench: the plan does not open\n");
      return 1;
    }
    opens.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // The reference right before the save, so that both find the machine in
    // the same state.
    writes.push_back(WriteAndSync(planDir + "copy.bin", file));
    // Marking the plan modified makes SavePlan write it. A save that succeeds clears the flag
    // again, which the check below relies on.
    Plan().modified = true;
    start = Clock::now();
    SavePlan();
    saves.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (ErrorPending() || Plan().modified) {
      std::fprintf(stderr, "bench: the plan was not saved (%d)\n", PendingError());
      return 1;
    }
    // Closing the plan lets the next repetition overwrite the .KTP file and open the plan anew.
    ClosePlanFiles();
  }
  // Only the file saved by the last repetition is checked.
  const std::vector<uint8_t> saved = ReadBytes(ktp);
  PlanFileImage before, after;
  std::string error;
  // Both images must parse and must have the same block count and the same file size before any
  // blocks are compared.
  bool intact = ReadPlanBytes(file, before, error) && ReadPlanBytes(saved, after, error) &&
                before.blocks.size() == after.blocks.size() && saved.size() == file.size();
  // Blocks are compared pairwise by position. The loop stops at the first block that differs.
  for (size_t i = 0; intact && i < before.blocks.size(); ++i)
    intact = before.blocks[i].block.bytes == after.blocks[i].block.bytes;

  double open = Median(opens), save = Median(saves), write = Median(writes);
  std::printf("plan of %d operations x %d transitions: %d blocks, %zu bytes (medians of %d)\n",
              kOperations, kTransitions, blocks, file.size(), kRepetitions);
  // Blocks per second is the block count divided by the median open time.
  std::printf("  open:  %8.2f ms  %10.0f blocks/s  (goal >= 50000)\n", open * 1e3, blocks / open);
  std::printf("  save:  %8.2f ms\n", save * 1e3);
  // A save/write ratio of 1.5 means the save took half as long again as a plain write plus fsync.
  std::printf("  write+fsync of the same bytes: %8.2f ms  save/write = %.2f  (goal <= 1.5)\n",
              write * 1e3, save / write);
  // The session and temporary folder are cleaned up before the intact check, so they are removed
  // even when the saved plan differs.
  CloseSessionDatabase();
  SetDialogs(nullptr);
  std::filesystem::remove_all(root);
  if (!intact) {
    std::fprintf(stderr, "bench: the saved plan differs from the original\n");
    return 1;
  }
  return 0;
}
