#include "workstation/core/shell.h"

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/values.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"

namespace sovir {

namespace {

constexpr int kNotSavedText = 3003;
constexpr int kSaveQuestion = 3015;
constexpr int kReplaceQuestion = 3018;
constexpr int kNoOperationText = 1055;
constexpr int kSaveFailedText = 3481;

// The shell's own first step of a plan just opened; queued like the
// editors' notifications.
constexpr int kPlanOpenedStep = 0;

bool PlanHasOperations() {
  for (PlanLine* l = Plan().first; l; l = l->next)
    if (l->kind == kOperationKind) return true;
  return false;
}

}  // namespace

bool DesignShell::Opened(EditorResult r) {
  return r == EditorResult::Opened;
}

void DesignShell::ShowMain(bool rebuild) {
  view_.ShowMainEditor(rebuild, stage_ == kStageMasterEquipment);
}

void DesignShell::RunComputations() {
  const PlanOptions& o = Plan().options;
  if (!o.selectTools && !o.regimes && !o.norming) return;
  view_.RunAutomaticComputations(o.selectTools != 0, o.regimes != 0, o.norming != 0);
}

PlanLine* NextOperationWithoutTransitions(const PlanLine* after) {
  const PlanLine* from = Plan().first;
  if (after) {
    // After the end of that operation (the next operation when its end
    // line is missing).
    from = after->next;
    while (from && from->kind != kOperationKind && from->kind != kOperationEndKind)
      from = from->next;
    if (from && from->kind == kOperationEndKind) from = from->next;
  }
  for (const PlanLine* l = from; l; l = l->next) {
    if (l->kind != kOperationKind) continue;
    bool hasTransitions = false;
    for (const PlanLine* m = l->next;
         m && m->kind != kOperationKind && m->kind != kOperationEndKind && !hasTransitions;
         m = m->next)
      hasTransitions = m->kind == kTransitionKind || m->kind == kSubOperationBeginKind ||
                       m->kind == kSubOperationEndKind;
    if (!hasTransitions) return const_cast<PlanLine*>(l);
  }
  return nullptr;
}

bool DesignShell::OpenNextTransitions(PlanLine* after) {
  for (PlanLine* op = NextOperationWithoutTransitions(after); op;
       op = NextOperationWithoutTransitions(op)) {
    const EditorResult r = view_.OpenTransitionsEditor(op, true);
    if (r == EditorResult::Opened) {
      masterOperation_ = op;
      return true;
    }
    // Declined for this one: the next that needs it.
  }
  masterOperation_ = nullptr;
  return false;
}

// The operations editor in `stage`, always in insert mode; without it the
// main editor takes over.
void DesignShell::OpenOperationsOrMainEditor(PlanLine* at, int stage) {
  stage_ = stage;
  if (Opened(view_.OpenOperationsEditor(at, true))) return;
  stage_ = kStageMainEditor;
  ShowMain(true);
}

void DesignShell::PlanOpened() {
  stage_ = kStagePlanOpened;
  masterOperation_ = nullptr;
  Notify(kPlanOpenedStep);
}

void DesignShell::Notify(int message, PlanLine* line, intptr_t arg) {
  pending_.push_back({message, line, arg});
  if (handling_) return;  // after the current handler, by the loop below
  struct Loop {
    DesignShell& shell;
    explicit Loop(DesignShell& s) : shell(s) { shell.handling_ = true; }
    // Also when a handler ends the program (a stop throws in tests): what
    // was queued behind it is dropped.
    ~Loop() {
      shell.handling_ = false;
      shell.pending_.clear();
    }
  } loop(*this);
  while (!pending_.empty()) {
    const Notification n = pending_.front();
    pending_.pop_front();
    Handle(n);
  }
}

void DesignShell::Handle(const Notification& n) {
  PlanLine* const line = n.line;
  const intptr_t arg = n.arg;
  switch (n.message) {
    case kPlanOpenedStep:
      if (Opened(view_.OpenCommonData())) return;
      Notify(kNotifyCommonDataEnded);
      return;

    case kNotifyEndDesign:
      if (stage_ != kStageMasterEquipment) {
        view_.RequestClosePlan();
        return;
      }
      view_.CloseCurrentEditor();
      stage_ = kStageMasterTransitions;
      if (OpenNextTransitions(nullptr)) return;
      stage_ = kStageMainEditor;
      ShowMain(true);
      RunComputations();
      return;

    case kNotifyToolsForLine:
      view_.CloseCurrentEditor();
      if (Opened(view_.OpenToolSelection(line))) {
        stage_ = kStageToolSelection;
        return;
      }
      stage_ = kStageMainEditor;
      ShowMain(false);
      return;

    case kNotifyToolsEnded:
      stage_ = kStageMainEditor;
      ShowMain(arg == 1);
      return;

    case kNotifyCommonDataRequest:
      view_.CloseCurrentEditor();
      stage_ =
          stage_ == kStageMasterEquipment ? kStageCommonDataFromMaster : kStageCommonDataFromEditor;
      if (Opened(view_.OpenCommonData())) return;
      Notify(kNotifyCommonDataEnded);
      return;

    case kNotifyCommonDataEnded:
      if (stage_ == kStagePlanOpened) {
        if (PlanHasOperations()) {
          stage_ = kStageMainEditor;
          ShowMain(true);
        } else {
          OpenOperationsOrMainEditor(nullptr, kStageMasterOperations);
        }
        return;
      }
      stage_ = stage_ == kStageCommonDataFromMaster ? kStageMasterEquipment : kStageMainEditor;
      ShowMain(true);
      return;

    case kNotifyOperationsForLine:
      OpenOperationsOrMainEditor(line, kStageOperationsFromEditor);
      return;

    case kNotifyOperationsEnded:
      if (!PlanHasOperations()) {
        view_.HideMainEditor();
        CheckError(kNoOperationText);
        ShowMain(false);
        OpenOperationsOrMainEditor(nullptr, stage_);
        return;
      }
      // The selection's run ends with the equipment step's notification.
      if (arg == 1 && view_.RunEquipmentSelection()) return;
      stage_ = stage_ == kStageMasterOperations ? kStageMasterEquipment : kStageMainEditor;
      ShowMain(arg == 1 || stage_ == kStageMasterEquipment);
      return;

    case kNotifyRestartMaster:
      view_.CloseCurrentEditor();
      OpenOperationsOrMainEditor(nullptr, kStageMasterOperations);
      return;

    case kNotifyTransitionsOfOperation:
      view_.CloseCurrentEditor();
      if (Opened(view_.OpenTransitionsEditor(line, arg != 0))) {
        stage_ = kStageTransitionsFromEditor;
        return;
      }
      stage_ = kStageMainEditor;
      ShowMain(false);
      return;

    case kNotifyTransitionsEnded:
      if (stage_ == kStageTransitionsFromEditor) {
        stage_ = kStageMainEditor;
        ShowMain(arg == 1);
        return;
      }
      if (stage_ == kStageMasterTransitions) {
        if (masterOperation_ && OpenNextTransitions(masterOperation_)) return;
        RunComputations();
        view_.CloseCurrentEditor();
        stage_ = kStageMainEditor;
        ShowMain(true);
      }
      return;

    case kNotifyKitCardForLine:
      view_.CloseCurrentEditor();
      if (Opened(view_.OpenKitCard(line))) return;
      ShowMain(false);
      return;

    case kNotifyRefresh:
      ShowMain(false);
      return;

    default:
      return;
  }
}

bool DesignShell::ClosePlan() {
  if (!Plan().open) {
    stage_ = kStageNoPlan;
    return true;
  }
  Answer answer = Answer::Yes;
  if (Plan().modified) {
    answer = AskYesNoCancel(CatalogueText(kSaveQuestion));
    if (answer == Answer::Cancel) return false;
  }
  const int previous = stage_;
  stage_ = answer == Answer::No ? kStageClosingWithoutSave : kStageClosingWithSave;
  view_.CloseCurrentEditor();
  if (answer == Answer::Yes) {
    // A failed save leaves the plan open rather than losing the engineer's
    // work with the working file.
    if (!SaveOpenPlan()) {
      // The editor of the previous stage has been closed: the main editor
      // takes over, in the master's view when that was what showed.
      stage_ = previous == kStageMasterEquipment || previous == kStageCommonDataFromMaster
                   ? kStageMasterEquipment
                   : kStageMainEditor;
      ShowMain(false);
      return false;
    }
  } else if (TSovirApp* app = DesignApp()) {
    app->WriteProtocol(0, CatalogueText(kNotSavedText));
  }
  ClosePlanFiles();
  stage_ = kStageNoPlan;
  // The plan's lines are gone: nothing queued for them may run.
  pending_.clear();
  masterOperation_ = nullptr;
  view_.ReleaseMainEditor();
  return true;
}

bool SaveOpenPlan() {
  SavePlan();
  // A failure the save left pending (a system code without a box of its
  // own) is reported here; one it reported itself leaves the plan modified.
  if (const int code = TakeError()) {
    Msg().intParam = code;
    CheckError(kSaveFailedText);
    return false;
  }
  return !Plan().modified;
}

Answer EditorCloseAnswer(int stage, const std::string& question) {
  if (stage == kStageClosingWithSave) return Answer::Yes;
  if (stage == kStageClosingWithoutSave) return Answer::No;
  return AskYesNoCancel(question);
}

bool DesignShell::RequestClose() {
  if (Plan().open && stage_ == kStageMasterEquipment) {
    Notify(kNotifyEndDesign);
    return false;
  }
  return ClosePlan();
}

bool DesignShell::ConfirmReplacingPlan() {
  if (!Plan().open) return true;
  Msg().textParam = Utf8ToCp1251(Plan().name);  // a file name; message texts are CP1251
  if (!AskYesNo(CatalogueText(kReplaceQuestion))) return false;
  return RequestClose();
}

bool PlanCommandEnabled(PlanCommand command, const ShellWindowState& s) {
  switch (command) {
    case PlanCommand::Create:
      return !s.mainEditorExists || s.mainEditorEnabled || s.commonDataWindowExists;
    case PlanCommand::Save:
      return s.mainEditorExists && s.planModified;
    case PlanCommand::SaveAs:
      return s.mainEditorEnabled || s.commonDataWindowExists;
    case PlanCommand::Close:
      return s.mainEditorExists;
    case PlanCommand::Open:
    case PlanCommand::Exit:
    case PlanCommand::HelpContents:
    case PlanCommand::HelpIndex:
    case PlanCommand::About:
      return true;
  }
  return false;
}

int CheckNewPlanName(const std::string& name) {
  std::string trimmed = TrimBlanks(name);
  return trimmed.empty() || trimmed == "[..]" ? 1504 : 0;
}

}  // namespace sovir
