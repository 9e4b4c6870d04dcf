// The workstation's main window: the frame of every editor window, the plan
// commands ("&Техпроцесс") and help ("Помощь"), and the window side of the
// design shell (workstation/core/shell.h).
//
// Start() runs the start-up steps that follow the window's creation: the
// settings of the profile and the command line, the database, and - once
// the window is shown - the plan named on the command line. Opening a plan
// (from a command or the command line) goes through OpenPlan, whose hooks
// write the profile, create the main editor and start the design master.
//
// An editor window fills the client area; only one is open at a time.
//
// One main window per program, UI thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <map>
#include <string>
#include <vector>

#include "workstation/core/shell.h"
#include "workstation/core/startup.h"

class QAction;
class QMenu;

namespace sovir {

class TComDataForm;
class TMainEditForm;
class THelpForm;
class TOpEditForm;
class TSovSelPhForm;
class TToolSelForm;
class TKmCardForm;

// The help page: compiled into the program (qrc:/help/svpw.html), else
// beside it (help/svpw.html), else in the resources/help folder of a source
// tree above it; empty when not found.

class TMainForm : public QMainWindow, public ShellView {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Start-up after the application object exists: settings, database,
  // option flags; the plan named in `args` is opened by a one-shot timer
  // once the window is shown. `args`: the command line without the program.
  void Start(const std::vector<std::string>& args);

  DesignShell& Shell() { return shell_; }
  const StartupSettings& Settings() const { return settings_; }
  TMainEditForm* MainEditor() const { return mainEdit_; }
  TOpEditForm* OperationsEditor() const { return opEdit_; }
  TSovSelPhForm* TransitionsEditor() const { return phEdit_; }
  TToolSelForm* ToolSelection() const { return toolSel_; }
  TComDataForm* CommonData() const { return comData_; }
  TKmCardForm* KitCard() const { return kmCard_; }
  QAction* Command(PlanCommand command) const;
  QTextBrowser* HelpBrowser() const;

  // The plan commands.
  void OpenCommand();
  void CreateCommand();
  void SaveCommand();
  void SaveAsCommand();
  void CloseCommand();
  void ShowHelp(bool index);
  void ShowAbout();
  // Enables the plan commands as the shell's rules say.
  void UpdateCommands();

  // ShellView
  void CloseCurrentEditor() override;
  void ShowMainEditor(bool rebuild, bool operationsAndEquipment) override;
  void HideMainEditor() override;
  EditorResult OpenCommonData() override;
  EditorResult OpenOperationsEditor(PlanLine* at, bool insert) override;
  EditorResult OpenTransitionsEditor(PlanLine* operation, bool insert) override;
  EditorResult OpenToolSelection(PlanLine* line) override;
  EditorResult OpenKitCard(PlanLine* line) override;
  bool RunEquipmentSelection() override;
  bool RunAutomaticComputations(bool tools, bool regimes, bool norms) override;
  void RequestClosePlan() override;
  void ReleaseMainEditor() override;

 signals:
  // The start-up is complete: the plan named on the command line, if any,
  // has been opened (or failed to open).
  void startupFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void InstallPlanHooks();
  void PlanOpened();
  void WritePlanToProfileNow();
  void OpenFromCommandLine();
  void UpdateCaption();
  void ReportLeftError();
  void OperationsEditorClosed(bool changed);
  void TransitionsEditorClosed(bool applied);
  void ToolSelectionClosed(bool changed);
  void CommonDataClosed(bool notify);
  void KitCardClosed();

  DesignShell shell_{*this};
  StartupSettings settings_;
  QWidget* editorArea_ = nullptr;
  TMainEditForm* mainEdit_ = nullptr;
  TOpEditForm* opEdit_ = nullptr;
  TSovSelPhForm* phEdit_ = nullptr;
  TToolSelForm* toolSel_ = nullptr;
  TComDataForm* comData_ = nullptr;
  TKmCardForm* kmCard_ = nullptr;
  QMenu* planMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  std::map<PlanCommand, QAction*> commands_;
  QPointer<THelpForm> help_;
};

}  // namespace sovir
