// The equipment selection on the demo plan (a copy), for an operation whose
// equipment was removed: the dialog through F9 on its Д line ("Выбор
// первого подходящего оборудования", "Принять"), whose fields and the main
// editor's line then show the item; and the automatic run in its progress
// window, after which the shell hears that the step is done.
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
#include "workstation/comdata_form.h"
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
  void automaticRunInItsWindow();

 private:
  // Opens the demo plan in a new main window and removes the equipment of
  // the grinding operation (0030); returns that operation.
  PlanLine* OpenWithoutGrindingEquipment();
  std::unique_ptr<TMainForm> form_;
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

PlanLine* TstEquipment::OpenWithoutGrindingEquipment() {
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demoDb_ + "/"));
  const QString plans = env_->Path("plans");
  QDir(plans).removeRecursively();
  if (!CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"))
    return nullptr;
  form_ = std::make_unique<TMainForm>();
  form_->resize(1200, 700);
  form_->Start({});
  if (!ShowActive(form_.get()) || !OpenPlan(env_->NativePath("plans"), kDemoPlan, false))
    return nullptr;
  // The design master's first step, the common data, ends at once.
  if (!form_->CommonData() || !form_->CommonData()->RequestClose()) return nullptr;
  PlanLine* grinding = nullptr;
  for (PlanLine* l = Plan().first; l && !grinding; l = l->next) {
    if (l->kind != kOperationKind) continue;
    ValueBlock b;
    if (!ReadLineBlock(l, b)) return nullptr;
    auto number = FindEntry(b, concepts::kOperationNumber);
    if (number && AsInteger(*number) == 30) grinding = l;
  }
  if (!grinding || !grinding->next || grinding->next->kind != kEquipmentKind) return nullptr;
  {
    LineFrame header(grinding);
    LineFrame second(grinding->next);
    ClearFrame(kEquipmentKind);
  }
  form_->MainEditor()->Model().ReplaceLines(grinding->next);
  form_->ShowMainEditor(false, false);
  return grinding;
}

static int64_t EquipmentKeyOf(PlanLine* operation) {
  ValueBlock b;
  if (!ReadLineBlock(operation->next, b)) return -1;
  auto key = FindEntry(b, concepts::kEquipmentKey);
  return key ? AsLong(*key) : 0;
}

void TstEquipment::firstSuitableAcceptedShowsInTheFieldsAndTheLine() {
  PlanLine* grinding = OpenWithoutGrindingEquipment();
  QVERIFY(grinding);
  TMainEditForm* editor = form_->MainEditor();
  MainEditModel& model = editor->Model();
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
  QCOMPARE(EquipmentKeyOf(grinding), int64_t{20301001});
  QVERIFY(Plan().modified);
  form_.reset();
}

void TstEquipment::automaticRunInItsWindow() {
  PlanLine* grinding = OpenWithoutGrindingEquipment();
  QVERIFY(grinding);
  // As after the operations editor of the design master.
  form_->Shell().SetStage(kStageMasterOperations);
  QVERIFY(form_->RunEquipmentSelection());
  QVERIFY(env_->ShownTexts().contains(
      QStringLiteral("Автоматизированный выбор оборудования закончен")));
  QCOMPARE(EquipmentKeyOf(grinding), int64_t{20301001});
  const int item = form_->MainEditor()->Model().FirstItemOf(grinding->next);
  QVERIFY(item >= 0);
  QVERIFY(
      ToQ(form_->MainEditor()->Model().Items()[static_cast<size_t>(item)].text).contains("3М151"));
  // The end of the step reaches the shell afterwards, posted: the master
  // shows the operations and their equipment.
  QCOMPARE(form_->Shell().Stage(), int(kStageMasterOperations));
  QTRY_COMPARE(form_->Shell().Stage(), int(kStageMasterEquipment));
  form_.reset();
}

QTEST_MAIN(TstEquipment)
#include "tst_equipment.moc"
