// The automatic tool selection over a plan of 500 operations of 10
// transitions each, every transition naming a table of each of the seven
// tool kinds. Each table has 50 tools whose condition programs take a range
// of the transition's diameter, so a transition's diameter decides which
// row suits and the scan runs every program before it (25 on average).
// Prints transitions per second and the time of the whole plan against the
// goal of 2 s (processor time; the wall time beside it), and checks that
// every transition got the expected tools.
//
// Exits 1 when the selection goes wrong (not when it is slow).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/language.h"
#include "engine/program_text.h"
#include "engine/toolselect.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/progress.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/concept_codes.h"
#include "refdb/programs.h"
#include "refdb/records_concepts.h"
#include "refdb/records_equipment.h"
#include "refdb/tablewriter.h"
#include "resources/catalogues.h"

namespace {

using namespace sovir;
using bench::AddLine;
using bench::Concept;
using bench::Encoded;

constexpr int kOperations = 500;
constexpr int kTransitions = 10;  // per operation
constexpr int kRows = 50;         // per table
constexpr double kGoalSeconds = 2.0;
// One table of each kind, in kind order 1..7.
constexpr int64_t kTables[kToolKindCount] = {1, 1001, 2001, 3001, 4001, 6001, 7001};

// The transition's diameter; the tools' working diameter.
enum : uint16_t { kDiameter = 94, kToolDiameter = 95, kMaterial = 122 };

// Row `row` holds for a diameter in [10 * row, 10 * row + 10), and only for
// the part's material 1..9: eight instructions.
Payload Condition(int64_t key, int row) {
  const std::string text = "!Инструмент " + std::to_string(row) +
                           "\n@122 >= 1\n@122 <= 9\n(\n@94 >= " + std::to_string(10 * row) +
                           ".0\n@94 < " + std::to_string(10 * row + 10) + ".0\n)\n@95 > 0.0\n";
  return bench::Program(key, text);
}

void WriteDatabase(const std::string& dir) {
  std::map<std::string, std::vector<Payload>> tables;
  auto& consept = tables["CONSEPT"];
  for (uint16_t c : {concepts::kOperationCode, concepts::kOperationNumber})
    consept.push_back(Concept(c, 'I', 20));
  consept.push_back(Concept(concepts::kOperationName, 'C', 20));
  consept.push_back(Concept(concepts::kEquipmentName, 'C', 30));
  consept.push_back(Concept(concepts::kTransitionKey, 'K', 40));
  consept.push_back(Concept(concepts::kTransitionText, 'C', 40));
  consept.push_back(Concept(kKitText, 'C', 40));
  for (int kind = 1; kind <= kToolKindCount; ++kind)
    consept.push_back(Concept(ToolTableConcept(kind), 'K', 40));
  consept.push_back(Concept(concepts::kToolKey, 'K', 50));
  consept.push_back(Concept(concepts::kToolDesignation, 'C', 50));
  consept.push_back(Concept(kToolZeroEntry, 'R', 50));
  consept.push_back(Concept(concepts::kToolKindNumber, 'I', 50));
  consept.push_back(Concept(concepts::kToolSet, 'I', 50));
  consept.push_back(Concept(kDiameter, 'R', 40));
  consept.push_back(Concept(kToolDiameter, 'R', 50));
  consept.push_back(Concept(kMaterial, 'I', 10));
  for (int64_t table : kTables) {
    ToolRecord heading;
    heading.key = table * 10000;
    heading.name.text = W("Таблица ") + std::to_string(table);
    tables["TOOLS"].push_back(Encoded(heading));
    for (int row = 0; row < kRows; ++row) {
      ToolRecord tool;
      tool.key = table * 10000 + row + 1;
      tool.program = tool.key + kToolConditionBase;
      tool.name.text = W("Инструмент ") + std::to_string(tool.key);
      tool.characteristics.push_back({kToolDiameter, Value::Real(10.0 * row + 5), {}});
      tables["TOOLS"].push_back(Encoded(tool));
      tables["CODES"].push_back(Condition(tool.program, row));
    }
  }
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    if (e.file.empty()) continue;
    WriteTableFile(TableBase(dir, e.file) + ".DAT", tables[std::string(e.file)]);
  }
}

// The row a transition's diameter selects.
int RowOf(int transition) {
  return transition * 7 % kRows;
}

void BuildPlan() {
  StoreConceptAt(kMaterial, Value::Integer(3), kPartDataKind);
  for (int i = 0; i < kOperations; ++i) {
    ValueBlock h;
    InitBlock(h, kOperationKind);
    AddEntry(h, concepts::kOperationCode, Value::Integer(1));
    AddEntry(h, concepts::kOperationNumber, Value::Integer(5 * (i + 1)));
    AddEntry(h, concepts::kOperationName, Value::Text(W("Токарная")));
    AddLine(kOperationKind, h);
    ValueBlock second;
    InitBlock(second, kEquipmentKind);
    AddLine(kEquipmentKind, second);
    for (int t = 0; t < kTransitions; ++t) {
      const int n = i * kTransitions + t;
      ValueBlock b;
      InitBlock(b, kTransitionKind);
      AddEntry(b, concepts::kTransitionKey, Value::Long(100 + t));
      AddEntry(b, concepts::kTransitionText, Value::Text(W("Точить поверхность")));
      for (int kind = 1; kind <= kToolKindCount; ++kind)
        AddEntry(b, ToolTableConcept(kind), Value::Long(kTables[kind - 1]));
      AddEntry(b, kDiameter, Value::Real(10.0 * RowOf(n) + 2.5));
      AddLine(kTransitionKind, b);
    }
  }
}

}  // namespace

int main() {
  bench::BenchPlan plan(WriteDatabase);
  if (!plan.Open()) return 1;
  BuildPlan();

  ScriptedProgress progress;
  uint64_t runs = 0;
  const bench::Stopwatch watch;
  const ToolRun run = AutoSelectTools(Plan().first, ToolScope::Plan, 0, ToolMode::Add, progress);
  const bench::Timing time = watch.Elapsed();
  const double seconds = time.processor;

  // Every kind of transition n took row RowOf(n) of its table.
  int right = 0, n = 0;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kTransitionKind) continue;
    const std::vector<ToolLineInfo> tools = TransitionTools(l);
    bool ok = tools.size() == kToolKindCount;
    for (const ToolLineInfo& t : tools) ok = ok && t.key % 10000 == RowOf(n) + 1;
    right += ok ? 1 : 0;
    runs += static_cast<uint64_t>(RowOf(n) + 1) * kToolKindCount;
    ++n;
  }
  const int transitions = kOperations * kTransitions;
  std::printf(
      "tool selection: %d transitions x %d kinds, tables of %d rows, %llu condition runs, "
      "in %.3f s of processor time\n",
      transitions, kToolKindCount, kRows, static_cast<unsigned long long>(runs), seconds);
  std::printf("  transitions per second: %10.0f\n", transitions / seconds);
  std::printf("  condition runs per second: %7.0f\n", static_cast<double>(runs) / seconds);
  bench::PrintWholePlan(time, kGoalSeconds);
  if (run.result != 1 || right != transitions) {
    std::fprintf(stderr, "bench: %d of %d transitions got the expected tools (run %d)\n", right,
                 transitions, run.result);
    return 1;
  }
  return 0;
}
