// The blank and material selection on the demo plan (a copy): the window
// opens on the plan's material, a new kind empties the fields below it and
// disables "Продолжить", the sheet is chosen, its thickness marker is asked
// (an invalid value keeps the marker window open) and the common data hold
// the choice.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovform.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/planfiles.h"
#include "refdb/concept_codes.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/mainform.h"
#include "workstation/material_form.h"

using namespace sovir;
using namespace sovir::test;

// Runs the material window on a fresh copy of the demo plan and then reads the chosen material
// back from the plan's part-data level.
class TstMaterial : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void sheetChosenWithItsThickness();

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  QString demoDb_, demoPlans_;
};

// Fails the whole case at once when the demo database or plans are not built, since every step
// reads from them.
void TstMaterial::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstMaterial::cleanupTestCase() {
  env_.reset();
}

// Returns an empty string when the concept is absent from the part-data level, so a missing value
// fails the text comparisons.
static QString LevelText(uint16_t code) {
  std::optional<Value> v = FindInLevel(code, kPartDataKind);
  return v ? ToQ(AsText(*v)) : QString();
}

// Returns -1 when the concept is absent; the expected codes are non-negative, so a missing one
// fails the comparison.
static int64_t LevelKey(uint16_t code) {
  std::optional<Value> v = FindInLevel(code, kPartDataKind);
  return v ? AsLong(*v) : -1;
}

// Finds the first row whose text starts with the given code prefix, or -1 if there is none;
// setCurrentIndex(-1) clears the combo box.
static int RowNamed(QComboBox* box, const QString& start) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).startsWith(start)) return i;
  return -1;
}

void TstMaterial::sheetChosenWithItsThickness() {
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demoDb_ + "/"));
  const QString plans = env_->Path("plans");
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
  auto form = std::make_unique<TMainForm>();
  form->Start({});
  QVERIFY(OpenPlan(env_->NativePath("plans"), kDemoPlan, false));
  // Precondition: the copied plan starts with its demo material code, so the later codes can only
  // come from this run.
  QCOMPARE(LevelKey(concepts::kMaterialCode), int64_t{1013012045});
  // These dereference without a check, so the plan must already hold kind, profile and text; the
  // window is given them as its starting material.
  const ShownMaterial shown{AsText(*FindInLevel(concepts::kMaterialKind, kPartDataKind)),
                            AsText(*FindInLevel(concepts::kBlankProfile, kPartDataKind)),
                            AsText(*FindInLevel(concepts::kMaterialText, kPartDataKind))};

  QString opened[3], before, after, markerTitle;
  bool disabledAfterKind = false, invalidKeptOpen = false;
  // The marker handler is registered inside the outer one before "Продолжить" is clicked, because
  // that click opens the marker window modally.
  OnNextModal([&](QWidget* modal) {
    auto* kind = Find<QComboBox>(modal, "kind");
    auto* blank = Find<QComboBox>(modal, "blank");
    auto* grade = Find<QComboBox>(modal, "grade");
    auto* next = Find<QPushButton>(modal, "CONTINUE");
    QVERIFY(kind && blank && grade && next);
    opened[0] = kind->currentText();
    opened[1] = blank->currentText();
    opened[2] = grade->currentText();
    kind->setCurrentIndex(RowNamed(kind, "100 - "));
    // Taken right after the kind changes: blank and grade are emptied, the blank list keeps a
    // single row and "Продолжить" is disabled until both are chosen again.
    disabledAfterKind = !next->isEnabled() && blank->currentText().isEmpty() &&
                        grade->currentText().isEmpty() && blank->count() == 1;
    blank->setCurrentIndex(RowNamed(blank, "303 - "));
    grade->setCurrentIndex(RowNamed(grade, "2003 - "));
    QVERIFY(next->isEnabled());
    OnNextModal([&](QWidget* marker) {
      markerTitle = marker->windowTitle();
      before = Find<QLabel>(marker, "before")->text();
      after = Find<QLabel>(marker, "after")->text();
      auto* value = Find<QComboBox>(marker, "value");
      auto* ok = Find<QPushButton>(marker, "OK");
      value->setFocus();
      value->setEditText("300");  // above the concept's limit of 200
      QTest::mouseClick(ok, Qt::LeftButton);
      // The first click must leave the marker window open, since 300 is rejected; the second click
      // with 4 closes it.
      invalidKeptOpen = marker->isVisible();
      value->setEditText("4");
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(next, Qt::LeftButton);
  });
  // The handlers above run while this call is inside the window's modal loop; their results are
  // checked only after it returns.
  QVERIFY(RunMaterialSelection(form.get(), shown));

  QCOMPARE(opened[0], QStringLiteral("101 - Сталь качественная углеродистая конструкционная"));
  QCOMPARE(opened[1], QStringLiteral("301 - Прокат круглый ГОСТ 2590-2006"));
  QCOMPARE(opened[2], ToQ(shown.name));
  QVERIFY(disabledAfterKind);
  QCOMPARE(markerTitle, QStringLiteral("Наименование и марка материала"));
  QCOMPARE(before, QStringLiteral("Лист "));
  QCOMPARE(after, QStringLiteral(" ГОСТ 19903-2015 / Ст3сп ГОСТ 14637-89"));
  QVERIFY(invalidKeptOpen);

  QCOMPARE(LevelKey(concepts::kMaterialKindCode), int64_t{100});
  QCOMPARE(LevelKey(40), int64_t{303});
  QCOMPARE(LevelKey(concepts::kGradeCode), int64_t{2003});
  // Matches the three chosen codes written one after another: 100, 303 and 2003 give 1003032003.
  QCOMPARE(LevelKey(concepts::kMaterialCode), int64_t{1003032003});
  // The material text is the marker's leading label, the entered 4 and its trailing label joined
  // together.
  QCOMPARE(LevelText(concepts::kMaterialText),
           QStringLiteral("Лист 4 ГОСТ 19903-2015 / Ст3сп ГОСТ 14637-89"));
  QCOMPARE(LevelText(concepts::kBlankProfile), QStringLiteral("Прокат листовой ГОСТ 19903-2015"));
  QCOMPARE(LevelKey(5103), int64_t{4});
  // Closes the plan files before the main window is destroyed.
  ClosePlanFiles();
  form.reset();
}

QTEST_MAIN(TstMaterial)
#include "tst_material.moc"
