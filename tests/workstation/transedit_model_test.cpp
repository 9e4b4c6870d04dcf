// The transitions editor's model: the menu with a macro-transition and its
// marks, blocks made from PHCONT, route-level transitions, sub-operation
// markers, dragging, concretization's restore, discarding and applying the
// list to the plan and the main editor's display lines.
#include "workstation/core/transedit_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/plan/design_fixture.h"
#include "workstation/core/mainedit_model.h"
#include "workstation/core/shell.h"

namespace sovir::test {
namespace {

using Entries = std::vector<std::pair<uint16_t, Value>>;

Value T(const char* utf8) {
  return Value::Text(W(utf8));
}
Value I(int32_t v) {
  return Value::Integer(v);
}

// Operation 10's menu: transition 101, macro-transition 100001 (102, a
// missing 199, and 103 "@Контроль"), a missing level 100009. The plan has
// operation 5 (OPERAT 10) with transition "Точить" and its tool, and
// operation 10 without an OPERAT key.
class TransEditModelTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    AddTransition(101, "Подрезать торец", "");
    AddTransition(102, "Точить поверхность (5001#7*5009", "(R3)  сталь");
    AddTransition(103, "@Контроль", "");
    AddCode(102 + 300000000, {0});
    AddLevel(10, "Токарная", {{101, 0}, {100001, 1}, {100009, 1}});
    AddLevel(100001, "Макро", {{102, 0}, {199, 0}, {103, 0}});
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/plans/", "P", false));
    op_ = AddLine(kOperationKind, {{1961, I(5)}, {2040, T("Токарная")}, {520, Value::Long(10)}});
    AddLine(kEquipmentKind, {});
    AddLine(kTransitionKind, {{2056, T("Точить")}, {103, Value::Long(100)}});
    AddLine(kToolKind, {{2059, T("Резец")}});
    AddLine(kOperationEndKind, {});
    bare_ = AddLine(kOperationKind, {{1961, I(10)}, {2040, T("Фрезерная")}});
    AddLine(kEquipmentKind, {});
    AddLine(kOperationEndKind, {});
    SavePlan();
    main_.Build();
  }

  void AddTransition(int64_t key, const char* text, const char* extra) {
    PhcontRecord r;
    r.key = key;
    r.text.text = W(text);
    r.extraText.text = W(extra);
    for (size_t i = 0; i < r.toolTables.size(); ++i) r.toolTables[i] = 10 + int64_t(i);
    r.timeNormTable = 7;
    Add(r);
  }
  void AddLevel(int64_t key, const char* name, std::vector<LinkEntry> entries) {
    LinkRecord r;
    r.key = key;
    r.name.text = W(name);
    r.entries = std::move(entries);
    Add(r);
  }
  PlanLine* AddLine(uint8_t kind, const Entries& entries) {
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(Plan().last, line);
    if (kind == kOperationEndKind) return line;
    ValueBlock b;
    InitBlock(b, kind);
    for (const auto& [code, v] : entries) AddEntry(b, code, v);
    WriteBackLine(line, b);
    return line;
  }
  // Operation 5's content: line kinds and transition texts.
  std::string Content() const {
    std::string out;
    for (PlanLine* l = op_->next; l && l->kind != kOperationEndKind; l = l->next) {
      ValueBlock b;
      out += "|" + std::to_string(l->kind);
      std::optional<Value> v;
      if (ReadLineBlock(l, b) && l->kind == kTransitionKind && (v = FindEntry(b, 2056)))
        out += ":" + Cp1251ToUtf8(AsText(*v));
    }
    return out;
  }
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> out;
    for (const TransRow& r : editor_.Rows()) out.push_back(Cp1251ToUtf8(r.number + r.text));
    return out;
  }
  void ExpectDisplayLinesInStep() const {
    MainEditModel fresh;
    fresh.Build();
    ASSERT_EQ(fresh.Items().size(), main_.Items().size());
    for (size_t i = 0; i < fresh.Items().size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(main_.Items()[i].text, fresh.Items()[i].text);
      EXPECT_EQ(main_.Items()[i].line, fresh.Items()[i].line);
    }
  }
  ValueBlock WorkingBlock(int entry) const {
    ValueBlock b;
    EXPECT_TRUE(ReadLineBlock(editor_.Entries().selected[size_t(entry)].working, b));
    return b;
  }

  MainEditModel main_;
  TransEditModel editor_{main_};
  PlanLine* op_ = nullptr;
  PlanLine* bare_ = nullptr;
};

TEST_F(TransEditModelTest, MacroTransitionsExpandAndMarksFollowTheTree) {
  ASSERT_TRUE(editor_.Open(op_, true));
  std::vector<PhMenuNode>& menu = editor_.Menu();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(Cp1251ToUtf8(menu[0].caption), "(101)Подрезать торец");
  EXPECT_EQ(Cp1251ToUtf8(menu[1].caption), "Макро");
  ASSERT_EQ(menu[1].children.size(), 3u);
  EXPECT_EQ(menu[1].children[1].caption, "???");
  EXPECT_EQ(menu[2].caption, "???");

  SetMark(menu, {1, 0}, true);
  EXPECT_EQ(menu[1].mark, CheckMark::Partly);
  SetMark(menu, {1}, true);  // the whole macro
  for (const PhMenuNode& n : menu[1].children) EXPECT_EQ(n.mark, CheckMark::Checked);
  SetMark(menu, {1, 1}, false);
  EXPECT_EQ(menu[1].mark, CheckMark::Partly);
  SetMark(menu, {1, 1}, true);
  EXPECT_EQ(menu[1].mark, CheckMark::Checked);
  SetMark(menu, {0}, true);

  // Checked leaves go in tree order, each after the one before (from row
  // 0: first); the missing transition and the refused route-level one are
  // not taken.
  dialogs_.answers = {Answer::No};
  EXPECT_EQ(editor_.TakeChecked(), 2);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"----- Н А Ч А Л О  О П Е Р А Ц И И -----",
                                                  "    1Подрезать торец",
                                                  "    2Точить поверхность (5001", "    3Точить"}));
  for (const PhMenuNode& n : menu) EXPECT_EQ(n.mark, CheckMark::Unchecked);
  EXPECT_EQ(menu[1].children[2].mark, CheckMark::Unchecked);
}

TEST_F(TransEditModelTest, MenuBlocksCarryTheRecordsValues) {
  ASSERT_TRUE(editor_.Open(op_, true));
  editor_.SetCurrent(1);
  ASSERT_TRUE(editor_.TakeTransition(102));
  ValueBlock b = WorkingBlock(1);
  EXPECT_EQ(b.Kind(), kTransitionKind);
  EXPECT_EQ(AsLong(*FindEntry(b, 103)), 102);
  EXPECT_EQ(AsLong(*FindEntry(b, 1977)), 300000102);
  EXPECT_EQ(AsInteger(*FindEntry(b, 82)), 3);
  EXPECT_EQ(Cp1251ToUtf8(AsText(*FindEntry(b, 2068))), ")  сталь");
  // The wording without its substitution keys and concept codes.
  EXPECT_EQ(Cp1251ToUtf8(AsText(*FindEntry(b, 2056))), "Точить поверхность (5001");
  // Record order 10..16 to 1967, 1972, 1974, 1968, 1973, 1969, 1975.
  const std::pair<uint16_t, int64_t> tables[] = {{1967, 10}, {1972, 11}, {1974, 12}, {1968, 13},
                                                 {1973, 14}, {1969, 15}, {1975, 16}};
  for (auto [code, table] : tables) EXPECT_EQ(AsLong(*FindEntry(b, code)), table) << code;
  EXPECT_EQ(AsInteger(*FindEntry(b, 1976)), 7);
  // Without a program in CODES there is no 1977.
  ASSERT_TRUE(editor_.TakeTransition(101));
  EXPECT_FALSE(FindEntry(WorkingBlock(2), 1977));

  // A route-level transition is asked about and goes first.
  editor_.SetCurrent(3);
  dialogs_.answers = {Answer::Yes};
  ASSERT_TRUE(editor_.TakeTransition(103));
  EXPECT_EQ(Cp1251ToUtf8(AsText(*FindEntry(WorkingBlock(0), 2056))), "Контроль");
  EXPECT_EQ(AsInteger(*FindEntry(WorkingBlock(0), 1971)), 1);
  EXPECT_EQ(editor_.Current(), 1);
}

TEST_F(TransEditModelTest, SubOperationsApplyInOrderWithTheirToolLines) {
  ASSERT_TRUE(editor_.Open(op_, true));
  editor_.SetWrapWidth(100);  // one row per entry
  ASSERT_TRUE(editor_.InsertMarker(true));
  editor_.SetCurrent(2);  // "Точить"
  ASSERT_TRUE(editor_.InsertTyped(W("Сверлить")));
  ASSERT_TRUE(editor_.InsertMarker(false));
  ASSERT_FALSE(editor_.TextOf(0));  // markers keep their text
  EXPECT_EQ(editor_.Entries().selected[0].marker, true);
  // The typed transition dragged onto row 0 becomes first.
  ASSERT_TRUE(editor_.Drop(3, 0));
  editor_.SetText(0, W("Сверлить отверстие"));

  dialogs_.answers = {Answer::Yes};
  bool applied = false;
  ASSERT_TRUE(editor_.RequestClose(kStageMainEditor, applied));
  EXPECT_TRUE(applied);
  EXPECT_EQ(Content(), "|30|40:Сверлить отверстие|41|40:Точить|50|42");
  ExpectDisplayLinesInStep();

  // Reopened, the plan's order is the list's; deleting a transition takes
  // its tool line with it.
  ASSERT_TRUE(editor_.Open(op_, true));
  ASSERT_EQ(editor_.Entries().selected.size(), 4u);
  EXPECT_TRUE(editor_.Entries().selected[1].marker);
  dialogs_.answers = {Answer::Yes, Answer::Yes};
  ASSERT_TRUE(editor_.Delete(2));
  ASSERT_TRUE(editor_.RequestClose(kStageMainEditor, applied));
  EXPECT_EQ(Content(), "|30|40:Сверлить отверстие|41|42");
  ExpectDisplayLinesInStep();
}

TEST_F(TransEditModelTest, CancelAndNoLeaveThePlanAsItWas) {
  const std::string before = Content();
  ASSERT_TRUE(editor_.Open(op_, true));
  ASSERT_TRUE(editor_.TakeTransition(101));
  editor_.SetText(0, W("Точить начисто"));
  dialogs_.answers = {Answer::Yes};
  ASSERT_TRUE(editor_.Delete(0));
  bool applied = true;
  dialogs_.answers = {Answer::Cancel};
  EXPECT_FALSE(editor_.RequestClose(kStageMainEditor, applied));
  dialogs_.answers = {Answer::No};
  EXPECT_TRUE(editor_.RequestClose(kStageMainEditor, applied));
  EXPECT_FALSE(applied);
  EXPECT_EQ(Content(), before);
  EXPECT_FALSE(Plan().modified);
  ExpectDisplayLinesInStep();
}

TEST_F(TransEditModelTest, ConcretizationRestoresFromTheDatabaseWhenAsked) {
  ASSERT_TRUE(editor_.Open(op_, true));
  ASSERT_TRUE(editor_.TakeTransition(101));
  editor_.SetText(0, W("испорчено"));
  std::vector<std::string> seen;
  editor_.SetConcretizer([&seen](PlanLine* line) {
    ValueBlock b;
    ReadLineBlock(line, b);
    seen.push_back(Cp1251ToUtf8(AsText(*FindEntry(b, 2056))));
    return seen.size() == 1 ? 5 : 1;
  });
  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(editor_.ConcretizeEntry(0), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"испорчено", "Подрезать торец"}));
  EXPECT_EQ(Cp1251ToUtf8(editor_.Rows()[1].text), "Подрезать торец");

  // Nothing concretized: 1046, no change.
  editor_.SetConcretizer([](PlanLine*) { return 0; });
  dialogs_.shown.clear();
  EXPECT_EQ(editor_.ConcretizeAll(), 0);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1046});
}

TEST_F(TransEditModelTest, AnOperationWithoutMenuKeyDoesNotOpen) {
  dialogs_.shown.clear();
  EXPECT_FALSE(editor_.Open(bare_, true));
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1040});
}

}  // namespace
}  // namespace sovir::test
