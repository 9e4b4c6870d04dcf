// The automatic equipment selection over a plan of 500 operations: each
// operation's equipment list holds 10 items whose condition programs have a
// dozen instructions, and only the last item's holds, so every operation
// runs all ten. Prints operations per second and the time of the whole
// plan against the goal of 0.5 s, and checks that every operation got the
// last item.
//
// Exits 1 when the selection goes wrong (not when it is slow).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/equipment.h"
#include "engine/language.h"
#include "engine/program_text.h"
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
#include "refdb/records_operations.h"
#include "refdb/tablewriter.h"
#include "resources/catalogues.h"

namespace {

using namespace sovir;
using Clock = std::chrono::steady_clock;
using bench::Concept;
using bench::Encoded;

constexpr int kOperations = 500;
constexpr int kOperationCodes = 50;  // each used by 10 operations of the plan
constexpr int kItems = 10;
constexpr int64_t kConditionBase = 80'000'000;
constexpr double kGoalSeconds = 0.5;

// Concepts the conditions test: the part's size and material, the batch.
enum : uint16_t { kSize = 120, kLength = 121, kMaterial = 122, kBatch = 123 };

// Twelve instructions; item `item` asks for a batch of at least `item`
// hundred, which only the last one (batch 950) passes.
Payload Condition(int64_t key, int item) {
  std::string text = "!Станок " + std::to_string(item) +
                     "\n@120 > 10.0\n@120 <= 400.0\n@121 > 0.0\n@121 <= 2000.0\n"
                     "@122 >= 1\n@122 <= 9\n(\n@120 < 300.0\nИЛИ\n@121 < 1000.0\n)\n"
                     "@123 <= " +
                     std::to_string(item < kItems - 1 ? 100 + item : 1000) + "\n";
  return bench::Program(key, text);
}

int64_t ItemKey(int operation, int item) {
  return 20'100'000 + int64_t{operation} * 100 + item;
}

void WriteDatabase(const std::string& dir) {
  std::map<std::string, std::vector<Payload>> tables;
  auto& consept = tables["CONSEPT"];
  for (uint16_t c : {concepts::kWorkshop, concepts::kSection, concepts::kWorkplace,
                     concepts::kOperationCode, concepts::kOperationNumber})
    consept.push_back(Concept(c, 'I', 20));
  consept.push_back(Concept(concepts::kOperationName, 'C', 20));
  for (uint16_t c : {concepts::kEquipmentCode, concepts::kEquipmentName, uint16_t{2047}})
    consept.push_back(Concept(c, 'C', 30));
  for (uint16_t c : {concepts::kEquipmentCondition, concepts::kEquipmentKey})
    consept.push_back(Concept(c, 'K', 30));
  for (uint16_t c : {kSize, kLength}) consept.push_back(Concept(c, 'R', 10));
  for (uint16_t c : {kMaterial, kBatch}) consept.push_back(Concept(c, 'I', 10));
  for (int i = 0; i < kItems; ++i) tables["CODES"].push_back(Condition(kConditionBase + i, i));
  ObmodRecord model;
  model.key = 1;
  model.designation.text = W("16К20");
  model.code.text = "16-01";
  model.characteristics.push_back({kSize, Value::Real(400.0), {}});
  tables["OBMOD"].push_back(Encoded(model));
  for (int op = 1; op <= kOperationCodes; ++op) {
    OperatRecord o;
    o.key = op;
    o.name.text = W("Токарная");
    tables["OPERAT"].push_back(Encoded(o));
    LinkRecord list;
    list.key = 2'000'000 + op;
    for (int i = 0; i < kItems; ++i) {
      OborudRecord item;
      item.key = ItemKey(op, i);
      item.reserved.assign(2, 0);
      item.operation = static_cast<int16_t>(op);
      item.shop = 2;
      item.section = 1;
      item.workplace = 1;
      item.model = 1;
      item.inventory.text = std::to_string(item.key);
      item.program = kConditionBase + i;
      tables["OBORUD"].push_back(Encoded(item));
      list.entries.push_back({item.key, 0});
    }
    tables["LINK"].push_back(Encoded(list));
  }
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    if (e.file.empty()) continue;
    WriteTableFile(TableBase(dir, e.file) + ".DAT", tables[std::string(e.file)]);
  }
}

void AddLine(uint8_t kind, const ValueBlock& b) {
  PlanLine* line = NewLine(kind, 1, 0);
  AppendLine(line);
  WriteBackLine(line, b);
}

void BuildPlan() {
  // The part's data line is in the context while a plan is open.
  StoreConceptAt(kSize, Value::Real(80.0), kPartDataKind);
  StoreConceptAt(kLength, Value::Real(900.0), kPartDataKind);
  StoreConceptAt(kMaterial, Value::Integer(3), kPartDataKind);
  StoreConceptAt(kBatch, Value::Integer(950), kPartDataKind);
  for (int i = 0; i < kOperations; ++i) {
    ValueBlock h;
    InitBlock(h, kOperationKind);
    AddEntry(h, concepts::kOperationCode, Value::Integer(1 + i % kOperationCodes));
    AddEntry(h, concepts::kOperationNumber, Value::Integer(5 * (i + 1)));
    AddEntry(h, concepts::kOperationName, Value::Text(W("Токарная")));
    AddLine(kOperationKind, h);
    ValueBlock second;
    InitBlock(second, kEquipmentKind);
    AddLine(kEquipmentKind, second);
  }
}

}  // namespace

int main() {
  MessageCatalogue catalogue;
  catalogue.Load(resources::svdbCatalogue());
  TSovirApp app(std::move(catalogue));
  char templ[] = "/tmp/sovir-bench-XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  std::string dir = std::string(templ) + "/";
  std::filesystem::create_directories(dir + "db");
  WriteDatabase(dir + "db/");
  OpenSessionDatabase(dir + "db/");
  if (ErrorPending() || !OpenPlan(dir, "P", false)) {
    std::fprintf(stderr, "bench: the database or the plan does not open (%d)\n", PendingError());
    return 1;
  }
  BuildPlan();

  ScriptedProgress progress;
  const auto start = Clock::now();
  std::vector<EquipmentOutcome> outcomes = SelectAllEquipment(progress);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  int right = 0;
  for (const EquipmentOutcome& o : outcomes)
    if (o.kind == EquipmentOutcome::Chosen && o.equipmentKey % 100 == kItems - 1) ++right;
  std::printf("equipment selection: %d operations, %d condition runs each, in %.3f s\n",
              kOperations, kItems, seconds);
  std::printf("  operations per second: %10.0f\n", kOperations / seconds);
  std::printf("  whole plan:            %10.3f s (goal %.1f s: %s)\n", seconds, kGoalSeconds,
              seconds <= kGoalSeconds ? "met" : "MISSED");
  ClosePlanFiles();
  CloseSessionDatabase();
  std::filesystem::remove_all(templ);
  if (right != kOperations) {
    std::fprintf(stderr, "bench: %d of %d operations got the expected item\n", right, kOperations);
    return 1;
  }
  return 0;
}
