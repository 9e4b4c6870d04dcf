// The transitions editor driven by keys: on a new plan of the demo
// database the design master's transitions step opens it for the operation
// taken, two transitions from the menu and a typed one are inserted,
// concretizing all fills the facing transition's size with the value the
// engineer gives (a second run finds nothing to do), the editor closed with
// "yes" writes them into the plan, and the plan saved and opened again
// holds the same.
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "foundation/cp1251.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "plan/block.h"
#include "plan/partmodel.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/core/shell.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"
#include "workstation/opedit_form.h"
#include "workstation/transedit_form.h"

using namespace sovir;
using namespace sovir::test;

class TstTransEdit : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void transitionsOfANewPlansOperation();

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  static QStringList Content();
};

void TstTransEdit::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demo.db + "/"));
  // The transitions' tools are not this test's: the master's last step,
  // the automatic tool selection, stays off.
  WriteProfileValue(std::string(kIntegratorKey), "SelectTools", false);
}

void TstTransEdit::cleanupTestCase() {
  env_.reset();
}

// The plan's lines from the first operation on: kind, and a transition's text.
QStringList TstTransEdit::Content() {
  QStringList out;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind < kOperationKind) continue;
    ValueBlock b;
    QString line = QString::number(l->kind);
    if (l->kind == kTransitionKind && ReadLineBlock(l, b))
      line += ":" + ToQ(AsText(*FindEntry(b, 2056)));
    out << line;
  }
  return out;
}

void TstTransEdit::transitionsOfANewPlansOperation() {
  env_->Reset();
  QDir(env_->Path("plans")).removeRecursively();
  QVERIFY(QDir().mkpath(env_->Path("plans")));
  auto form = std::make_unique<TMainForm>();
  form->resize(1200, 700);
  form->Start({});
  QVERIFY(ShowActive(form.get()));
  QVERIFY(CreatePlanFiles(env_->NativePath("plans") + "/", "NEW"));
  QVERIFY(OpenPlan(env_->NativePath("plans") + "/", "NEW", false));
  // The design master's first step, the common data, ends at once.
  QVERIFY(form->CommonData() && form->CommonData()->RequestClose());

  // The master's operations step: one turning operation.
  TOpEditForm* operations = form->OperationsEditor();
  QVERIFY(operations);
  TSovTreeView* opTree = operations->Tree();
  QTRY_VERIFY(opTree->hasFocus());
  for (Qt::Key k :
       {Qt::Key_Home, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down})
    QTest::keyClick(opTree, k);
  QCOMPARE(opTree->currentItem()->text(0), QStringLiteral("(4110)Токарная"));
  QTest::keyClick(opTree, Qt::Key_Return);
  env_->dialogs.answers = {Answer::Yes};
  env_->dialogs.values = {"60", "55", "200"};
  env_->dialogs.choices = {0, 0};
  QTest::keyClick(opTree, Qt::Key_Escape);
  QTRY_COMPARE(form->Shell().Stage(), int(kStageMasterEquipment));

  // The transitions step opens the editor on it, in insert mode.
  form->Shell().Notify(kNotifyEndDesign);
  const QStringList before = Content();
  TSovSelPhForm* editor = form->TransitionsEditor();
  QVERIFY(editor);
  QCOMPARE(form->Shell().Stage(), int(kStageMasterTransitions));
  TSovTreeView* tree = editor->Tree();
  TSovListView* list = editor->List();
  QVERIFY(ShowActive(form.get()));  // the equipment selection's windows took it
  QTRY_VERIFY(tree->hasFocus());
  QCOMPARE(list->topLevelItemCount(), 1);
  QTest::keyClick(tree, Qt::Key_Home);
  while (tree->currentItem()->childCount() > 0) QTest::keyClick(tree, Qt::Key_Down);
  const QString picked = tree->currentItem()->text(0);
  QTest::keyClick(tree, Qt::Key_Return);
  QCOMPARE(list->topLevelItemCount() > 1, true);
  QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("    1"));
  QVERIFY(picked.contains(list->topLevelItem(1)->text(1)));
  // A typed transition after it (F5).
  list->setFocus();
  OnNextModal([](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("PhTextEdit");
    QVERIFY(edit);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Ввод текста нового перехода"));
    edit->setText(QStringLiteral("Снять заусенцы"));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QTest::keyClick(list, Qt::Key_F5);
  QCOMPARE(list->currentItem()->text(1), QStringLiteral("Снять заусенцы"));
  QCOMPARE(Content(), before);  // nothing reaches the plan before closing

  // Facing to a size, from its menu group, after the typed one.
  const QList<QTreeWidgetItem*> facing =
      tree->findItems(QStringLiteral("(101)"), Qt::MatchStartsWith | Qt::MatchRecursive);
  QVERIFY(!facing.isEmpty());  // in its group and in a macro-transition
  tree->setCurrentItem(facing[0]);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Return);
  QCOMPARE(list->currentItem()->text(0), QStringLiteral("    3"));
  QCOMPARE(list->currentItem()->text(1),
           QStringLiteral("Подрезать торец, выдерживая размер (5002"));

  // Concretize all (F9): the surface and its size are asked for, the size
  // written into the text, which the engineer confirms;
  // the other two have nothing to concretize.
  const QString first = list->topLevelItem(1)->text(1);
  list->setFocus();
  env_->dialogs.values = {"1", "48"};     // the surface, its length
  env_->dialogs.answers = {Answer::Yes};  // the text is right
  QTest::keyClick(list, Qt::Key_F9);
  QVERIFY(env_->dialogs.values.empty() && env_->dialogs.answers.empty());
  const QString faced = QStringLiteral("Подрезать торец, выдерживая размер 48");
  QCOMPARE(list->topLevelItem(3)->text(1), faced);
  QCOMPARE(list->topLevelItem(1)->text(1), first);
  // The surface named for it is kept in the part's model.
  QVERIFY(PartModel().open);
  QVERIFY(std::any_of(PartModel().surfaces.begin(), PartModel().surfaces.end(),
                      [](const Surface& s) { return s.designation == "1"; }));
  const qsizetype shownBefore = env_->ShownTexts().size();
  QTest::keyClick(list, Qt::Key_F9);
  QCOMPARE(env_->ShownTexts().mid(shownBefore),
           QStringList{QStringLiteral("1046 -- Все переходы уже конкретизированы")});

  // Closing the last transitions step ends the master, which asks how to
  // compute the plan's regimes (regimes are on): cancelled, none are.
  env_->dialogs.answers = {Answer::Yes};
  bool regimesAsked = false;
  std::function<void(QWidget*)> chooser = [&](QWidget* modal) {
    if (modal->objectName() != QStringLiteral("RegimeChoiceForm")) {
      OnNextModal(chooser);  // the tool selection's run before it
      return;
    }
    regimesAsked = true;
    QTest::mouseClick(Find<QPushButton>(modal, "CANCEL"), Qt::LeftButton);
  };
  OnNextModal(chooser);
  QTest::keyClick(list, Qt::Key_Escape);
  QVERIFY(regimesAsked);
  QTRY_VERIFY(!form->TransitionsEditor());
  QTRY_COMPARE(form->Shell().Stage(), int(kStageMainEditor));
  const QStringList content = Content();
  QCOMPARE(content.size(), 6);
  QCOMPARE(content[0], QStringLiteral("20"));
  QVERIFY(content[2].startsWith("40:"));
  QCOMPARE(content[3], QStringLiteral("40:Снять заусенцы"));
  QCOMPARE(content[4], "40:" + faced);
  QCOMPARE(content[5], QStringLiteral("255"));
  QCOMPARE(content[2], "40:" + first);

  // Saved, closed and opened again, the plan holds the same.
  SavePlan();
  form.reset();
  QVERIFY(!Plan().open);
  QVERIFY(OpenPlan(env_->NativePath("plans") + "/", "NEW", false));
  QCOMPARE(Content(), content);
  ClosePlanFiles();
}

QTEST_MAIN(TstTransEdit)
#include "tst_transedit.moc"
