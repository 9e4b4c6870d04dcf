// The equipment dialog on the demo plan (a copy): an operation whose
// equipment was removed gets it back with "Выбор первого подходящего
// оборудования" and "Принять", through F9 on its Д line; the dialog's
// fields and the main editor's line show the item, and the plan has it.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "refdb/concept_codes.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/equipment_form.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"

using namespace sovir;
using namespace sovir::test;

class TstEquipment : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void firstSuitableAcceptedShowsInTheFieldsAndTheLine();

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  QString demoDb_, demoPlans_;
};

void TstEquipment::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstEquipment::cleanupTestCase() {
  env_.reset();
}

void TstEquipment::firstSuitableAcceptedShowsInTheFieldsAndTheLine() {
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demoDb_ + "/"));
  const QString plans = env_->Path("plans");
  QDir(plans).removeRecursively();
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
  auto form = std::make_unique<TMainForm>();
  form->resize(1200, 700);
  form->Start({});
  QVERIFY(ShowActive(form.get()));
  QVERIFY(OpenPlan(env_->NativePath("plans"), kDemoPlan, false));
  TMainEditForm* editor = form->MainEditor();
  QVERIFY(editor);
  MainEditModel& model = editor->Model();

  // The grinding operation (0030) loses its equipment.
  PlanLine* grinding = nullptr;
  for (PlanLine* l = Plan().first; l && !grinding; l = l->next) {
    if (l->kind != kOperationKind) continue;
    ValueBlock b;
    QVERIFY(ReadLineBlock(l, b));
    auto number = FindEntry(b, concepts::kOperationNumber);
    if (number && AsInteger(*number) == 30) grinding = l;
  }
  QVERIFY(grinding && grinding->next && grinding->next->kind == kEquipmentKind);
  {
    LineFrame header(grinding);
    LineFrame second(grinding->next);
    ClearFrame(kEquipmentKind);
  }
  model.ReplaceLines(grinding->next);
  form->ShowMainEditor(false, false);
  int row = -1;
  for (int r = 0; r < model.RowCount() && row < 0; ++r)
    if (model.RowItem(r).code == kCodeEquipment && model.RowItem(r).source == grinding->next)
      row = r;
  QVERIFY(row >= 0);
  QVERIFY(!editor->RowText(row).contains("3М151"));
  model.SetCurrentRow(row);
  editor->UpdateCommands();
  QVERIFY(editor->Action(MainEditCommand::F9Action)->isEnabled());

  QString caption, codeShown, nameShown;
  OnNextModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    auto* first = Find<QPushButton>(modal, "FIRST");
    QVERIFY(first);
    QTest::mouseClick(first, Qt::LeftButton);
    codeShown = Find<QLineEdit>(modal, "code")->text();
    nameShown = Find<QLineEdit>(modal, "name")->text();
    QTest::mouseClick(Find<QPushButton>(modal, "OK"), Qt::LeftButton);
  });
  editor->EquipmentCommand();
  QCOMPARE(caption, QStringLiteral("Круглошлифовальная"));
  QCOMPARE(codeShown, QStringLiteral("31-01"));
  QCOMPARE(nameShown, QStringLiteral("3М151"));
  QVERIFY(env_->ShownTexts().contains(QStringLiteral("Оборудование выбрано.")));
  QVERIFY(env_->ErrorTexts().isEmpty());

  // The Д line shows the item again, and the plan holds its key.
  QVERIFY(editor->RowText(row).contains("31-01"));
  QVERIFY(editor->RowText(row).contains("3М151"));
  ValueBlock b;
  QVERIFY(ReadLineBlock(grinding->next, b));
  auto key = FindEntry(b, concepts::kEquipmentKey);
  QVERIFY(key);
  QCOMPARE(AsLong(*key), int64_t{20301001});
  QVERIFY(Plan().modified);
  form.reset();
}

QTEST_MAIN(TstEquipment)
#include "tst_equipment.moc"
