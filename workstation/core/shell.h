// The workstation shell's control logic without windows: the design stage,
// the notifications the editors send, the design master that leads from one
// editor to the next, closing a plan with its question, and the enable rules
// of the plan commands.
//
// The editors never open one another: each tells the shell it has ended (a
// notification numbered from 1028) and the shell decides what comes next.
// The window side implements ShellView; tests record what it was asked.
// An editor that declines to open (nothing to do, or it refused) lets the
// master go on to the next step.
//
// Notifications never nest: one sent while the shell is handling another
// (an editor that ends as soon as it is opened, a step that leads straight
// to the next) waits in a queue and is handled after the current one has
// ended, all in one loop. The shell tells its view explicitly where each
// editor starts (the line, the operation); the master finds the operations
// that still need the transitions editor itself.
//
// One shell per program, on the user-interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "foundation/dialogs.h"

namespace sovir {

struct PlanLine;

enum DesignStage : int {
  kStageNoPlan = 0,
  kStagePlanOpened = 1,  // common data entry as the master's first step
  kStageMainEditor = 2,
  kStageMasterOperations = 3,
  kStageOperationsFromEditor = 4,
  kStageMasterEquipment = 5,    // operations and equipment shown after the equipment step
  kStageMasterTransitions = 7,  // transitions editor, operation by operation
  kStageTransitionsFromEditor = 8,
  kStageToolSelection = 9,
  kStageCommonDataFromEditor = 10,
  kStageCommonDataFromMaster = 11,
  kStageClosingWithoutSave = 9998,
  kStageClosingWithSave = 9999,
};

enum ShellNotification : int {
  kNotifyEndDesign = 1028,     // equipment step ended, or end the design
  kNotifyToolsForLine = 1029,  // arg1: the line
  kNotifyToolsEnded = 1030,    // arg1: 1 = changed
  kNotifyCommonDataRequest = 1034,
  kNotifyCommonDataEnded = 1035,
  kNotifyOperationsForLine = 1037,  // arg1: the line
  kNotifyOperationsEnded = 1038,    // arg1: 1 = changed
  kNotifyRestartMaster = 1039,
  kNotifyTransitionsOfOperation = 1041,  // arg1: the operation, arg2: insert mode
  kNotifyTransitionsEnded = 1042,        // arg1: 1 = applied
  kNotifyKitCardForLine = 1043,          // arg1: the line
  kNotifyRefresh = 1044,
};

// How an Open… call of the view ended.
enum class EditorResult {
  Opened,
  Declined,  // nothing to do, or the editor declined to open
};

// What the shell asks of its window.
class ShellView {
 public:
  virtual ~ShellView() = default;
  virtual void CloseCurrentEditor() = 0;
  // Enables and shows the main editor; `operationsAndEquipment` is the
  // master's view of operation and equipment lines only.
  virtual void ShowMainEditor(bool rebuild, bool operationsAndEquipment) = 0;
  virtual void HideMainEditor() = 0;
  virtual EditorResult OpenCommonData() = 0;
  // The operations editor with the line `at` current (null: the first).
  virtual EditorResult OpenOperationsEditor(PlanLine* at, bool insert) = 0;
  // The transitions editor for the operation line `operation` (never null).
  virtual EditorResult OpenTransitionsEditor(PlanLine* operation, bool insert) = 0;
  // The tool selection for the transition of `line`.
  virtual EditorResult OpenToolSelection(PlanLine* line) = 0;
  virtual EditorResult OpenKitCard(PlanLine* line) = 0;
  // Starts the equipment selection of every operation; its end sends the
  // equipment step's notification. False when it could not start (no plan).
  virtual bool RunEquipmentSelection() = 0;
  // The automatic runs over the whole plan that are asked for (at least
  // one), in this order: tool selection, cutting regimes, time norms. False
  // when none ran (no plan).
  virtual bool RunAutomaticComputations(bool tools, bool regimes, bool norms) = 0;
  // Closes the plan with its question (DesignShell::RequestClose normally).
  // Asked from inside a handler: the window does it once the handler has
  // ended, as a command of its own.
  virtual void RequestClosePlan() = 0;
  // The plan is closed: the main editor goes.
  virtual void ReleaseMainEditor() = 0;
};

class DesignShell {
 public:
  explicit DesignShell(ShellView& view) : view_(view) {}

  int Stage() const { return stage_; }
  void SetStage(int stage) { stage_ = stage; }

  // A plan has just been opened or created: stage 1 and the master's first
  // step, the common data entry.
  void PlanOpened();
  // A notification from an editor (see ShellNotification): handled now,
  // or after the one being handled when it comes from inside a handler.
  void Notify(int message, PlanLine* line = nullptr, intptr_t arg = 0);

  // Closes the open plan: asks 3015 when it is modified (Cancel: false and
  // nothing happens), saves or writes 3003, closes the plan files and the
  // protocol, stage 0. True when no plan is open afterwards. A failed save
  // leaves the main editor in charge (stage 2, or the master's operations
  // and equipment view when that was showing).
  bool ClosePlan();

  // A request to close the plan (Close, Exit, another plan): refused in the
  // master's operations-and-equipment view, where the master goes on as
  // after the equipment step (false); otherwise ClosePlan.
  bool RequestClose();

  // Before another plan is opened or created: when a plan is open, asks 3018
  // with its name and closes it (RequestClose). False when the open plan
  // stays.
  bool ConfirmReplacingPlan();

 private:
  struct Notification {
    int message;
    PlanLine* line;
    intptr_t arg;
  };
  void Handle(const Notification& n);
  static bool Opened(EditorResult r);
  void OpenOperationsOrMainEditor(PlanLine* at, int stage);
  // The master's transitions step from the operation after `after` (null:
  // from the first): true when an editor opened.
  bool OpenNextTransitions(PlanLine* after);
  void RunComputations();
  void ShowMain(bool rebuild);

  ShellView& view_;
  int stage_ = kStageNoPlan;
  PlanLine* masterOperation_ = nullptr;  // the master's transitions editor is on this one
  std::deque<Notification> pending_;
  bool handling_ = false;
};

// The first operation line after the operation `after` (null: the first of
// the plan) that has no transition and no sub-operation marker before its
// end; null when there is none. The master's transitions step visits these.
PlanLine* NextOperationWithoutTransitions(const PlanLine* after);

// Saves the open plan (SavePlan); a failure is reported (3481 for a system
// code the save left pending). False when the plan is still unsaved.
bool SaveOpenPlan();

// An editor's answer to its close question when it has changes: a
// workstation closing with save answers Yes, one closing without save No;
// in any other stage the engineer is asked `question` (yes, no, cancel).
Answer EditorCloseAnswer(int stage, const std::string& question);

// The workstation's plan commands and when they are enabled.
enum class PlanCommand { Open, Create, Save, SaveAs, Close, Exit, HelpContents, HelpIndex, About };
struct ShellWindowState {
  bool mainEditorExists = false;
  bool mainEditorEnabled = false;
  bool commonDataWindowExists = false;
  bool planModified = false;
};
bool PlanCommandEnabled(PlanCommand command, const ShellWindowState& state);

// The create and save dialogs' acceptance rule: 1504 for a blank name or
// "[..]", else 0.
int CheckNewPlanName(const std::string& name);

}  // namespace sovir
