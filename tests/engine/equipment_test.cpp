// Equipment selection over a small database: the search and its place
// filter, the condition interpreter's own instructions, writing an item into
// the operation, the whole-plan run and the dialog's buttons.
#include "engine/equipment.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/progress.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"
#include "refdb/records_equipment.h"
#include "refdb/records_operations.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

constexpr int64_t kCondition = 80000000;  // condition programs: kCondition + n
constexpr uint16_t kAsked = 125;          // a concept nobody gives: its program asks
constexpr uint16_t kSpindle = 31;         // a characteristic of the models

// Records the rows of every list choice.
class RowDialogs : public ScriptedDialogs {
 public:
  std::vector<std::vector<std::vector<std::string>>> lists;
  std::optional<int> ChooseFromList(const std::string& caption,
                                    const std::vector<std::string>& columns,
                                    const std::vector<std::vector<std::string>>& rows,
                                    int initial) override {
    lists.push_back(rows);
    return ScriptedDialogs::ChooseFromList(caption, columns, rows, initial);
  }
};

class EquipmentTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    SetDialogs(&rows_);
    for (uint16_t c : {concepts::kWorkshop, concepts::kSection, concepts::kWorkplace})
      AddIntConcept(c, 0, 9999, 20);
    AddIntConcept(concepts::kOperationCode, 0, 99999, 20);
    AddIntConcept(concepts::kOperationNumber, 0, 9999, 20);
    AddTextConcept(concepts::kOperationName, 40, 20);
    for (uint16_t c : {concepts::kEquipmentCode, concepts::kEquipmentName, uint16_t{2047}})
      AddTextConcept(c, 40, 30);
    AddConcept(concepts::kEquipmentCondition, 'K', 30);
    AddConcept(concepts::kEquipmentKey, 'K', 30);
    AddRealConcept(kSpindle, 0, 1e6, 30);
    for (uint16_t c = 120; c <= kAsked; ++c) AddIntConcept(c, INT32_MIN, INT32_MAX);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    DesignTest::TearDown();
  }

  void Operation(int32_t code, std::vector<int64_t> items, bool fromMenu = false) {
    OperatRecord o;
    o.key = code;
    o.name.text = W("Операция ") + std::to_string(code);
    o.equipmentFromMenu = fromMenu ? 1 : 0;
    Add(o);
    LinkRecord l;
    l.key = 2000000 + code;
    for (int64_t k : items) l.entries.push_back({k, 0});
    Add(l);
  }
  // An item of shop/section/workplace with model `model` (its code "M<model>").
  void Item(int64_t key, uint16_t shop, uint16_t section, int64_t program, int64_t model = 1,
            int16_t operation = 0, uint16_t workplace = 1) {
    OborudRecord r;
    r.key = key;
    r.reserved.assign(2, 0);
    r.operation = operation;
    r.shop = shop;
    r.section = section;
    r.workplace = workplace;
    r.model = model;
    r.inventory.text = " " + std::to_string(key) + " ";
    r.program = program;
    Add(r);
    if (models_.insert(model).second) {
      ObmodRecord m;
      m.key = model;
      m.designation.text = W("Станок ") + std::to_string(model);
      m.code.text = "M" + std::to_string(model);
      m.characteristics.push_back({kSpindle, Value::Real(100.0 * static_cast<double>(model)), {}});
      Add(m);
    }
  }
  void NoModel(int64_t model) { models_.insert(model); }

  void Open() {
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/", "P", false));
  }
  // An operation header and its empty second line at the end of the plan.
  PlanLine* AddOperation(int32_t code, int32_t number, uint16_t shop = 0, uint16_t section = 0) {
    ValueBlock h;
    InitBlock(h, kOperationKind);
    AddEntry(h, concepts::kOperationCode, Value::Integer(code));
    AddEntry(h, concepts::kOperationNumber, Value::Integer(number));
    AddEntry(h, concepts::kOperationName, Value::Text(W("Операция ") + std::to_string(code)));
    if (shop) AddEntry(h, concepts::kWorkshop, Value::Integer(shop));
    if (section) AddEntry(h, concepts::kSection, Value::Integer(section));
    PlanLine* header = Append(kOperationKind, h);
    ValueBlock s;
    InitBlock(s, kEquipmentKind);
    Append(kEquipmentKind, s);
    return header;
  }
  static PlanLine* Append(uint8_t kind, const ValueBlock& b) {
    PlanLine* line = NewLine(kind, 1, 0);
    AppendLine(line);
    WriteBackLine(line, b);
    return line;
  }
  // The value in the operation's lines (header or second line) as written.
  static std::optional<Value> Written(PlanLine* header, uint16_t code) {
    for (PlanLine* l = header; l && (l == header || l->kind == kEquipmentKind); l = l->next) {
      ValueBlock b;
      EXPECT_TRUE(ReadLineBlock(l, b));
      if (auto v = FindEntry(b, code)) return v;
    }
    return std::nullopt;
  }
  static int64_t ChosenKey(PlanLine* header) {
    auto v = Written(header, concepts::kEquipmentKey);
    return v ? AsLong(*v) : 0;
  }
  static int SecondLines(PlanLine* header) {
    int n = 0;
    for (PlanLine* l = header->next; l && l->kind == kEquipmentKind; l = l->next) ++n;
    return n;
  }
  // Searches with the operation loaded as the dialog and the run load it.
  int Search(PlanLine* header, int32_t code, EquipmentPlace place, CandidateList* list = nullptr) {
    LineFrame h(header);
    LineFrame s(header->next);
    return SearchEquipment(code, place, list);
  }
  int Shown(ScriptedDialogs::Shown::Kind kind) const {
    return static_cast<int>(std::count_if(rows_.shown.begin(), rows_.shown.end(),
                                          [kind](auto& s) { return s.kind == kind; }));
  }
  int InfoShown(const std::string& utf8) const {
    return static_cast<int>(std::count_if(rows_.shown.begin(), rows_.shown.end(), [&](auto& s) {
      return s.kind == ScriptedDialogs::Shown::Info && Cp1251ToUtf8(s.text) == utf8;
    }));
  }

  // Codes of the error boxes shown ("1030 -- ..." -> 1030).
  std::vector<int> Boxes() const {
    std::vector<int> codes;
    for (auto& s : rows_.shown)
      if (s.kind == ScriptedDialogs::Shown::Error) codes.push_back(std::atoi(s.text.c_str()));
    return codes;
  }

  RowDialogs rows_;
  std::set<int64_t> models_;
};

TEST_F(EquipmentTest, TheFirstSuitableItemAtThePlaceIsTakenWithItsValues) {
  AddProgram(kCondition + 1, "!never\n@1961 = 99\n");
  Item(20101001, 2, 1, kCondition + 1, 1);  // its condition fails
  Item(50101001, 5, 1, kCondition + 9, 2);  // no such program: suitable
  Item(60101001, 6, 1, 0, 3);
  Operation(10, {20101001, 50101001, 60101001});
  struct Case {
    EquipmentPlace place;
    int result;
    int64_t key;
  } cases[] = {
      {{0, 0, 0}, 1, 50101001},  // no filter: the failing item is passed over
      {{6, 0, 0}, 1, 60101001},  // only shop 6 is tried
      {{6, 2, 0}, 0, 0},         // nothing in section 2 of shop 6
  };
  Open();
  std::vector<PlanLine*> ops;
  for (const Case& c : cases) {
    ops.push_back(AddOperation(10, 5));
    EXPECT_EQ(Search(ops.back(), 10, c.place), c.result) << c.place.shop;
    EXPECT_EQ(ChosenKey(ops.back()), c.key) << c.place.shop;
  }
  EXPECT_EQ(ProtocolErrors(1034), 2);  // the missing program, the item without one
  PlanLine* op = ops[0];
  EXPECT_EQ(Cp1251ToUtf8(AsText(*Written(op, concepts::kEquipmentName))), "Станок 2");
  EXPECT_EQ(AsText(*Written(op, concepts::kEquipmentCode)), "M2");
  EXPECT_EQ(AsText(*Written(op, 2047)), "50101001");  // trimmed
  EXPECT_EQ(AsLong(*Written(op, concepts::kEquipmentCondition)), kCondition + 9);
  EXPECT_EQ(AsInteger(*Written(op, concepts::kWorkshop)), 5);
  EXPECT_EQ(AsInteger(*Written(op, concepts::kWorkplace)), 1);
  EXPECT_EQ(NumberToReal(Written(op, kSpindle)->NumberPart()), 200.0);
  for (PlanLine* o : ops) EXPECT_EQ(SecondLines(o), 1);
}

TEST_F(EquipmentTest, MissingOperationListItemAndModelAreReportedAndPassedOver) {
  NoModel(7);
  Item(20101001, 2, 1, 0, 7);  // its model is missing: not taken
  Item(20101002, 2, 1, 0, 1);
  Operation(10, {20109999, 20101001, 20101002});
  OperatRecord bare;
  bare.key = 11;
  Add(bare);  // no equipment list
  Open();
  PlanLine* op = AddOperation(10, 5);
  EXPECT_EQ(Search(op, 10, {}), 1);
  EXPECT_EQ(ChosenKey(op), 20101002);
  EXPECT_EQ(ProtocolErrors(1036), 1);
  EXPECT_EQ(ProtocolErrors(1035), 1);
  EXPECT_EQ(Search(op, 11, {}), 0);
  EXPECT_EQ(ProtocolErrors(1037), 1);
  EXPECT_EQ(Search(op, 12, {}), 0);
  EXPECT_EQ(ProtocolErrors(1038), 1);
}

TEST_F(EquipmentTest, OnlyAModelMissingEverywhereFindsNothing) {
  NoModel(7);
  Item(20101001, 2, 1, 0, 7);
  Operation(10, {20101001});
  Open();
  PlanLine* op = AddOperation(10, 5);
  EXPECT_EQ(Search(op, 10, {}), 0);
  EXPECT_EQ(ChosenKey(op), 0);
}

TEST_F(EquipmentTest, CheckAndOperationInstructions) {
  // 2: a false comparison before ПРОВЕРИТЬ steps over its key (program 9
  // would set 122) and the run goes on after ИЛИ.
  AddProgram(kCondition + 2, "!skip\n@120 = 2\nПРОВЕРИТЬ 80000009\nИЛИ\n@121 @ 7\n");
  AddProgram(kCondition + 9, "!sets\n@122 @ 5\n@120 = 3\n");
  // 3: a true ПРОВЕРИТЬ whose program is false goes on; 5: a missing one
  // (-2) ends the run with its result.
  AddProgram(kCondition + 3, "!nested\nПРОВЕРИТЬ 80000009\n@121 @ 8\n");
  AddProgram(kCondition + 5, "!missing\nПРОВЕРИТЬ 80000077\n@121 @ 9\n");
  // 4: ... and a skipped bracket steps over both own instructions.
  AddProgram(kCondition + 4,
             "!block\n@120 = 2\n(\nПРОВЕРИТЬ 80000009\nОПЕРАЦИЯ 12\n)\nИЛИ\n@123 @ 1\n");
  Open();
  PushContext(20, nullptr);
  StoreConcept(120, Value::Integer(1));
  TComputeCondition c({}, nullptr);
  EXPECT_EQ(c.Run(kCondition + 2), 1);
  EXPECT_FALSE(FindInContexts(122));
  EXPECT_EQ(AsInteger(*FindInContexts(121)), 7);
  EXPECT_EQ(c.Run(kCondition + 3), 1);
  EXPECT_EQ(AsInteger(*FindInContexts(122)), 5);
  EXPECT_EQ(AsInteger(*FindInContexts(121)), 8);
  EXPECT_EQ(c.Run(kCondition + 5), -2);
  EXPECT_EQ(AsInteger(*FindInContexts(121)), 8);  // not reached
  EXPECT_EQ(c.Run(kCondition + 4), 1);
  EXPECT_EQ(AsInteger(*FindInContexts(123)), 1);
}

TEST_F(EquipmentTest, OperationInAConditionTakesThatOperationsItemOnce) {
  AddProgram(kCondition + 1, "!as 12\nОПЕРАЦИЯ 12\n");
  Item(20101001, 2, 1, kCondition + 1, 1);
  Item(20101002, 2, 1, 0, 2);  // would be taken if the search went on
  Item(30101001, 3, 1, 0, 3);
  Operation(10, {20101001, 20101002});
  Operation(12, {30101001});
  Open();
  PlanLine* op = AddOperation(10, 5);
  EXPECT_EQ(Search(op, 10, {}), 10);
  EXPECT_EQ(ChosenKey(op), 30101001);
  EXPECT_EQ(AsInteger(*Written(op, concepts::kWorkshop)), 3);
  EXPECT_EQ(SecondLines(op), 1);
}

TEST_F(EquipmentTest, AForeignItemAsksOnlyWhenPickedFromTheCandidates) {
  Item(20101001, 2, 1, 0, 1, /*operation=*/99);
  Operation(10, {20101001});
  Open();
  PlanLine* op = AddOperation(10, 5);
  EXPECT_EQ(Search(op, 10, {}), 1);  // the automatic search: forced
  EXPECT_EQ(Shown(ScriptedDialogs::Shown::Question), 0);
  {
    LineFrame h(op);
    LineFrame s(op->next);
    ClearFrame(kEquipmentKind);
    CandidateList list;
    EXPECT_EQ(SearchEquipment(10, {}, &list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "    100020101M1            " + W("Станок 1"));
    rows_.choices = {0, 0};
    rows_.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(ShowCandidates(list));
    EXPECT_FALSE(FindInLevel(concepts::kEquipmentKey, kEquipmentKind));
    EXPECT_TRUE(ShowCandidates(list));
    EXPECT_EQ(rows_.lists.back()[0], (std::vector<std::string>{"1", "0002", "01", "01",
                                                               "M1            " + W("Станок 1")}));
  }
  EXPECT_EQ(Shown(ScriptedDialogs::Shown::Question), 2);
  EXPECT_EQ(ChosenKey(op), 20101001);
  EXPECT_EQ(Cp1251ToUtf8(rows_.shown[0].text), "Операция: Операция 10");
}

TEST_F(EquipmentTest, ACancelledValueQuestionEndsTheSearch) {
  AddProgram(kCondition + 1, "!asks\n@125 = 1\n");
  Item(20101001, 2, 1, kCondition + 1, 1);
  Item(20101002, 2, 1, kCondition + 1, 2);
  Operation(10, {20101001, 20101002});
  Open();
  PlanLine* op = AddOperation(10, 5);
  EXPECT_EQ(Search(op, 10, {}), -1);
  EXPECT_EQ(Shown(ScriptedDialogs::Shown::Input), 1);
  EXPECT_EQ(ChosenKey(op), 0);
}

TEST_F(EquipmentTest, EquipmentOnlyFromTheMenuShowsItsCandidates) {
  Item(20101001, 2, 1, 0, 1);
  Item(20101002, 2, 1, 0, 2);
  Operation(10, {20101001, 20101002}, /*fromMenu=*/true);
  Open();
  PlanLine* op = AddOperation(10, 5);
  rows_.choices = {1};
  EXPECT_EQ(Search(op, 10, {}), 1);
  ASSERT_EQ(rows_.lists.size(), 1u);
  EXPECT_EQ(rows_.lists[0].size(), 2u);
  EXPECT_EQ(ChosenKey(op), 20101002);
}

TEST_F(EquipmentTest, TheWholePlanRunSkipsChosenOperationsAndStopsBetweenThem) {
  Item(20101001, 2, 1, 0, 1);
  Item(30101001, 3, 1, 0, 2);
  Operation(10, {20101001, 30101001});
  OperatRecord bare;
  bare.key = 11;
  Add(bare);
  Open();
  PlanLine* chosen = AddOperation(10, 5, 3);
  PlanLine* open = AddOperation(10, 10, 2);
  AddOperation(11, 15);  // no equipment list
  {
    // The first operation has its equipment already: 2045 marks it.
    LineFrame h(chosen);
    LineFrame s(chosen->next);
    StoreConceptAt(concepts::kEquipmentCode, Value::Text("OLD"), kEquipmentKind);
  }
  const int frames = FrameCount();
  ScriptedProgress progress;
  std::vector<PlanLine*> refreshed;
  std::vector<EquipmentOutcome> out =
      SelectAllEquipment(progress, [&](PlanLine* l) { refreshed.push_back(l); });
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].kind, EquipmentOutcome::AlreadyChosen);
  EXPECT_EQ(ChosenKey(chosen), 0);
  EXPECT_EQ(out[1].kind, EquipmentOutcome::Chosen);
  EXPECT_EQ(out[1].equipmentKey, 20101001);
  EXPECT_EQ(ChosenKey(open), 20101001);
  EXPECT_EQ(SecondLines(open), 1);
  EXPECT_EQ(out[2].kind, EquipmentOutcome::NoList);
  EXPECT_EQ(ProtocolErrors(1037), 1);
  EXPECT_EQ(refreshed, (std::vector<PlanLine*>{open}));
  EXPECT_EQ(Cp1251ToUtf8(progress.started.caption), "Автоматизированный выбор оборудования");
  EXPECT_EQ(Cp1251ToUtf8(progress.started.status),
            "  Подождите, пожалуйста, идет выбор оборудования...");
  EXPECT_EQ(Cp1251ToUtf8(progress.status), "Автоматизированный выбор оборудования закончен");
  ASSERT_EQ(progress.items.size(), 3u);
  EXPECT_EQ(Cp1251ToUtf8(progress.items[1].first), "Операция:");
  EXPECT_EQ(Cp1251ToUtf8(progress.items[1].second), "0010 - Операция 10");
  EXPECT_EQ(progress.count, 3);
  EXPECT_EQ(progress.steps, 2);  // none for the operation without a list
  EXPECT_EQ(FrameCount(), frames);

  // Stopped before the third operation (the user says Yes): the open one
  // is done again, the later ones not.
  PlanLine* later = AddOperation(10, 20, 2);
  PlanLine* last = AddOperation(10, 25, 2);
  for (PlanLine* l : {open, later, last}) {
    LineFrame h(l);
    LineFrame s(l->next);
    ClearFrame(kEquipmentKind);
  }
  ScriptedProgress stopping;
  stopping.stopBeforeItem = 2;
  rows_.answers = {Answer::Yes};
  out = SelectAllEquipment(stopping);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(ChosenKey(open), 20101001);
  EXPECT_EQ(ChosenKey(later), 0);
  EXPECT_EQ(ChosenKey(last), 0);
}

TEST_F(EquipmentTest, DialogButtonsKeepOrUndoTheirTransactions) {
  AddProgram(kCondition + 1, "!fails\n@1961 = 99\n");
  Item(20101001, 2, 1, 0, 1);
  Item(20201001, 2, 2, 0, 2);
  Item(30101001, 3, 1, 0, 3);
  Item(30201001, 3, 2, kCondition + 1, 4);
  Operation(10, {20101001, 20201001, 30101001, 30201001});
  Open();
  PlanLine* op = AddOperation(10, 5, 0, 2);  // section 2 of any shop
  const int frames = FrameCount();
  {
    EquipmentChoice d(op->next);
    ASSERT_TRUE(d.Loaded());
    EXPECT_EQ(Cp1251ToUtf8(d.Caption()), "Операция 10");
    EXPECT_EQ(d.Field(concepts::kSection), "2");
    // The section's items by their fields: shop 0 means any shop, and no
    // item of section 1 is offered.
    rows_.choices = {std::nullopt};
    EXPECT_FALSE(d.Choose(EquipmentChoice::Mode::AllOfSection));
    ASSERT_EQ(rows_.lists.size(), 1u);
    ASSERT_EQ(rows_.lists[0].size(), 2u);
    EXPECT_EQ(rows_.lists[0][0][1], "0002");
    EXPECT_EQ(rows_.lists[0][1][1], "0003");
    EXPECT_EQ(rows_.lists[0][0][2], "02");
    EXPECT_EQ(rows_.lists[0][1][2], "02");
    EXPECT_EQ(Boxes(), (std::vector<int>{1030}));
    EXPECT_TRUE(d.Choose(EquipmentChoice::Mode::FirstSuitable));
    EXPECT_EQ(d.Field(concepts::kEquipmentCode), "M2");
    EXPECT_EQ(d.Field(concepts::kWorkshop), "2");
    EXPECT_EQ(InfoShown("Оборудование выбрано."), 1);
    // Shop 4 has nothing suitable.
    ASSERT_TRUE(d.StoreField(concepts::kWorkshop, "4"));
    EXPECT_FALSE(d.Choose(EquipmentChoice::Mode::AllInInterval));
    EXPECT_EQ(Boxes(), (std::vector<int>{1030, 1031}));
    // Every shop: the three suitable items, none picked.
    EXPECT_FALSE(d.Choose(EquipmentChoice::Mode::AllShops));
    ASSERT_EQ(rows_.lists.size(), 2u);
    EXPECT_EQ(rows_.lists[1].size(), 3u);
    EXPECT_EQ(Boxes(), (std::vector<int>{1030, 1031, 1030}));
    EXPECT_EQ(d.Field(concepts::kEquipmentCode), "M2");  // the rollbacks kept the first choice
    EXPECT_FALSE(d.StoreField(concepts::kSection, "99"));
    d.Cancel();
  }
  // Cancel undid the kept button too.
  EXPECT_EQ(ChosenKey(op), 0);
  EXPECT_EQ(SecondLines(op), 1);
  EXPECT_EQ(FrameCount(), frames);
  {
    EquipmentChoice d(op);
    EXPECT_TRUE(d.Choose(EquipmentChoice::Mode::FirstSuitable));
    d.Accept();
  }
  EXPECT_EQ(ChosenKey(op), 20201001);
  EXPECT_EQ(SecondLines(op), 1);
  EXPECT_EQ(FrameCount(), frames);
}

TEST_F(EquipmentTest, CheckTreatsAMissingProgramAsTheSearchDoes) {
  AddProgram(kCondition + 1, "!fails\n@1961 = 99\n");
  Item(20101001, 2, 1, kCondition + 5, 1);  // no such program
  Item(20101002, 2, 1, kCondition + 1, 2);
  Operation(10, {20101001});
  Operation(11, {20101002});
  Open();
  PlanLine* missing = AddOperation(10, 5);
  PlanLine* failing = AddOperation(11, 10);
  EXPECT_EQ(Search(missing, 10, {}), 1);
  {
    EquipmentTables tables;
    LineFrame h(failing);
    LineFrame s(failing->next);
    std::optional<OborudRecord> item = ReadEquipment(Session().tables.oborud, 20101002);
    ASSERT_TRUE(item);
    ASSERT_TRUE(ApplyEquipment(*item, true));
  }
  {
    EquipmentChoice d(missing);
    EXPECT_TRUE(d.Check());
    EXPECT_EQ(InfoShown("Выбор оборудования верен"), 1);
    EXPECT_EQ(Shown(ScriptedDialogs::Shown::Question), 0);
    d.Accept();
  }
  EXPECT_EQ(ChosenKey(missing), 20101001);
  {
    EquipmentChoice d(failing);
    rows_.answers = {Answer::Yes};
    EXPECT_FALSE(d.Check());
    EXPECT_EQ(d.Field(concepts::kEquipmentCode), "");
    d.Accept();
  }
  EXPECT_EQ(ChosenKey(failing), 0);
  {
    EquipmentChoice d(failing);
    EXPECT_FALSE(d.Check());
    EXPECT_EQ(Boxes(), (std::vector<int>{1030}));
  }
}

}  // namespace
}  // namespace sovir::test
