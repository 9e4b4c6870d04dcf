#include "tools/demoplan/composer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

#include "engine/commontables.h"
#include "engine/computer.h"
#include "engine/concretize.h"
#include "engine/equipment.h"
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
#include "workstation/core/opedit_model.h"
#include "workstation/core/transedit_model.h"

namespace sovir::demoplan {
namespace {

constexpr int64_t kNormProgramOffset = 400000000;
constexpr int32_t kAlgorithmicNorms = 999;
constexpr double kNotComputed = 999999.999;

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

double RealOf(const Value& v) {
  return NumberToReal(v.NumberPart());
}

std::optional<double> RealIn(uint8_t level, uint16_t code) {
  std::optional<Value> v = FindInLevel(code, level);
  if (!v) return std::nullopt;
  return RealOf(*v);
}

double BlockReal(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  return v ? RealOf(*v) : 0.0;
}

// --- programs ---

// Runs the demo's programs as the workstation's computers do where those
// programs need it: ПЕРЕХОД runs the program it names (a norm program adds
// 400000000 to a transition's key), and a feed (62) or spindle speed (63)
// that a formula gives is fitted to the machine's series at once, so that
// what the program computes from them uses the fitted values.
class Computer : public TComputer {
 public:
  Computer(const Computer* parent, int64_t keyOffset, int64_t feedSeries, int64_t speedSeries)
      : TComputer(parent), offset_(keyOffset), feed_(feedSeries), speed_(speedSeries) {}

  int ExecuteOwn() override {
    if (opcode_ != Op::Jump || IsSkipping()) return 0;
    int64_t key = ReadRaw64();
    if (!flag_ || Damaged()) return 0;
    if (key < offset_) key += offset_;
    Computer child(this, offset_, feed_, speed_);
    return child.Run(key);
  }

  void Assign(uint16_t code, const Value& v) override {
    if (opcode_ == Op::Formula && (code == concepts::kFeed || code == concepts::kSpeed)) {
      TComputer::Assign(
          code, Value::Real(FitToSeries(RealOf(v), code == concepts::kFeed ? feed_ : speed_)));
      return;
    }
    TComputer::Assign(code, v);
  }

 private:
  int64_t offset_, feed_, speed_;
};

// --- texts ---

// The material's name up to "#" with its value markers replaced by the
// values the context holds, as the transitions' are.
std::string FillMaterialName(const std::string& name) {
  std::string text = name.substr(0, name.find('#'));
  if (FillValueMarkers(text, false) != 1)
    Fail("the material's name has a marker without a value: " + Cp1251ToUtf8(text));
  return text;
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
    if (settings_.timesInMinutes != 0)
      Fail("the database's norm tables give seconds; the composer norms in minutes only");
    CommonData();
    int32_t number = Plan().options.firstNumber;
    for (const OperationDesign& op : design_.operations) {
      Operation(op, number);
      number += Plan().options.numberStep;
    }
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

  void CommonData() {
    StoreAt(kTitleKind, concepts::kDesignation, Value::Text(W(design_.designation)));
    StoreAt(kTitleKind, concepts::kPartName, Value::Text(W(design_.partName)));
    for (const Entry& e : design_.titleData) StoreAt(kTitleKind, e.code, e.value);
    Material();
    for (const Entry& e : design_.partData) StoreAt(kPartDataKind, e.code, e.value);
    StoreAt(kPartDataKind, concepts::kMaterialText,
            Value::Text(FillMaterialName(material_.name.text)));
    Blank();
  }

  // The choice of the blank and material window: codes, names, and the
  // characteristics of the kind, the blank and the material.
  void Material() {
    TableHandle& t = Session().tables.material;
    const int64_t key = design_.material;
    auto read = [&](int64_t k) {
      std::optional<MaterialRecord> r = ReadExact<MaterialRecord>(t, k);
      if (!r) Fail("MATERIAL has no record " + Num(k));
      return *r;
    };
    material_ = read(key);
    const int32_t kind = static_cast<int32_t>(key / 10000000);
    const int32_t blank = static_cast<int32_t>(key / 10000 % 1000);
    const int32_t grade = static_cast<int32_t>(key % 10000);
    const MaterialRecord kindRecord = read(kind), blankRecord = read(blank),
                         gradeRecord = read(grade);
    StoreAt(kPartDataKind, concepts::kMaterialKindCode, Value::Integer(kind));
    StoreAt(kPartDataKind, 40, Value::Integer(blank));
    StoreAt(kPartDataKind, concepts::kGradeCode, Value::Integer(grade));
    StoreAt(kPartDataKind, concepts::kMaterialCode, Value::Long(key));
    StoreAt(kPartDataKind, concepts::kMaterialKind, Value::Text(kindRecord.name.text));
    StoreAt(kPartDataKind, concepts::kBlankProfile, Value::Text(blankRecord.name.text));
    StoreAt(kPartDataKind, 2018, Value::Text(gradeRecord.name.text));
    for (const MaterialRecord* r :
         std::initializer_list<const MaterialRecord*>{&kindRecord, &blankRecord, &material_})
      for (const CharacteristicEntry& c : r->characteristics)
        StoreAt(kPartDataKind, c.conceptCode, c.value);
  }

  // A bar's blank: its sizes named (1953, 1954), its mass, the material's
  // norm with the cut's width, and the material utilization.
  void Blank() {
    std::optional<double> d = RealIn(kPartDataKind, 5101), l = RealIn(kPartDataKind, 5102),
                          density = RealIn(kPartDataKind, 5105), cut = RealIn(kPartDataKind, 5109),
                          part = RealIn(kTitleKind, concepts::kPartMass);
    if (!d || !l || !density || !part) Fail("the blank needs 5101, 5102, 5105 and 73");
    StoreAt(kPartDataKind, 1953, Value::Integer(5101));
    StoreAt(kPartDataKind, 1954, Value::Integer(5102));
    const double area = std::numbers::pi * *d * *d / 4;  // mm²
    const double blankMass = area * *l * *density * 1e-6;
    const double norm = area * (*l + cut.value_or(0)) * *density * 1e-6;
    StoreAt(kPartDataKind, concepts::kBlankMass, Value::Real(std::round(blankMass * 1000) / 1000));
    StoreAt(kTitleKind, concepts::kMaterialNorm, Value::Real(std::round(norm * 1000) / 1000));
    const std::optional<Value> count = FindInLevel(concepts::kPartCount, kTitleKind);
    const double k = count ? AsInteger(*count) : 1;
    StoreAt(kTitleKind, concepts::kUtilization,
            Value::Real(std::round(*part * k / blankMass * 100) / 100));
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
    bool inside = false;
    int computed = 0;
    for (const TransitionDesign& ts : op.transitions) {
      if (ts.key == kSubOperationBegin || ts.key == kSubOperationEnd) {
        const bool begin = ts.key == kSubOperationBegin;
        if (begin == inside) Fail(what + ": sub-operation markers out of order");
        AppendLineWith(begin ? kSubOperationBeginKind : kSubOperationEndKind,
                       SubOperationMarkerBlock(begin));
        inside = begin;
        computed = 0;
        continue;
      }
      computed += Transition(header, ts, machining, what);
      if (inside && computed > 1)
        Fail(what + ": a sub-operation with more than one computed transition");
    }
    if (inside) Fail(what + ": a sub-operation is not closed");
    PlanLine* end = NewLine(kOperationEndKind, 0, 0);
    AppendLine(end);
    Norms(header, end, what);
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

  // The engineer's choices of wordings are the design's 117, 118 and 1978;
  // the text the engine makes is the one the design expects, whole.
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
    std::optional<Value> text = FindInLevel(concepts::kTransitionText, kTransitionKind);
    const std::string got = text ? AsText(*text) : std::string();
    if (got != W(ts.text))
      Fail(what + ": the text is \"" + Cp1251ToUtf8(got) + "\", the design expects \"" + ts.text +
           "\"");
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

  // The regime line after the transition's tools: ПИ, then the regime
  // program's values (or the design's hand values). True when the program ran.
  bool Regime(const TransitionDesign& ts, const std::vector<PlanLine*>& tools,
              const std::string& what) {
    for (PlanLine* t : tools) Load(t);
    Load(AppendLineWith(kRegimeKind, EmptyBlock(kRegimeKind)));
    if (ts.toolPosition > 0)
      StoreAt(kRegimeKind, concepts::kToolNumber, Value::Integer(ts.toolPosition));
    const int64_t feed = FeedSeries(ts, what);
    std::optional<Value> speedSeries = FindInContexts(concepts::kSpeedSeries);
    const int64_t speed = speedSeries ? AsLong(*speedSeries) : 0;
    std::optional<Value> program = FindInLevel(concepts::kRegimeProgram, kTransitionKind);
    if (program && AsLong(*program) != 0) {
      if (ts.hand) Fail(what + ": hand regime values for a computed transition");
      Computer c(nullptr, 0, feed, speed);
      const int r = c.Run(AsLong(*program));
      CheckDialogs(what + ", regime program");
      if (r < 0) Fail(what + ": the regime program failed (" + Num(r) + ")");
      return true;
    }
    if (!ts.hand) Fail(what + ": a cutting transition without a regime program needs hand values");
    const std::optional<double> d = RealIn(kTransitionKind, concepts::kDiameter);
    if (!d) Fail(what + ": hand regime values need D (94)");
    const double n = FitToSeries(ts.hand->speed, speed);
    StoreAt(kRegimeKind, concepts::kDepth, Value::Real(ts.hand->depth));
    StoreAt(kRegimeKind, concepts::kPasses, Value::Integer(ts.hand->passes));
    StoreAt(kRegimeKind, concepts::kFeed, Value::Real(FitToSeries(ts.hand->feed, feed)));
    StoreAt(kRegimeKind, concepts::kSpeed, Value::Real(n));
    StoreAt(kRegimeKind, concepts::kVelocity, Value::Real(std::numbers::pi * *d * n / 1000));
    return false;
  }

  // --- time norms ---

  int32_t NormingMode() {
    std::optional<Value> v = FindInLevel(concepts::kNormMode, kTitleKind);
    return v ? AsInteger(*v) : settings_.normingMode;
  }

  // The transitions' norms, then the operation's sums, Кшт and Тшт.
  void Norms(PlanLine* header, PlanLine* end, const std::string& what) {
    int repeats = 0, fixtures = 0;
    for (PlanLine* l = header->next; l && l != end; l = l->next) {
      ValueBlock b;
      if (l->kind != kTransitionKind && l->kind != kToolKind) continue;
      if (!ReadLineBlock(l, b)) Fail(what + ": cannot read a line");
      if (l->kind == kTransitionKind) {
        std::optional<Value> key = FindEntry(b, concepts::kTransitionKey);
        const int64_t k = key ? AsLong(*key) : 0;
        repeats += k >= 410 && k <= 500;
      } else if (std::optional<Value> kind = FindEntry(b, concepts::kToolKindNumber);
                 kind && AsInteger(*kind) == 2) {
        ++fixtures;
      }
    }
    StoreAt(kOperationKind, concepts::kFixtureCount, Value::Integer(fixtures));
    const int32_t mode = NormingMode();
    for (PlanLine* l = header->next; l && l != end; l = l->next) {
      if (l->kind != kTransitionKind) continue;
      Load(l);
      NormTransition(repeats, mode, what);
      PopToContext(kEquipmentKind);
    }
    OperationNorms(header, end, mode, what);
  }

  void NormTransition(int repeats, int32_t mode, const std::string& op) {
    std::optional<Value> t = FindInLevel(concepts::kNormTable, kTransitionKind);
    const int32_t table = t ? AsInteger(*t) : 0;
    if (table == 0 || table == 65535) return;
    std::optional<Value> k = FindInLevel(concepts::kTransitionKey, kTransitionKind);
    const int64_t key = k ? AsLong(*k) : 0;
    const std::string what = op + ", norms of transition " + Num(key);
    // The main time a regime program computed stays (mode 2 takes it).
    const std::optional<double> main = RealIn(kTransitionKind, concepts::kMainTime);
    for (uint16_t c : {concepts::kSetupTime, concepts::kPieceTime, concepts::kMainTime,
                       concepts::kAuxiliaryTime})
      StoreAt(kTransitionKind, c, Value::Real(0));
    if (mode == 2) StoreAt(kTransitionKind, concepts::kServiceAllowance, Value::Real(0));
    if (mode == 2 && main && FindInLevel(concepts::kRegimeProgram, kTransitionKind))
      StoreAt(kTransitionKind, concepts::kMainTime, Value::Real(*main));
    if (table == kAlgorithmicNorms) {
      Computer c(nullptr, kNormProgramOffset, 0, 0);
      const int r = c.Run(kNormProgramOffset + key);
      CheckDialogs(what);
      if (r < 0) Fail(what + ": the norm program failed (" + Num(r) + ")");
      const double aux = RealIn(kTransitionKind, concepts::kAuxiliaryTime).value_or(0);
      StoreAt(kTransitionKind, concepts::kAuxiliaryTime, Value::Real(aux * (repeats + 1)));
      return;
    }
    double x = 0;
    SubstitutionList none;
    const int r = EvaluateCommonTable(table, x, none);
    CheckDialogs(what);
    if (r != 0) Fail(what + ": common table " + Num(table) + " failed (" + Num(r) + ")");
    switch (TableClass(table)) {
      case 2:
        StoreAt(kTransitionKind, concepts::kSetupTime, Value::Real(x));
        break;
      case 3:
        StoreAt(kTransitionKind, concepts::kAuxiliaryTime,
                Value::Real(mode == 2 ? x * (repeats + 1) : x));
        break;
      case 4:
        StoreAt(kTransitionKind, mode == 1 ? concepts::kPieceTime : 285, Value::Real(x));
        break;
      case 7:
        StoreAt(kTransitionKind, concepts::kServiceAllowance, Value::Real(x));
        break;
      default:
        Fail(what + ": table " + Num(table) + " gives no time");
    }
  }

  // Sums the transitions' times (the transitions of a sub-operation work at
  // once: their longest working time counts), then Кшт and Тшт.
  void OperationNorms(PlanLine* header, PlanLine* end, int32_t mode, const std::string& what) {
    const uint16_t working = mode == 1 ? concepts::kPieceTime : concepts::kMainTime;
    double preparation = 0, auxiliary = 0, work = 0, allowance = 0, longest = 0;
    bool inside = false;
    for (PlanLine* l = header->next; l && l != end; l = l->next) {
      if (l->kind == kSubOperationBeginKind) {
        if (inside) work += longest;
        inside = true;
        longest = 0;
        continue;
      }
      if (l->kind == kSubOperationEndKind) {
        work += longest;
        inside = false;
        longest = 0;
        continue;
      }
      if (l->kind != kTransitionKind) continue;
      ValueBlock b;
      if (!ReadLineBlock(l, b)) Fail(what + ": cannot read a transition");
      preparation += BlockReal(b, concepts::kSetupTime);
      auxiliary += BlockReal(b, concepts::kAuxiliaryTime);
      if (mode == 2) allowance += BlockReal(b, concepts::kServiceAllowance);
      if (inside)
        longest = std::max(longest, BlockReal(b, working));
      else
        work += BlockReal(b, working);
    }
    if (inside) work += longest;
    std::optional<Value> multiplier = FindInContexts(concepts::kNormCoefficient);
    const int32_t m = multiplier ? AsInteger(*multiplier) : 1;
    const double n = m > 0 ? m : 1;
    StoreAt(kOperationKind, concepts::kOperationSetupTime, Value::Real(n * preparation));
    StoreAt(kOperationKind, concepts::kOperationAuxTime, Value::Real(auxiliary));
    StoreAt(kOperationKind, mode == 1 ? concepts::kPieceTimeTotal : 280, Value::Real(work));
    double coefficient = 0;
    SubstitutionList none;
    if (EvaluateCommonTable(mode == 1 ? 1 : 2, coefficient, none) != 0 || coefficient == 0)
      coefficient = 1;
    CheckDialogs(what + ", Кшт");
    StoreAt(kOperationKind, concepts::kPieceCoefficient, Value::Real(coefficient));
    const double piece = mode == 1 ? coefficient * n * (work + auxiliary)
                                   : n * (1 + allowance / 100) * (work + coefficient * auxiliary);
    StoreAt(kOperationKind, concepts::kPieceTimeTotal, Value::Real(piece));
  }

  const PartDesign& design_;
  ScriptedDialogs& dialogs_;
  size_t seen_ = 0;
  EnterpriseSettings settings_;
  MaterialRecord material_;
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

double FitToSeries(double value, int64_t designator) {
  const int64_t table = designator / 1000, row = designator % 1000;
  if (table == 0) return value;
  const std::string series = "series " + Num(designator);
  std::optional<AllowanceTableRecords> t = ReadAllowanceTable(Session().tables.prtab, table);
  CheckPending("reading " + series);
  if (!t) Fail(series + ": no table " + Num(table));
  const PrtabRow* found = nullptr;
  for (const PrtabRow& r : t->rows)
    if (!r.cells.empty() && !IsEmptyCell(r.cells[0]) && NumberToReal(r.cells[0]) == row) found = &r;
  if (!found) Fail(series + ": no row " + Num(row));
  std::vector<double> cells;
  for (const NumberPayload& c : found->cells)
    cells.push_back(IsEmptyCell(c) ? -1 : NumberToReal(c));
  constexpr double kEps = 1e-6;
  if (table == 952) {
    double last = -1;
    for (size_t i = 3; i + 2 < cells.size(); i += 3) {
      const double from = cells[i], step = cells[i + 1], to = cells[i + 2];
      if (from < 0 || step <= 0 || to < 0) break;
      if (value < from - kEps) Fail(series + ": " + std::to_string(value) + " is below its range");
      if (value <= to + kEps) return step * std::trunc(value / step + kEps);
      last = to;
    }
    if (last < 0) Fail(series + ": no ranges");
    return last;
  }
  double best = -1, first = -1;
  for (size_t i = 2; i < cells.size(); ++i) {
    if (cells[i] <= 0) continue;
    if (first < 0) first = cells[i];
    if (cells[i] <= value + kEps) best = std::max(best, cells[i]);
  }
  if (first < 0) Fail(series + ": no values");
  return best > 0 ? best : first;
}

void ComposePlan(const std::string& folder, const PartDesign& design, ScriptedDialogs& dialogs) {
  Composer(design, dialogs).Compose(folder);
}

}  // namespace sovir::demoplan
