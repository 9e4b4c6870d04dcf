// The operations editor's list: numbers of taken operations, placement and
// registration numbers, editing one operation, the number validator, the
// step field, the menu with broken references, discarding and applying the
// list (the plan's lines and the main editor's display lines), and the
// shell's answer to an editor that left no operation.
#include "workstation/core/opedit_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/context.h"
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

// What the shell asked of its window.
struct RecordingView : ShellView {
  std::vector<std::string> calls;
  void CloseCurrentEditor() override {}
  void ShowMainEditor(bool, bool) override { calls.push_back("show"); }
  void HideMainEditor() override { calls.push_back("hide"); }
  EditorResult OpenCommonData() override { return EditorResult::Declined; }
  EditorResult OpenOperationsEditor(PlanLine*, bool) override {
    calls.push_back("operations");
    return EditorResult::Opened;
  }
  EditorResult OpenTransitionsEditor(PlanLine*, bool) override { return EditorResult::Declined; }
  EditorResult OpenToolSelection(PlanLine*) override { return EditorResult::Declined; }
  EditorResult OpenKitCard(PlanLine*) override { return EditorResult::Declined; }
  bool RunEquipmentSelection() override { return false; }
  bool RunAutomaticComputations(bool, bool, bool) override { return false; }
  void RequestClosePlan() override {}
  void ReleaseMainEditor() override {}
};

// Menu: "Механическая" (10 Токарная, level "Прочие" (30 Сверлильная, 40
// Контрольная), a missing operation 99, a missing level 1000009), 20
// Фрезерная. Placement list: 30 goes to workshop 10000, section 5, place 7.
// Operation 40 is of class 1. The plan starts with operations 5 (Токарная,
// a transition with a tool) and 10 (Фрезерная, a transition) unless
// StartEmpty() is called.
class OpEditModelTest : public DesignTest {
 protected:
  // Each level's entries pair a key with 1 for a nested level or 0 for an operation, as the menu
  // layout above shows. Keys 99 and 1000009 have no records.
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    AddIntConcept(1961, 0, 9999, kOperationKind);
    AddTextConcept(2012, 30, kTitleKind);
    AddTextConcept(2021, 30, kTitleKind);
    AddOperation(10, "Токарная");
    AddOperation(20, "Фрезерная");
    AddOperation(30, "Сверлильная");
    AddOperation(40, "Контрольная");
    AddLevel(1000000, "Меню", {{1000001, 1}, {20, 0}});
    AddLevel(1000001, "Механическая", {{10, 0}, {1000002, 1}, {99, 0}, {1000009, 1}});
    AddLevel(1000002, "Прочие", {{30, 0}, {40, 0}});
    AddSetting(21, "30/10000/5/7");
    AddSetting(315, "40");
    AddSetting(316, "40");
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(Folder(), "P", false));
    // The title's registration number. Operations taken later get the next numbers: ОК-00001,
    // ОК-00002.
    ASSERT_TRUE(StoreConceptAt(2012, T("ОК-00000"), kTitleKind));
    Operation(5, 10, "Токарная");
    AddLine(kTransitionKind, {{2056, T("Точить")}, {103, I(100)}});
    AddLine(kToolKind, {{2059, T("Резец")}, {1980, I(1)}});
    AddLine(kOperationEndKind, {});
    Operation(10, 20, "Фрезерная");
    AddLine(kTransitionKind, {{2056, T("Фрезеровать")}, {103, I(200)}});
    AddLine(kOperationEndKind, {});
    SavePlan();
    ASSERT_FALSE(Plan().modified);
    main_.Build();
    main_.Show(true, kGeneralEditingHelp);
  }
  // The editor is closed before the base TearDown, so no open session outlives the plan.
  void TearDown() override {
    editor_.Close();
    DesignTest::TearDown();
  }

  std::string Folder() const { return dir_ + "/plans/"; }
  void AddOperation(int64_t key, const char* name) {
    OperatRecord r;
    r.key = key;
    r.name.text = W(name);
    r.profession.text = W("Токарь");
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
  // Besides the number (1961), the database code (102) and the name (2040), the header holds 1, 2
  // and 3 under 80, 81 and 714.
  void Operation(int32_t number, int32_t code, const char* name) {
    AddLine(
        kOperationKind,
        {{80, I(1)}, {81, I(2)}, {714, I(3)}, {1961, I(number)}, {102, I(code)}, {2040, T(name)}});
    AddLine(kEquipmentKind, {{2045, T("16К20")}});
  }
  // A plan without operations, as the design master meets it.
  void StartEmpty() {
    while (PlanLine* op = FirstOperationLine()) main_.RemoveLines(op, OperationEnd(op));
    SavePlan();
  }
  static PlanLine* FirstOperationLine() {
    for (PlanLine* l = Plan().first; l; l = l->next)
      if (l->kind == kOperationKind) return l;
    return nullptr;
  }
  // Closing first lets a test open a second session after the first.
  void Open(PlanLine* at = nullptr) {
    editor_.Close();
    editor_.Open(at, true);
  }

  // Row 0 is the route start and carries no operation, so it is skipped.
  std::vector<int32_t> RowNumbers() const {
    std::vector<int32_t> out;
    for (size_t i = 1; i < editor_.Rows().size(); ++i) out.push_back(editor_.Rows()[i].number);
    return out;
  }
  // The plan's operations as "number:code" with the kinds of their lines.
  static std::string Route() {
    std::string out;
    for (PlanLine* l = Plan().first; l; l = l->next) {
      ValueBlock b;
      if (l->kind == kOperationKind && ReadLineBlock(l, b))
        out += " " + std::to_string(AsInteger(*FindEntry(b, 1961))) + ":" +
               std::to_string(AsInteger(*FindEntry(b, 102)));
      else if (l->kind >= kOperationKind)
        out += "." + std::to_string(l->kind);
    }
    return out;
  }
  // Gives "?" for an unreadable block and "-" for a missing entry.
  static std::string Text(PlanLine* line, uint16_t code) {
    ValueBlock b;
    if (!ReadLineBlock(line, b)) return "?";
    std::optional<Value> v = FindEntry(b, code);
    return v ? Cp1251ToUtf8(ValueToText(*v)) : "-";
  }
  // The main editor's list must be what building it afresh gives.
  void ExpectDisplayLinesInStep() const {
    MainEditModel fresh;
    fresh.Build();
    ASSERT_EQ(fresh.Items().size(), main_.Items().size());
    for (size_t i = 0; i < fresh.Items().size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(main_.Items()[i].code, fresh.Items()[i].code);
      EXPECT_EQ(main_.Items()[i].text, fresh.Items()[i].text);
      EXPECT_EQ(main_.Items()[i].line, fresh.Items()[i].line);
    }
  }
  // RequestClose must accept the close. The return value reports whether the plan was changed by
  // the answer.
  bool CloseWith(Answer a) {
    dialogs_.answers = {a};
    bool changed = false;
    EXPECT_TRUE(editor_.RequestClose(kStageMainEditor, changed));
    return changed;
  }
  // Applying and discarding must both clear every line's move mark.
  static bool AnyMoveMark() {
    for (PlanLine* l = Plan().first; l; l = l->next)
      if (l->moveMark) return true;
    return false;
  }

  // Starts from the row's current fields, so only the number and, if given, the name change.
  OneOpFields Edited(int row, int32_t number, const char* name = nullptr) const {
    OneOpFields f = editor_.FieldsOf(row);
    f.number = number;
    if (name) f.name = W(name);
    return f;
  }

  MainEditModel main_;
  // main_ is declared first, so it is constructed before the editor that takes it.
  OpEditModel editor_{main_};
};

TEST_F(OpEditModelTest, TakenOperationsAreNumberedByTheStep) {
  StartEmpty();
  Open();
  // An empty plan leaves only the route start row.
  ASSERT_EQ(editor_.Rows().size(), 1u);
  // Defaults 5 and 5: the first number, then after it the number + step.
  ASSERT_TRUE(editor_.Take(10));
  ASSERT_TRUE(editor_.Take(20));
  EXPECT_EQ(RowNumbers(), (std::vector<int32_t>{5, 10}));
  // The current row follows the last taken operation.
  EXPECT_EQ(editor_.Current(), 2);

  // After the route start: 0 + step, refused while the first is not above it.
  editor_.SetCurrent(0);
  dialogs_.shown.clear();
  EXPECT_FALSE(editor_.Take(30));
  // The first number is 5, and 0 + 5 is not below it, so the take is refused with error 1050.
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1050});
  // Between 5 and 10 there is room for 7 with step 2.
  editor_.SetCurrent(1);
  // 5 + 2 = 7, below 10, so operation 30 fits between them.
  ASSERT_TRUE(editor_.SetStep("2"));
  ASSERT_TRUE(editor_.Take(30));
  EXPECT_EQ(RowNumbers(), (std::vector<int32_t>{5, 7, 10}));
  // With automatic renumbering anything goes, and every row is renumbered.
  editor_.SetCurrent(0);
  // The new row goes first, and all four are renumbered 5, 10, 15, 20. Column 3 shows the number
  // zero-padded.
  editor_.SetAutoRenumber(true);
  ASSERT_TRUE(editor_.SetStep("5"));
  ASSERT_TRUE(editor_.Take(40));
  EXPECT_EQ(RowNumbers(), (std::vector<int32_t>{5, 10, 15, 20}));
  EXPECT_EQ(editor_.Rows()[4].columns[3], "0020");
  // No number passes 9999.
  editor_.SetAutoRenumber(false);
  // 9998 + 5 would pass 9999, so taking after it is refused with error 1050.
  ASSERT_TRUE(editor_.AcceptEdit(4, Edited(4, 9998)));
  editor_.SetCurrent(4);
  dialogs_.shown.clear();
  EXPECT_FALSE(editor_.Take(10));
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1050});
}

TEST_F(OpEditModelTest, TheStepFieldTakesPositiveIntegersOnly) {
  Open();
  // Zero, negative, non-numeric and empty steps are each refused with error 1056, and the step
  // stays 5.
  for (const char* bad : {"0", "-5", "abc", ""}) {
    SCOPED_TRACE(bad);
    dialogs_.shown.clear();
    EXPECT_FALSE(editor_.SetStep(bad));
    EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1056});
    EXPECT_EQ(editor_.Step(), 5);
  }
  // Surrounding spaces are accepted, and the new step is written to the plan's options.
  EXPECT_TRUE(editor_.SetStep(" 7 "));
  EXPECT_EQ(Plan().options.numberStep, 7);
}

TEST_F(OpEditModelTest, TheNewBlockTakesItsPlaceAndRegistrationNumber) {
  Open(FirstOperationLine());
  // The new rows go after the second operation, at rows 3, 4 and 5, numbered 15, 20 and 25.
  editor_.SetCurrent(2);
  ASSERT_TRUE(editor_.Take(30));  // placed by the list: workshop 10000
  ASSERT_TRUE(editor_.Take(10));  // not listed: the context has no place
  ASSERT_TRUE(editor_.Take(40));  // class 1: its template is empty
  ValueBlock b;
  ASSERT_TRUE(ReadBlockAt(Plan().workFile, editor_.Rows()[3].position, b, kOperationKind));
  // The placement list gives operation 30 the values 9999, 5 and 7 under 80, 81 and 714. The row's
  // columns show 05 and 07.
  EXPECT_EQ(AsInteger(*FindEntry(b, 80)), 9999);
  EXPECT_EQ(AsInteger(*FindEntry(b, 81)), 5);
  EXPECT_EQ(AsInteger(*FindEntry(b, 714)), 7);
  EXPECT_EQ(AsText(*FindEntry(b, 2049)), W("ОК-00001"));
  EXPECT_EQ(AsInteger(*FindEntry(b, 1960)), 255);
  EXPECT_EQ(AsLong(*FindEntry(b, 520)), 30);
  EXPECT_EQ(editor_.Rows()[3].columns,
            (std::array<std::string, 5>{"    ", "05", "07", "0015",
                                        " 0030  " + PadRight(W("Сверлильная"), ' ', 32)}));
  ASSERT_TRUE(ReadBlockAt(Plan().workFile, editor_.Rows()[4].position, b, kOperationKind));
  // Operation 10 has no placement, so its first two columns read zeros.
  EXPECT_EQ(editor_.Rows()[4].columns[0] + editor_.Rows()[4].columns[1], "000000");
  EXPECT_EQ(AsText(*FindEntry(b, 2049)), W("ОК-00002"));
  ASSERT_TRUE(ReadBlockAt(Plan().workFile, editor_.Rows()[5].position, b, kOperationKind));
  // Operation 40 gets no registration number. Document counter 3 counts only the two numbers
  // issued; counter 1 is untouched.
  EXPECT_EQ(AsText(*FindEntry(b, 2049)), "");
  EXPECT_EQ(Plan().documentCounters[3], 2);
  EXPECT_EQ(Plan().documentCounters[1], 0);
}

TEST_F(OpEditModelTest, TheMenuSkipsBrokenReferencesAndNamesThemInTheProtocol) {
  Open();
  const std::vector<OpMenuNode>& menu = editor_.Menu();
  // The top level holds Механическая and 20. Under Механическая only 10 and Прочие remain, because
  // 99 and 1000009 are skipped. Each broken reference is named once in the protocol (1051, 1052).
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].caption, W("Механическая"));
  EXPECT_FALSE(menu[0].leaf);
  ASSERT_EQ(menu[0].children.size(), 2u);
  EXPECT_EQ(menu[0].children[0].caption, W("(10)Токарная"));
  EXPECT_EQ(menu[0].children[0].operation, 10);
  EXPECT_EQ(menu[0].children[1].children.size(), 2u);
  EXPECT_EQ(menu[1].caption, W("(20)Фрезерная"));
  EXPECT_TRUE(menu[1].leaf);
  EXPECT_EQ(ProtocolErrors(1051), 1);
  EXPECT_EQ(ProtocolErrors(1052), 1);
}

TEST_F(OpEditModelTest, TheNumberFieldRefusesAnotherRowsNumber) {
  Open();
  // The validator for row 1 accepts its own number 5 and the free 7. It refuses row 2's 10, a
  // number above 9999 and a non-number.
  const TNumOpValidator v = editor_.NumberValidator(1);
  EXPECT_TRUE(v.IsValid("5"));  // its own
  EXPECT_TRUE(v.IsValid("7"));
  EXPECT_FALSE(v.IsValid("10"));
  EXPECT_FALSE(v.IsValid("10000"));
  EXPECT_FALSE(v.IsValid("x"));
}

TEST_F(OpEditModelTest, ReplacingKeepsTheNumberAndDropsTheOperationsContent) {
  Open(FirstOperationLine());
  ASSERT_EQ(editor_.Current(), 1);
  // With insert mode off, operation 30 replaces operation 5 at the current row and keeps the
  // number 5.
  editor_.SetInsertMode(false);
  ASSERT_TRUE(editor_.Take(30));
  EXPECT_EQ(RowNumbers(), (std::vector<int32_t>{5, 10}));
  EXPECT_TRUE(CloseWith(Answer::Yes));
  // The replaced operation keeps only its header and an equipment line without 2045. Its
  // transition and tool are gone.
  EXPECT_EQ(Route(), " 5:30.30.255 10:20.30.40.255");
  EXPECT_EQ(Text(FirstOperationLine()->next, 2045), "-");
  EXPECT_EQ(Text(FirstOperationLine(), 2040), "Сверлильная");
  // Applying saves the plan, so modified is false.
  EXPECT_FALSE(Plan().modified);  // saved
  ExpectDisplayLinesInStep();
}

TEST_F(OpEditModelTest, ReplacingOnTheRouteStartInsertsAfterIt) {
  Open();
  // Replacing on the route start row inserts instead. With renumbering the new operation is 5, and
  // the former first operation is now row 2.
  editor_.SetInsertMode(false);
  editor_.SetAutoRenumber(true);
  ASSERT_TRUE(editor_.Take(40));
  EXPECT_EQ(RowNumbers(), (std::vector<int32_t>{5, 10, 15}));
  EXPECT_EQ(editor_.Rows()[2].line, FirstOperationLine());
  EXPECT_TRUE(CloseWith(Answer::Yes));
  EXPECT_EQ(Route(), " 5:40.30.255 10:10.30.40.50.255 15:20.30.40.255");
  ExpectDisplayLinesInStep();
}

TEST_F(OpEditModelTest, AppliedNumbersTakeTheSketchesAlongDiscardedOnesDoNot) {
  const std::string folder = PlanFolder(Folder(), "P");
  WriteAll(folder + "0005-1.dwg", {'5'});
  WriteAll(folder + "0010-1.dwg", {'1', '0'});
  Open();
  ASSERT_TRUE(editor_.AcceptEdit(2, Edited(2, 20)));
  // Discarding leaves both sheets under their old names.
  EXPECT_FALSE(CloseWith(Answer::No));
  EXPECT_EQ(ReadAll(folder + "0005-1.dwg"), std::vector<uint8_t>{'5'});
  EXPECT_EQ(ReadAll(folder + "0010-1.dwg"), (std::vector<uint8_t>{'1', '0'}));
  // 10 -> 20 and 5 -> 10 in one apply: neither sheet overwrites the other.
  Open();
  ASSERT_TRUE(editor_.AcceptEdit(2, Edited(2, 20)));
  ASSERT_TRUE(editor_.AcceptEdit(1, Edited(1, 10)));
  EXPECT_EQ(RowNumbers(), (std::vector<int32_t>{10, 20}));
  EXPECT_TRUE(CloseWith(Answer::Yes));
  EXPECT_EQ(ReadAll(folder + "0010-1.dwg"), std::vector<uint8_t>{'5'});
  EXPECT_EQ(ReadAll(folder + "0020-1.dwg"), (std::vector<uint8_t>{'1', '0'}));
  EXPECT_FALSE(std::filesystem::exists(folder + "0005-1.dwg"));
}

TEST_F(OpEditModelTest, ANewNumberMovesTheOperationWithItsLines) {
  Open();
  // Number 12 puts operation 5 after 10. Its lines move with it, and the current row follows it to
  // row 2.
  ASSERT_TRUE(editor_.AcceptEdit(1, Edited(1, 12)));
  EXPECT_EQ(RowNumbers(), (std::vector<int32_t>{10, 12}));
  EXPECT_EQ(editor_.Current(), 2);
  EXPECT_TRUE(CloseWith(Answer::Yes));
  EXPECT_EQ(Route(), " 10:20.30.40.255 12:10.30.40.50.255");
  EXPECT_FALSE(AnyMoveMark());
  ExpectDisplayLinesInStep();
}

TEST_F(OpEditModelTest, AnOperationMovedAndThenDeletedIsGone) {
  Open();
  ASSERT_TRUE(editor_.AcceptEdit(1, Edited(1, 12)));
  dialogs_.answers = {Answer::Yes};
  ASSERT_TRUE(editor_.Delete(2));
  EXPECT_TRUE(CloseWith(Answer::Yes));
  EXPECT_EQ(Route(), " 10:20.30.40.255");
  EXPECT_FALSE(AnyMoveMark());
  ExpectDisplayLinesInStep();
}

TEST_F(OpEditModelTest, NoToTheCloseQuestionLeavesPlanAndCountersAsTheyWere) {
  const std::string route = Route();
  Open();
  editor_.SetCurrent(2);
  // Taking 30 issues a registration number and raises counter 3 to 1. Answering No must give it
  // back.
  ASSERT_TRUE(editor_.Take(30));
  ASSERT_TRUE(editor_.AcceptEdit(1, Edited(1, 12, "Точение")));
  dialogs_.answers = {Answer::Yes};
  ASSERT_TRUE(editor_.Delete(2));
  ASSERT_EQ(Plan().documentCounters[3], 1);
  EXPECT_FALSE(CloseWith(Answer::No));
  EXPECT_EQ(Route(), route);
  EXPECT_EQ(Plan().documentCounters[3], 0);
  EXPECT_FALSE(Plan().modified);
  EXPECT_FALSE(AnyMoveMark());
  EXPECT_EQ(Text(FirstOperationLine(), 2040), "Токарная");

  // An operation changed and applied earlier in the session keeps that
  // change when a later one is discarded.
  Open();
  ASSERT_TRUE(editor_.AcceptEdit(1, Edited(1, 5, "Точение")));
  EXPECT_TRUE(CloseWith(Answer::Yes));
  Open();
  ASSERT_TRUE(editor_.AcceptEdit(1, Edited(1, 5, "Расточка")));
  EXPECT_FALSE(CloseWith(Answer::No));
  EXPECT_EQ(Text(FirstOperationLine(), 2040), "Точение");
  ExpectDisplayLinesInStep();
}

TEST_F(OpEditModelTest, DeletingEveryOperationMakesTheShellAskAgain) {
  Open();
  dialogs_.answers = {Answer::Yes, Answer::Yes};
  // Deleting row 1 twice removes both operations, since the second moves up into row 1.
  ASSERT_TRUE(editor_.Delete(1));
  ASSERT_TRUE(editor_.Delete(1));
  EXPECT_TRUE(CloseWith(Answer::Yes));
  EXPECT_EQ(Route(), "");
  EXPECT_TRUE(main_.Items().empty());

  RecordingView view;
  DesignShell shell(view);
  // During closing without saving, the report leads to no window calls.
  shell.SetStage(kStageClosingWithoutSave);
  ReportOperationsEditorClosed(shell, true);  // a closing workstation hears nothing
  EXPECT_TRUE(view.calls.empty());
  shell.SetStage(kStageMasterOperations);
  dialogs_.shown.clear();
  // In the master's operations stage, the shell hides the main editor, shows it again and reopens
  // the operations editor, reporting error 1055.
  ReportOperationsEditorClosed(shell, true);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"hide", "show", "operations"}));
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1055});
}

}  // namespace
}  // namespace sovir::test
