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

constexpr int kStepNotAvailableText = 3480;
constexpr int kNotSavedText = 3003;
constexpr int kSaveQuestion = 3015;
constexpr int kReplaceQuestion = 3018;
constexpr int kNoOperationText = 1055;
constexpr int kSaveFailedText = 3481;

// Steps of the master, as the protocol names them when one is skipped.
constexpr const char* kStepCommonData = "ввод общих данных";
constexpr const char* kStepOperations = "операции и оборудование";
constexpr const char* kStepTransitions = "переходы операции";
constexpr const char* kStepTools = "выбор инструмента";
constexpr const char* kStepKitCard = "комплектовочная карта";
constexpr const char* kStepEquipment = "автоматический выбор оборудования";
constexpr const char* kStepComputations =
    "автоматический выбор инструмента, расчёт режимов и нормирование";

bool PlanHasOperations() {
  for (PlanLine* l = Plan().first; l; l = l->next)
    if (l->kind == kOperationKind) return true;
  return false;
}

}  // namespace

void DesignShell::StepNotAvailable(const char* step) {
  if (TSovirApp* app = DesignApp()) {
    Msg().textParam = W(step);
    app->WriteProtocol(0, CatalogueText(kStepNotAvailableText));
  }
}

bool DesignShell::Opened(EditorResult r, const char* step) {
  if (r == EditorResult::NotAvailable) StepNotAvailable(step);
  return r == EditorResult::Opened;
}

void DesignShell::ShowMain(bool rebuild) {
  view_.ShowMainEditor(rebuild, stage_ == kStageMasterEquipment);
}

void DesignShell::RunComputations() {
  const PlanOptions& o = Plan().options;
  if (!o.selectTools && !o.regimes && !o.norming) return;
  if (!view_.RunAutomaticComputations()) StepNotAvailable(kStepComputations);
}

// The operations editor in `stage`; without it the main editor takes over.
void DesignShell::OpenOperationsOrMainEditor(PlanLine* at, bool insert, int stage) {
  stage_ = stage;
  if (Opened(view_.OpenOperationsEditor(at, insert), kStepOperations)) return;
  stage_ = kStageMainEditor;
  ShowMain(true);
}

void DesignShell::PlanOpened() {
  stage_ = kStagePlanOpened;
  if (Opened(view_.OpenCommonData(), kStepCommonData)) return;
  Notify(kNotifyCommonDataEnded);
}

void DesignShell::Notify(int message, PlanLine* line, intptr_t arg) {
  switch (message) {
    case kNotifyEndDesign:
      if (stage_ != kStageMasterEquipment) {
        view_.RequestClosePlan();
        return;
      }
      view_.CloseCurrentEditor();
      stage_ = kStageMasterTransitions;
      if (Opened(view_.OpenTransitionsEditor(nullptr, false), kStepTransitions)) return;
      stage_ = kStageMainEditor;
      ShowMain(true);
      RunComputations();
      return;

    case kNotifyToolsForLine:
      view_.CloseCurrentEditor();
      if (Opened(view_.OpenToolSelection(line), kStepTools)) {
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
      if (Opened(view_.OpenCommonData(), kStepCommonData)) return;
      Notify(kNotifyCommonDataEnded);
      return;

    case kNotifyCommonDataEnded:
      if (stage_ == kStagePlanOpened) {
        if (PlanHasOperations()) {
          stage_ = kStageMainEditor;
          ShowMain(true);
        } else {
          OpenOperationsOrMainEditor(nullptr, false, kStageMasterOperations);
        }
        return;
      }
      stage_ = stage_ == kStageCommonDataFromMaster ? kStageMasterEquipment : kStageMainEditor;
      ShowMain(true);
      return;

    case kNotifyOperationsForLine:
      OpenOperationsOrMainEditor(line, arg != 0, kStageOperationsFromEditor);
      return;

    case kNotifyOperationsEnded:
      if (!PlanHasOperations()) {
        view_.HideMainEditor();
        CheckError(kNoOperationText);
        ShowMain(false);
        OpenOperationsOrMainEditor(nullptr, false, stage_);
        return;
      }
      if (arg == 1) {
        if (view_.RunEquipmentSelection()) return;
        StepNotAvailable(kStepEquipment);
      }
      stage_ = stage_ == kStageMasterOperations ? kStageMasterEquipment : kStageMainEditor;
      ShowMain(arg == 1 || stage_ == kStageMasterEquipment);
      return;

    case kNotifyRestartMaster:
      view_.CloseCurrentEditor();
      OpenOperationsOrMainEditor(nullptr, false, kStageMasterOperations);
      return;

    case kNotifyTransitionsOfOperation:
      view_.CloseCurrentEditor();
      if (Opened(view_.OpenTransitionsEditor(line, arg != 0), kStepTransitions)) {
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
        if (view_.OpenTransitionsEditor(nullptr, false) == EditorResult::Opened) return;
        RunComputations();
        view_.CloseCurrentEditor();
        stage_ = kStageMainEditor;
        ShowMain(true);
      }
      return;

    case kNotifyKitCardForLine:
      view_.CloseCurrentEditor();
      if (Opened(view_.OpenKitCard(line), kStepKitCard)) return;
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
