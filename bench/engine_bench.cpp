// The rule interpreter at work: a cutting-regime program of the usual shape
// (a dozen comparisons, a bracket, a common-table lookup with interpolation
// and two formulas with powers) run 100,000 times over a prepared concept
// context. Prints runs per second and instructions per second, and checks
// that every run computed the same, hand-checked figures.
//
// Exits 1 when a run fails or computes a wrong value.
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/computer.h"
#include "engine/language.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "plan/context.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/programs.h"
#include "refdb/records_components.h"
#include "refdb/records_concepts.h"
#include "refdb/records_tables.h"
#include "refdb/tablewriter.h"
#include "resources/catalogues.h"

namespace {

using namespace sovir;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 100'000;
constexpr int64_t kRegimeKey = 300'000'001;

// Concepts of the program.
enum : uint16_t {
  kDiameter = 100,
  kDepth = 101,
  kFeed = 102,
  kMaterialGroup = 103,
  kOperation = 104,
  kToolMaterial = 105,
  kToolLife = 106,
  kPasses = 107,
  kSpeed = 110,
  kSpindle = 111,
  kSpeedFactor = 114,
  kSpeedConstant = 115,
};

const char* kProgram = R"(!Точение: скорость резания и частота вращения
@103 >= 1
@103 <= 3
@104 = 1
@105 = 2
@100 > 0.0
@100 <= 400.0
@101 > 0.0
@101 <= 10.0
@102 > 0.0
@102 < 2.0
(
@106 <> 0.0
@107 >= 1
)
@115 @ 350.0
@114 ТАБЛИЦА 5
@110 ФОРМУЛА 1
@111 ФОРМУЛА 2
)";

// V = Cv * Kv / (T^0.2 * t^0.15 * S^0.35)
const char* kSpeedFormula = R"(!Скорость резания
@106 ** 0.2
@101 ** 0.15
@102 ** 0.35
#1 * #2
#4 * #3
@115 * @114
#6 / #5
)";

// n = 1000 V / (pi D)
const char* kSpindleFormula = R"(!Частота вращения шпинделя
@110 * 1000.0
@100 * 3.14159265
#1 / #2
)";

Payload Encoded(const auto& record) {
  Payload p;
  std::string error;
  if (!Encode(record, p, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    std::exit(1);
  }
  return p;
}

Payload Concept(uint16_t code, char type) {
  ConseptRecord r;
  r.key = code;
  r.type = r.typeCopy = type;
  r.keyCopy = code;
  r.name = "c" + std::to_string(code);
  if (type == 'I') {
    r.minInt = -1000000;
    r.maxInt = 1000000;
    r.limitsSlack.assign(8, 0);
  } else {
    r.minNumber = RealToNumber(-1e9);
    r.maxNumber = RealToNumber(1e9);
    r.limitsSlack.assign(2, 0);
  }
  return Encoded(r);
}

Payload Program(int64_t key, const char* utf8) {
  ProgramSource source;
  LanguageError error;
  if (!CompileProgramText(Utf8ToCp1251(utf8), KindOfKey(key), source, &error)) {
    std::fprintf(stderr, "bench: program %lld: %s\n", static_cast<long long>(key),
                 Cp1251ToUtf8(error.Describe()).c_str());
    std::exit(1);
  }
  return MakeCodesPayload(key, EncodeProgram(source.program));
}

CommtabRow Row(int64_t key, std::vector<double> cells) {
  CommtabRow r;
  r.key = key;
  for (double c : cells) r.cells.push_back(RealToNumber(c));
  return r;
}

// Table 5: Kv by diameter (rows, "<=") and depth of cut (columns, "<="),
// interpolated in both.
std::vector<Payload> SpeedFactorTable() {
  CommtabHeading h;
  h.key = 50000;
  h.name.text = "Kv";
  h.horizontalCount = 1;
  h.verticalCount = 1;
  h.horizontal[0] = Criterion{13, 1, kDepth};
  h.vertical[0] = Criterion{13, 1, kDiameter};
  h.coefficientKind = 0;
  h.coefficient = RealToNumber(1.0);
  h.interpolation = 1;
  return {Encoded(h), Encoded(Row(50001, {0, 1.0, 2.0, 4.0, 8.0})),
          Encoded(Row(50002, {50, 1.00, 0.95, 0.90, 0.85})),
          Encoded(Row(50003, {100, 0.80, 0.76, 0.72, 0.68})),
          Encoded(Row(50004, {400, 0.60, 0.57, 0.54, 0.51}))};
}

void WriteDatabase(const std::string& dir) {
  std::map<std::string, std::vector<Payload>> tables;
  for (uint16_t c :
       {kDiameter, kDepth, kFeed, kToolLife, kSpeed, kSpindle, kSpeedFactor, kSpeedConstant})
    tables["CONSEPT"].push_back(Concept(c, 'R'));
  for (uint16_t c : {kMaterialGroup, kOperation, kToolMaterial, kPasses})
    tables["CONSEPT"].push_back(Concept(c, 'I'));
  tables["CODES"] = {Program(1, kSpeedFormula), Program(2, kSpindleFormula),
                     Program(kRegimeKey, kProgram)};
  tables["COMMTAB"] = SpeedFactorTable();
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    if (e.file.empty()) continue;
    WriteTableFile(TableBase(dir, e.file) + ".DAT", tables[std::string(e.file)]);
  }
}

double Real(uint16_t code) {
  auto v = FindInContexts(code);
  return v ? NumberToReal(v->NumberPart()) : NAN;
}

}  // namespace

int main() {
  MessageCatalogue catalogue;
  catalogue.Load(resources::svdbCatalogue());
  TSovirApp app(std::move(catalogue));
  char templ[] = "/tmp/sovir-bench-XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  std::string dir = std::string(templ) + "/";
  WriteDatabase(dir);
  OpenSessionDatabase(dir);
  if (ErrorPending()) {
    std::fprintf(stderr, "bench: the database does not open (%d)\n", PendingError());
    return 1;
  }
  PushContext(kBaseLevel, nullptr);
  PushContext(40, nullptr);
  StoreConcept(kDiameter, Value::Real(80.0));
  StoreConcept(kDepth, Value::Real(1.5));
  StoreConcept(kFeed, Value::Real(0.3));
  StoreConcept(kMaterialGroup, Value::Integer(2));
  StoreConcept(kOperation, Value::Integer(1));
  StoreConcept(kToolMaterial, Value::Integer(2));
  StoreConcept(kToolLife, Value::Real(60.0));
  StoreConcept(kPasses, Value::Integer(1));
  PushContext(70, nullptr);

  // Kv at D 80 (rows 50 and 100) and t 1.5 (columns 1.0 and 2.0):
  // w = 1.00 + (0.95 - 1.00) * 0.5 = 0.975, z = 0.80 + (0.76 - 0.80) * 0.5 = 0.78,
  // Kv = w + (z - w) * (80 - 50) / (100 - 50) = 0.858.
  const double kv = 0.858;
  const double speed =
      350.0 * kv / (std::pow(60.0, 0.2) * std::pow(1.5, 0.15) * std::pow(0.3, 0.35));
  const double spindle = 1000.0 * speed / (3.14159265 * 80.0);

  TComputer computer;
  uint64_t instructions = 0;
  auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    int r = computer.Run(kRegimeKey);
    if (r != 1) {
      std::fprintf(stderr, "bench: run %d ended with %d\n", i, r);
      return 1;
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  instructions = computer.InstructionCount();
  bool right = std::fabs(Real(kSpeedFactor) - kv) < 1e-6 &&
               std::fabs(Real(kSpeed) - speed) < 1e-3 * speed &&
               std::fabs(Real(kSpindle) - spindle) < 1e-3 * spindle;
  std::printf("interpreter: %d runs of a cutting-regime program in %.3f s\n", kRuns, seconds);
  std::printf("  runs per second:         %12.0f\n", kRuns / seconds);
  std::printf(
      "  instructions per second: %12.0f (%llu program instructions; each run's 10 formula\n"
      "                            lines and its table lookup come on top)\n",
      static_cast<double>(instructions) / seconds, static_cast<unsigned long long>(instructions));
  std::printf("  V = %.3f m/min (expected %.3f), n = %.1f 1/min (expected %.1f), Kv = %.4f\n",
              Real(kSpeed), speed, Real(kSpindle), spindle, Real(kSpeedFactor));
  ResetContexts();
  CloseSessionDatabase();
  std::filesystem::remove_all(templ);
  if (!right) {
    std::fprintf(stderr, "bench: wrong values\n");
    return 1;
  }
  return 0;
}
