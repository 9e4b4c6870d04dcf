// The workstation's shell window: the create dialog's acceptance rule,
// creating a plan through the main window's command, closing a plan with
// its save question (Cancel keeps it, No leaves the plan file as it was and
// says so in the protocol), and the end of the design closing the plan.
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "foundation/cp1251.h"
#include "foundation/platform.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/qtdialogs.h"
#include "gui/sovlistview.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"
#include "workstation/opedit_form.h"
#include "workstation/plandialogs_ws.h"

using namespace sovir;
using namespace sovir::test;

namespace {

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ProtocolText(const QString& logPath) {
  return ToQ(FileBytes(logPath).toStdString());
}

}  // namespace

class TstWorkstation : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void createDialogAcceptance_data();
  void createDialogAcceptance();
  void createDialogListsPlansAndTakesFlags();
  void enterInTheNameFieldAccepts_data();
  void enterInTheNameFieldAccepts();
  void createPlanThroughMainForm();
  void aPlanThatCannotBeOpenedForWritingAbandonsOnlyTheOpen_data();
  void aPlanThatCannotBeOpenedForWritingAbandonsOnlyTheOpen();
  void closingModifiedPlan();
  void endingTheDesignClosesThePlanAfterTheNotification();
  void theMasterRestartsAtTheOperations();
  void insertingOnATransitionOpensTheTransitionsEditor();
  void helpAndAbout();

 private:
  QString PlansDir() const { return env_->Path("plans"); }
  // Starts `form` on a copy of the demo shaft and ends the master's first
  // step, the common data: the main editor is in charge.
  bool StartOnDemoShaft(TMainForm& form);

  std::unique_ptr<GuiTestEnvironment> env_;
  QString demoDb_, demoPlans_;
};

void TstWorkstation::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstWorkstation::init() {
  env_->Reset();
  env_->ClearRegistry();
  QDir(PlansDir()).removeRecursively();
  QDir().mkpath(PlansDir());
  const std::string key(kIntegratorKey);
  WriteProfileValue(key, "DBPath", PathFromQ(demoDb_ + "/"));
  WriteProfileValue(key, "TPPath", PathFromQ(PlansDir() + "/"));
}

void TstWorkstation::cleanup() {
  QCOMPARE(Plan().open, false);
}

void TstWorkstation::cleanupTestCase() {
  env_.reset();
}

void TstWorkstation::createDialogAcceptance_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("folder");  // below the plans folder
  QTest::addColumn<QString>("name");
  QTest::newRow("empty") << "" << false << ""
                         << "";
  QTest::newRow("blanks") << "   " << false << ""
                          << "";
  QTest::newRow("parent entry") << "[..]" << false << ""
                                << "";
  QTest::newRow("plain") << "VAL1" << true << ""
                         << "VAL1";
  QTest::newRow("extension dropped") << "VAL1.km3" << true << ""
                                     << "VAL1";
  QTest::newRow("upper-case extension") << "VAL2.KM3" << true << ""
                                        << "VAL2";
  QTest::newRow("name with a folder") << "shop/VAL3" << true << "shop/"
                                      << "VAL3";
}

void TstWorkstation::createDialogAcceptance() {
  QFETCH(QString, typed);
  QFETCH(bool, accepted);
  QFETCH(QString, folder);
  QFETCH(QString, name);

  TPlanNameForm form(TPlanNameForm::Mode::Create, PathFromQ(PlansDir()), {}, PlanFlags{});
  form.show();
  Find<QLineEdit>(&form, "nameEdit")->setText(typed);
  Find<QPushButton>(&form, "OK")->click();

  if (!accepted) {
    QCOMPARE(env_->ErrorTexts(), QStringList{"1504 -- Не задано имя техпроцесса"});
    QVERIFY(form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    return;
  }
  QVERIFY(env_->ErrorTexts().isEmpty());
  QVERIFY(!form.isVisible());
  QCOMPARE(form.result(), int(QDialog::Accepted));
  QCOMPARE(PathToQ(form.Choice().folder), PlansDir() + "/" + folder);
  QCOMPARE(PathToQ(form.Choice().name), name);
  QCOMPARE(QDir::currentPath(), PlansDir());
}

void TstWorkstation::createDialogListsPlansAndTakesFlags() {
  QDir(PlansDir()).mkpath("P1.KM3");
  QDir(PlansDir()).mkpath("p2.km3");
  QDir(PlansDir()).mkpath("archive");
  PlanFlags flags;
  flags.autoConc = false;
  TPlanNameForm form(TPlanNameForm::Mode::Create, PathFromQ(PlansDir()), {}, flags);
  QCOMPARE(form.windowTitle(), QString("Создание техпроцесса"));
  QCOMPARE(form.ListedEntries(), (QStringList{"[..]", "[archive]", "P1.KM3", "p2.km3"}));
  QCOMPARE(Find<QCheckBox>(&form, "autoConc")->isChecked(), false);
  QCOMPARE(Find<QCheckBox>(&form, "norming")->isChecked(), true);

  // Choosing a plan in the list names it; the check boxes set the flags.
  form.show();
  auto* list = Find<QWidget>(&form, "planList");
  QVERIFY(list);
  Find<QCheckBox>(&form, "norming")->setChecked(false);
  Find<QCheckBox>(&form, "autoConc")->setChecked(true);
  Find<QLineEdit>(&form, "nameEdit")->clear();
  auto* listWidget = qobject_cast<QListWidget*>(list);
  listWidget->setCurrentRow(2);
  QCOMPARE(Find<QLineEdit>(&form, "nameEdit")->text(), QString("P1.KM3"));
  Find<QPushButton>(&form, "OK")->click();
  QCOMPARE(form.result(), int(QDialog::Accepted));
  QCOMPARE(form.Choice().name, std::string("P1"));
  QCOMPARE(form.Choice().flags.norming, false);
  QCOMPARE(form.Choice().flags.autoConc, true);
  QCOMPARE(form.Choice().flags.selectTools, true);

  // The save dialog has no flags.
  TPlanNameForm save(TPlanNameForm::Mode::SaveAs, PathFromQ(PlansDir()), "P1", PlanFlags{});
  QCOMPARE(save.windowTitle(), QString("Сохранение техпроцесса"));
  QVERIFY(!Find<QCheckBox>(&save, "norming"));
  QCOMPARE(Find<QLineEdit>(&save, "nameEdit")->text(), QString("P1"));
}

void TstWorkstation::enterInTheNameFieldAccepts_data() {
  QTest::addColumn<int>("mode");
  QTest::newRow("create") << int(TPlanNameForm::Mode::Create);
  QTest::newRow("save as") << int(TPlanNameForm::Mode::SaveAs);
}

void TstWorkstation::enterInTheNameFieldAccepts() {
  QFETCH(int, mode);
  TPlanNameForm form(TPlanNameForm::Mode(mode), PathFromQ(PlansDir()), {}, PlanFlags{});
  QVERIFY(ShowActive(&form));
  auto* name = Find<QLineEdit>(&form, "nameEdit");
  QVERIFY(name->hasFocus());
  name->setText("VAL9");
  QTest::keyClick(name, Qt::Key_Return);
  QCOMPARE(form.result(), int(QDialog::Accepted));
  QVERIFY(!form.isVisible());
  QCOMPARE(PathToQ(form.Choice().name), QString("VAL9"));
}

void TstWorkstation::createPlanThroughMainForm() {
  TMainForm form;
  form.Start({});
  QVERIFY(ShowActive(&form));
  QVERIFY(!form.MainEditor());
  QVERIFY(!form.Command(PlanCommand::Save)->isEnabled());
  QVERIFY(!form.Command(PlanCommand::Close)->isEnabled());

  bool dialogSeen = false;
  OnNextModal([&](QWidget* modal) {
    dialogSeen = modal->windowTitle() == "Создание техпроцесса";
    Find<QLineEdit>(modal, "nameEdit")->setText("NEWPLAN");
    Find<QCheckBox>(modal, "regimes")->setChecked(false);
    Find<QPushButton>(modal, "OK")->click();
  });
  form.Command(PlanCommand::Create)->trigger();
  QVERIFY(dialogSeen);
  QVERIFY(env_->ErrorTexts().isEmpty());

  const QString planDir = PlansDir() + "/NEWPLAN.KM3/";
  QVERIFY(QFileInfo::exists(planDir + "NEWPLAN.KTP"));
  QVERIFY(Plan().open);
  QCOMPARE(Plan().options.regimes, 0);
  QCOMPARE(Plan().options.norming, 1);

  const QString log = ProtocolText(planDir + "NEWPLAN.LOG");
  QVERIFY2(log.contains("Начало сеанса проектирования: "), qPrintable(log));
  QVERIFY(log.contains("Путь к базе данных: " + demoDb_ + "/"));
  QVERIFY(log.contains("Создан новый технологический процесс"));
  // The master starts with the common data; once they are closed it goes on
  // to the operations of the new plan, with the main editor waiting behind.
  QVERIFY(log.contains("----------- Ввод и редактирование общих данных ----------"));
  QCOMPARE(form.Shell().Stage(), int(kStagePlanOpened));
  QVERIFY(form.Command(PlanCommand::Create)->isEnabled());
  QVERIFY(form.CommonData() && form.CommonData()->RequestClose());
  QVERIFY(ProtocolText(planDir + "NEWPLAN.LOG")
              .contains("------------ Выбор и редактирование операций ------------"));
  QVERIFY(!log.contains("недоступен в этой версии"));

  TMainEditForm* editor = form.MainEditor();
  QVERIFY(editor);
  QVERIFY(editor->isHidden());
  TOpEditForm* operations = form.OperationsEditor();
  QVERIFY(operations);
  QVERIFY(!operations->isHidden());
  QCOMPARE(operations->geometry(), form.centralWidget()->rect());
  QCOMPARE(form.Shell().Stage(), int(kStageMasterOperations));
  QVERIFY(form.Command(PlanCommand::Close)->isEnabled());
  QVERIFY(!form.Command(PlanCommand::Save)->isEnabled());

  // The profile follows the new plan and its flags.
  const ProfileSettings profile = ReadProfile(ProfileReader::Workstation);
  QCOMPARE(PathToQ(profile.tpPath), PlansDir() + "/NEWPLAN");
  QCOMPARE(profile.regimes, false);
  QCOMPARE(profile.normFlag, true);

  // Exit closes the unmodified plan without a question.
  QVERIFY(form.close());
  QVERIFY(!Plan().open);
  QVERIFY(env_->ShownTexts().isEmpty());
  QVERIFY(ProtocolText(planDir + "NEWPLAN.LOG").contains("Конец сеанса проектирования: "));
}

void TstWorkstation::aPlanThatCannotBeOpenedForWritingAbandonsOnlyTheOpen_data() {
  QTest::addColumn<bool>("lockHeld");
  // Another workstation holds the plan file.
  QTest::newRow("open elsewhere") << true;
  // Access refused (a directory under the file's name; modes do not stop root).
  QTest::newRow("access refused") << false;
}

void TstWorkstation::aPlanThatCannotBeOpenedForWritingAbandonsOnlyTheOpen() {
  QFETCH(bool, lockHeld);
  const QString planDir = PlansDir() + "/" + kDemoPlan + ".KM3";
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", planDir));
  const QString planFile = planDir + "/" + kDemoPlan + ".KTP";
  int held = -1;
  if (lockHeld) {
    int code = 0;
    held = OpenLocked(PathFromQ(planFile), ShareMode::Exclusive, false, code);
    QVERIFY(held >= 0);
  } else {
    QVERIFY(QFile::remove(planFile));
    QVERIFY(QDir().mkdir(planFile));
  }

  TMainForm form;
  QSignalSpy started(&form, &TMainForm::startupFinished);
  form.Start({PathFromQ(PlansDir()), kDemoPlan});
  QVERIFY(ShowActive(&form));
  QVERIFY(started.count() == 1 || started.wait());
  if (held >= 0) ::close(held);
  QCOMPARE(env_->ErrorTexts(), QStringList{"1500 -- Невозможно открыть техпроцесс: " + planFile});
  QVERIFY(!Plan().open);
  QCOMPARE(form.Shell().Stage(), int(kStageNoPlan));
  QVERIFY(form.isVisible());
  QVERIFY(form.Command(PlanCommand::Open)->isEnabled());
}

void TstWorkstation::closingModifiedPlan() {
  const QString planDir = PlansDir() + "/" + kDemoPlan + ".KM3";
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", planDir));
  const QString planFile = planDir + "/" + kDemoPlan + ".KTP";
  const QByteArray before = FileBytes(planFile);

  TMainForm form;
  QSignalSpy started(&form, &TMainForm::startupFinished);
  form.Start({PathFromQ(PlansDir()), kDemoPlan});
  QVERIFY(ShowActive(&form));
  QVERIFY(started.count() == 1 || started.wait());
  QVERIFY(Plan().open);
  QVERIFY(form.CommonData() && form.CommonData()->RequestClose());
  TMainEditForm* editor = form.MainEditor();
  QVERIFY(editor);

  // A change: the first transition goes.
  MainEditModel& model = editor->Model();
  int row = 0;
  while (row < model.RowCount() && model.RowItem(row).code != kCodeTransition) ++row;
  QVERIFY(row < model.RowCount());
  model.SetCurrentRow(row);
  env_->dialogs.answers = {Answer::Yes};
  QVERIFY(form.windowTitle().endsWith(QString("[%1][*]").arg(kDemoPlan)));
  editor->DeleteCommand();
  QVERIFY(Plan().modified);
  QVERIFY(form.Command(PlanCommand::Save)->isEnabled());
  // The caption marks the unsaved change.
  QVERIFY(form.isWindowModified());

  // Cancel in the save question: the exit is cancelled, the plan stays.
  env_->dialogs.answers = {Answer::Cancel};
  QVERIFY(!form.close());
  QVERIFY(Plan().open);
  QCOMPARE(form.MainEditor(), editor);
  QCOMPARE(env_->dialogs.shown.back().text,
           W("Технологический процесс был изменён. Сохранить изменения?"));

  // Ctrl+X: Cancel abandons the exit after one question.
  SetTerminateHandler(EndApplication);
  const size_t asked = env_->dialogs.shown.size();
  env_->dialogs.answers = {Answer::Cancel, Answer::Cancel};
  QTimer::singleShot(0, &form, [] {
    ExitProgram();
    QCoreApplication::exit(5);
  });
  const int rc = QApplication::exec();
  SetTerminateHandler(nullptr);
  QCOMPARE(rc, 5);
  QCOMPARE(env_->dialogs.shown.size(), asked + 1);
  QVERIFY(Plan().open);
  QVERIFY(form.isVisible());

  // No: closed without saving.
  env_->dialogs.answers = {Answer::No};
  form.Command(PlanCommand::Close)->trigger();
  QVERIFY(!Plan().open);
  QVERIFY(!form.MainEditor());
  QCOMPARE(form.Shell().Stage(), int(kStageNoPlan));
  QVERIFY(!form.isWindowModified());
  QVERIFY(!form.Command(PlanCommand::Close)->isEnabled());
  QCOMPARE(FileBytes(planFile), before);
  const QString log = ProtocolText(planDir + "/" + kDemoPlan + ".LOG");
  const qsizetype notSaved =
      log.lastIndexOf("--------- Результаты проектирования НЕ СОХРАНЕНЫ --------");
  QVERIFY2(notSaved > 0, qPrintable(log));
  QVERIFY(log.indexOf("Конец сеанса проектирования: ", notSaved) > notSaved);
  QVERIFY(form.close());
}

void TstWorkstation::endingTheDesignClosesThePlanAfterTheNotification() {
  QVERIFY(
      CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", PlansDir() + "/" + kDemoPlan + ".KM3"));
  TMainForm form;
  QSignalSpy started(&form, &TMainForm::startupFinished);
  form.Start({PathFromQ(PlansDir()), kDemoPlan});
  QVERIFY(ShowActive(&form));
  QVERIFY(started.count() == 1 || started.wait());
  QCOMPARE(form.Shell().Stage(), int(kStagePlanOpened));
  QVERIFY(form.CommonData() && form.CommonData()->RequestClose());
  QCOMPARE(form.Shell().Stage(), int(kStageMainEditor));

  env_->dialogs.answers = {Answer::No};
  form.Shell().Notify(kNotifyEndDesign);
  // Not inside the notification: the plan is still open and nothing was
  // asked when it returns.
  QVERIFY(Plan().open);
  QVERIFY(env_->ShownTexts().isEmpty());
  QTRY_VERIFY(!Plan().open);
  QCOMPARE(form.Shell().Stage(), int(kStageNoPlan));
  QVERIFY(!form.MainEditor());
  // At most the save question (the plan took the profile's options when opened).
  QVERIFY(env_->ShownTexts().size() <= 1);
}

void TstWorkstation::helpAndAbout() {
  TMainForm form;
  form.Start({});
  form.resize(700, 580);
  form.move(form.screen()->availableGeometry().center() - QPoint(350, 290));
  QVERIFY(ShowActive(&form));

  // The help page in a browser; the index is a section further down.
  form.Command(PlanCommand::HelpContents)->trigger();
  QTextBrowser* help = form.HelpBrowser();
  QVERIFY(help);
  QVERIFY(env_->ErrorTexts().isEmpty());
  QVERIFY(help->isVisible());
  QVERIFY(help->toPlainText().contains("Главный редактор технологического процесса"));
  const int top = help->verticalScrollBar()->value();
  form.Command(PlanCommand::HelpIndex)->trigger();
  QVERIFY(help->verticalScrollBar()->value() > top);
  // Over the window it helps, whole on the screen even when that window is
  // near the screen's edge; Escape closes it.
  QWidget* helpWindow = help->window();
  const QRect screen = form.screen()->availableGeometry();
  // (Within the frame's width: the frame is known only once shown.)
  const QPoint offCentre = helpWindow->frameGeometry().center() - form.frameGeometry().center();
  QVERIFY(offCentre.manhattanLength() <= 16);
  QVERIFY(screen.contains(helpWindow->frameGeometry()));
  QVERIFY(ShowActive(helpWindow));
  QTest::keyClick(help, Qt::Key_Escape);
  QVERIFY(!helpWindow->isVisible());
  form.Command(PlanCommand::HelpContents)->trigger();
  QVERIFY(helpWindow->isVisible());
  helpWindow->close();
  delete helpWindow;  // placed again when next opened
  form.move(screen.bottomRight() - QPoint(150, 150));
  form.Command(PlanCommand::HelpContents)->trigger();
  QVERIFY(form.HelpBrowser());
  QVERIFY(screen.contains(form.HelpBrowser()->window()->frameGeometry()));
  form.HelpBrowser()->window()->close();

  QStringList lines;
  OnNextModal([&](QWidget* modal) {
    lines << modal->windowTitle();
    for (const char* name : {"systemLabel", "versionLabel", "buildLabel"})
      lines << Find<QLabel>(modal, name)->text();
    qobject_cast<QPushButton*>(FindByText(modal, "Закрыть"))->click();
  });
  form.Command(PlanCommand::About)->trigger();
  QCOMPARE(lines, (QStringList{"О программе", "САПР ТП \"СОВИР\" для Windows", "Версия 1.2",
                               "Редакция 70"}));
}

bool TstWorkstation::StartOnDemoShaft(TMainForm& form) {
  if (!CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", PlansDir() + "/" + kDemoPlan + ".KM3"))
    return false;
  QSignalSpy started(&form, &TMainForm::startupFinished);
  form.Start({PathFromQ(PlansDir()), kDemoPlan});
  if (!ShowActive(&form) || !(started.count() == 1 || started.wait())) return false;
  return form.CommonData() && form.CommonData()->RequestClose() &&
         form.Shell().Stage() == kStageMainEditor;
}

// "Мастер проектирования" in the main editor: the operations editor again,
// as the master's first step after the common data.
void TstWorkstation::theMasterRestartsAtTheOperations() {
  TMainForm form;
  QVERIFY(StartOnDemoShaft(form));
  QAction* master = form.MainEditor()->Action(MainEditCommand::CallMaster);
  QVERIFY(master->isEnabled());
  master->trigger();
  QTRY_VERIFY(form.OperationsEditor() && !form.OperationsEditor()->isHidden());
  QCOMPARE(form.Shell().Stage(), int(kStageMasterOperations));
  QVERIFY(form.MainEditor()->isHidden());
  env_->dialogs.answers = {Answer::No};
  QVERIFY(form.close());
}

// "Вставить" (F3) on a transition line: the transitions editor of its
// operation, in insert mode; on a Р line nothing.
void TstWorkstation::insertingOnATransitionOpensTheTransitionsEditor() {
  TMainForm form;
  QVERIFY(StartOnDemoShaft(form));
  TMainEditForm* main = form.MainEditor();
  QVERIFY(main && !main->isHidden());
  auto rowOf = [&](uint8_t code) {
    for (int row = 0; row < main->Model().RowCount(); ++row)
      if (main->Model().RowItem(row).code == code) return row;
    return -1;
  };
  const int regime = rowOf(kCodeRegimes), transition = rowOf(kCodeTransition);
  QVERIFY(regime > 0 && transition > 0);
  main->List()->setFocus();
  main->List()->setCurrentItem(main->List()->topLevelItem(regime));
  QVERIFY(!main->Action(MainEditCommand::NewLineAction)->isEnabled());
  main->List()->setCurrentItem(main->List()->topLevelItem(transition));
  QVERIFY(main->Action(MainEditCommand::NewLineAction)->isEnabled());
  QTest::keyClick(main->List(), Qt::Key_F3);
  QTRY_VERIFY(form.TransitionsEditor());
  QCOMPARE(form.Shell().Stage(), int(kStageTransitionsFromEditor));
  QVERIFY(main->isHidden());
  env_->dialogs.answers = {Answer::No};
  QVERIFY(form.close());
}

QTEST_MAIN(TstWorkstation)
#include "tst_workstation.moc"
