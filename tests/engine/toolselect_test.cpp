// Tool selection over a small database: the table scan and its conditions,
// the choice among suitable tools, nested selections and their limit,
// ПЕРЕХОД, kits, the designation's markers, the automatic run over a plan
// and the list commands of the window.
#include "engine/toolselect.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/records_equipment.h"
#include "refdb/records_operations.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

constexpr uint16_t kDiameter = 94;    // a characteristic of the tools
constexpr uint16_t kCriterion = 120;  // another one, the optimisation's
constexpr int64_t kCutting = 4001;    // tables of kind 5
constexpr int64_t kOther = 4002;
constexpr int64_t kMeasuring = 7001;  // a table of kind 7

int64_t Condition(int64_t tool) {
  return tool + kToolConditionBase;
}

class ToolSelectTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    SetDialogs(&dialogs_);
    AddIntConcept(concepts::kOperationCode, 0, 99999, 20);
    AddIntConcept(concepts::kOperationNumber, 0, 9999, 20);
    AddTextConcept(concepts::kOperationName, 40, 20);
    AddTextConcept(concepts::kEquipmentName, 40, 30);
    AddTextConcept(concepts::kEquipmentCode, 40, 30);
    AddConcept(concepts::kTransitionKey, 'K', 40);
    AddTextConcept(concepts::kTransitionText, 200, 40);
    AddTextConcept(kKitText, 200, 40);
    for (int kind = 1; kind <= kToolKindCount; ++kind) AddConcept(ToolTableConcept(kind), 'K', 40);
    AddConcept(concepts::kToolKey, 'K', 50);
    AddTextConcept(concepts::kToolDesignation, 250, 50);
    AddRealConcept(kToolZeroEntry, 0, 1e6, 50);
    AddIntConcept(concepts::kToolKindNumber, 0, 9, 50);
    AddIntConcept(concepts::kToolSet, 0, 1, 50);
    AddRealConcept(kDiameter, 0, 1e6);
    AddRealConcept(kCriterion, -1e6, 1e6);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    DesignTest::TearDown();
  }

  // A table heading and its tools; each tool's diameter is 10 * its row.
  void Table(int64_t table, const std::vector<int64_t>& rows) {
    ToolRecord h;
    h.key = table * 10000;
    h.name.text = W("Таблица ") + std::to_string(table);
    Add(h);
    for (int64_t row : rows) Tool(table * 10000 + row);
  }
  ToolRecord& Tool(int64_t key, const std::string& utf8Name = "",
                   std::vector<CharacteristicEntry> characteristics = {}) {
    ToolRecord r;
    r.key = key;
    r.program = Condition(key);
    r.name.text = utf8Name.empty() ? "T" + std::to_string(key) : W(utf8Name);
    r.characteristics =
        characteristics.empty()
            ? std::vector<CharacteristicEntry>{{kDiameter, Value::Real(key % 10000 * 10.0), {}}}
            : characteristics;
    tools_[key] = r;
    return tools_[key];
  }
  void Transition(int64_t key, std::vector<std::pair<int, int64_t>> tables) {
    PhcontRecord r;
    r.key = key;
    for (auto [kind, table] : tables) r.toolTables[static_cast<size_t>(kind - 1)] = table;
    Add(r);
  }
  void Open() {
    for (auto& [key, r] : tools_) Add(r);
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/", "P", false));
  }

  static PlanLine* Append(uint8_t kind, const ValueBlock& b) {
    PlanLine* line = NewLine(kind, 1, 0);
    AppendLine(line);
    WriteBackLine(line, b);
    return line;
  }
  PlanLine* AddOperation(int32_t number) {
    ValueBlock h;
    InitBlock(h, kOperationKind);
    AddEntry(h, concepts::kOperationCode, Value::Integer(10));
    AddEntry(h, concepts::kOperationNumber, Value::Integer(number));
    AddEntry(h, concepts::kOperationName, Value::Text(W("Токарная")));
    PlanLine* header = Append(kOperationKind, h);
    ValueBlock s;
    InitBlock(s, kEquipmentKind);
    AddEntry(s, concepts::kEquipmentCode, Value::Text("16-01"));
    AddEntry(s, concepts::kEquipmentName, Value::Text("16K20"));
    Append(kEquipmentKind, s);
    return header;
  }
  // A transition line with its key and tables (kind, table key).
  PlanLine* AddTransition(int64_t key, std::vector<std::pair<int, int64_t>> tables) {
    ValueBlock b;
    InitBlock(b, kTransitionKind);
    AddEntry(b, concepts::kTransitionKey, Value::Long(key));
    AddEntry(b, concepts::kTransitionText, Value::Text("T" + std::to_string(key)));
    for (auto [kind, table] : tables) AddEntry(b, ToolTableConcept(kind), Value::Long(table));
    return Append(kTransitionKind, b);
  }
  // A tool line already chosen.
  static PlanLine* AddToolLine(int kind, const std::string& name) {
    ValueBlock b;
    InitBlock(b, kToolKind);
    AddEntry(b, concepts::kToolDesignation, Value::Text(name));
    AddEntry(b, concepts::kToolKindNumber, Value::Integer(kind));
    return Append(kToolKind, b);
  }

  // Selects with the transition loaded as the runs load it.
  int Select(PlanLine* transition, int64_t key, int kind = 5) {
    PlanLine* header = transition;
    while (header->kind != kOperationKind) header = header->prev;
    LineFrame h(header);
    LineFrame s(header->next);
    LineFrame t(transition);
    const int frames = FrameCount();
    const int r = SelectForTable(key, kind);
    EXPECT_EQ(FrameCount(), frames);  // the working frames are gone
    return r;
  }
  static std::vector<std::string> Names(PlanLine* transition) {
    std::vector<std::string> out;
    for (const ToolLineInfo& t : TransitionTools(transition)) out.push_back(t.designation);
    return out;
  }
  static std::optional<Value> Written(PlanLine* line, uint16_t code) {
    ValueBlock b;
    EXPECT_TRUE(ReadLineBlock(line, b));
    return FindEntry(b, code);
  }
  std::vector<int> Boxes() const {
    std::vector<int> codes;
    for (auto& s : dialogs_.shown)
      if (s.kind == ScriptedDialogs::Shown::Error) codes.push_back(std::atoi(s.text.c_str()));
    return codes;
  }

  ScriptedDialogs dialogs_;
  std::map<int64_t, ToolRecord> tools_;
};

TEST_F(ToolSelectTest, TheFirstSuitableApplicableRowInKeyOrderIsTakenAsAToolLine) {
  Table(kCutting, {1, 2, 3, 4, 5});
  AddProgram(Condition(40010001), "!never\n@94 > 100.0\n");
  tools_[40010002].notApplicable = 1;  // no program: it would be taken
  AddProgram(Condition(40010004), "!holds\n@94 = 40.0\n");
  Tool(40010003, "Резец", {{kDiameter, Value::Real(30), {}}, {kCriterion, Value::Integer(7), {}}});
  // 40010003 has no program: suitable with 1121; 40010004 holds too, later.
  Open();
  AddOperation(5);
  PlanLine* t = AddTransition(100, {});
  EXPECT_EQ(Select(t, kCutting), 1);
  EXPECT_EQ(ProtocolErrors(1121), 1);
  ASSERT_EQ(Names(t), std::vector<std::string>{W("Резец")});
  ValueBlock b;
  ASSERT_TRUE(ReadLineBlock(t->next, b));
  std::vector<uint16_t> codes;
  for (std::optional<BlockEntry> e = NextEntry(b, nullptr); e; e = NextEntry(b, &*e))
    codes.push_back(e->code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{770, 2059, 108, 1980, 1981, kDiameter, kCriterion}));
  EXPECT_EQ(AsLong(*FindEntry(b, concepts::kToolKey)), 40010003);
  EXPECT_EQ(AsInteger(*FindEntry(b, concepts::kToolKindNumber)), 5);
  EXPECT_EQ(AsInteger(*FindEntry(b, concepts::kToolSet)), 0);
}

TEST_F(ToolSelectTest, OptimisationTakesTheSmallestCriterionAndTheLowerKeyOnATie) {
  struct Case {
    int64_t table;
    const char* optimise;  // the rows' ОПТИМИЗАЦИЯ operand
    int result;
    int64_t row;      // the row taken; 0 none
    int message = 0;  // reported once
  } cases[] = {
      {4001, "@120", 1, 2},     // criteria 5, 3, 3, 7: the first 3
      {4002, "7", 1, 4},        // formula 7 is 10 - the criterion: the largest wins
      {4003, "8", 0, 0, 1092},  // there is no formula 8
      {4004, "9", 0, 0, 1090},  // formula 9 has an invalid line
  };
  const double criteria[] = {5, 3, 3, 7};
  for (const Case& c : cases) {
    Table(c.table, {});
    for (int row = 1; row <= 4; ++row) {
      const int64_t key = c.table * 10000 + row;
      Tool(key, "", {{kCriterion, Value::Real(criteria[row - 1]), {}}});
      AddProgram(Condition(key), std::string("!o\nОПТИМИЗАЦИЯ ") + c.optimise + "\n");
    }
  }
  AddProgram(7, "!f\nЗАПОМНИТЬ 10.0\n#1 - @120\n");
  AddCode(9, {254, 77, 255});
  Open();
  AddOperation(5);
  for (const Case& c : cases) {
    PlanLine* t = AddTransition(100, {});
    EXPECT_EQ(Select(t, c.table), c.result) << c.optimise;
    std::vector<ToolLineInfo> taken = TransitionTools(t);
    EXPECT_EQ(taken.size(), c.row ? 1u : 0u) << c.optimise;
    if (!taken.empty()) {
      EXPECT_EQ(taken[0].key, c.table * 10000 + c.row) << c.optimise;
    }
    EXPECT_EQ(c.message ? ProtocolErrors(c.message) : 0, c.message ? 1 : 0) << c.optimise;
  }
}

TEST_F(ToolSelectTest, NestedSelectionsStopAtTheTwentiethLevelWith1069) {
  // Each row selects from its own table again, without end.
  Table(kCutting, {1});
  AddProgram(Condition(40010001), "!self\nВЫБРАТЬ УСЛОВНО 4001\n");
  // A row that selects another table's tool keeps it beside its own.
  Table(kOther, {1});
  AddProgram(Condition(40020001), "!holder\nВЫБРАТЬ УСЛОВНО 7001\n");
  Table(kMeasuring, {1});
  Open();
  AddOperation(5);
  PlanLine* t = AddTransition(100, {});
  EXPECT_EQ(Select(t, kCutting), 0);
  EXPECT_EQ(ProtocolErrors(1069), 1);
  EXPECT_EQ(ProtocolErrors(1011), 0);  // the run depth is not what stopped it
  EXPECT_TRUE(TransitionTools(t).empty());

  EXPECT_EQ(Select(t, kOther), 1);
  std::vector<ToolLineInfo> taken = TransitionTools(t);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].key, 40020001);
  EXPECT_EQ(taken[1].key, 70010001);
  EXPECT_EQ(taken[1].kind, 7);  // by its own table
}

TEST_F(ToolSelectTest, JumpRestartsWithTheOtherTransitionsTableAndEndsWhenItLoops) {
  Table(4001, {1});
  AddProgram(Condition(40010001), "!jump\nПЕРЕХОД 200\n");
  Table(4002, {1});
  AddProgram(Condition(40020001), "!during\n@103 = 200\n");  // 103 is 200 meanwhile
  Table(4003, {1});
  AddProgram(Condition(40030001), "!there\nПЕРЕХОД 101\n");
  Table(4004, {1});
  AddProgram(Condition(40040001), "!back\nПЕРЕХОД 100\n");
  Transition(200, {{5, 4002}});
  Transition(101, {{5, 4004}});
  Transition(100, {{5, 4003}});
  Open();
  AddOperation(5);
  struct Case {
    int64_t key;  // the transition's own key
    int64_t table;
    int result;
    int64_t taken;
    int loops;  // 1096 reported so far
  } cases[] = {
      {300, 4001, 1, 40020001, 0}, {100, 4003, 0, 0, 1},  // 100 -> 101 -> 100 ...: bounded
  };
  for (const Case& c : cases) {
    PlanLine* t = AddTransition(c.key, {{5, c.table}});
    EXPECT_EQ(Select(t, c.table), c.result) << c.key;
    std::vector<ToolLineInfo> taken = TransitionTools(t);
    EXPECT_EQ(taken.empty() ? 0 : taken[0].key, c.taken) << c.key;
    EXPECT_EQ(ProtocolErrors(1096), c.loops) << c.key;
    EXPECT_EQ(AsLong(*Written(t, concepts::kTransitionKey)), c.key);
  }
}

TEST_F(ToolSelectTest, AKitIsTakenWithItsTextAndDeletedWhole) {
  Table(kCutting, {2, 3});
  Tool(40019001, "$Набор для расточки");
  // Equipment named by a tool: the operation's second line, no tool line.
  Table(kOther, {});
  Tool(40020001, "@Станок 16К20Ф3");
  AddProgram(Condition(40019001),
             "!kit\nВЫБРАТЬ БЕЗУСЛОВНО 40010002\nВЫБРАТЬ БЕЗУСЛОВНО 40010003\n");
  Open();
  AddOperation(5);
  PlanLine* t = AddTransition(100, {});
  EXPECT_EQ(Select(t, 40019001), 1);  // kit 1 of table 4001
  std::vector<ToolLineInfo> taken = TransitionTools(t);
  ASSERT_EQ(taken.size(), 2u);
  for (const ToolLineInfo& i : taken) EXPECT_TRUE(i.inKit) << i.key;
  EXPECT_EQ(Cp1251ToUtf8(TransitionKitText(t)), "Набор для расточки");

  dialogs_.answers = {Answer::No, Answer::Yes};
  EXPECT_FALSE(DeleteToolLine(taken[1].line));
  EXPECT_TRUE(DeleteToolLine(taken[1].line));
  EXPECT_TRUE(TransitionTools(t).empty());
  EXPECT_EQ(TransitionKitText(t), "");

  EXPECT_EQ(Select(t, kOther), 1);
  EXPECT_TRUE(TransitionTools(t).empty());
  PlanLine* second = t->prev;
  ASSERT_EQ(second->kind, kEquipmentKind);
  ValueBlock b;
  ASSERT_TRUE(ReadLineBlock(second, b));
  EXPECT_EQ(Cp1251ToUtf8(AsText(*FindEntry(b, concepts::kEquipmentName))), "Станок 16К20Ф3");
  EXPECT_EQ(b.Length(), NextEntry(b, nullptr)->size);  // nothing else stays
}

TEST_F(ToolSelectTest, MarkersOfTheDesignationAreReplacedAndBadCodesReported) {
  Table(kCutting, {});
  Tool(40010001, "Резец D(94 (0 (70000");
  Open();
  AddOperation(5);
  PlanLine* t = AddTransition(100, {});
  EXPECT_EQ(Select(t, kCutting), 1);
  EXPECT_EQ(Names(t), std::vector<std::string>{W("Резец D10 (0 (70000")});
  EXPECT_EQ(ProtocolErrors(1060), 2);
  // A value the user declines: the tool is not taken.
  std::string name = "(120";  // no value anywhere, and the user cancels
  EXPECT_EQ(SubstituteToolName(name, 1), 2);
  EXPECT_EQ(name, "(120");
}

TEST_F(ToolSelectTest, TheRunSelectsKindsInOrderAndAStoppedReplaceKeepsTheRest) {
  Table(kCutting, {1});
  Table(kMeasuring, {1});
  Table(1001, {1});  // fixtures
  Open();
  AddOperation(5);
  const std::vector<std::pair<int, int64_t>> tables = {{7, kMeasuring}, {5, kCutting}, {2, 1001}};
  PlanLine* first = AddTransition(100, tables);
  AddToolLine(5, "OLD5");
  AddToolLine(7, "OLD7");
  PlanLine* second = AddTransition(101, tables);
  AddToolLine(5, "OLD5");
  AddTransition(102, tables);
  AddOperation(10);
  PlanLine* other = AddTransition(103, tables);
  const int frames = FrameCount();

  // Only the transitions without tools of the operation.
  ScriptedProgress progress;
  std::vector<PlanLine*> refreshed;
  ToolRun run = AutoSelectTools(first, ToolScope::Operation, 0, ToolMode::Missing, progress,
                                [&](PlanLine* l) { refreshed.push_back(l); });
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(run.outcomes.size(), 2u + 7u);
  EXPECT_EQ(run.outcomes[0].kind, 0);  // left alone
  std::vector<int> kinds;
  for (size_t i = 2; i < run.outcomes.size(); ++i) kinds.push_back(run.outcomes[i].kind);
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 5, 6, 3, 4, 7}));
  PlanLine* third = second->next->next;
  EXPECT_EQ(Names(third), (std::vector<std::string>{"T10010001", "T40010001", "T70010001"}));
  EXPECT_EQ(refreshed, (std::vector<PlanLine*>(3, third)));
  EXPECT_TRUE(TransitionTools(other).empty());
  EXPECT_EQ(progress.count, 21);
  EXPECT_EQ(progress.steps, 21);
  EXPECT_EQ(Cp1251ToUtf8(progress.status), "Выбор инструмента завершен");
  EXPECT_EQ(Cp1251ToUtf8(progress.items[0].second), "0005  Токарная");
  EXPECT_EQ(FrameCount(), frames);

  // Replace over the plan, stopped before the first transition's kind 6:
  // its kinds 1, 2 and 5 are new, its kind 7 and every later transition
  // keep what they had.
  ScriptedProgress stopping;
  stopping.stopBeforeItem = 3;
  dialogs_.answers = {Answer::Yes};
  run = AutoSelectTools(other, ToolScope::Plan, 0, ToolMode::Replace, stopping);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(Names(first), (std::vector<std::string>{"OLD7", "T10010001", "T40010001"}));
  EXPECT_EQ(Names(second), std::vector<std::string>{"OLD5"});
  EXPECT_EQ(Cp1251ToUtf8(stopping.status), "Выбор инструмента прерван пользователем");
}

TEST_F(ToolSelectTest, ListCommandsAndTheirRefusals) {
  Table(kCutting, {1, 2, 3});
  AddProgram(Condition(40010002), "!never\n@94 > 100.0\n");
  Tool(40019001, "$Набор");
  AddProgram(Condition(40019001), "!kit\nВЫБРАТЬ БЕЗУСЛОВНО 40010003\n");
  Table(kOther, {});
  Open();
  AddOperation(5);
  PlanLine* t = AddTransition(100, {{5, kCutting}, {7, kAlgorithmicToolTable}, {6, kOther}});
  std::vector<ToolCandidate> list;

  // Every suitable row, the kit with the tool its program takes.
  ASSERT_EQ(ListSuitableTools(t, 5, list), 1);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].key, 40010001);
  EXPECT_EQ(list[1].key, 40010003);
  EXPECT_EQ(Cp1251ToUtf8(list[2].text), ">>> Набор №1");
  EXPECT_EQ(list[2].frames.size(), 2u);
  EXPECT_EQ(TakeCandidate(t, 5, list[2], false), 1);
  EXPECT_EQ(Names(t), std::vector<std::string>{"T40010003"});
  EXPECT_EQ(Cp1251ToUtf8(TransitionKitText(t)), "Набор");

  ASSERT_EQ(ListTableTools(t, 5, list), 1);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(TakeCandidate(t, 5, list[1], true), 1);  // replaces: no condition asked
  EXPECT_EQ(Names(t), std::vector<std::string>{"T40010002"});

  struct Refusal {
    int kind;
    int box;
  } refusals[] = {{7, 1094}, {6, 1095}, {1, 1067}};
  for (const Refusal& r : refusals) {
    dialogs_.shown.clear();
    EXPECT_EQ(ListTableTools(t, r.kind, list), 0) << r.kind;
    EXPECT_EQ(Boxes(), std::vector<int>{r.box}) << r.kind;
  }
  dialogs_.shown.clear();
  EXPECT_EQ(TakeTypedTool(t, 4, false, std::string("$Набор")), 0);
  EXPECT_EQ(TakeTypedTool(t, 4, false, std::string("@16K20")), 0);
  EXPECT_EQ(Boxes(), (std::vector<int>{1068, 1066}));
  EXPECT_EQ(TakeTypedTool(t, 4, false, std::string("K17")), 1);
  EXPECT_EQ(TransitionTools(t).back().kind, 4);
}

}  // namespace
}  // namespace sovir::test
