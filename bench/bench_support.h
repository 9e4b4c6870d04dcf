// What the selection benchmarks share to write their small databases:
// records encoded, concepts described, programs compiled from their text.
// A record that does not encode, or a program that does not compile, ends
// the benchmark with exit code 1.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/language.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/programs.h"
#include "refdb/records_concepts.h"
#include "resources/catalogues.h"

namespace sovir::bench {

// Processor and wall time of a part of a benchmark. The machine running
// the benchmarks is often shared: the processor time is the engine's own,
// the goals are judged on it, and the wall time is shown beside it.
struct Timing {
  double processor = 0;
  double wall = 0;
};

class Stopwatch {
 public:
  Timing Elapsed() const {
    return {static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count()};
  }

 private:
  std::clock_t cpu_ = std::clock();
  std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
};

// The "whole plan" line of a benchmark, the goal judged on processor time.
inline void PrintWholePlan(const Timing& t, double goalSeconds) {
  std::printf("  whole plan:             %10.3f s processor, %.3f s wall (goal %.1f s: %s)\n",
              t.processor, t.wall, goalSeconds, t.processor <= goalSeconds ? "met" : "MISSED");
}

inline Payload Encoded(const auto& record) {
  Payload p;
  std::string error;
  if (!Encode(record, p, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    std::exit(1);
  }
  return p;
}

// A concept of type C, I, K or R at `level`, with wide limits.
inline Payload Concept(uint16_t code, char type, uint8_t level) {
  ConseptRecord r;
  r.key = code;
  r.type = r.typeCopy = type;
  r.keyCopy = code;
  r.level = level;
  r.name = "c" + std::to_string(code);
  if (type == 'I') {
    r.minInt = -1000000;
    r.maxInt = 1000000;
    r.limitsSlack.assign(8, 0);
  } else if (type == 'R') {
    r.minNumber = RealToNumber(-1e9);
    r.maxNumber = RealToNumber(1e9);
    r.limitsSlack.assign(2, 0);
  } else if (type == 'C') {
    r.maxLength = 254;
    r.limitsSlack.assign(14, 0);
  }
  return Encoded(r);
}

// The CODES record of program `key` from its text form (UTF-8).
inline Payload Program(int64_t key, const std::string& utf8Text) {
  ProgramSource source;
  LanguageError error;
  if (!CompileProgramText(Utf8ToCp1251(utf8Text), KindOfKey(key), source, &error)) {
    std::fprintf(stderr, "bench: program %lld: %s\n", static_cast<long long>(key),
                 Cp1251ToUtf8(error.Describe()).c_str());
    std::exit(1);
  }
  return MakeCodesPayload(key, EncodeProgram(source.program));
}

// A line of `kind` with the block at the end of the plan.
inline void AddLine(uint8_t kind, const ValueBlock& b) {
  PlanLine* line = NewLine(kind, 1, 0);
  AppendLine(line);
  WriteBackLine(line, b);
}

// A temporary folder with a database that `write` puts into its db/ folder,
// opened as the session's, and the plan `name` opened in it (a new one, or
// one `write` copied beside db/); all of it closed and removed at the end.
class BenchPlan {
 public:
  explicit BenchPlan(const std::function<void(const std::string& dbDir)>& write,
                     const std::string& name = "P")
      : app_(Catalogue()) {
    char templ[] = "/tmp/sovir-bench-XXXXXX";
    if (!::mkdtemp(templ)) return;
    folder_ = templ;
    const std::string dir = folder_ + "/";
    std::filesystem::create_directories(dir + "db");
    write(dir + "db/");
    OpenSessionDatabase(dir + "db/");
    open_ = !ErrorPending() && OpenPlan(dir, name, false);
    if (!open_)
      std::fprintf(stderr, "bench: the database or the plan does not open (%d)\n", PendingError());
  }
  ~BenchPlan() {
    ClosePlanFiles();
    CloseSessionDatabase();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  BenchPlan(const BenchPlan&) = delete;
  BenchPlan& operator=(const BenchPlan&) = delete;

  bool Open() const { return open_; }

 private:
  static MessageCatalogue Catalogue() {
    MessageCatalogue c;
    c.Load(resources::svdbCatalogue());
    return c;
  }

  TSovirApp app_;
  std::string folder_;
  bool open_ = false;
};

}  // namespace sovir::bench
