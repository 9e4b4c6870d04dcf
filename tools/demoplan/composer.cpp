#include "tools/demoplan/composer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <numbers>

#include "engine/concretize.h"
#include "engine/equipment.h"
#include "engine/material.h"
#include "engine/norms.h"
#include "engine/regimes.h"
#include "engine/toolselect.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/progress.h"
#include "foundation/table.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"
#include "refdb/opening.h"
#include "workstation/core/comdata_model.h"
#include "workstation/core/kitcard_model.h"
#include "workstation/core/opedit_model.h"
#include "workstation/core/transedit_model.h"

namespace sovir::demoplan {
namespace {

constexpr int kNoKitLinksText = 1140;

[[noreturn]] void Fail(const std::string& what) {
  throw Failure(what);
}

std::string Num(int64_t n) {
  return std::to_string(n);
}

void CheckPending(const std::string& what) {
  if (ErrorPending()) Fail(what + ": error " + Num(TakeError()));
}

ConceptDescription Describe(uint16_t code) {
  ConceptDescription d;
  if (!DescribeConcept(code, d)) Fail("concept " + Num(code) + " has no description");
  return d;
}

// A value must have its concept's type: the context would convert any other
// silently, and a reader of the block would not.
void CheckType(uint16_t code, const Value& v) {
  const char type = Describe(code).type;
  if (type != v.Letter())
    Fail("concept " + Num(code) + " is of type " + std::string(1, type) + ", the value of type " +
         std::string(1, v.Letter()));
}

void Set(ValueBlock& b, uint16_t code, const Value& v) {
  CheckType(code, v);
  if (!SetEntry(b, code, v)) Fail("cannot set concept " + Num(code) + " in a block");
}

void StoreAt(uint8_t level, uint16_t code, const Value& v) {
  CheckType(code, v);
  if (!StoreConceptAt(code, v, level))
    Fail("cannot store concept " + Num(code) + " at level " + Num(level));
}

std::optional<double> RealIn(uint8_t level, uint16_t code) {
  std::optional<Value> v = FindInLevel(code, level);
  if (!v) return std::nullopt;
  return RealOf(*v);
}

// --- lines ---

PlanLine* AppendLineWith(uint8_t kind, const ValueBlock& block) {
  PlanLine* line = NewLine(kind, 1, 0);
  AppendLine(line);
  WriteBackLine(line, block);
  CheckPending("writing a line");
  return line;
}

ValueBlock EmptyBlock(uint8_t kind) {
  ValueBlock b;
  InitBlock(b, kind);
  return b;
}

FrameId Load(PlanLine* line) {
  FrameId f = LoadLineContext(line);
  if (f == kNoFrame) Fail("cannot load a line into the context");
  return f;
}

class Composer {
 public:
  Composer(const PartDesign& design, ScriptedDialogs& dialogs)
      : design_(design), dialogs_(dialogs) {}

  void Compose(const std::string& folder) {
    seen_ = dialogs_.shown.size();
    PlanOptions& o = Session().options;
    o.selectTools = 1;
    o.norming = 1;
    o.regimes = 1;
    o.autoConc = 0;
    if (!OpenPlan(folder, design_.name, false)) Fail("cannot create the plan " + design_.name);
    CheckDialogs("opening the plan");
    settings_ = Session().db.settings;
    CommonData();
    int32_t number = Plan().options.firstNumber;
    for (const OperationDesign& op : design_.operations) {
      Operation(op, number);
      number += Plan().options.numberStep;
    }
    Kits();
    SaveAllContexts();
    SavePlan();
    CheckPending("saving the plan");
    CheckDialogs("saving the plan");
    ClosePlanFiles();
    CheckPending("closing the plan");
  }

 private:
  // Error boxes and value requests since the last check are faults of the
  // design or of the database: nobody is there to answer them.
  void CheckDialogs(const std::string& what) {
    std::string faults;
    for (; seen_ < dialogs_.shown.size(); ++seen_) {
      const ScriptedDialogs::Shown& s = dialogs_.shown[seen_];
      if (s.kind == ScriptedDialogs::Shown::Error)
        faults += "\n  error box: " + Cp1251ToUtf8(s.text);
      if (s.kind == ScriptedDialogs::Shown::Input)
        faults += "\n  value asked for: " + Cp1251ToUtf8(s.text);
    }
    if (!faults.empty()) Fail(what + ":" + faults);
  }

  // --- common data ---

  // As the engineer fills the common-data editor: the title fields, the
  // material in the blank and material selection (its name's markers
  // answered), the blank's sizes in the size dialog, then the blank mass,
  // the utilization and the material norm by the material's formulas.
  void CommonData() {
    StoreAt(kTitleKind, concepts::kDesignation, Value::Text(W(design_.designation)));
    StoreAt(kTitleKind, concepts::kPartName, Value::Text(W(design_.partName)));
    for (const Entry& e : design_.titleData) StoreAt(kTitleKind, e.code, e.value);
    std::vector<std::string> answers;
    for (const std::string& a : design_.markerAnswers) answers.push_back(W(a));
    ScriptedMaterialChooser chooser(design_.material, answers);
    if (!ChooseMaterial(chooser, ShownMaterial{}))
      Fail("the material " + Num(design_.material) + " was not chosen");
    if (chooser.prompts.size() != answers.size())
      Fail("the material's name asks " + Num(static_cast<int64_t>(chooser.prompts.size())) +
           " values, the design gives " + Num(static_cast<int64_t>(answers.size())));
    CheckDialogs("the material");
    CheckPending("the material");
    for (const Entry& e : design_.partData) StoreAt(kPartDataKind, e.code, e.value);
    if (!ComputeBlankMass()) Fail("the blank mass was not computed");
    if (!ComputeMaterialNorm()) Fail("the material norm was not computed");
    CheckDialogs("the blank");
    CheckPending("the blank");
  }

  // --- kit card ---

  // "Автовыбор для всего техпроцесса" of the kit card: the components the
  // database links to each transition; where a selection group asks, the
  // design's answers (rows from 1) in turn. A transition with no link says
  // so (1140), as the kit card does.
  void Kits() {
    struct Menu : KitMenu {
      std::deque<int> rows;
      int asked = 0;
      std::string fault;
      std::optional<int> ChooseRow(const std::string& title,
                                   const std::vector<KitMenuRow>& list) override {
        ++asked;
        if (rows.empty()) {
          fault = "the kit menu \"" + Cp1251ToUtf8(title) + "\" has no answer";
          return std::nullopt;
        }
        const int row = rows.front() - 1;
        rows.pop_front();
        if (row < 0 || row >= static_cast<int>(list.size()) || !KitRowChoosable(list[row]))
          fault = "the kit menu \"" + Cp1251ToUtf8(title) + "\" has no row " + Num(row + 1);
        return row;
      }
    } menu;
    menu.rows.assign(design_.kitAnswers.begin(), design_.kitAnswers.end());
    const size_t before = dialogs_.shown.size();
    AutoSelectKits(nullptr, KitScope::Plan, menu);
    CheckPending("the kit card");
    if (!menu.fault.empty()) Fail(menu.fault);
    if (!menu.rows.empty()) Fail("kit answers left unused: " + Num(menu.rows.size()));
    // Transitions without a link are told so; anything else is a fault.
    const std::string noLinks = Num(kNoKitLinksText) + " -- ";
    for (size_t i = before; i < dialogs_.shown.size(); ++i)
      if (dialogs_.shown[i].kind == ScriptedDialogs::Shown::Error &&
          dialogs_.shown[i].text.rfind(noLinks, 0) == 0)
        dialogs_.shown[i].kind = ScriptedDialogs::Shown::Info;
    CheckDialogs("the kit card");
  }

  // --- operations ---

  void Operation(const OperationDesign& op, int32_t number) {
    std::optional<OperatRecord> r = ReadOperation(Session().tables.operat, op.code);
    if (!r) Fail("OPERAT has no operation " + Num(op.code));
    const std::string what = "operation " + Num(number) + " (" + Num(op.code) + ")";
    const ValueBlock block = NewOperationBlock(*r, number);
    WalkEntries(block.Entries(), [](const BlockEntry& e) {
      CheckType(e.code, e.value);
      return true;
    });
    PlanLine* header = AppendLineWith(kOperationKind, block);
    AppendLineWith(kEquipmentKind, EmptyBlock(kEquipmentKind));
    Load(header);
    Load(header->next);
    if (op.grade > 0) StoreAt(kOperationKind, concepts::kGrade, Value::Integer(op.grade));
    Equipment(op.code, what);
    if (!op.coolant.empty())
      StoreAt(kEquipmentKind, concepts::kCoolant, Value::Text(W(op.coolant)));

    const bool machining = OperationClass(settings_, op.code) == 3;
    // The transitions of a sub-operation share one spindle speed, the
    // slowest their programs give; a sub-operation holds at most one
    // computed transition here, whose speed is then the common one.
    inside_ = false;
    common_.reset();
    int computed = 0;
    for (const TransitionDesign& ts : op.transitions) {
      if (ts.key == kSubOperationBegin || ts.key == kSubOperationEnd) {
        const bool begin = ts.key == kSubOperationBegin;
        if (begin == inside_) Fail(what + ": sub-operation markers out of order");
        AppendLineWith(begin ? kSubOperationBeginKind : kSubOperationEndKind,
                       SubOperationMarkerBlock(begin));
        inside_ = begin;
        common_.reset();
        computed = 0;
        continue;
      }
      computed += Transition(header, ts, machining, what);
      if (inside_ && computed > 1)
        Fail(what + ": a sub-operation with more than one computed transition");
    }
    if (inside_) Fail(what + ": a sub-operation is not closed");
    AppendLine(NewLine(kOperationEndKind, 0, 0));
    Norms(header, what);
    PopToContext(kTitleKind);
    CheckPending(what);
  }

  // --- equipment ---

  // The engine's automatic choice: the first item of the operation's
  // equipment list, at the operation's place, whose condition accepts the
  // part. The demo's operations all have one.
  void Equipment(int32_t code, const std::string& what) {
    auto placeOf = [](uint16_t c) {
      std::optional<Value> v = FindInLevel(c, kOperationKind);
      return static_cast<uint16_t>(v ? AsInteger(*v) : 0);
    };
    const EquipmentPlace place{placeOf(concepts::kWorkshop), placeOf(concepts::kSection),
                               placeOf(concepts::kWorkplace)};
    // An operation whose equipment comes only from the menu shows its
    // candidates; the demo's engineer picks the first.
    dialogs_.choices.assign(1, 0);
    const int h = SearchEquipment(code, place, nullptr);
    dialogs_.choices.clear();
    CheckDialogs(what + ", equipment");
    CheckPending(what + ", equipment");
    if (h <= 0) Fail(what + ": no equipment of its list suits the part (" + Num(h) + ")");
  }

  // --- transitions ---

  // The block of a transition taken from the menu, as the transitions
  // editor makes it, with the values of the design.
  ValueBlock TransitionBlock(const PhcontRecord& r, const TransitionDesign& ts) {
    ValueBlock b = MenuTransitionBlock(r);
    CheckPending("reading CODES");
    for (const Entry& e : ts.values) Set(b, e.code, e.value);
    return b;
  }

  // True when the transition's regime program ran.
  bool Transition(PlanLine* header, const TransitionDesign& ts, bool machining,
                  const std::string& op) {
    std::optional<PhcontRecord> r = ReadTransition(Session().tables.phcont, ts.key);
    if (!r) Fail(op + ": PHCONT has no transition " + Num(ts.key));
    const std::string what = op + ", transition " + Num(ts.key);
    PlanLine* line = AppendLineWith(kTransitionKind, TransitionBlock(*r, ts));
    Load(line);
    Concretize(line, ts, what);
    std::vector<PlanLine*> tools = Tools(header, line, what);
    const bool cutting = ts.key >= settings_.regimeKeyFrom && ts.key <= settings_.regimeKeyTo;
    const bool computed = machining && cutting && Regime(ts, tools, what);
    PopToContext(kEquipmentKind);
    CheckPending(what);
    return computed;
  }

  // The engineer's choices of wordings are the design's 117, 118 and 1978.
  void Concretize(PlanLine* line, const TransitionDesign& ts, const std::string& what) {
    dialogs_.choices.clear();
    for (uint16_t code : {117, 118, 1978})
      for (const Entry& e : ts.values)
        if (e.code == code) dialogs_.choices.push_back(AsInteger(e.value) - 1);
    dialogs_.answers = {Answer::Yes};
    const int result = ConcretizeTransition(line);
    dialogs_.answers.clear();
    CheckDialogs(what + ", concretization");
    if (result != kConcretized && result != kNothingToConcretize)
      Fail(what + ": concretization ended with " + Num(result));
  }

  // --- tools ---

  // The engine's automatic selection for the transition, every kind in its
  // order. It loads the operation and the transition itself, so the
  // composer's frames are written back first and loaded again after; the
  // transition's tool lines follow it.
  std::vector<PlanLine*> Tools(PlanLine* header, PlanLine* line, const std::string& what) {
    PopToContext(kTitleKind);
    ScriptedProgress progress;
    const ToolRun run = AutoSelectTools(line, ToolScope::Transition, 0, ToolMode::Add, progress);
    CheckDialogs(what + ", tools");
    CheckPending(what + ", tools");
    for (const ToolOutcome& o : run.outcomes)
      if (o.result < 0)
        Fail(what + ": the tools of kind " + Num(o.kind) + " from table " + Num(o.table) +
             " failed (" + Num(o.result) + ")");
    if (run.result != 1) Fail(what + ": the tool selection ended with " + Num(run.result));
    Load(header);
    Load(header->next);
    Load(line);
    std::vector<PlanLine*> tools;
    for (PlanLine* l = line->next; l && l->kind == kToolKind; l = l->next) tools.push_back(l);
    return tools;
  }

  // --- regimes ---

  int64_t FeedSeries(const TransitionDesign& ts, const std::string& what) {
    if (ts.feedSeries) {
      std::optional<Value> v = FindInContexts(ts.feedSeries);
      if (!v) Fail(what + ": the machine has no feed series " + Num(ts.feedSeries));
      return AsLong(*v);
    }
    std::optional<Value> found;
    for (uint16_t c = 930; c <= 936; ++c) {
      std::optional<Value> v = FindInContexts(c);
      if (!v) continue;
      if (found) Fail(what + ": the machine has several feed kinds; the design must name one");
      found = v;
    }
    return found ? AsLong(*found) : 0;
  }

  // The feed kind the design names, as the engineer picks it in the list
  // the regime computation shows when the machine has several (the kinds
  // present, 930 upwards); none when there is no list.
  std::optional<int> FeedKindRow(const TransitionDesign& ts) {
    int row = 0, present = 0;
    for (uint16_t c = 930; c <= 936; ++c) {
      if (!FindInContexts(c)) continue;
      ++present;
      if (c < ts.feedSeries) ++row;
    }
    if (present < 2) return std::nullopt;
    return row;
  }

  // The regime line after the transition's tools: ПИ, then the engine's
  // regime computation (or the design's hand values fitted to the series).
  // True when the program ran. Inside a sub-operation the spindle is one:
  // the computed transition's n is the common speed of the others.
  bool Regime(const TransitionDesign& ts, const std::vector<PlanLine*>& tools,
              const std::string& what) {
    for (PlanLine* t : tools) Load(t);
    Load(AppendLineWith(kRegimeKind, EmptyBlock(kRegimeKind)));
    if (ts.toolPosition > 0)
      StoreAt(kRegimeKind, concepts::kToolNumber, Value::Integer(ts.toolPosition));
    const int64_t feed = FeedSeries(ts, what);
    std::optional<Value> program = FindInLevel(concepts::kRegimeProgram, kTransitionKind);
    if (program && AsLong(*program) != 0) {
      if (ts.hand) Fail(what + ": hand regime values for a computed transition");
      ClearFeedKindChoice();
      dialogs_.choices.clear();
      if (std::optional<int> row = FeedKindRow(ts)) dialogs_.choices.push_back(*row);
      int r;
      if (common_) {
        StoreAt(kRegimeKind, concepts::kSpeed, Value::Real(*common_));
        r = ComputeRegime(1);
      } else {
        r = ComputeRegime(0);
      }
      dialogs_.choices.clear();
      ClearFeedKindChoice();
      CheckDialogs(what + ", regime program");
      CheckPending(what + ", regime program");
      if (r < 0) Fail(what + ": the regime program failed (" + Num(r) + ")");
      if (inside_ && !common_) common_ = RealIn(kRegimeKind, concepts::kSpeed);
      return true;
    }
    if (!ts.hand) Fail(what + ": a cutting transition without a regime program needs hand values");
    const std::optional<double> d = RealIn(kTransitionKind, concepts::kDiameter);
    if (!d) Fail(what + ": hand regime values need D (94)");
    std::optional<Value> speedSeries = FindInContexts(concepts::kSpeedSeries);
    const double n =
        common_ ? *common_
                : FitToSeriesOf(ts.hand->speed, speedSeries ? AsLong(*speedSeries) : 0, false);
    const double s = FitToSeriesOf(ts.hand->feed, feed, true);
    CheckPending(what + ", series");
    CheckDialogs(what + ", series");
    StoreAt(kRegimeKind, concepts::kDepth, Value::Real(ts.hand->depth));
    StoreAt(kRegimeKind, concepts::kPasses, Value::Integer(ts.hand->passes));
    StoreAt(kRegimeKind, concepts::kFeed, Value::Real(s));
    StoreAt(kRegimeKind, concepts::kSpeed, Value::Real(n));
    StoreAt(kRegimeKind, concepts::kVelocity, Value::Real(std::numbers::pi * *d * n / 1000));
    return false;
  }

  // --- time norms ---

  // The engine's norms of every transition, then the operation's sums, Кшт
  // and Тшт. A transition with hand regime values has no program to give
  // its main time: То = L·i / (n·S) of its own regime line.
  void Norms(PlanLine* header, const std::string& what) {
    const OperationItems items = CountOperationItems(header);
    StoreAt(kOperationKind, concepts::kFixtureCount, Value::Integer(items.fixtureCount));
    const int mode = NormingMode();
    for (PlanLine* l = header->next; l && l->kind != kOperationEndKind; l = l->next) {
      if (l->kind != kTransitionKind) continue;
      Load(l);
      const int64_t key = LongValue(FindInLevel(concepts::kTransitionKey, kTransitionKind));
      const bool program = LongValue(FindInLevel(concepts::kRegimeProgram, kTransitionKind)) != 0;
      PlanLine* regime = nullptr;
      for (PlanLine* t = l->next;
           t && t->kind != kTransitionKind && t->kind != kOperationEndKind &&
           t->kind != kSubOperationBeginKind && t->kind != kSubOperationEndKind;
           t = t->next)
        if (t->kind == kRegimeKind) regime = t;
      if (regime && mode == 2) Load(regime);
      const std::string norms = what + ", norms of transition " + Num(key);
      const int r = NormTransition(items.repeatCount);
      CheckDialogs(norms);
      CheckPending(norms);
      if (r < 0) Fail(norms + ": the norming failed (" + Num(r) + ")");
      if (regime && mode == 2 && !program) HandMainTime(norms);
      PopToContext(kEquipmentKind);
    }
    ComputeOperationNorms(SumOperationTimes());
    CheckDialogs(what + ", operation norms");
    CheckPending(what + ", operation norms");
  }

  void HandMainTime(const std::string& what) {
    const std::optional<double> length = RealIn(kTransitionKind, concepts::kLength);
    const std::optional<double> passes = RealIn(kRegimeKind, concepts::kPasses),
                                feed = RealIn(kRegimeKind, concepts::kFeed),
                                speed = RealIn(kRegimeKind, concepts::kSpeed);
    if (!length || !passes || !feed || !speed || *feed <= 0 || *speed <= 0)
      Fail(what + ": hand regime values need L (93), i, S and n");
    StoreAt(kTransitionKind, concepts::kMainTime,
            Value::Real(*length * *passes / (*speed * *feed)));
  }

  const PartDesign& design_;
  ScriptedDialogs& dialogs_;
  size_t seen_ = 0;
  bool inside_ = false;           // composing a sub-operation
  std::optional<double> common_;  // its common spindle speed, once computed
  EnterpriseSettings settings_;
};

}  // namespace

Entry I(uint16_t code, int32_t v) {
  return {code, Value::Integer(v)};
}
Entry K(uint16_t code, int64_t v) {
  return {code, Value::Long(v)};
}
Entry R(uint16_t code, double v) {
  return {code, Value::Real(v)};
}
Entry C(uint16_t code, const std::string& utf8) {
  return {code, Value::Text(W(utf8))};
}
Entry O(uint16_t code, double nominal, double upper, double lower, const std::string& designation) {
  return {code, Value::Tolerance(RealToNumber(nominal), upper, lower, W(designation))};
}

void ComposePlan(const std::string& folder, const PartDesign& design, ScriptedDialogs& dialogs) {
  Composer(design, dialogs).Compose(folder);
}

}  // namespace sovir::demoplan
