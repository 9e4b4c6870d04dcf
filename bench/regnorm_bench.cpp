// Cutting regimes and time norms over a plan of 500 operations of 10
// transitions each, without windows: ComputeRegimes over the whole plan
// with norming, as "Автоматизированный расчёт режимов" runs it. The plan is
// made from the demo shaft over the demo database: its part data and title
// stay, and each operation repeats a turning operation's header and
// equipment with 10 of the shaft's cutting transitions (their tools and
// regime lines with them), taken in turn, so that every transition runs a
// handbook regime program (300000000 + its key) and its algorithmic norm
// program.
//
// Prints transitions per second and the time of the whole plan against the
// goal of 1 s (processor time; the wall time beside it), and against a
// reference in the same run: one pass that loads every line of the plan
// into the context and pops it again, the walk any computation over the
// plan makes before it computes anything.
//
// Exits 1 when the demo data is missing or the run goes wrong: it does not
// finish, or a transition is left without its spindle speed, or an
// operation without its piece time.
//
// The demo database and plans come from the build (demo_db, demo_plans);
// SOVIR_DEMO_DB and SOVIR_DEMO_PLANS name others.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "engine/regimes.h"
#include "foundation/progress.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "refdb/concept_codes.h"

namespace {

using namespace sovir;
namespace fs = std::filesystem;

constexpr const char* kDemoPlan = "DMZ711141001";
constexpr int32_t kTurning = 4110;  // the demo's turning operation code
constexpr int kOperations = 500;
constexpr int kTransitions = 10;  // per operation
constexpr double kGoalSeconds = 1.0;

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// The demo database into db/ and the demo shaft's plan folder beside it.
void CopyDemo(const std::string& dbDir) {
  const fs::path db = Env("SOVIR_DEMO_DB", SOVIR_DEMO_DB);
  const fs::path plans = Env("SOVIR_DEMO_PLANS", SOVIR_DEMO_PLANS);
  std::error_code ec;
  fs::copy(db, dbDir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  const std::string plan = std::string(kDemoPlan) + ".KM3";
  if (!ec) fs::copy(plans / plan, fs::path(dbDir).parent_path().parent_path() / plan, ec);
  if (ec) std::fprintf(stderr, "bench: the demo data does not copy: %s\n", ec.message().c_str());
}

using Lines = std::vector<std::pair<uint8_t, ValueBlock>>;

ValueBlock BlockOf(const PlanLine* line) {
  ValueBlock b;
  ReadLineBlock(line, b);
  return b;
}

// What the run computes, left out of the copied lines, so that the check
// after the run sees values the run made and a cutting speed found in a
// line is not kept as the engineer's. The feeds stay as the engineer's:
// without one the run asks for the kind of feed of every transition.
ValueBlock Uncomputed(ValueBlock b) {
  for (uint16_t c : {concepts::kSpeed, concepts::kVelocity, concepts::kMainTime,
                     concepts::kAuxiliaryTime, concepts::kPieceTime, concepts::kPieceTimeTotal})
    DeleteEntry(b, c);
  return b;
}

std::optional<Value> EntryOf(const PlanLine* line, uint16_t code) {
  return FindEntry(BlockOf(line), code);
}

int64_t LongOf(const PlanLine* line, uint16_t code) {
  const std::optional<Value> v = EntryOf(line, code);
  return v ? LongValue(v) : 0;
}

bool EndsTransition(const PlanLine* l) {
  return l->kind == kTransitionKind || l->kind == kSubOperationBeginKind ||
         l->kind == kSubOperationEndKind || l->kind == kOperationEndKind ||
         l->kind == kOperationKind;
}

// The shaft's turning header and equipment, and its cutting transitions
// each with the lines that follow it; then the lines from the first
// operation on are removed and the 500 operations appended.
bool MakePlan() {
  Lines heading;
  std::vector<Lines> cutting;
  PlanLine* firstOperation = nullptr;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kOperationKind) continue;
    if (!firstOperation) firstOperation = l;
    if (LongOf(l, concepts::kOperationCode) != kTurning) continue;
    if (heading.empty() && l->next && l->next->kind == kEquipmentKind) {
      heading.emplace_back(l->kind, Uncomputed(BlockOf(l)));
      heading.emplace_back(l->next->kind, BlockOf(l->next));
    }
    for (PlanLine* t = l->next; t && t->kind != kOperationEndKind; t = t->next) {
      if (t->kind != kTransitionKind || !IsCuttingTransition(LongOf(t, concepts::kTransitionKey)) ||
          LongOf(t, concepts::kRegimeProgram) == 0)
        continue;
      Lines group{{t->kind, Uncomputed(BlockOf(t))}};
      for (PlanLine* u = t->next; u && !EndsTransition(u); u = u->next)
        group.emplace_back(u->kind, Uncomputed(BlockOf(u)));
      cutting.push_back(std::move(group));
    }
  }
  if (heading.empty() || cutting.empty()) return false;

  for (PlanLine* l = firstOperation; l;) l = DeleteLine(l);
  auto append = [](uint8_t kind, const ValueBlock& b) {
    PlanLine* line = NewLine(kind, 1, 0);
    AppendLine(line);
    WriteBackLine(line, b);
  };
  size_t next = 0;
  for (int i = 0; i < kOperations; ++i) {
    ValueBlock header = heading[0].second;
    SetEntry(header, concepts::kOperationNumber, Value::Integer(5 * (i + 1)));
    append(kOperationKind, header);
    append(heading[1].first, heading[1].second);
    for (int t = 0; t < kTransitions; ++t, next = (next + 1) % cutting.size())
      for (const auto& [kind, block] : cutting[next]) append(kind, block);
    AppendLine(NewLine(kOperationEndKind, 0, 0));
  }
  return !ErrorPending();
}

// Every line loaded into the context and popped: what walking the plan's
// frames costs.
void WalkPlan() {
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind == kOperationEndKind) continue;
    if (LoadLineContext(l) != kNoFrame) PopContext();
  }
}

bool Positive(const PlanLine* line, uint16_t code) {
  const std::optional<Value> v = line ? EntryOf(line, code) : std::nullopt;
  return v && RealOf(*v) > 0;
}

// Transitions with their spindle speed, operations with Тшт.
int CountComputed(int& normedOperations) {
  int right = 0;
  normedOperations = 0;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind == kOperationKind)
      normedOperations += Positive(l, concepts::kPieceTimeTotal) ? 1 : 0;
    if (l->kind != kTransitionKind) continue;
    const PlanLine* regime = nullptr;
    for (PlanLine* u = l->next; u && !EndsTransition(u) && !regime; u = u->next)
      if (u->kind == kRegimeKind) regime = u;
    if (Positive(regime, concepts::kSpeed)) ++right;
  }
  return right;
}

}  // namespace

int main() {
  bench::BenchPlan plan(CopyDemo, kDemoPlan);
  if (!plan.Open()) return 1;
  if (!MakePlan()) {
    std::fprintf(stderr, "bench: the demo shaft has no turning operation to repeat\n");
    return 1;
  }

  const bench::Stopwatch walkWatch;
  WalkPlan();
  const bench::Timing walk = walkWatch.Elapsed();

  ScriptedProgress progress;
  const bench::Stopwatch watch;
  const RunOutcome outcome = ComputeRegimes(nullptr, RegimeScope::Plan, true, progress);
  const bench::Timing time = watch.Elapsed();

  int normed = 0;
  const int right = CountComputed(normed);
  const int transitions = kOperations * kTransitions;
  std::printf("regimes and norms: %d operations x %d transitions, in %.3f s of processor time\n",
              kOperations, kTransitions, time.processor);
  std::printf("  transitions per second: %10.0f\n", transitions / time.processor);
  bench::PrintWholePlan(time, kGoalSeconds);
  std::printf("  reference, every line loaded and popped: %.3f s processor (%.1fx)\n",
              walk.processor, walk.processor > 0 ? time.processor / walk.processor : 0.0);
  if (outcome != RunOutcome::Finished || right != transitions || normed != kOperations) {
    std::fprintf(stderr,
                 "bench: %d of %d transitions got their spindle speed, %d of %d "
                 "operations their piece time (outcome %d)\n",
                 right, transitions, normed, kOperations, static_cast<int>(outcome));
    return 1;
  }
  return 0;
}
