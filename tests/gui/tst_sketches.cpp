// The sketch manager and the information views opened from the main editor
// on the demo plan (a copy): a new sheet made from the template and handed
// to the sketch program, and F4 on a Д row.
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"

using namespace sovir;
using namespace sovir::test;

class TstSketches : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void newSheetFromTheMainEditor();
  void equipmentInformation();

 private:
  TMainEditForm* Editor() const { return form_->MainEditor(); }
  MainEditModel& Model() const { return Editor()->Model(); }
  // Makes the first row with the code current.
  void GoTo(uint8_t code);
  QStringList ListRows(QListWidget* list) const;

  std::unique_ptr<GuiTestEnvironment> env_;
  std::unique_ptr<TMainForm> form_;
  QString demoDb_, demoPlans_;
};

void TstSketches::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstSketches::init() {
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demoDb_ + "/"));
  const std::string options(kOptionsKey);
  QFile templ(env_->Path("template.dwg"));
  QVERIFY(templ.open(QIODevice::WriteOnly));
  templ.write("template");
  templ.close();
  WriteProfileValue(options, "DraftView", std::string_view("/bin/true -open %"));
  WriteProfileValue(options, "DraftTemplate", std::string_view(env_->NativePath("template.dwg")));
  WriteProfileValue(options, "DraftExtension", std::string_view("dwg"));
  const QString plans = env_->Path("plans");
  QDir(plans).removeRecursively();
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
  form_ = std::make_unique<TMainForm>();
  form_->resize(1200, 700);
  form_->Start({});
  QVERIFY(ShowActive(form_.get()));
  QVERIFY(OpenPlan(env_->NativePath("plans"), kDemoPlan, false));
  // The design master's first step, the common data, ends at once.
  QVERIFY(form_->CommonData() && form_->CommonData()->RequestClose());
  QVERIFY(Editor() && !Editor()->isHidden());
}

void TstSketches::cleanup() {
  env_->dialogs.defaultAnswer = Answer::No;
  form_.reset();
}

void TstSketches::cleanupTestCase() {
  env_.reset();
}

void TstSketches::GoTo(uint8_t code) {
  for (int row = 0; row < Model().RowCount(); ++row)
    if (Model().RowItem(row).code == code) {
      Model().SetCurrentRow(row);
      Editor()->RefreshRows();
      Editor()->UpdateCommands();
      return;
    }
  QFAIL("no such row");
}

QStringList TstSketches::ListRows(QListWidget* list) const {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

void TstSketches::newSheetFromTheMainEditor() {
  GoTo(kCodeOperation);
  const QString number = QString::fromStdString(Model().CurrentItem()->text.substr(13, 4));
  QAction* draft = Editor()->Action(MainEditCommand::DraftAction);
  QVERIFY(draft->isEnabled());
  const QString sheet = env_->Path("plans") + "/" + kDemoPlan + ".KM3/" + number + "-1.dwg";
  QVERIFY(!QFile::exists(sheet));

  QString caption, operation;
  QStringList before, after;
  OnNextModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    operation = Find<QWidget>(modal, "operationText")->property("text").toString();
    auto* list = Find<QListWidget>(modal, "sheetList");
    before = ListRows(list);
    list->setCurrentRow(0);
    Find<QPushButton>(modal, "showButton")->click();
    after = ListRows(list);
    Find<QPushButton>(modal, "closeButton")->click();
  });
  draft->trigger();
  QCOMPARE(caption, QStringLiteral("Просмотр/редактирование эскиза к операции"));
  QVERIFY2(operation.startsWith(number + " - "), qPrintable(operation));
  QCOMPARE(before, QStringList{QStringLiteral("Лист 1 (новый)")});
  QCOMPARE(after, (QStringList{QStringLiteral("Лист 1"), QStringLiteral("Лист 2 (новый)")}));
  QFile made(sheet);
  QVERIFY(made.open(QIODevice::ReadOnly));
  QCOMPARE(made.readAll(), QByteArray("template"));
  QVERIFY2(env_->ErrorTexts().isEmpty(), qPrintable(env_->ErrorTexts().join("; ")));
}

void TstSketches::equipmentInformation() {
  GoTo(kCodeEquipment);
  QAction* info = Editor()->Action(MainEditCommand::InfoAction);
  QVERIFY(info->isEnabled());
  QString caption, text;
  bool closedByEscape = false;
  OnNextModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    text = Find<QPlainTextEdit>(modal, "infoText")->toPlainText();
    QTest::keyClick(modal, Qt::Key_Escape);
    closedByEscape = !modal->isVisible();
    if (!closedByEscape) Find<QPushButton>(modal, "closeButton")->click();
  });
  info->trigger();
  QCOMPARE(caption, QStringLiteral("Информация по оборудованию"));
  QVERIFY2(text.contains(QStringLiteral(" = \"")), qPrintable(text));
  QVERIFY(text.startsWith(QLatin1Char('(')));
  QVERIFY(closedByEscape);
}

QTEST_MAIN(TstSketches)
#include "tst_sketches.moc"
