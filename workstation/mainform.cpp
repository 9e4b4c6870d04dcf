#include "workstation/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QTimer>

#include "engine/equipment.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"
#include "gui/guitext.h"
#include "gui/helpform.h"
#include "gui/plandialogs.h"
#include "gui/progressform.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "workstation/about_form.h"
#include "workstation/comdata_form.h"
#include "workstation/kitcard_form.h"
#include "workstation/mainedit_form.h"
#include "workstation/opedit_form.h"
#include "workstation/plandialogs_ws.h"
#include "workstation/regcorr_form.h"
#include "workstation/regrun_form.h"
#include "workstation/toolsel_form.h"
#include "workstation/transedit_form.h"

namespace sovir {

namespace {

constexpr int kCaptionText = 9999;
constexpr int kNotSavedText = 3003;
constexpr int kEquipmentRunEnded = 3104;
constexpr intptr_t kEquipmentStepDone = 2;  // argument of 1038 after the equipment run
constexpr int kToolRunHeading = 3034;

// The client area: every editor window in it is kept at its top left and
// sized to fill it.
class EditorArea : public QWidget {
 public:
  explicit EditorArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editorArea"));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QObject* child : children())
      if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) w->setGeometry(rect());
  }
};

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  editorArea_ = new EditorArea(this);
  setCentralWidget(editorArea_);
  BuildMenus();
  InstallPlanHooks();
  UpdateCaption();
  UpdateCommands();
  resize(1024, 720);
}

TMainForm::~TMainForm() {
  SetPlanOpenHooks({});
  delete opEdit_;  // the editors work on the main editor's list
  opEdit_ = nullptr;
  delete phEdit_;
  phEdit_ = nullptr;
  delete toolSel_;
  toolSel_ = nullptr;
  delete kmCard_;
  kmCard_ = nullptr;
  if (mainEdit_) mainEdit_->PlanClosed();
  // A program ended without the close question (Ctrl+X) leaves its plan
  // unsaved; the protocol says so.
  if (Plan().open) {
    if (Plan().modified)
      if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(kNotSavedText));
    ClosePlanFiles();
  }
  TakeError();
  CloseSessionDatabase();
  CloseAllFiles();
}

void TMainForm::BuildMenus() {
  auto add = [this](QMenu* menu, PlanCommand command, const QString& caption,
                    const QKeySequence& keys, void (TMainForm::*slot)()) {
    QAction* a = menu->addAction(caption);
    a->setShortcut(keys);
    connect(a, &QAction::triggered, this, slot);
    commands_[command] = a;
    return a;
  };
  planMenu_ = menuBar()->addMenu(QStringLiteral("&Техпроцесс"));
  planMenu_->setObjectName(QStringLiteral("planMenu"));
  add(planMenu_, PlanCommand::Open, QStringLiteral("Открыть"), {}, &TMainForm::OpenCommand);
  add(planMenu_, PlanCommand::Create, QStringLiteral("Создать"), {}, &TMainForm::CreateCommand);
  add(planMenu_, PlanCommand::Save, QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S),
      &TMainForm::SaveCommand);
  add(planMenu_, PlanCommand::SaveAs, QStringLiteral("Сохранить как ..."), {},
      &TMainForm::SaveAsCommand);
  add(planMenu_, PlanCommand::Close, QStringLiteral("Закрыть"), {}, &TMainForm::CloseCommand);
  planMenu_->addSeparator();
  QAction* exit = planMenu_->addAction(QStringLiteral("Выход"));
  exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  commands_[PlanCommand::Exit] = exit;

  helpMenu_ = menuBar()->addMenu(QStringLiteral("Помощь"));
  helpMenu_->setObjectName(QStringLiteral("helpMenu"));
  commands_[PlanCommand::HelpContents] = helpMenu_->addAction(QStringLiteral("Содержание"));
  connect(commands_[PlanCommand::HelpContents], &QAction::triggered, this,
          [this] { ShowHelp(false); });
  commands_[PlanCommand::HelpIndex] = helpMenu_->addAction(QStringLiteral("Указатель"));
  connect(commands_[PlanCommand::HelpIndex], &QAction::triggered, this, [this] { ShowHelp(true); });
  helpMenu_->addSeparator();
  commands_[PlanCommand::About] = helpMenu_->addAction(QStringLiteral("О программе"));
  connect(commands_[PlanCommand::About], &QAction::triggered, this, &TMainForm::ShowAbout);

  // The rules depend on the editors' state; a menu is brought up to date
  // before it opens, the shortcuts after every change.
  connect(planMenu_, &QMenu::aboutToShow, this, &TMainForm::UpdateCommands);
}

QAction* TMainForm::Command(PlanCommand command) const {
  auto it = commands_.find(command);
  return it == commands_.end() ? nullptr : it->second;
}

void TMainForm::UpdateCommands() {
  ShellWindowState s;
  s.mainEditorExists = mainEdit_ != nullptr;
  s.mainEditorEnabled = mainEdit_ && mainEdit_->isEnabled() && !mainEdit_->isHidden();
  s.commonDataWindowExists = comData_ != nullptr;
  s.planModified = Plan().open && Plan().modified;
  setWindowModified(s.planModified);
  for (auto& [command, action] : commands_) action->setEnabled(PlanCommandEnabled(command, s));
}

void TMainForm::UpdateCaption() {
  QString caption = CatalogueQ(kCaptionText);
  // "[*]" shows as a mark while the plan has unsaved changes.
  if (Plan().open)
    caption += QStringLiteral(" - [") + PathToQ(Plan().name) + QStringLiteral("][*]");
  setWindowTitle(caption);
  setWindowModified(Plan().open && Plan().modified);
}

void TMainForm::ReportLeftError() {
  if (!ErrorPending()) return;
  const int code = TakeError();
  ShowErrorBox(code);
}

// --- start-up ---------------------------------------------------------------

void TMainForm::Start(const std::vector<std::string>& args) {
  settings_ = ReadStartupSettings(args);
  OpenSessionDatabase(settings_.dbFolder);
  PlanOptions& o = Session().options;
  o.selectTools = settings_.profile.selectTools;
  o.norming = settings_.profile.normFlag;
  o.regimes = settings_.profile.regimes;
  o.autoConc = settings_.profile.autoConc;
  TakeError();
  // After the window is shown, so that the plan's questions and the master's
  // first editor have their frame.
  QTimer::singleShot(1, this, [this] {
    if (settings_.nameGiven) OpenFromCommandLine();
    emit startupFinished();
  });
}

void TMainForm::OpenFromCommandLine() {
  std::string folder, name;
  if (!SplitPlanPath(WithSlash(settings_.planFolder) + settings_.planName, folder, name)) return;
  OpenPlan(folder, name, true);
  ReportLeftError();
  UpdateCommands();
}

void TMainForm::InstallPlanHooks() {
  PlanOpenHooks hooks;
  hooks.opened = [this] { PlanOpened(); };
  hooks.savedAs = [this] {
    WritePlanToProfileNow();
    UpdateCaption();
  };
  SetPlanOpenHooks(std::move(hooks));
}

void TMainForm::WritePlanToProfileNow() {
  const PlanState& p = Plan();
  settings_.planFolder = p.folder;
  WritePlanToProfile(settings_.profile.key, p.folder, p.name, p.options.selectTools != 0,
                     p.options.norming != 0, p.options.regimes != 0, p.options.autoConc != 0);
}

// OpenPlan's last step: the profile, the main editor (disabled until the
// shell shows it) and the design master's first step.
void TMainForm::PlanOpened() {
  if (mainEdit_) ReleaseMainEditor();
  WritePlanToProfileNow();
  mainEdit_ = new TMainEditForm(shell_, editorArea_);
  mainEdit_->setGeometry(editorArea_->rect());
  mainEdit_->hide();
  for (QMenu* menu : mainEdit_->Menus()) menuBar()->insertMenu(helpMenu_->menuAction(), menu);
  connect(mainEdit_, &TMainEditForm::planChanged, this, &TMainForm::UpdateCommands);
  UpdateCaption();
  shell_.PlanOpened();
  UpdateCommands();
}

// --- the plan commands --------------------------------------------------------

void TMainForm::OpenCommand() {
  if (!shell_.ConfirmReplacingPlan()) return;
  UpdateCommands();
  std::string folder = settings_.planFolder, name;
  if (!ChoosePlan(folder, name, this)) return;
  settings_.planFolder = folder;
  OpenPlan(folder, name, false);
  ReportLeftError();
  UpdateCommands();
}

void TMainForm::CreateCommand() {
  if (!shell_.ConfirmReplacingPlan()) return;
  UpdateCommands();
  PlanOptions& o = Session().options;
  PlanFlags flags{o.selectTools != 0, o.norming != 0, o.regimes != 0, o.autoConc != 0};
  PlanNameChoice choice;
  if (!RunCreatePlanDialog(this, settings_.planFolder, flags, choice)) return;
  settings_.planFolder = choice.folder;
  o.selectTools = choice.flags.selectTools;
  o.norming = choice.flags.norming;
  o.regimes = choice.flags.regimes;
  o.autoConc = choice.flags.autoConc;
  if (CreatePlanFiles(choice.folder, choice.name)) OpenPlan(choice.folder, choice.name, false);
  ReportLeftError();
  UpdateCommands();
}

void TMainForm::SaveCommand() {
  UpdateCommands();
  if (!Command(PlanCommand::Save)->isEnabled()) return;
  SaveOpenPlan();
  UpdateCommands();
}

void TMainForm::SaveAsCommand() {
  if (!Plan().open) return;
  PlanNameChoice choice;
  if (!RunSavePlanDialog(this, Plan().folder, Plan().name, choice)) return;
  SavePlanAs(choice.folder, choice.name);
  ReportLeftError();
  UpdateCaption();
  UpdateCommands();
}

void TMainForm::CloseCommand() {
  shell_.RequestClose();
  ReportLeftError();
  UpdateCaption();
  UpdateCommands();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Exit closes the plan first; a cancelled or refused close cancels the
  // exit.
  if (Plan().open && !shell_.RequestClose()) {
    event->ignore();
    UpdateCommands();
    return;
  }
  UpdateCaption();
  if (help_) help_->close();
  event->accept();
}

QTextBrowser* TMainForm::HelpBrowser() const {
  return help_ ? help_->Browser() : nullptr;
}

void TMainForm::ShowHelp(bool index) {
  if (!help_)
    help_ =
        new THelpForm(QUrl(QStringLiteral("qrc:/help/svpw.html")), QStringLiteral("Помощь"), this);
  help_->ShowAt(index ? QStringLiteral("index") : QStringLiteral("contents"));
}

void TMainForm::ShowAbout() {
  TAboutForm about(this);
  about.exec();
}

// --- ShellView ----------------------------------------------------------------

// The operations editor closes as the stage says: a closing workstation
// decides its question.
void TMainForm::CloseCurrentEditor() {
  if (opEdit_) opEdit_->RequestClose();
  if (phEdit_) phEdit_->RequestClose();
  if (toolSel_) toolSel_->RequestClose();
  if (comData_) comData_->RequestClose(true);
  if (kmCard_) kmCard_->RequestClose();
}

void TMainForm::ShowMainEditor(bool rebuild, bool operationsAndEquipment) {
  if (!mainEdit_) return;
  mainEdit_->ShowEditor(rebuild, operationsAndEquipment ? TMainEditForm::kHelpOperationsAndEquipment
                                                        : TMainEditForm::kHelpGeneral);
  UpdateCommands();
}

void TMainForm::HideMainEditor() {
  if (mainEdit_) mainEdit_->hide();
}

EditorResult TMainForm::OpenCommonData() {
  if (!Plan().open) return EditorResult::Declined;
  if (comData_) return EditorResult::Opened;  // only one at a time
  if (mainEdit_) {
    mainEdit_->Suspend();
    mainEdit_->hide();
  }
  comData_ = new TComDataForm(editorArea_);
  comData_->setGeometry(editorArea_->rect());
  connect(comData_, &TComDataForm::closed, this, &TMainForm::CommonDataClosed);
  comData_->show();
  comData_->raise();
  comData_->Open();
  UpdateCommands();
  return EditorResult::Opened;
}

// As for the other editors: gone before the shell may open the next. The
// main editor shows the norming mode the engineer may have changed; a
// workstation that is closing needs neither.
void TMainForm::CommonDataClosed(bool notify) {
  TComDataForm* closed = comData_;
  comData_ = nullptr;
  if (closed) {
    closed->hide();
    closed->deleteLater();
  }
  const int stage = shell_.Stage();
  if (stage != kStageClosingWithSave && stage != kStageClosingWithoutSave && Plan().open) {
    Plan().normingForm = CommonNormingMode();
    if (notify) shell_.Notify(kNotifyCommonDataEnded);
  }
  UpdateCaption();
  UpdateCommands();
}

EditorResult TMainForm::OpenOperationsEditor(PlanLine* at, bool insert) {
  if (!mainEdit_) return EditorResult::Declined;
  if (opEdit_) return EditorResult::Opened;  // only one at a time
  mainEdit_->Suspend();
  mainEdit_->hide();
  opEdit_ = new TOpEditForm(shell_, mainEdit_->Model(), editorArea_);
  opEdit_->setGeometry(editorArea_->rect());
  for (QMenu* menu : opEdit_->Menus()) menuBar()->insertMenu(helpMenu_->menuAction(), menu);
  connect(opEdit_, &TOpEditForm::closed, this, &TMainForm::OperationsEditorClosed);
  opEdit_->show();
  opEdit_->raise();
  opEdit_->Open(at, insert);
  UpdateCommands();
  return EditorResult::Opened;
}

// The editor goes before the shell hears of it: the shell may open the
// next one at once.
void TMainForm::OperationsEditorClosed(bool changed) {
  TOpEditForm* closed = opEdit_;
  opEdit_ = nullptr;
  if (closed) {
    for (QMenu* menu : closed->Menus()) menuBar()->removeAction(menu->menuAction());
    closed->hide();
    closed->deleteLater();
  }
  UpdateCaption();
  ReportOperationsEditorClosed(shell_, changed);
  UpdateCommands();
}

EditorResult TMainForm::OpenTransitionsEditor(PlanLine* operation, bool insert) {
  if (!mainEdit_) return EditorResult::Declined;
  if (phEdit_) return EditorResult::Opened;  // only one at a time
  mainEdit_->Suspend();
  auto* editor = new TSovSelPhForm(shell_, mainEdit_->Model(), editorArea_);
  editor->setGeometry(editorArea_->rect());
  if (!editor->Open(operation, insert)) {
    delete editor;
    return EditorResult::Declined;
  }
  phEdit_ = editor;
  mainEdit_->hide();
  for (QMenu* menu : phEdit_->Menus()) menuBar()->insertMenu(helpMenu_->menuAction(), menu);
  connect(phEdit_, &TSovSelPhForm::closed, this, &TMainForm::TransitionsEditorClosed);
  phEdit_->show();
  phEdit_->raise();
  UpdateCommands();
  return EditorResult::Opened;
}

// As for the operations editor: gone before the shell may open the next.
void TMainForm::TransitionsEditorClosed(bool applied) {
  TSovSelPhForm* closed = phEdit_;
  phEdit_ = nullptr;
  if (closed) {
    for (QMenu* menu : closed->Menus()) menuBar()->removeAction(menu->menuAction());
    closed->hide();
    closed->deleteLater();
  }
  UpdateCaption();
  ReportTransitionsEditorClosed(shell_, applied);
  UpdateCommands();
}

EditorResult TMainForm::OpenToolSelection(PlanLine* line) {
  if (!mainEdit_) return EditorResult::Declined;
  if (toolSel_) return EditorResult::Opened;  // only one at a time
  mainEdit_->Suspend();
  auto* window = new TToolSelForm(mainEdit_->Model(), editorArea_);
  window->setGeometry(editorArea_->rect());
  if (!window->Open(line)) {
    delete window;
    return EditorResult::Declined;
  }
  toolSel_ = window;
  mainEdit_->hide();
  for (QMenu* menu : toolSel_->Menus()) menuBar()->insertMenu(helpMenu_->menuAction(), menu);
  connect(toolSel_, &TToolSelForm::closed, this, &TMainForm::ToolSelectionClosed);
  toolSel_->show();
  toolSel_->raise();
  UpdateCommands();
  return EditorResult::Opened;
}

// As for the other editors: gone before the shell may open the next.
void TMainForm::ToolSelectionClosed(bool changed) {
  TToolSelForm* closed = toolSel_;
  toolSel_ = nullptr;
  if (closed) {
    for (QMenu* menu : closed->Menus()) menuBar()->removeAction(menu->menuAction());
    closed->hide();
    closed->deleteLater();
  }
  UpdateCaption();
  ReportToolSelectionClosed(shell_, changed);
  UpdateCommands();
}

// The kit card starts without a selection, whatever line asked for it.
EditorResult TMainForm::OpenKitCard(PlanLine*) {
  if (!mainEdit_) return EditorResult::Declined;
  if (kmCard_) return EditorResult::Opened;  // only one at a time
  mainEdit_->Suspend();
  kmCard_ = new TKmCardForm(editorArea_);
  kmCard_->setGeometry(editorArea_->rect());
  mainEdit_->hide();
  for (QMenu* menu : kmCard_->Menus()) menuBar()->insertMenu(helpMenu_->menuAction(), menu);
  connect(kmCard_, &TKmCardForm::closed, this, &TMainForm::KitCardClosed);
  kmCard_->show();
  kmCard_->raise();
  kmCard_->Open();
  UpdateCommands();
  return EditorResult::Opened;
}

// As for the other editors: gone before the shell may open the next.
void TMainForm::KitCardClosed() {
  TKmCardForm* closed = kmCard_;
  kmCard_ = nullptr;
  if (closed) {
    for (QMenu* menu : closed->Menus()) menuBar()->removeAction(menu->menuAction());
    closed->hide();
    closed->deleteLater();
  }
  UpdateCaption();
  ReportKitCardClosed(shell_);
  UpdateCommands();
}

bool TMainForm::RunEquipmentSelection() {
  if (!Plan().open) return false;
  TProgressForm form(
      [this](Progress& window) {
        ThrottledProgress progress(window);
        SelectAllEquipment(progress, [this](PlanLine* operation) {
          if (!mainEdit_) return;
          mainEdit_->Model().ReplaceLines(operation);
          if (operation->next && operation->next->kind == kEquipmentKind)
            mainEdit_->Model().ReplaceLines(operation->next);
        });
      },
      this);
  form.Run();
  ShowInfo(ExpandPlaceholders(CatalogueText(kEquipmentRunEnded)));
  UpdateCaption();
  // Posted: the master goes on once the handler that started the run is done.
  QTimer::singleShot(0, this, [this] {
    if (Plan().open) shell_.Notify(kNotifyOperationsEnded, nullptr, kEquipmentStepDone);
  });
  return true;
}

// The design master's last steps: the tools of every transition that has
// none yet, then the regimes as the user chooses to compute them (norming
// each transition when norming is on), or without regimes the norms alone.
bool TMainForm::RunAutomaticComputations(bool tools, bool regimes, bool norms) {
  if (!Plan().open) return false;
  TSovirApp* app = DesignApp();
  if (tools) {
    if (app) {
      app->WriteProtocol(0, CatalogueText(kToolRunHeading));
      app->ResetErrorCount();
    }
    RunToolSelection(
        nullptr, ToolScope::Plan, 0, ToolMode::Missing,
        [this](PlanLine* line) {
          if (mainEdit_) RebuildToolSelectionLines(mainEdit_->Model(), line);
        },
        this);
    if (app) app->ReportErrorCount();
  }
  if (regimes || norms) {
    if (app) app->ResetErrorCount();
    bool normAll = norms;
    if (regimes) {
      if (std::optional<RegimeComputation> how = ChooseRegimeComputation(this)) {
        RunOutcome outcome = RunOutcome::Finished;
        if (*how == RegimeComputation::Automatic)
          outcome = RunRegimeComputation(mainEdit_, nullptr, RegimeScope::Plan, norms, this);
        else if (mainEdit_)
          RunRegimeCorrection(*mainEdit_, nullptr, RegimeScope::Plan, norms);
        // A stopped or cancelled computation is not followed by more work.
        normAll = norms && outcome == RunOutcome::Finished;
      } else {
        normAll = false;  // "Отменить": the engineer computes later
      }
    }
    // The regime run norms only the cutting transitions it computes; the
    // set-up, measuring and other transitions, and the operations without
    // regimes, get their times from norming the whole plan.
    if (normAll) RunNorming(mainEdit_, nullptr, true, this);
    if (app) app->ReportErrorCount();
  }
  if (mainEdit_ && mainEdit_->isEnabled() && !mainEdit_->isHidden())
    mainEdit_->ShowEditor(false, mainEdit_->Model().HelpContext());
  UpdateCaption();
  UpdateCommands();
  return true;
}

// The shell asks from inside a notification's handler: the close (with its
// question and its editors closed) runs after it, as a command of its own.
void TMainForm::RequestClosePlan() {
  QTimer::singleShot(0, this, &TMainForm::CloseCommand);
}

void TMainForm::ReleaseMainEditor() {
  if (!mainEdit_) return;
  delete opEdit_;
  opEdit_ = nullptr;
  delete phEdit_;
  phEdit_ = nullptr;
  delete toolSel_;
  toolSel_ = nullptr;
  delete comData_;
  comData_ = nullptr;
  delete kmCard_;
  kmCard_ = nullptr;
  mainEdit_->PlanClosed();
  for (QMenu* menu : mainEdit_->Menus()) menuBar()->removeAction(menu->menuAction());
  mainEdit_->hide();
  mainEdit_->setParent(nullptr);
  mainEdit_->deleteLater();
  mainEdit_ = nullptr;
  UpdateCaption();
  UpdateCommands();
}

}  // namespace sovir
