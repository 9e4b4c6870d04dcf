// The regime correction window on a copy of the demo plan: opened for a
// transition from its Р row, a typed feed computed and accepted, the Р row
// shows it afterwards.
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "foundation/cp1251.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"
#include "workstation/regcorr_form.h"

using namespace sovir;
using namespace sovir::test;

class TstRegCorr : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void typedFeedIsComputedAndAccepted();

 private:
  TMainEditForm* Editor() const { return form_->MainEditor(); }
  MainEditModel& Model() const { return Editor()->Model(); }

  std::unique_ptr<GuiTestEnvironment> env_;
  std::unique_ptr<TMainForm> form_;
};

void TstRegCorr::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demo.db + "/"));
  const QString plans = env_->Path("plans");
  QVERIFY(CopyPlanFolder(demo.plans + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
  form_ = std::make_unique<TMainForm>();
  form_->resize(1200, 700);
  form_->Start({});
  QVERIFY(ShowActive(form_.get()));
  QVERIFY(OpenPlan(env_->NativePath("plans"), kDemoPlan, false));
  // The design master's first step, the common data, ends at once.
  QVERIFY(form_->CommonData() && form_->CommonData()->RequestClose());
  QVERIFY(Editor());
}

void TstRegCorr::cleanupTestCase() {
  env_->dialogs.defaultAnswer = Answer::No;
  form_.reset();
  env_.reset();
}

void TstRegCorr::typedFeedIsComputedAndAccepted() {
  int regime = -1;
  for (int row = 0; row < Model().RowCount() && regime < 0; ++row)
    if (Model().RowItem(row).code == kCodeRegimes) regime = row;
  QVERIFY(regime > 0);
  Model().SetCurrentRow(regime);
  PlanLine* line = Model().RowItem(regime).line;
  QVERIFY(Model().RowItem(regime).text.find("0.123") == std::string::npos);

  // The user's part, played while the window waits: S typed, "Рассчитать",
  // then "Принять" on the values the computation shows.
  QStringList seen;
  int step = 0;
  QTimer user;
  user.setInterval(10);
  connect(&user, &QTimer::timeout, this, [&] {
    auto* window = Editor()->findChild<TRegCorrForm*>();
    if (!window || !window->Waiting()) return;
    seen << window->windowTitle() << window->Field(kFieldFeed)->text()
         << window->Field(kFieldSpeed)->text();
    if (step++ == 0) {
      window->Field(kFieldFeed)->setText("0.123");
      QTest::mouseClick(qobject_cast<QPushButton*>(FindByText(window, "Рассчитать")),
                        Qt::LeftButton);
    } else {
      QTest::mouseClick(qobject_cast<QPushButton*>(FindByText(window, "Принять")), Qt::LeftButton);
      user.stop();
    }
  });
  user.start();
  QVERIFY(RunRegimeCorrection(*Editor(), line, RegimeScope::Transition, false));
  QCOMPARE(step, 2);
  QCOMPARE(seen.value(0), QStringLiteral("Расчёт режимов резания"));
  QVERIFY2(seen.value(1) != "0" && !seen.value(1).isEmpty(), qPrintable(seen.join("|")));
  QCOMPARE(seen.value(4), QStringLiteral("0.123"));            // kept by the computation
  QVERIFY2(seen.value(5) != "0", qPrintable(seen.join("|")));  // n computed
  QVERIFY(env_->ErrorTexts().isEmpty());

  int after = -1;
  for (int row = 0; row < Model().RowCount() && after < 0; ++row)
    if (Model().RowItem(row).code == kCodeRegimes && Model().RowItem(row).line == line) after = row;
  QVERIFY(after > 0);
  QVERIFY2(Model().RowItem(after).text.find("0.123") != std::string::npos,
           Model().RowItem(after).text.c_str());
  QVERIFY(Plan().modified);
  QVERIFY(!Editor()->isHidden());
}

QTEST_MAIN(TstRegCorr)
#include "tst_regcorr.moc"
