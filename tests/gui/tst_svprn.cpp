// svprn's windows on the demo database and the demo shaft: the top window
// and its menus, the documents list, the route card's dialog, running a
// card into the preview.
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "documents/documentsform.h"
#include "documents/routecardform.h"
#include "documents/titleform.h"
#include "foundation/platform.h"
#include "gui/guitext.h"
#include "gui/plandialogs.h"
#include "gui/report_preview.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"

using namespace sovir;
using namespace sovir::test;

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

class TestSvprn : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  DemoData demo_;
  documents::DocumentsSession session_;

  QAction* Action(QWidget* w, const char* name) { return w->findChild<QAction*>(name); }

 private slots:
  void initTestCase() {
    env_ = std::make_unique<GuiTestEnvironment>(resources::svprnCatalogue());
    demo_ = FindDemoData();
    QVERIFY2(demo_.Present(),
             "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
    session_.dbPath = PathFromQ(demo_.db) + "/";
    session_.plan = {PathFromQ(demo_.plans) + "/", kDemoPlan};
    documents::OpenDatabase(session_);
    QVERIFY(!ErrorPending());
    QCOMPARE(documents::LoadPlan(session_), 0);
  }
  void init() { env_->Reset(); }
  void cleanupTestCase() {
    CloseAllFiles();
    env_.reset();
  }

  void titleFormCaptionAndMenus() {
    TTitleForm title(session_);
    QVERIFY(title.windowTitle().startsWith(U("САПР \"СОВИР\" ")));
    QVERIFY(title.windowTitle().endsWith(QDate::currentDate().toString("dd.MM.yyyy.")));
    for (const char* name : {"OpenPlan", "Exit"}) {
      QAction* a = Action(&title, name);
      QVERIFY2(a && a->isEnabled(), name);
    }
    // The preview's print dialog chooses the printer; the forms fix the page.
    for (const char* name : {"PrinterSetup", "PageSetup"}) {
      QAction* a = Action(&title, name);
      QVERIFY2(a && !a->isEnabled(), name);
    }
    QCOMPARE(Action(&title, "Exit")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    // "Открыть ТП" opens the plan dialog in the plan's folder; Cancel keeps the plan.
    bool opened = false;
    OnNextModal([&](QWidget* modal) {
      opened = qobject_cast<TChoosePlanForm*>(modal) != nullptr;
      modal->close();
    });
    Action(&title, "OpenPlan")->trigger();
    QVERIFY(opened);
    QCOMPARE(session_.plan.name, std::string(kDemoPlan));
  }

  void openingAnotherPlanShowsItsDocuments() {
    documents::DocumentsSession s = session_;
    TTitleForm title(s);
    title.ShowDocuments();
    OnNextModal([](QWidget* modal) {
      auto* choose = qobject_cast<TChoosePlanForm*>(modal);
      QVERIFY(choose);
      QVERIFY(choose->SelectPlan("DMZ741124002"));
      choose->accept();
    });
    Action(&title, "OpenPlan")->trigger();
    QCOMPARE(s.plan.name, std::string("DMZ741124002"));
    QCOMPARE(Find<QLabel>(title.Documents(), "planLine")->text(),
             U(" DMZ741124002   ДМЗ.741124.002   Втулка"));
    QVERIFY(env_->ErrorTexts().isEmpty());
  }

  void documentsListShowsTheEnabledDocuments() {
    TDocumentsForm form(session_);
    QCOMPARE(Find<QLabel>(&form, "planLine")->text(), U(" DMZ711141001   ДМЗ.711141.001   Вал"));
    QListWidget* list = form.List();
    QStringList names;
    int runnable = 0;
    for (int i = 0; i < list->count(); ++i) {
      names << list->item(i)->text();
      runnable += (list->item(i)->flags() & Qt::ItemIsEnabled) ? 1 : 0;
    }
    QCOMPARE(names.size(), 8);
    QCOMPARE(names[1], U("  Маршрутная карта"));
    QCOMPARE(names[2], U("  Маршрутно-операционная карта"));
    QCOMPARE(runnable, 8);  // every document the enterprise enabled
    QCOMPARE(list->currentItem()->text(), names[0]);
    QSignalSpy run(&form, &TDocumentsForm::RunDocument);
    Find<QPushButton>(&form, "OK")->click();
    QCOMPARE(run.count(), 1);
    QCOMPARE(run[0][0].toInt(), 1);

    // A questionnaire without answers 600..615 lists nothing.
    documents::DocumentsSession none = session_;
    none.settings.enabled = {};
    TDocumentsForm empty(none);
    QCOMPARE(empty.List()->count(), 0);
  }

  void reportFontSizeStaysWithinTenToFourteen() {
    documents::DocumentsSession s = session_;
    TDocumentsForm form(s);
    form.SetFont("Liberation Serif", 8);
    QCOMPARE(s.fontSize, 10);
    form.SetFont("Liberation Serif", 16);
    QCOMPARE(s.fontSize, 14);
    form.SetFont("Liberation Serif", 12);
    QCOMPARE(s.fontSize, 12);
  }

  void routeCardDialog() {
    TRouteCardForm form(documents::CardKind::Route, session_.operations, true);
    QVERIFY(form.Form(1)->isChecked());
    QVERIFY(form.Separators()->isChecked());
    QVERIFY(!form.ToolsAfter()->isChecked());
    QListWidget* ops = form.Operations();
    QCOMPARE(ops->count(), static_cast<int>(session_.operations.size()));
    QCOMPARE(ops->item(0)->text(), U("0005   Заготовительная"));
    QVERIFY(form.Options().checked.empty());
    Find<QPushButton>(&form, "CheckAll")->click();
    QCOMPARE(form.Options().checked.size(), session_.operations.size());
    Find<QPushButton>(&form, "ClearAll")->click();
    ops->item(1)->setCheckState(Qt::Checked);
    form.Form(3)->setChecked(true);
    form.ToolsAfter()->setChecked(true);
    const documents::CardOptions o = form.Options();
    QCOMPARE(o.form, 3);
    QVERIFY(o.toolsAfter);
    QCOMPARE(o.checked, (std::set<size_t>{1}));
    QSignalSpy help(&form, &TRouteCardForm::HelpRequested);
    QTest::keyClick(&form, Qt::Key_F1);
    QCOMPARE(help.count(), 1);
  }

  void captionSaysWhenAWorkstationHoldsThePlan() {
    QCOMPARE(DocumentsCaption(session_), U("Выходные документы"));
    int code = 0;
    const int fd = OpenLocked(session_.plan.PlanFile(), ShareMode::Exclusive, false, code);
    QVERIFY(fd >= 0);
    QVERIFY(DocumentsCaption(session_).contains(U("последнее сохранённое состояние")));
    // The plan still reads.
    documents::DocumentsSession again = session_;
    QCOMPARE(documents::LoadPlan(again), 0);
    ::close(fd);
  }

  void runningTheRouteCardShowsItsSheets() {
    TTitleForm title(session_);
    int pages = 0;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<TRouteCardForm*>(modal);
      QVERIFY(dialog);
      OnNextModal([&](QWidget* preview) {
        auto* p = qobject_cast<TPreviewForm*>(preview);
        if (p) pages = p->PageCount();
        preview->close();
      });
      Find<QPushButton>(dialog, "OK")->click();
    });
    QVERIFY(title.RunDocument(documents::kRouteCard));
    QVERIFY(env_->ErrorTexts().isEmpty());
    QVERIFY(pages >= 1);
  }
};

QTEST_MAIN(TestSvprn)
#include "tst_svprn.moc"
