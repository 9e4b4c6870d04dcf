// The operations editor driven by keys: on a new plan of the demo database
// three operations taken from the menu and one renamed, the editor closed
// with "yes" (the plan's lines hold them in order with their numbers), the
// design master's automatic equipment selection gives each a machine, and
// the plan saved and opened again holds the same; and the editor opened
// from the main editor's insert.
#include <QDir>
#include <QTest>
#include <memory>

#include "foundation/cp1251.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovform.h"
#include "gui/sovlistview.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/core/shell.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"
#include "workstation/opedit_form.h"

using namespace sovir;
using namespace sovir::test;

class TstOpEdit : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void cleanupTestCase();

  void threeOperationsFromTheMenu();
  void insertOnAnOperationLineOfTheMainEditor();

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  std::unique_ptr<TMainForm> form_;
  QString demoPlans_;

  static QStringList OperationsWithEquipment();
};

void TstOpEdit::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoPlans_ = demo.plans;
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demo.db + "/"));
}

void TstOpEdit::cleanup() {
  env_->dialogs.defaultAnswer = Answer::No;
  form_.reset();
  QVERIFY(!Plan().open);
}

void TstOpEdit::cleanupTestCase() {
  env_.reset();
}

void TstOpEdit::threeOperationsFromTheMenu() {
  env_->Reset();
  QDir(env_->Path("plans")).removeRecursively();
  QVERIFY(QDir().mkpath(env_->Path("plans")));
  form_ = std::make_unique<TMainForm>();
  form_->resize(1200, 700);
  form_->Start({});
  QVERIFY(ShowActive(form_.get()));
  QVERIFY(CreatePlanFiles(env_->NativePath("plans") + "/", "NEW"));
  QVERIFY(OpenPlan(env_->NativePath("plans") + "/", "NEW", false));
  // The design master's first step, the common data, ends at once.
  QVERIFY(form_->CommonData() && form_->CommonData()->RequestClose());

  // The master's operations step: the editor with the menu in focus.
  TOpEditForm* editor = form_->OperationsEditor();
  QVERIFY(editor);
  QCOMPARE(form_->Shell().Stage(), int(kStageMasterOperations));
  TSovTreeView* tree = editor->Tree();
  QTRY_VERIFY(tree->hasFocus());
  QCOMPARE(editor->List()->topLevelItemCount(), 1);

  auto key = [tree](Qt::Key k) { QTest::keyClick(tree, k); };
  key(Qt::Key_Home);
  key(Qt::Key_Right);  // "Заготовительные"
  key(Qt::Key_Down);
  QCOMPARE(tree->currentItem()->text(0), QStringLiteral("(8810)Заготовительная"));
  key(Qt::Key_Return);
  key(Qt::Key_Down);  // "Механическая обработка"
  key(Qt::Key_Right);
  key(Qt::Key_Down);
  key(Qt::Key_Return);  // 4110
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  QCOMPARE(tree->currentItem()->text(0), QStringLiteral("(4120)Сверлильная"));
  key(Qt::Key_Return);
  QCOMPARE(editor->List()->topLevelItemCount(), 4);
  QCOMPARE(editor->List()->topLevelItem(3)->text(3), QStringLiteral("0015"));
  QVERIFY(!Plan().modified);  // nothing reaches the plan before closing

  // Enter on the first row edits it in the one-line panel.
  TSovListView* list = editor->List();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_Down);
  bool panelSeen = false;
  OnNextModal([&panelSeen](QWidget* panel) {
    panelSeen = true;
    auto* name = Find<TSovEdit>(panel, "NaimEdit");
    QVERIFY(name);
    name->setText(QStringLiteral("Заготовка"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  QTest::keyClick(list, Qt::Key_Return);
  QVERIFY(panelSeen);
  QVERIFY(list->topLevelItem(1)->text(4).contains(QStringLiteral("Заготовка")));

  env_->dialogs.answers = {Answer::Yes};
  // The equipment selection that follows asks what the part data would
  // hold (the blank's diameter, the part's diameter and length), and offers
  // the machines of the operations taken only from their list.
  env_->dialogs.values = {"60", "55", "200"};
  env_->dialogs.choices = {0, 0};
  QTest::keyClick(list, Qt::Key_Escape);
  QTRY_VERIFY(!form_->OperationsEditor());

  QStringList route, names;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    ValueBlock b;
    if (l->kind != kOperationKind) continue;
    QVERIFY(ReadLineBlock(l, b));
    route
        << QString("%1:%2").arg(AsInteger(*FindEntry(b, 1961))).arg(AsInteger(*FindEntry(b, 102)));
    names << ToQ(AsText(*FindEntry(b, 2040)));
  }
  QCOMPARE(route, QStringList({"5:8810", "10:4110", "15:4120"}));
  QCOMPARE(names, QStringList({"Заготовка", "Токарная", "Сверлильная"}));
  // The master goes on with the automatic equipment selection for the whole
  // plan (its progress window has come and gone), then shows the operations
  // and equipment view.
  QTRY_COMPARE(form_->Shell().Stage(), int(kStageMasterEquipment));
  QVERIFY(form_->MainEditor() && !form_->MainEditor()->isHidden());
  QVERIFY(env_->ShownTexts().contains(
      QStringLiteral("Автоматизированный выбор оборудования закончен")));
  QVERIFY(env_->dialogs.values.empty() && env_->dialogs.choices.empty());
  const QStringList chosen = OperationsWithEquipment();
  QCOMPARE(chosen, QStringList({"5:8810:Заготовка|85-01 8535", "10:4110:Токарная|16-01 16К20",
                                "15:4120:Сверлильная|21-01 2Н135"}));

  // Saved, closed and opened again, the plan holds the same.
  SavePlan();
  QVERIFY(!Plan().modified);
  form_.reset();
  QVERIFY(!Plan().open);
  QVERIFY(OpenPlan(env_->NativePath("plans") + "/", "NEW", false));
  QCOMPARE(OperationsWithEquipment(), chosen);
  ClosePlanFiles();
}

// "number:code:name|equipment code equipment name" per operation of the
// open plan.
QStringList TstOpEdit::OperationsWithEquipment() {
  QStringList out;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kOperationKind) continue;
    ValueBlock op, eq;
    if (!ReadLineBlock(l, op) || !l->next || !ReadLineBlock(l->next, eq)) return {"unreadable"};
    auto text = [](const ValueBlock& b, uint16_t code) {
      auto v = FindEntry(b, code);
      return v ? ToQ(AsText(*v)) : QString();
    };
    out << QString("%1:%2:%3|%4 %5")
               .arg(AsInteger(*FindEntry(op, 1961)))
               .arg(AsInteger(*FindEntry(op, 102)))
               .arg(text(op, 2040), text(eq, 2045), text(eq, 2046))
               .trimmed();
  }
  return out;
}

// "Вставить" (F3) on the second operation's line opens the editor there, in
// insert mode; closing it unchanged brings the main editor back as it was.
void TstOpEdit::insertOnAnOperationLineOfTheMainEditor() {
  env_->Reset();
  const QString plans = env_->Path("plans");
  QDir(plans).removeRecursively();
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
  form_ = std::make_unique<TMainForm>();
  form_->resize(1200, 700);
  form_->Start({});
  QVERIFY(ShowActive(form_.get()));
  QVERIFY(OpenPlan(env_->NativePath("plans") + "/", kDemoPlan, false));
  // The design master's first step, the common data, ends at once.
  QVERIFY(form_->CommonData() && form_->CommonData()->RequestClose());
  TMainEditForm* main = form_->MainEditor();
  QVERIFY(main && !main->isHidden());
  const int rows = main->Model().RowCount();
  int second = -1, seen = 0;
  for (int row = 0; row < rows && second < 0; ++row)
    if (main->Model().RowItem(row).code == kCodeOperation && seen++ == 1) second = row;
  QVERIFY(second > 0);
  main->List()->setFocus();
  main->Model().SetCurrentRow(second + 1);  // its document line
  QTest::keyClick(main->List(), Qt::Key_F3);

  TOpEditForm* editor = form_->OperationsEditor();
  QVERIFY(editor);
  QVERIFY(main->isHidden());
  QCOMPARE(form_->Shell().Stage(), int(kStageOperationsFromEditor));
  QCOMPARE(editor->Model().Current(), 2);
  QVERIFY(editor->Model().InsertMode());
  QTest::keyClick(editor->Tree(), Qt::Key_Escape);
  QTRY_VERIFY(!form_->OperationsEditor());
  QVERIFY(env_->ShownTexts().isEmpty());  // nothing changed: no question
  QCOMPARE(form_->Shell().Stage(), int(kStageMainEditor));
  QVERIFY(!main->isHidden() && main->isEnabled());
  QCOMPARE(main->Model().RowCount(), rows);
  QCOMPARE(main->Model().CurrentRow(), second + 1);
}

QTEST_MAIN(TstOpEdit)
#include "tst_opedit.moc"
