// The integrator's windows over a private registry: profiles, the fields
// and the profile they show, the programs it starts (captured, never run),
// the sketch settings and the help page.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "foundation/cp1251.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/helpform.h"
#include "gui/plandialogs.h"
#include "integrator/integrator_form.h"
#include "integrator/profiles_form.h"
#include "integrator/settings_form.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"

using namespace sovir;
using namespace sovir::test;

namespace {

// Converts UTF-8 literals, such as the Cyrillic profile names, to QString.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Profile keys are this prefix plus a three-digit number, for example kProfiles + "001".
const std::string kProfiles = std::string(kIntegratorKey) + "\\Profiles\\";

// Stores the text in CP1251 through UpdateRegistry, the form in which the tests read registry text
// back.
void WriteText(const std::string& key, const char* name, const std::string& utf8) {
  UpdateRegistry([&](Registry& r) { r.Write(key, name, RegValue::OfText(Utf8ToCp1251(utf8))); });
}

std::string ReadText(const std::string& key, const char* name) {
  // An absent value becomes "<missing>", which compares unequal to any expected text.
  return Cp1251ToUtf8(LoadRegistry().ReadText(key, name).value_or("<missing>"));
}

// One captured start request: the program path, its arguments and its working folder.
struct Started {
  QString program;
  QStringList arguments;
  QString folder;
};

}  // namespace

class TestIntegrator : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  QString bin_;
  // Filled by the starter installed in NewForm and cleared before each test.
  std::vector<Started> started_;

  // Profiles 001 and 003, 001 current, each with its own database folder.
  void TwoProfiles() {
    // Leaves 002 free, so adding a profile is expected to take 002 rather than 004.
    WriteText(kProfiles + "001", "ProfName", "Цех 1");
    WriteText(kProfiles + "001", "DBPath", "/db1/");
    WriteText(kProfiles + "003", "ProfName", "Цех 3");
    WriteText(kProfiles + "003", "DBPath", "/db3/");
    WriteText(std::string(kIntegratorKey), "CurrentProfile", "001");
  }

  std::unique_ptr<TIntegratorForm> NewForm() {
    // The starter records each request and reports success, so no program is really launched.
    auto form = std::make_unique<TIntegratorForm>(bin_);
    form->SetProcessStarter([this](const QString& p, const QStringList& a, const QString& f) {
      started_.push_back({p, a, f});
      return true;
    });
    return form;
  }

 private slots:
  void initTestCase() {
    env_ = std::make_unique<GuiTestEnvironment>(resources::svintCatalogue());
    // The workstation and the documents program are installed, the
    // administrator is not.
    bin_ = env_->Path("bin");
    QVERIFY(QDir().mkpath(bin_));
    // Empty files with the owner-execute bit stand for the installed programs. No administrator
    // file is made, so its button must be disabled.
    for (const char* program : {"svpw", "svprn"}) {
      QFile f(bin_ + "/" + program);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
  }
  void init() {
    env_->Reset();
    // Each test starts from an empty registry, so profiles and options cannot carry over between
    // tests.
    env_->ClearRegistry();
    started_.clear();
  }
  void cleanupTestCase() { env_.reset(); }

  void addingAProfileTakesTheFreeNumber() {
    TwoProfiles();
    auto form = NewForm();
    // The handler closes the modal in every case so the button click returns. "  Цех 2 " is
    // expected to be trimmed to "Цех 2".
    OnNextModal([](QWidget* modal) {
      auto* profiles = qobject_cast<TProfilesForm*>(modal);
      if (profiles) {
        Find<QLineEdit>(profiles, "profileNameEdit")->setText(U("  Цех 2 "));
        Find<QPushButton>(profiles, "addButton")->click();
      }
      modal->close();
    });
    Find<QPushButton>(form.get(), "profilesButton")->click();
    QVERIFY(env_->ErrorTexts().isEmpty());
    QCOMPARE(ReadText(kProfiles + "002", "ProfName"), std::string("Цех 2"));
    auto* combo = Find<QComboBox>(form.get(), "profileCombo");
    // The combo is expected to list profiles by number, so 002 sits at index 1 while 001 stays
    // current.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(1), U("Цех 2"));
    QCOMPARE(combo->itemData(1).toString(), QString("002"));
    QCOMPARE(combo->currentData().toString(), QString("001"));
  }

  // Adding a blank or used name, or deleting the current profile, reports an error and keeps both
  // rows. Deleting another profile removes one row.
  void profileCommandsReportTheirErrors_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("error");
    QTest::newRow("blank name") << "add"
                                << "   " << U("1600 -- Неверное имя профиля");
    QTest::newRow("name in use") << "add" << U("Цех 3")
                                 << U("1601 -- Профиль с таким именем уже есть");
    QTest::newRow("current profile") << "delete"
                                     << "001" << U("1602 -- Нельзя удалить текущий профиль");
    QTest::newRow("other profile") << "delete"
                                   << "003"
                                   << "";
  }
  void profileCommandsReportTheirErrors() {
    QFETCH(QString, command);
    QFETCH(QString, argument);
    QFETCH(QString, error);
    TwoProfiles();
    TProfilesForm form;
    auto* list = Find<QTreeWidget>(&form, "profileList");
    QCOMPARE(list->topLevelItemCount(), 2);
    if (command == "add") {
      Find<QLineEdit>(&form, "profileNameEdit")->setText(argument);
      form.AddClicked();
    } else {
      // Column 1 holds the profile number. value(0) yields a null item when nothing matches.
      list->setCurrentItem(list->findItems(argument, Qt::MatchExactly, 1).value(0));
      form.DeleteClicked();
    }
    QCOMPARE(env_->ErrorTexts(), error.isEmpty() ? QStringList{} : QStringList{error});
    QCOMPARE(list->topLevelItemCount(), error.isEmpty() ? 1 : 2);
  }

  void workstationStartsWithTheWindowsOptions() {
    const std::string plans = env_->NativePath("plans");
    // The four flags are expected to set the tools, norming, regimes and conc checks in that
    // order.
    WritePlanFile(plans, "A1", "ДМЗ.711141.001", "Вал", std::array<int, 4>{1, 1, 1, 1});
    WriteText(std::string(kIntegratorKey), "TPPath", plans + "/A1");
    auto form = NewForm();
    QCOMPARE(Find<QLineEdit>(form.get(), "partEdit")->text(), U("ДМЗ.711141.001 - Вал"));
    auto* norming = Find<QCheckBox>(form.get(), "normingCheck");
    QVERIFY(norming->isChecked());
    norming->setChecked(false);
    Find<QPushButton>(form.get(), "workstationButton")->click();
    QCOMPARE(started_.size(), size_t(1));
    QCOMPARE(started_[0].program, bin_ + "/svpw");
    // The plan folder gets a trailing slash and comes before the plan name. Unchecking norming
    // turns its option into "/N-".
    QCOMPARE(started_[0].arguments,
             (QStringList{"--", PathToQ(plans) + "/", "A1", "/T", "/N-", "/R", "/C"}));
    QCOMPARE(started_[0].folder, bin_);
    // The started program reads the profile: it already holds the window.
    QCOMPARE(LoadRegistry().ReadBool(kIntegratorKey, "NormFlag"), std::optional<bool>(false));
  }

  void programButtonsFollowTheInstalledPrograms() {
    auto form = NewForm();
    QVERIFY(Find<QPushButton>(form.get(), "workstationButton")->isEnabled());
    QVERIFY(!Find<QPushButton>(form.get(), "adminButton")->isEnabled());
    auto* print = Find<QPushButton>(form.get(), "printButton");
    QVERIFY(print->isEnabled());
    print->click();
    QCOMPARE(started_.size(), size_t(1));
    QCOMPARE(started_[0].program, bin_ + "/svprn");
    QCOMPARE(started_[0].arguments, QStringList{});
    QCOMPARE(started_[0].folder, bin_);
  }

  // An empty designation leaves only the name in the part field. editingFinished is emitted by
  // hand because setText does not emit it.
  void planFieldReadsThePlansOptions() {
    const std::string plans = env_->NativePath("plans");
    WritePlanFile(plans, "B7", "", "Корпус", std::array<int, 4>{0, 1, 0, 1});
    auto form = NewForm();
    auto* plan = Find<QLineEdit>(form.get(), "planEdit");
    plan->setText(PathToQ(plans) + "/B7");
    emit plan->editingFinished();
    QCOMPARE(Find<QLineEdit>(form.get(), "partEdit")->text(), U("Корпус"));
    const char* checks[] = {"toolsCheck", "normingCheck", "regimesCheck", "concCheck"};
    const bool expected[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i)
      QCOMPARE(Find<QCheckBox>(form.get(), checks[i])->isChecked(), expected[i]);
    QCOMPARE(ReadText(std::string(kIntegratorKey), "TPPath"), plans + "/B7");
  }

  void choosingThePlanAgainReadsItsOptionsAgain() {
    const std::string plans = env_->NativePath("plans");
    WritePlanFile(plans, "C5", "ДМЗ.5", "Ось", std::array<int, 4>{1, 1, 1, 1});
    WriteText(std::string(kIntegratorKey), "TPPath", plans + "/C5");
    auto form = NewForm();
    auto* tools = Find<QCheckBox>(form.get(), "toolsCheck");
    tools->setChecked(false);
    const QString cwd = QDir::currentPath();
    // Choosing the same plan "C5" again must reread its options, so tools becomes checked again.
    OnNextModal([](QWidget* modal) {
      if (auto* choose = qobject_cast<TChoosePlanForm*>(modal)) {
        Find<QLineEdit>(choose, "nameEdit")->setText("C5");
        choose->accept();
        return;
      }
      modal->close();
    });
    Find<QPushButton>(form.get(), "planButton")->click();
    // The working folder is put back after the choice, so later tests see the one they started
    // with.
    QDir::setCurrent(cwd);
    QCOMPARE(Find<QLineEdit>(form.get(), "planEdit")->text(), PathToQ(plans) + "/C5");
    QVERIFY(tools->isChecked());
  }

  void switchingProfilesSavesTheOldOne() {
    TwoProfiles();
    auto form = NewForm();
    auto* db = Find<QLineEdit>(form.get(), "dbEdit");
    QCOMPARE(db->text(), QString("/db1/"));
    // Spaces are trimmed and a trailing slash added: "  /data/base1 " becomes "/data/base1/", and
    // it is saved at once.
    db->setText("  /data/base1 ");
    emit db->editingFinished();
    QCOMPARE(db->text(), QString("/data/base1/"));
    QCOMPARE(ReadText(kProfiles + "001", "DBPath"), std::string("/data/base1/"));
    Find<QCheckBox>(form.get(), "regimesCheck")->setChecked(false);

    auto* combo = Find<QComboBox>(form.get(), "profileCombo");
    // activated is emitted directly because setCurrentIndex would not emit it. The old profile's
    // unsaved check state must be written before profile 003 loads.
    emit combo->activated(combo->findData("003"));
    QCOMPARE(db->text(), QString("/db3/"));
    QVERIFY(Find<QCheckBox>(form.get(), "regimesCheck")->isChecked());
    QCOMPARE(ReadText(std::string(kIntegratorKey), "CurrentProfile"), std::string("003"));
    QCOMPARE(LoadRegistry().ReadBool(kProfiles + "001", "Regimes"), std::optional<bool>(false));
  }

  void leavingForAnotherProgramSavesComingBackReloads() {
    TwoProfiles();
    auto form = NewForm();
    QVERIFY(ShowActive(form.get()));
    Find<QCheckBox>(form.get(), "toolsCheck")->setChecked(false);
    // Deactivating the window must save the options. Reactivating it must reload both the changed
    // DBPath and the new profile 004.
    QApplication::setActiveWindow(nullptr);  // another program takes the focus
    QCOMPARE(LoadRegistry().ReadBool(kProfiles + "001", "SelectTools"), std::optional<bool>(false));
    WriteText(kProfiles + "001", "DBPath", "/elsewhere/");
    WriteText(kProfiles + "004", "ProfName", "Цех 4");
    QApplication::setActiveWindow(form.get());  // and the user comes back
    QCOMPARE(Find<QLineEdit>(form.get(), "dbEdit")->text(), QString("/elsewhere/"));
    QCOMPARE(Find<QComboBox>(form.get(), "profileCombo")->count(), 3);
  }

  void settingsAreWrittenOnlyOnAccept_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stored");
    QTest::newRow("accept") << "OK"
                            << "viewer --open %";
    QTest::newRow("cancel") << "CANCEL"
                            << "";
  }
  void settingsAreWrittenOnlyOnAccept() {
    QFETCH(QString, button);
    QFETCH(QString, stored);
    TSettingsForm form;
    // A fresh settings form shows "dwg" as the draft extension.
    QCOMPARE(Find<QLineEdit>(&form, "draftExtensionEdit")->text(), QString("dwg"));
    Find<QLineEdit>(&form, "draftViewEdit")->setText("viewer --open %");
    Find<QPushButton>(&form, button)->click();
    // Only OK stores the typed command; after CANCEL the stored text is expected to be empty.
    QCOMPARE(QString::fromStdString(ReadText(std::string(kOptionsKey), "DraftView")), stored);
  }

  void helpPageComesFromTheResources() {
    auto form = NewForm();
    Find<QPushButton>(form.get(), "helpButton")->click();
    // The help window is expected as a child of the integrator form, showing a page that holds the
    // profile-management heading.
    auto* help = form->findChild<THelpForm*>();
    QVERIFY(help);
    QVERIFY(help->Browser()->toPlainText().contains(U("Управление профилями")));
  }
};

QTEST_MAIN(TestIntegrator)
#include "tst_integrator.moc"
