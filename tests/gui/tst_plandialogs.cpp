// The plan open dialog and the plan find dialog over plan folders made on
// the spot: a readable plan, a busy one, a damaged one, one without its
// plan file, and a tree to search.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "foundation/platform.h"
#include "gui/guitext.h"
#include "gui/plandialogs.h"
#include "gui/sovlistview.h"
#include "plan/plansummary.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"

using namespace sovir;
using namespace sovir::test;

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QStringList Rows(TSovListView* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << item->text(c);
    rows << cells.join('|');
  }
  return rows;
}

}  // namespace

class TestPlanDialogs : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  std::string plans_;  // the open dialog's folder
  std::string tree_;   // the find dialog's tree
  int busyFd_ = -1;
  QString startDir_;

  QString PlanFolder() const { return PathToQ(plans_); }

 private slots:
  void initTestCase() {
    env_ = std::make_unique<GuiTestEnvironment>(resources::svintCatalogue());
    startDir_ = QDir::currentPath();
    plans_ = env_->NativePath("plans");
    WritePlanFile(plans_, "A1", "ДМЗ.711141.001", "Вал");
    const std::string busy = WritePlanFile(plans_, "B2", "ДМЗ.2", "Втулка");
    const std::string damaged = WritePlanFile(plans_, "C3", "ДМЗ.3", "Шестерня");
    std::fstream(damaged, std::ios::in | std::ios::out | std::ios::binary).put('\x7F');
    QVERIFY(QDir().mkpath(PathToQ(plans_ + "/D4.KM3")));
    // A workstation holding B2 open.
    int code = 0;
    busyFd_ = OpenLocked(busy, ShareMode::Exclusive, false, code);
    QVERIFY(busyFd_ >= 0);

    tree_ = env_->NativePath("tree");
    WritePlanFile(tree_, "S1", "ДМЗ.711141.001", "ВАЛ СТУПЕНЧАТЫЙ");
    WritePlanFile(tree_ + "/shop/deep", "S2", "ДМЗ.741124.002", "ВТУЛКА");
    WritePlanFile(tree_ + "/shop", "S3", "АБВ.100", "ВАЛ-ШЕСТЕРНЯ");
  }
  void init() {
    env_->Reset();
    LastSearchFolder().clear();
  }
  void cleanup() { QDir::setCurrent(startDir_); }
  void cleanupTestCase() {
    if (busyFd_ >= 0) ::close(busyFd_);
    env_.reset();
  }

  void openDialogListsPlansWithTheirStatus() {
    TChoosePlanForm form(plans_);
    QCOMPARE(Find<QLineEdit>(&form, "folderEdit")->text(), PlanFolder());
    QCOMPARE(Rows(Find<TSovListView>(&form, "planList")),
             (QStringList{U("A1|3.02|Вал|ДМЗ.711141.001"), U("B2||*Техпроцесс занят*|"),
                          U("C3||Неверный формат файла техпроцесса|"),
                          U("D4||*Ошибка чтения техпроцесса*|")}));
  }

  void openDialogStartsEmptyForAMissingFolder() {
    TChoosePlanForm form(plans_ + "/nowhere/");
    QCOMPARE(Find<QLineEdit>(&form, "folderEdit")->text(), QString());
    QCOMPARE(Find<TSovListView>(&form, "planList")->topLevelItemCount(), 0);
  }

  void enterOnAnEntryAccepts() {
    TChoosePlanForm form(plans_);
    auto* list = Find<TSovListView>(&form, "planList");
    QVERIFY(ShowActive(&form));
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QCOMPARE(Find<QLineEdit>(&form, "nameEdit")->text(), QString("A1"));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.ChosenFolder(), plans_ + "/");
    QCOMPARE(form.ChosenName(), std::string("A1"));
    QCOMPARE(QDir::currentPath(), PlanFolder());
  }

  void acceptSplitsTheTypedName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");  // relative to the plan folder
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << "A1"
                                << ""
                                << "A1";
    QTest::newRow("extension in any case") << "A1.Km3"
                                           << ""
                                           << "A1";
    QTest::newRow("other extension kept") << "A1.bak"
                                          << ""
                                          << "A1.bak";
    QTest::newRow("relative folder") << "sub/X9"
                                     << "sub/"
                                     << "X9";
  }
  void acceptSplitsTheTypedName() {
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    TChoosePlanForm form(plans_);
    Find<QLineEdit>(&form, "nameEdit")->setText(typed);
    Find<QPushButton>(&form, "OK")->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(PathToQ(form.ChosenFolder()), PlanFolder() + "/" + folder);
    QCOMPARE(PathToQ(form.ChosenName()), name);
  }

  void aNewFolderForgetsTheChosenName() {
    TChoosePlanForm form(plans_);
    QVERIFY(ShowActive(&form));
    auto* list = Find<TSovListView>(&form, "planList");
    list->setCurrentItem(list->topLevelItem(0));
    auto* name = Find<QLineEdit>(&form, "nameEdit");
    QCOMPARE(name->text(), QString("A1"));
    Find<QLineEdit>(&form, "folderEdit")->setText(PathToQ(tree_));
    QCOMPARE(name->text(), QString());
    // Accepting now asks for a name instead of making A1 in the new folder.
    Find<QPushButton>(&form, "OK")->click();
    QVERIFY(form.isVisible());
    QCOMPARE(env_->ErrorTexts(), QStringList{U("300 -- Техпроцесс не выбран!")});
  }

  void acceptWithoutANameReports300() {
    TChoosePlanForm form(plans_);
    QVERIFY(ShowActive(&form));
    Find<QLineEdit>(&form, "nameEdit")->setText("   ");
    Find<QPushButton>(&form, "OK")->click();
    QVERIFY(form.isVisible());
    QCOMPARE(env_->ErrorTexts(), QStringList{U("300 -- Техпроцесс не выбран!")});
  }

  void findMatchesCaseBlindSubstrings_data() {
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("byDesignation");
    QTest::addColumn<QString>("designation");
    QTest::addColumn<QStringList>("found");  // plan folders, relative to the tree
    QTest::newRow("lower-case word in the middle")
        << true << U("ступенч") << false << "" << QStringList{"S1.KM3"};
    QTest::newRow("both criteria")
        << true << U("вал") << true << U("абв") << QStringList{"shop/S3.KM3"};
    QTest::newRow("unchecked criterion ignored")
        << false << U("втулка") << true << U("741124") << QStringList{"shop/deep/S2.KM3"};
    QTest::newRow("nothing checked finds every plan")
        << false << U("нет такого") << false << ""
        << QStringList{"S1.KM3", "shop/S3.KM3", "shop/deep/S2.KM3"};
  }
  void findMatchesCaseBlindSubstrings() {
    QFETCH(bool, byName);
    QFETCH(QString, name);
    QFETCH(bool, byDesignation);
    QFETCH(QString, designation);
    QFETCH(QStringList, found);
    TFindPlanForm form(tree_);
    QCOMPARE(Find<QLineEdit>(&form, "searchFolderEdit")->text(), PathToQ(tree_));
    Find<QCheckBox>(&form, "partNameCheck")->setChecked(byName);
    Find<QLineEdit>(&form, "partNameEdit")->setText(name);
    Find<QCheckBox>(&form, "designationCheck")->setChecked(byDesignation);
    Find<QLineEdit>(&form, "designationEdit")->setText(designation);
    Find<QPushButton>(&form, "searchButton")->click();
    auto* results = Find<QListWidget>(&form, "resultList");
    QStringList paths;
    for (int i = 0; i < results->count(); ++i)
      paths
          << QDir(PathToQ(tree_)).relativeFilePath(results->item(i)->data(Qt::UserRole).toString());
    paths.sort();
    found.sort();
    QCOMPARE(paths, found);
  }

  void findResultTextAndChoice() {
    TFindPlanForm form(tree_);
    Find<QCheckBox>(&form, "partNameCheck")->setChecked(true);
    Find<QLineEdit>(&form, "partNameEdit")->setText(U("ступенч"));
    auto* choose = Find<QPushButton>(&form, "OK");
    Find<QPushButton>(&form, "searchButton")->click();
    auto* results = Find<QListWidget>(&form, "resultList");
    QCOMPARE(results->count(), 1);
    const QString path = PathToQ(tree_) + "/S1.KM3";
    QCOMPARE(results->item(0)->text(), "(" + path + U(") ДМЗ.711141.001 - ВАЛ СТУПЕНЧАТЫЙ"));
    QVERIFY(!choose->isEnabled());
    results->setCurrentRow(0);
    QVERIFY(choose->isEnabled());
    choose->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(PathToQ(form.FoundPath()), path);
    QCOMPARE(PathToQ(LastSearchFolder()), PathToQ(tree_));
    // The next find dialog starts in the remembered folder.
    TFindPlanForm again(plans_);
    QCOMPARE(Find<QLineEdit>(&again, "searchFolderEdit")->text(), PathToQ(tree_));
  }

  void findButtonOfTheOpenDialogSelectsTheFoundPlan() {
    TChoosePlanForm form(plans_);
    LastSearchFolder() = tree_;
    OnNextModal([](QWidget* modal) {
      auto* find = qobject_cast<TFindPlanForm*>(modal);
      if (!find) {
        modal->close();
        return;
      }
      Find<QCheckBox>(find, "designationCheck")->setChecked(true);
      Find<QLineEdit>(find, "designationEdit")->setText("741124");
      find->Search();
      Find<QListWidget>(find, "resultList")->setCurrentRow(0);
      find->accept();
    });
    Find<QPushButton>(&form, "findButton")->click();
    QCOMPARE(Find<QLineEdit>(&form, "folderEdit")->text(), PathToQ(tree_) + "/shop/deep/");
    QCOMPARE(Find<QLineEdit>(&form, "nameEdit")->text(), QString("S2"));
    auto* list = Find<TSovListView>(&form, "planList");
    QVERIFY(list->currentItem());
    QCOMPARE(list->currentItem()->text(0), QString("S2"));
  }
};

QTEST_MAIN(TestPlanDialogs)
#include "tst_plandialogs.moc"
