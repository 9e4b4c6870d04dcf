// The design stages and the master: which editor comes next after each
// notification, what happens when an editor is missing from this build, and
// closing a plan with its question.
#include "workstation/core/shell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/foundation/test_support.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

namespace fs = std::filesystem;

// "operation 2" for the plan's second operation line.
std::string Ordinal(const PlanLine* op) {
  int n = 0;
  for (const PlanLine* l = Plan().first; l; l = l->next)
    if (l->kind == kOperationKind && (++n, l == op)) return "operation " + std::to_string(n);
  return op ? "a line" : "none";
}

// Records every call; each editor answers as configured.
struct RecordingView : ShellView {
  std::vector<std::string> calls;
  EditorResult commonData = EditorResult::Declined;
  EditorResult operations = EditorResult::Declined;
  std::vector<EditorResult> transitions;  // answers in turn, then Declined
  EditorResult tools = EditorResult::Declined;
  bool equipment = false;
  bool computations = false;

  void CloseCurrentEditor() override { calls.push_back("close editor"); }
  void ShowMainEditor(bool rebuild, bool w) override {
    calls.push_back(std::string("main") + (rebuild ? " rebuilt" : "") + (w ? " W" : ""));
  }
  void HideMainEditor() override { calls.push_back("hide main"); }
  EditorResult OpenCommonData() override {
    calls.push_back("common data");
    return commonData;
  }
  EditorResult OpenOperationsEditor(PlanLine*, bool insert) override {
    calls.push_back(insert ? "operations insert" : "operations");
    return operations;
  }
  EditorResult OpenTransitionsEditor(PlanLine* op, bool) override {
    calls.push_back("transitions of " + Ordinal(op));
    if (transitions.empty()) return EditorResult::Declined;
    EditorResult r = transitions.front();
    transitions.erase(transitions.begin());
    return r;
  }
  EditorResult OpenToolSelection(PlanLine*) override {
    calls.push_back("tools");
    return tools;
  }
  EditorResult OpenKitCard(PlanLine*) override {
    calls.push_back("kit card");
    return EditorResult::Declined;
  }
  bool RunEquipmentSelection() override {
    calls.push_back("equipment");
    return equipment;
  }
  bool RunAutomaticComputations(bool tools, bool regimes, bool norms) override {
    calls.push_back(std::string("computations") + (tools ? " T" : "") + (regimes ? " R" : "") +
                    (norms ? " N" : ""));
    return computations;
  }
  void RequestClosePlan() override { calls.push_back("close plan"); }
  void ReleaseMainEditor() override { calls.push_back("release main"); }
};

class ShellTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    OpenDatabase();
  }
  void TearDown() override {
    ClosePlanFiles();
    DesignTest::TearDown();
  }
  std::string Folder() const { return dir_ + "/plans/"; }
  void OpenNewPlan() { ASSERT_TRUE(OpenPlan(Folder(), "P", false)); }
  // A line of `kind` at the end of the plan.
  static PlanLine* AddLine(uint8_t kind) {
    PlanLine* last = Plan().first;
    while (last && last->next) last = last->next;
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(last, line);
    ValueBlock b;
    InitBlock(b, kind);
    WriteBackLine(line, b);
    return line;
  }
  static PlanLine* AddOperation() { return AddLine(kOperationKind); }

  RecordingView view_;
  DesignShell shell_{view_};
};

TEST_F(ShellTest, StepsThatDeclineLeadTheMasterOnToTheMainEditor) {
  OpenNewPlan();
  shell_.PlanOpened();
  // The common data entry and the operations editor both decline: the main
  // editor takes over.
  EXPECT_EQ(shell_.Stage(), kStageMainEditor);
  EXPECT_EQ(view_.calls,
            (std::vector<std::string>{"common data", "operations insert", "main rebuilt"}));
}

TEST_F(ShellTest, TheMasterRunsThroughItsStepsWhenTheEditorsExist) {
  OpenNewPlan();
  view_.commonData = view_.operations = EditorResult::Opened;
  view_.transitions = {EditorResult::Opened, EditorResult::Opened};
  view_.computations = true;
  Plan().options.norming = 1;

  shell_.PlanOpened();
  EXPECT_EQ(shell_.Stage(), kStagePlanOpened);
  shell_.Notify(kNotifyCommonDataEnded);  // no operations yet: the operations step
  EXPECT_EQ(shell_.Stage(), kStageMasterOperations);
  // Operations 1 and 3 still need their transitions; 2 has one.
  AddOperation();
  AddOperation();
  AddLine(kTransitionKind);
  AddOperation();
  shell_.Notify(kNotifyOperationsEnded, nullptr, 0);  // unchanged: operations and equipment view
  EXPECT_EQ(shell_.Stage(), kStageMasterEquipment);
  shell_.Notify(kNotifyEndDesign);  // equipment step ended: transitions of the first operation
  EXPECT_EQ(shell_.Stage(), kStageMasterTransitions);
  shell_.Notify(kNotifyTransitionsEnded, nullptr, 1);  // the next one that needs them
  EXPECT_EQ(shell_.Stage(), kStageMasterTransitions);
  shell_.Notify(kNotifyTransitionsEnded, nullptr, 1);  // none left: computations, main editor
  EXPECT_EQ(shell_.Stage(), kStageMainEditor);
  EXPECT_EQ(view_.calls, (std::vector<std::string>{
                             "common data", "operations insert", "main rebuilt W", "close editor",
                             "transitions of operation 1", "transitions of operation 3",
                             "computations N", "close editor", "main rebuilt"}));
}

TEST_F(ShellTest, TheTransitionsStepVisitsOperationsWithoutTransitionsInOrder) {
  OpenNewPlan();
  // Operation lines with what follows each: an end line, a transition, a
  // sub-operation marker, nothing at all (the plan's last line).
  PlanLine* op1 = AddOperation();
  AddLine(kEquipmentKind);
  AddLine(kOperationEndKind);
  PlanLine* op2 = AddOperation();
  AddLine(kTransitionKind);
  AddLine(kOperationEndKind);
  PlanLine* op3 = AddOperation();
  AddLine(kSubOperationBeginKind);
  PlanLine* op4 = AddOperation();
  AddLine(kOperationEndKind);
  PlanLine* op5 = AddOperation();
  const struct {
    const PlanLine* after;
    const PlanLine* next;
  } cases[] = {
      {nullptr, op1}, {op1, op4}, {op2, op4}, {op3, op4}, {op4, op5}, {op5, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Ordinal(NextOperationWithoutTransitions(c.after)), Ordinal(c.next))
        << Ordinal(c.after);
}

TEST_F(ShellTest, ANotificationSentFromInsideAHandlerRunsAfterIt) {
  // Editors that end as soon as they are opened: each one's notification
  // comes while the shell is still handling the one that opened it.
  struct EndingAtOnce : RecordingView {
    DesignShell* shell = nullptr;
    std::vector<int> stagesWhenSent;
    EditorResult OpenCommonData() override {
      RecordingView::OpenCommonData();
      shell->Notify(kNotifyCommonDataEnded);
      stagesWhenSent.push_back(shell->Stage());
      calls.push_back("common data returns");
      return EditorResult::Opened;
    }
    EditorResult OpenOperationsEditor(PlanLine* at, bool insert) override {
      RecordingView::OpenOperationsEditor(at, insert);
      shell->Notify(kNotifyOperationsEnded, nullptr, 0);
      stagesWhenSent.push_back(shell->Stage());
      calls.push_back("operations returns");
      return EditorResult::Opened;
    }
  } view;
  DesignShell shell(view);
  view.shell = &shell;
  OpenNewPlan();
  AddOperation();
  shell.SetStage(kStageMainEditor);

  shell.Notify(kNotifyCommonDataRequest);
  // The request's handler ended (stage 10) before the end of the entry ran.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"close editor", "common data",
                                                  "common data returns", "main rebuilt"}));
  EXPECT_EQ(view.stagesWhenSent, std::vector<int>{kStageCommonDataFromEditor});
  EXPECT_EQ(shell.Stage(), kStageMainEditor);

  // A chain: the restarted master opens the operations editor, which ends
  // at once; its end shows the master's operations and equipment view.
  view.calls.clear();
  view.stagesWhenSent.clear();
  shell.Notify(kNotifyRestartMaster);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"close editor", "operations insert",
                                                  "operations returns", "main rebuilt W"}));
  EXPECT_EQ(view.stagesWhenSent, std::vector<int>{kStageMasterOperations});
  EXPECT_EQ(shell.Stage(), kStageMasterEquipment);
}

TEST_F(ShellTest, NotificationsFromTheMainEditorLeadBackToIt) {
  OpenNewPlan();
  AddOperation();
  shell_.PlanOpened();  // has operations: straight to the main editor
  ASSERT_EQ(shell_.Stage(), kStageMainEditor);

  struct Case {
    int message;
    intptr_t arg;
    int stageBefore;
    int stageAfter;
    std::string lastCall;
  } cases[] = {
      {kNotifyToolsForLine, 0, kStageMainEditor, kStageMainEditor, "main"},
      {kNotifyToolsEnded, 1, kStageToolSelection, kStageMainEditor, "main rebuilt"},
      {kNotifyCommonDataRequest, 0, kStageMainEditor, kStageMainEditor, "main rebuilt"},
      {kNotifyCommonDataRequest, 0, kStageMasterEquipment, kStageMasterEquipment, "main rebuilt W"},
      {kNotifyOperationsForLine, 0, kStageMainEditor, kStageMainEditor, "main rebuilt"},
      {kNotifyRestartMaster, 0, kStageMainEditor, kStageMainEditor, "main rebuilt"},
      {kNotifyTransitionsOfOperation, 1, kStageMainEditor, kStageMainEditor, "main"},
      {kNotifyTransitionsEnded, 1, kStageTransitionsFromEditor, kStageMainEditor, "main rebuilt"},
      {kNotifyKitCardForLine, 0, kStageMainEditor, kStageMainEditor, "main"},
      {kNotifyRefresh, 0, kStageMainEditor, kStageMainEditor, "main"},
      {kNotifyEndDesign, 0, kStageMainEditor, kStageMainEditor, "close plan"},
  };
  for (const Case& c : cases) {
    shell_.SetStage(c.stageBefore);
    shell_.Notify(c.message, Plan().first, c.arg);
    EXPECT_EQ(shell_.Stage(), c.stageAfter) << c.message;
    EXPECT_EQ(view_.calls.back(), c.lastCall) << c.message;
  }
}

TEST_F(ShellTest, TheMasterWithoutOperationsReportsItAndAsksForThemAgain) {
  OpenNewPlan();
  view_.operations = EditorResult::Opened;
  shell_.SetStage(kStageMasterOperations);
  shell_.Notify(kNotifyOperationsEnded, nullptr, 1);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1055});
  EXPECT_EQ(shell_.Stage(), kStageMasterOperations);
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"hide main", "main", "operations insert"}));
}

TEST_F(ShellTest, ClosingAskTheQuestionAndKeepsOrDropsTheChanges) {
  const std::string planFile = PlanFilePath(Folder(), "P", ".KTP");
  struct Case {
    Answer answer;
    bool closed;
    bool saved;
    bool notSavedLine;
  } cases[] = {
      {Answer::Cancel, false, false, false},
      {Answer::No, true, false, true},
      {Answer::Yes, true, true, false},
  };
  for (const Case& c : cases) {
    OpenNewPlan();
    shell_.SetStage(kStageMainEditor);
    const auto before = ReadAll(planFile);
    AddOperation();
    ASSERT_TRUE(Plan().modified);
    protocol_.clear();
    dialogs_.shown.clear();
    dialogs_.answers = {c.answer};

    EXPECT_EQ(shell_.ClosePlan(), c.closed);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].text,
              W("Технологический процесс был изменён. Сохранить изменения?"));
    EXPECT_EQ(Plan().open, !c.closed);
    EXPECT_EQ(shell_.Stage(), c.closed ? kStageNoPlan : kStageMainEditor);
    bool notSaved = false;
    for (const std::string& l : protocol_) notSaved |= l.find("НЕ СОХРАНЕНЫ") != std::string::npos;
    EXPECT_EQ(notSaved, c.notSavedLine);
    if (!c.closed) {
      ClosePlanFiles();
      continue;
    }
    EXPECT_EQ(ReadAll(planFile) != before, c.saved);
    fs::remove_all(PlanFolder(Folder(), "P"));
  }
}

TEST_F(ShellTest, APlanWhoseSaveFailsStaysOpenWithItsChangesAndTheMainEditorTakesOver) {
  // Closed from the stage's editor, which is gone then: the main editor
  // shows, in the master's view when that was what the user saw.
  const struct {
    int stageBefore;
    int stageAfter;
    const char* shown;
  } cases[] = {
      {kStageMainEditor, kStageMainEditor, "main"},
      {kStagePlanOpened, kStageMainEditor, "main"},
      {kStageToolSelection, kStageMainEditor, "main"},
      {kStageCommonDataFromMaster, kStageMasterEquipment, "main W"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stageBefore);
    OpenNewPlan();
    shell_.SetStage(c.stageBefore);
    AddOperation();
    // The plan folder is gone (a network share lost, say): the new plan file
    // cannot be written, so closing must not drop the working file.
    fs::remove_all(PlanFolder(Folder(), "P"));
    dialogs_.shown.clear();
    dialogs_.answers = {Answer::Yes};
    view_.calls.clear();
    EXPECT_FALSE(shell_.ClosePlan());
    ASSERT_EQ(dialogs_.shown.size(), 2u);  // the question, then why the save failed
    EXPECT_EQ(Cp1251ToUtf8(dialogs_.shown[1].text),
              "3481 -- Результаты проектирования не сохранены (код ошибки 2, файл " +
                  PlanFolder(Folder(), "P") + "). Техпроцесс остаётся открытым");
    EXPECT_TRUE(Plan().open);
    EXPECT_TRUE(Plan().modified);
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(shell_.Stage(), c.stageAfter);
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"close editor", c.shown}));
    ClosePlanFiles();
  }
}

TEST_F(ShellTest, ACloseRequestInTheMastersOperationsAndEquipmentViewLetsTheMasterGoOn) {
  OpenNewPlan();
  AddOperation();
  Plan().options.selectTools = Plan().options.regimes = Plan().options.norming = 0;
  shell_.SetStage(kStageMasterEquipment);
  EXPECT_FALSE(shell_.RequestClose());
  EXPECT_TRUE(Plan().open);
  EXPECT_TRUE(dialogs_.shown.empty());  // no save question
  EXPECT_EQ(shell_.Stage(), kStageMainEditor);
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"close editor", "transitions of operation 1",
                                                   "main rebuilt"}));

  // Out of that view the request closes the plan with its question.
  dialogs_.answers = {Answer::No};
  EXPECT_TRUE(shell_.RequestClose());
  EXPECT_FALSE(Plan().open);
  EXPECT_EQ(shell_.Stage(), kStageNoPlan);
}

TEST_F(ShellTest, ReplacingAnOpenPlanAsksFirst) {
  ASSERT_TRUE(OpenPlan(Folder(), "ВАЛ-1", false));  // a native (UTF-8) file name
  dialogs_.answers = {Answer::No};
  EXPECT_FALSE(shell_.ConfirmReplacingPlan());
  EXPECT_TRUE(Plan().open);
  EXPECT_EQ(dialogs_.shown.back().text,
            W("Текущий открытый техпроцесс ВАЛ-1 будет закрыт. Продолжать?"));
  dialogs_.answers = {Answer::Yes};
  EXPECT_TRUE(shell_.ConfirmReplacingPlan());  // unmodified: closed without a second question
  EXPECT_FALSE(Plan().open);
}

TEST(ShellCommands, EnableRulesAndNewPlanNames) {
  ShellWindowState none;
  ShellWindowState disabledEditor{true, false, false, true};
  ShellWindowState editor{true, true, false, false};
  EXPECT_TRUE(PlanCommandEnabled(PlanCommand::Create, none));
  EXPECT_FALSE(PlanCommandEnabled(PlanCommand::Create, disabledEditor));
  EXPECT_FALSE(PlanCommandEnabled(PlanCommand::Save, editor));  // nothing changed
  EXPECT_TRUE(PlanCommandEnabled(PlanCommand::Save, disabledEditor));
  EXPECT_FALSE(PlanCommandEnabled(PlanCommand::SaveAs, disabledEditor));
  EXPECT_TRUE(PlanCommandEnabled(PlanCommand::SaveAs, editor));
  EXPECT_FALSE(PlanCommandEnabled(PlanCommand::Close, none));
  EXPECT_TRUE(PlanCommandEnabled(PlanCommand::Open, disabledEditor));

  EXPECT_EQ(CheckNewPlanName("  "), 1504);
  EXPECT_EQ(CheckNewPlanName("[..]"), 1504);
  EXPECT_EQ(CheckNewPlanName("VAL1"), 0);
}

}  // namespace
}  // namespace sovir::test
