// The kit card on a copy of the demo plan: the main editor's
// "Комплектовочная карта" opens it in the main window without a selection;
// "Астовыбор для всего техпроцесса" fills the shaft's transitions from the
// demo database (the one group asked through the menu), and the tree shows
// the new entries under their transitions; an entry fills the panel;
// Escape hands the main editor back.
#include <QDir>
#include <QGroupBox>
#include <QTest>
#include <memory>

#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovform.h"
#include "gui/sovlistview.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/core/shell.h"
#include "workstation/kitcard_form.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"

using namespace sovir;
using namespace sovir::test;

class TstKitCard : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void automaticSelectionForThePlan();

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  QString demoDb_, demoPlans_;
};

void TstKitCard::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstKitCard::cleanupTestCase() {
  env_.reset();
}

namespace {

// Takes the first row of every menu and records its title.
class FirstRowMenu : public KitMenu {
 public:
  std::optional<int> ChooseRow(const std::string& title, const std::vector<KitMenuRow>&) override {
    titles << ToQ(title);
    return 0;
  }
  QStringList titles;
};

int EntryItems(QTreeWidgetItem* item) {
  int n = 0;
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    n += (child->parent() && child->parent()->parent() ? 1 : 0) + EntryItems(child);
  }
  return n;
}

int EntryLines() {
  int n = 0;
  for (PlanLine* l = Plan().first; l; l = l->next)
    for (PlanLine* c = l->firstChild; c; c = c->next) ++n;
  return n;
}

}  // namespace

void TstKitCard::automaticSelectionForThePlan() {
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
  form->ShowMainEditor(true, false);
  const int before = EntryLines();

  editor->UpdateCommands();
  QAction* open = editor->Action(MainEditCommand::KmCardAction);
  QVERIFY(open->isEnabled());
  open->trigger();
  TKmCardForm* window = form->KitCard();
  QVERIFY(window);
  QVERIFY(!editor->isVisible());
  QCOMPARE(window->windowTitle(), QStringLiteral("Комплектовочная карта"));
  QVERIFY(window->Tree()->topLevelItemCount() > 0);
  QCOMPARE(window->Model().Selected(), nullptr);
  QVERIFY(!window->Action("AutoSelPhAction")->isEnabled());
  QVERIFY(window->Action("AutoAllAction")->isEnabled());

  FirstRowMenu menu;
  window->SetMenu(&menu);
  window->Action("AutoAllAction")->trigger();
  // A group linked to a transition (finish turning's coolant) asks which
  // of its members; everything else is linked directly.
  for (const QString& title : menu.titles)
    QVERIFY2(title.startsWith(QStringLiteral("Для комплектующей/материала: ")), qPrintable(title));
  const int added = EntryLines() - before;
  QVERIFY(added > 5);
  int shown = 0;
  for (int i = 0; i < window->Tree()->topLevelItemCount(); ++i)
    shown += EntryItems(window->Tree()->topLevelItem(i));
  QCOMPARE(shown, EntryLines());
  QVERIFY(Plan().modified);

  // An entry shows its panel, captioned by its kind.
  QTreeWidgetItem* entry = nullptr;
  for (QTreeWidgetItemIterator it(window->Tree()); *it && !entry; ++it)
    if ((*it)->parent() && (*it)->parent()->parent()) entry = *it;
  QVERIFY(entry);
  window->Tree()->setCurrentItem(entry);
  auto* panel = Find<QGroupBox>(window, "panel");
  QVERIFY(panel && panel->isVisible());
  QVERIFY(panel->title() == QStringLiteral("Вспомогательный материал") ||
          panel->title() == QStringLiteral("Комплектующая"));
  QCOMPARE(window->Field(0)->text(), entry->text(0));

  // Escape: the main editor again.
  window->Tree()->setFocus();
  QTest::keyClick(window->Tree(), Qt::Key_Escape);
  QTRY_VERIFY(!form->KitCard());
  QTRY_VERIFY(editor->isVisible());
  form.reset();
}

QTEST_MAIN(TstKitCard)
#include "tst_kitcard.moc"
