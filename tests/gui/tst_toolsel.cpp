// The tool selection window on a copy of the demo plan: F9 on a
// transition's О line opens it (stage 9); with the transition's tools
// deleted, "Выбор для текущего перехода" runs in its progress window and
// the tree shows what the plan's tool lines now hold, by kind; "Выбор из
// списка" takes the row picked; Escape hands the main editor back with the
// transition's Т line rebuilt.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "engine/toolselect.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/core/displaylines.h"
#include "workstation/core/shell.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"
#include "workstation/toolsel_form.h"

using namespace sovir;
using namespace sovir::test;

class TstToolSel : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void selectForTheTransitionAndFromTheList();

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  QString demoDb_, demoPlans_;
};

void TstToolSel::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstToolSel::cleanupTestCase() {
  env_.reset();
}

namespace {

// The first transition with tools that has a kind with a table of its own
// (not the algorithmic one); that kind in `kind`.
PlanLine* TransitionWithTable(int& kind) {
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kTransitionKind || TransitionTools(l).empty()) continue;
    for (int k : kToolKindOrder) {
      const ToolTableKey key = ResolveToolTableKey(TransitionToolTable(l, k));
      if (key.kind == ToolTableKey::Table && key.table != kAlgorithmicToolTable) {
        kind = k;
        return l;
      }
    }
  }
  return nullptr;
}

// Every tool line of the transition, in plan order, as the tree shows it
// ("kind:designation"), and the same read from the tree.
QStringList PlanTools(PlanLine* transition) {
  QStringList out;
  int kind = 1;
  for (const ToolLineInfo& t : TransitionTools(transition)) {
    if (t.kind >= 1 && t.kind <= kToolKindCount) kind = t.kind;
    out << QString::number(kind) + ":" + ToQ(TrimBlanks(t.designation));
  }
  return out;
}
QStringList TreeTools(const std::vector<ToolNode>& nodes) {
  QStringList out;
  for (const ToolNode& n : nodes) {
    if (n.type == ToolNode::Type::Tool) out << QString::number(n.kind) + ":" + ToQ(n.caption);
    out << TreeTools(n.children);
  }
  return out;
}

}  // namespace

void TstToolSel::selectForTheTransitionAndFromTheList() {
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
  // The design master's first step, the common data, ends at once.
  QVERIFY(form->CommonData() && form->CommonData()->RequestClose());
  TMainEditForm* editor = form->MainEditor();
  QVERIFY(editor);
  form->ShowMainEditor(true, false);

  int kind = 0;
  PlanLine* transition = TransitionWithTable(kind);
  QVERIFY(transition);
  QVERIFY(DeleteTools(transition, ToolScope::Transition, 0) > 0);
  QVERIFY(TransitionTools(transition).empty());
  editor->Model().RebuildTransition(transition);
  form->ShowMainEditor(false, false);

  // F9 on the transition's О line.
  MainEditModel& model = editor->Model();
  int row = -1;
  for (int r = 0; r < model.RowCount() && row < 0; ++r)
    if (model.RowItem(r).code == kCodeTransition && model.RowItem(r).line == transition) row = r;
  QVERIFY(row >= 0);
  model.SetCurrentRow(row);
  editor->UpdateCommands();
  QVERIFY(editor->Action(MainEditCommand::F9Action)->isEnabled());
  editor->EquipmentCommand();
  TToolSelForm* window = form->ToolSelection();
  QVERIFY(window);
  QCOMPARE(form->Shell().Stage(), int(kStageToolSelection));
  QCOMPARE(window->Model().Transition(), transition);
  QCOMPARE(window->Tree()->topLevelItemCount(), kToolKindCount);
  QCOMPARE(window->Tree()->topLevelItem(4)->text(0), QStringLiteral("Режущий"));
  QVERIFY(TreeTools(window->Model().Tree()).isEmpty());

  // "Выбор для текущего перехода", adding: the run ends in its window.
  QString status;
  OnNextModal([&](QWidget* modal) {
    auto* close = Find<QPushButton>(modal, "CLOSE");
    QVERIFY(close);
    QTRY_VERIFY(close->isEnabled());
    status = Find<QLabel>(modal, "status")->text();
    QTest::mouseClick(close, Qt::LeftButton);
  });
  window->Action("ADD1")->trigger();
  QCOMPARE(status, QStringLiteral("Выбор инструмента завершен"));
  const QStringList selected = PlanTools(transition);
  QVERIFY(!selected.isEmpty());
  QCOMPARE(TreeTools(window->Model().Tree()), selected);
  // The tree widget shows the model's tree.
  QTreeWidgetItem* kindItem = window->Tree()->topLevelItem(kind - 1);
  QCOMPARE(kindItem->text(0), ToQ(ToolKindName(kind)));

  // "Выбор из списка" on that kind: the first row of its table is taken.
  std::vector<ToolCandidate> rows;
  QCOMPARE(ListTableTools(transition, kind, rows), 1);
  QVERIFY(!rows.empty());
  window->Tree()->setCurrentItem(kindItem);
  QCOMPARE(window->Model().SelectedKind(), kind);
  env_->dialogs.choices = {0};
  window->Action("ADDLIST")->trigger();
  const std::vector<ToolLineInfo> after = TransitionTools(transition);
  QCOMPARE(int(after.size()), int(selected.size()) + 1);
  bool taken = false;
  for (const ToolLineInfo& t : after) taken = taken || t.key == rows[0].key;
  QVERIFY(taken);
  QCOMPARE(TreeTools(window->Model().Tree()), PlanTools(transition));
  QVERIFY(env_->ErrorTexts().isEmpty());

  // Escape: the main editor again, its Т line with the tools.
  QTest::keyClick(window->Tree(), Qt::Key_Escape);
  QTRY_VERIFY(!form->ToolSelection());
  QCOMPARE(form->Shell().Stage(), int(kStageMainEditor));
  QVERIFY(editor->isVisible());
  QString shown;
  for (int r = 0; r < model.RowCount(); ++r)
    if (model.RowItem(r).code == kCodeTools && TransitionOf(model.RowItem(r).line) == transition)
      shown += ParseCaption(editor->RowText(r)).PlainText();
  // Wrapped at blanks: compared without them.
  const QString first = selected.first().section(':', 1).remove(' ');
  QVERIFY2(shown.remove(' ').contains(first), qPrintable(shown));
  QVERIFY(Plan().modified);
  form.reset();
}

QTEST_MAIN(TstToolSel)
#include "tst_toolsel.moc"
