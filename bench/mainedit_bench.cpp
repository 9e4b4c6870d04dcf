// The main editor's model at the size of a plant's plans, without windows:
// the demo shaft's operations repeated to about 500 and 2,000 operations
// over the demo database. Measures
//   - opening the plan and showing it: the plan opened, the display lines
//     built, the rows shown, the texts wrapped again at the window's width
//     (goals: 0.4 s for 500 operations, 1.5 s for 2,000);
//   - building the lines alone and wrapping them again alone;
//   - one line edit refreshed: a regimes block written back and its line
//     made again (goal: 5 ms);
// against references in the same run: one pass over the plan's lines
// reading every block, and pushing the same number of display lines into a
// vector one by one.
//
// Exits 1 when the demo data is missing, or the lines are wrong: the list
// built in one pass differs from inserting the lines plan line by plan line,
// the lines wrapped again differ from a build at that width, or an edit
// changes another line.
//
// The demo database and plans come from the build (demo_db, demo_plans);
// SOVIR_DEMO_DB and SOVIR_DEMO_PLANS name others.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "resources/catalogues.h"
#include "workstation/core/mainedit_model.h"

namespace {

using namespace sovir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kDemoPlan = "DMZ711141001";
constexpr int kBuildColumn = 80;   // the model's width before the window is laid out
constexpr int kWindowColumn = 61;  // the text column of a window of 800 pixels

std::string root;
std::map<int, std::string> folders;       // plan folder by operation count asked
std::map<int, int> operations;            // operations it has
std::map<std::string, double> seconds;    // wall time per iteration, by benchmark
std::map<std::string, double> processor;  // processor time likewise
bool wrong = false;

void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  wrong = true;
}

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

int CountOperations() {
  int n = 0;
  for (PlanLine* l = Plan().first; l; l = l->next) n += l->kind == kOperationKind;
  return n;
}

// The demo shaft's operations, from its first operation line to its last
// line, appended until the plan has about `wanted` operations; saved.
bool MakePlan(const std::string& folder, int wanted) {
  if (!OpenPlan(folder, kDemoPlan, false)) return false;
  PlanLine* first = Plan().first;
  while (first && first->kind != kOperationKind) first = first->next;
  PlanLine* last = Plan().last;
  const int perCopy = CountOperations();
  if (!first || perCopy == 0) return false;
  const int copies = std::max(1, (wanted + perCopy / 2) / perCopy);
  for (int c = 1; c < copies; ++c) {
    for (PlanLine* t = first;; t = t->next) {
      PlanLine* line = NewLine(t->kind, 0, 0);
      InsertLineAfter(Plan().last, line);
      ValueBlock b;
      if (ReadLineBlock(t, b)) WriteBackLine(line, b);
      if (t == last) break;
    }
  }
  Plan().modified = true;
  SavePlan();
  const int made = CountOperations();
  ClosePlanFiles();
  operations[wanted] = made;
  return !ErrorPending();
}

bool Open(int size) {
  if (!OpenPlan(folders[size], kDemoPlan, false)) {
    Fail("the plan does not open");
    return false;
  }
  return true;
}

// When a benchmark's runs began; the processor's time too, the machine
// being shared.
struct Since {
  Clock::time_point wall = Clock::now();
  std::clock_t cpu = std::clock();
};

void Record(benchmark::State& state, const char* name, const Since& since, size_t items) {
  const double s = std::chrono::duration<double>(Clock::now() - since.wall).count();
  const double c = static_cast<double>(std::clock() - since.cpu) / CLOCKS_PER_SEC;
  const std::string key = std::string(name) + "/" + std::to_string(state.range(0));
  seconds[key] = s / static_cast<double>(state.iterations());
  processor[key] = c / static_cast<double>(state.iterations());
  state.counters["operations"] = static_cast<double>(operations[static_cast<int>(state.range(0))]);
  state.counters["lines"] = static_cast<double>(items);
}

std::vector<std::string> Texts(const MainEditModel& m) {
  std::vector<std::string> out;
  for (const TFullListItem& i : m.Items()) out.push_back(i.text + '|' + i.values);
  return out;
}

// The plan opened and its lines built and shown at the window's width.
bool OpenBuilt(benchmark::State& state, MainEditModel& model) {
  if (!Open(static_cast<int>(state.range(0)))) return false;
  model.SetTextColumn(kWindowColumn);
  model.Build();
  model.Show(true, kGeneralEditingHelp);
  return true;
}

// What the editor's window does when a plan is opened.
void OpenAndShow(benchmark::State& state, const char* name) {
  const int size = static_cast<int>(state.range(0));
  size_t items = 0;
  const Since since;
  for (auto _ : state) {
    if (!Open(size)) return;
    MainEditModel model;
    model.SetTextColumn(kBuildColumn);
    model.Build();
    model.Show(true, kGeneralEditingHelp);
    model.SetTextColumn(kWindowColumn);
    items = model.Items().size();
    benchmark::DoNotOptimize(model.RowCount());
    ClosePlanFiles();
  }
  Record(state, name, since, items);
}

// Reference: every line's block read once, which any build must do.
void ReadEveryLine(benchmark::State& state, const char* name) {
  if (!Open(static_cast<int>(state.range(0)))) return;
  size_t lines = 0;
  const Since since;
  for (auto _ : state) {
    lines = 0;
    ValueBlock b;
    for (PlanLine* l = Plan().first; l; l = l->next) {
      lines += ReadLineBlock(l, b) ? 1 : 0;
      benchmark::DoNotOptimize(b);
    }
  }
  Record(state, name, since, lines);
  ClosePlanFiles();
}

void BuildOnly(benchmark::State& state, const char* name) {
  if (!Open(static_cast<int>(state.range(0)))) return;
  MainEditModel model;
  model.SetTextColumn(kWindowColumn);
  const Since since;
  for (auto _ : state) {
    model.Build();
    benchmark::DoNotOptimize(model.RowCount());
  }
  Record(state, name, since, model.Items().size());
  ClosePlanFiles();
}

// Reference: the same number of display lines pushed back one by one.
void PushBackLines(benchmark::State& state, const char* name) {
  MainEditModel model;
  if (!OpenBuilt(state, model)) return;
  const std::vector<TFullListItem>& source = model.Items();
  const Since since;
  for (auto _ : state) {
    std::vector<TFullListItem> copy;
    for (const TFullListItem& item : source) copy.push_back(item);
    benchmark::DoNotOptimize(copy.data());
  }
  Record(state, name, since, source.size());
  ClosePlanFiles();
}

void Rewrap(benchmark::State& state, const char* name) {
  MainEditModel model;
  if (!OpenBuilt(state, model)) return;
  int width = kWindowColumn;
  const Since since;
  for (auto _ : state) {
    width = width == kWindowColumn ? kBuildColumn : kWindowColumn;
    model.SetTextColumn(width);
  }
  Record(state, name, since, model.Items().size());
  MainEditModel fresh;
  fresh.SetTextColumn(width);
  fresh.Build();
  if (Texts(fresh) != Texts(model)) Fail("the lines wrapped again differ from a fresh build");
  ClosePlanFiles();
}

// A regimes line in the middle of the plan, its speed changed and its line
// made again, the current line at the end of the plan.
void LineEdit(benchmark::State& state, const char* name) {
  MainEditModel model;
  if (!OpenBuilt(state, model)) return;
  model.SetCurrentRow(model.RowCount() - 1);
  std::vector<PlanLine*> regimes;
  for (PlanLine* l = Plan().first; l; l = l->next)
    if (l->kind == kRegimeKind) regimes.push_back(l);
  if (regimes.empty()) {
    Fail("the plan has no regimes");
    return;
  }
  PlanLine* line = regimes[regimes.size() / 2];
  const int at = model.FirstItemOf(line);
  const std::vector<std::string> before = Texts(model);
  ValueBlock b;
  ReadLineBlock(line, b);
  double speed = 100;
  const Since since;
  for (auto _ : state) {
    speed = speed == 100 ? 200 : 100;
    SetEntry(b, 63, Value::Real(speed));
    WriteBackLine(line, b);
    model.ReplaceLines(line);
  }
  Record(state, name, since, model.Items().size());
  const std::vector<std::string> after = Texts(model);
  bool others = before.size() == after.size() && at >= 0;
  for (size_t i = 0; others && i < before.size(); ++i)
    others = static_cast<int>(i) == at || before[i] == after[i];
  if (!others || before[static_cast<size_t>(at)] == after[static_cast<size_t>(at)])
    Fail("the edit did not change exactly its own line");
  if (model.ItemOfRow(model.CurrentRow()) != static_cast<int>(model.Items().size()) - 1)
    Fail("the edit moved the current line");
  Plan().modified = false;
  ClosePlanFiles();
}

// The demo shaft as it is: built in one pass against plan line by plan line.
bool SameAsLineByLine(const std::string& folder) {
  if (!OpenPlan(folder, kDemoPlan, false)) return false;
  MainEditModel whole, byLine;
  whole.SetTextColumn(kWindowColumn);
  whole.Build();
  byLine.SetTextColumn(kWindowColumn);
  for (PlanLine* l = Plan().first; l; l = l->next) byLine.InsertLines(l, byLine.PositionFor(l));
  bool same = whole.Items().size() == byLine.Items().size();
  for (size_t i = 0; same && i < whole.Items().size(); ++i) {
    const TFullListItem &a = whole.Items()[i], &b = byLine.Items()[i];
    same = a.code == b.code && a.text == b.text && a.values == b.values &&
           a.colourTag == b.colourTag && a.line == b.line && a.source == b.source;
  }
  std::printf("demo shaft: %d operations, %zu display lines, one pass %s line by line\n",
              CountOperations(), whole.Items().size(), same ? "==" : "!=");
  ClosePlanFiles();
  return same;
}

// The figures against their goals and references; sizes not run are left out.
void Summary() {
  auto ms = [](const std::string& name) {
    auto it = seconds.find(name);
    return it == seconds.end() ? -1.0 : it->second * 1e3;
  };
  auto cpuMs = [](const std::string& name) { return processor[name] * 1e3; };
  auto line = [&](const char* what, const std::string& name, const char* goal,
                  const std::string& reference, const char* referenceName) {
    const double t = ms(name), r = ms(reference);
    if (t < 0) return;
    std::printf("    %-14s %9.3f ms (processor %9.3f ms)%s", what, t, cpuMs(name), goal);
    if (r > 0) std::printf("  = %.3f x %s (%.3f ms)", t / r, referenceName, r);
    std::printf("\n");
  };
  std::printf("\nsummary:\n");
  for (int size : {500, 2000}) {
    const std::string n = "/" + std::to_string(size);
    std::printf("  %d operations:\n", operations[size]);
    line("open and show", "OpenAndShow" + n, size == 500 ? " (goal <= 400)" : " (goal <= 1500)",
         "ReadEveryLine" + n, "one pass over the plan's lines");
    line("build", "BuildOnly" + n, "", "ReadEveryLine" + n, "one pass over the plan's lines");
    line("wrap again", "Rewrap" + n, "", "ReadEveryLine" + n, "one pass over the plan's lines");
    line("line edit", "LineEdit" + n, " (goal <= 5)", "PushBackLines" + n,
         "push_back of all display lines");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MessageCatalogue catalogue;
  catalogue.Load(resources::svpwCatalogue());
  TSovirApp app(std::move(catalogue));
  ScriptedDialogs dialogs;
  SetDialogs(&dialogs);

  const std::string db = Env("SOVIR_DEMO_DB", SOVIR_DEMO_DB);
  const std::string plans = Env("SOVIR_DEMO_PLANS", SOVIR_DEMO_PLANS);
  if (!fs::exists(db + "/CONSEPT.DAT") || !fs::exists(PlanFolder(plans + "/", kDemoPlan))) {
    std::fprintf(stderr, "bench: no demo data in %s and %s (build demo_plans)\n", db.c_str(),
                 plans.c_str());
    return 1;
  }
  char templ[] = "/tmp/sovir-mainedit-bench-XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  root = templ;
  std::error_code ec;
  fs::copy(db, root + "/db", fs::copy_options::recursive, ec);
  for (int size : {500, 2000}) {
    folders[size] = root + "/plans" + std::to_string(size) + "/";
    fs::copy(plans, folders[size], fs::copy_options::recursive, ec);
  }
  OpenSessionDatabase(root + "/db/");
  bool ready = !ec && !ErrorPending() && SameAsLineByLine(folders[500]);
  for (int size : {500, 2000}) ready = ready && MakePlan(folders[size], size);
  if (!ready) {
    std::fprintf(stderr, "bench: the plans could not be made, or the demo shaft's lines differ\n");
    fs::remove_all(root);
    return 1;
  }

  using Function = void (*)(benchmark::State&, const char*);
  const std::pair<const char*, Function> runs[] = {
      {"OpenAndShow", OpenAndShow}, {"ReadEveryLine", ReadEveryLine},
      {"BuildOnly", BuildOnly},     {"PushBackLines", PushBackLines},
      {"Rewrap", Rewrap},           {"LineEdit", LineEdit}};
  for (const auto& [name, function] : runs)
    for (int size : {500, 2000})
      benchmark::RegisterBenchmark(name, function, name)
          ->Arg(size)
          ->Unit(std::string(name) == "LineEdit" ? benchmark::kMicrosecond
                                                 : benchmark::kMillisecond)
          ->Iterations(std::string(name) == "LineEdit" ? 200 : 5);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Summary();

  CloseSessionDatabase();
  SetDialogs(nullptr);
  fs::remove_all(root);
  return wrong ? 1 : 0;
}
