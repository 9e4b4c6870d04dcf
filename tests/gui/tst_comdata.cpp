// The common data editor on a copy of the demo plan: it is the design
// master's first step; a field typed and left is in the plan's block, an
// invalid one says 262 and keeps the focus; F5 hands the editor's texts to
// the blank selection and shows what it wrote; F4 hands over to the main
// editor, whose "Общие данные" (Alt+M) opens the editor again.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "foundation/cp1251.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/core/shell.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"

using namespace sovir;
using namespace sovir::test;

class TstComData : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void typedFieldsReachThePlan();

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  QString demoDb_, demoPlans_;
};

void TstComData::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstComData::cleanupTestCase() {
  BlankSelectionHook() = nullptr;
  env_.reset();
}

namespace {

// The value of a concept in the plan's title block as written back.
std::optional<Value> TitleValue(uint16_t code) {
  SaveAllContexts();
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kTitleKind) continue;
    ValueBlock b;
    if (!ReadLineBlock(l, b)) return std::nullopt;
    return FindEntry(b, code);
  }
  return std::nullopt;
}

void Leave(QWidget* from, QWidget* to) {
  from->setFocus(Qt::TabFocusReason);
  QVERIFY(from->hasFocus());
  to->setFocus(Qt::TabFocusReason);
}

}  // namespace

void TstComData::typedFieldsReachThePlan() {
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

  // The master starts with the common data.
  TComDataForm* editor = form->CommonData();
  QVERIFY(editor);
  QCOMPARE(form->Shell().Stage(), int(kStagePlanOpened));
  QCOMPARE(editor->windowTitle(), QStringLiteral("Ввод и редактирование общих данных"));
  QCOMPARE(editor->Pages()->count(), 2);
  QVERIFY(form->MainEditor()->isHidden());

  auto* name = qobject_cast<QLineEdit*>(editor->Field("NaimDetEnter"));
  auto* count = qobject_cast<QLineEdit*>(editor->Field("KolDetEnter"));
  auto* designation = editor->Field("ObDetEnter");
  QVERIFY(name && count && designation);
  name->setFocus(Qt::TabFocusReason);
  name->setText(QStringLiteral("Вал ступенчатый"));
  designation->setFocus(Qt::TabFocusReason);
  std::optional<Value> stored = TitleValue(2007);
  QVERIFY(stored);
  QCOMPARE(ToQ(stored->TextPart()), QStringLiteral("Вал ступенчатый"));

  // An invalid count: 262, the focus stays, nothing stored.
  const std::optional<Value> before = FindInContexts(76);
  count->setFocus(Qt::TabFocusReason);
  count->selectAll();
  QTest::keyClicks(count, QStringLiteral("x2"));
  designation->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(count->hasFocus());
  QVERIFY(env_->ErrorTexts().join('\n').contains(
      QStringLiteral("Неверный формат числа или недопустимое значение")));
  QCOMPARE(FindInContexts(76).has_value(), before.has_value());
  count->setText(QStringLiteral("3"));
  Leave(count, designation);
  QCOMPARE(FindInContexts(76)->IntegerPart(), 3);

  // F5: the selection gets the texts shown; the fields show what it wrote.
  QStringList asked;
  BlankSelectionHook() = [&](const std::string& kind, const std::string& blank,
                             const std::string& text) {
    asked << ToQ(kind) << ToQ(blank) << ToQ(text);
    RemoveConcept(2019);
    StoreConceptAt(2019, Value::Text(W("Сталь")), kPartDataKind);
    return true;
  };
  auto* kindName = qobject_cast<QLineEdit*>(editor->Field("VidMatEnter"));
  QVERIFY(kindName);
  kindName->setText(QStringLiteral("Чугун"));
  QTest::keyClick(designation, Qt::Key_F5);
  QCOMPARE(asked.size(), 3);
  QCOMPARE(asked[0], QStringLiteral("Чугун"));
  QCOMPARE(kindName->text(), QStringLiteral("Сталь"));

  // F4: the plan has operations, so the main editor takes over.
  QTest::keyClick(designation, Qt::Key_F4);
  QTRY_VERIFY(!form->CommonData());
  QCOMPARE(form->Shell().Stage(), int(kStageMainEditor));
  QVERIFY(!form->MainEditor()->isHidden());

  // "Общие данные" from the main editor, and back.
  form->MainEditor()->UpdateCommands();
  QAction* comDat = form->MainEditor()->Action(MainEditCommand::ComDatAction);
  QVERIFY(comDat->isEnabled());
  comDat->trigger();
  editor = form->CommonData();
  QVERIFY(editor);
  QCOMPARE(form->Shell().Stage(), int(kStageCommonDataFromEditor));
  QVERIFY(form->Command(PlanCommand::SaveAs)->isEnabled());
  QVERIFY(editor->RequestClose());
  QTRY_VERIFY(!form->CommonData());
  QCOMPARE(form->Shell().Stage(), int(kStageMainEditor));

  BlankSelectionHook() = nullptr;
  form.reset();
}

QTEST_MAIN(TstComData)
#include "tst_comdata.moc"
