// The main process editor on the demo plan (a copy): rows, colours and the
// column captions following the current line as the keys move it,
// bookmarks, deleting operations with and without renumbering, editing a
// transition's text, and saving: the reopened plan shows the same rows; the
// line panels over В, Р and (Ctrl+F5) О rows.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "foundation/cp1251.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"
#include "workstation/comdata_form.h"
#include "workstation/lineedit_form.h"
#include "workstation/mainedit_form.h"
#include "workstation/mainform.h"

using namespace sovir;
using namespace sovir::test;

namespace {

constexpr size_t kNumberField = 13;  // the operation number in a В line's text

QString ProtocolText(const QString& logPath) {
  QFile f(logPath);
  return f.open(QIODevice::ReadOnly) ? ToQ(f.readAll().toStdString()) : QString();
}

}  // namespace

class TstMainEdit : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

  void rowsAndCaptionsFollowTheKeys();
  void bookmarks();
  void deleteOperationsEditTextSaveAndReopen();
  void linePanels();

 private:
  TMainEditForm* Editor() const { return form_->MainEditor(); }
  TSovListView* List() const { return Editor()->List(); }
  MainEditModel& Model() const { return Editor()->Model(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(List(), Qt::Key(key), modifiers);
  }
  void OpenDemoPlan();
  // The rows' letter and text columns as shown.
  QStringList Rows() const;
  // Rows of each operation's В line, and the numbers in them.
  QList<int> OperationRows() const;
  QList<int> OperationNumbers() const;

  std::unique_ptr<GuiTestEnvironment> env_;
  std::unique_ptr<TMainForm> form_;
  QString demoDb_, demoPlans_;
};

void TstMainEdit::initTestCase() {
  env_ = std::make_unique<GuiTestEnvironment>(resources::svpwCatalogue(),
                                              GuiTestEnvironment::Workstation);
  const DemoData demo = FindDemoData();
  QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
  demoDb_ = demo.db;
  demoPlans_ = demo.plans;
}

void TstMainEdit::init() {
  env_->Reset();
  env_->ClearRegistry();
  WriteProfileValue(std::string(kIntegratorKey), "DBPath", PathFromQ(demoDb_ + "/"));
  const QString plans = env_->Path("plans");
  QDir(plans).removeRecursively();
  QVERIFY(CopyPlanFolder(demoPlans_ + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
  form_ = std::make_unique<TMainForm>();
  form_->resize(1200, 700);
  form_->Start({});
  QVERIFY(ShowActive(form_.get()));
  OpenDemoPlan();
}

void TstMainEdit::OpenDemoPlan() {
  QVERIFY(OpenPlan(env_->NativePath("plans"), kDemoPlan, false));
  // The design master's first step, the common data, ends at once.
  QVERIFY(form_->CommonData() && form_->CommonData()->RequestClose());
  QVERIFY(Editor());
  QVERIFY(!Editor()->isHidden());
  QVERIFY(Model().RowCount() > 20);
  List()->setFocus();
}

void TstMainEdit::cleanup() {
  env_->dialogs.defaultAnswer = Answer::No;
  form_.reset();
  QVERIFY(!Plan().open);
}

void TstMainEdit::cleanupTestCase() {
  env_.reset();
}

QStringList TstMainEdit::Rows() const {
  QStringList rows;
  for (int row = 0; row < Model().RowCount(); ++row)
    rows << Editor()->RowLetter(row) + "|" + Editor()->RowText(row);
  return rows;
}

QList<int> TstMainEdit::OperationRows() const {
  QList<int> rows;
  for (int row = 0; row < Model().RowCount(); ++row)
    if (Model().RowItem(row).code == kCodeOperation) rows << row;
  return rows;
}

QList<int> TstMainEdit::OperationNumbers() const {
  QList<int> numbers;
  for (int row : OperationRows())
    numbers << QString::fromStdString(Model().RowItem(row).text.substr(kNumberField, 4)).toInt();
  return numbers;
}

void TstMainEdit::rowsAndCaptionsFollowTheKeys() {
  // The protocol has the general editing heading; the design master went
  // straight to the main editor, the plan having operations.
  const QString log = ProtocolText(env_->Path(QString("plans/%1.KM3/%1.LOG").arg(kDemoPlan)));
  QVERIFY(log.contains("----------------- Общее редактирование -----------------"));
  QCOMPARE(form_->Shell().Stage(), int(kStageMainEditor));

  // The text column: as many characters as the rule gives for its width,
  // and no transition text wider.
  const QFontMetrics fm(List()->font());
  const int chars = (List()->columnWidth(1) - 7) / (fm.horizontalAdvance('X') + 1);
  QCOMPARE(Model().TextColumn(), chars);
  QVERIFY(chars > 40);
  for (int row = 0; row < Model().RowCount(); ++row) {
    const TFullListItem& item = Model().RowItem(row);
    const CaptionMarkup markup = ParseCaption(Editor()->RowText(row));
    if (item.code == kCodeTransition) {
      QVERIFY(markup.PlainText().size() <= chars);
    }
    // Operation lines in blue, the others in the list's colours.
    QCOMPARE(markup.colour.has_value(), item.code == kCodeOperation);
    if (markup.colour) QCOMPARE(*markup.colour, QColor(0, 0, 255));
  }

  // The keys move the current line; the captions follow it.
  struct Step {
    int key;
    uint8_t letter;
    int header;  // catalogue text of the header, 0: not checked
  };
  const Step steps[] = {
      {Qt::Key_Home, kCodeOperation, 3050},
      {Qt::Key_Down, kCodeDocument, 3051},
      {Qt::Key_Down, kCodeEquipment, 3052},
      {Qt::Key_End, kCodeOperationEnd, 3057},
  };
  for (const Step& s : steps) {
    Key(s.key);
    const TFullListItem* item = Model().CurrentItem();
    QVERIFY(item);
    QCOMPARE(item->shown, s.letter);
    QCOMPARE(List()->currentIndex().row(), Model().CurrentRow());
    QCOMPARE(List()->headerItem()->text(0), ToQ(std::string(1, char(s.letter))));
    QCOMPARE(List()->headerItem()->text(1), CatalogueQ(s.header));
  }
  Key(Qt::Key_Home);
  Key(Qt::Key_PageDown);
  QVERIFY(Model().CurrentRow() > 5);
  // On a transition the header carries its code in positions 38-47.
  int row = Model().CurrentRow();
  while (Model().RowItem(row).code != kCodeTransition) {
    Key(Qt::Key_Down);
    row = Model().CurrentRow();
  }
  const QString header = List()->headerItem()->text(1);
  QVERIFY(header.startsWith(" Содержание перехода"));
  QCOMPARE(header.mid(37, 10), ToQ(Model().RowItem(row).values.substr(0, 10)));
}

void TstMainEdit::bookmarks() {
  auto letterMarked = [this](int row) { return Editor()->RowLetter(row).endsWith("•"); };
  Key(Qt::Key_Home);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Down);
  Key(Qt::Key_F6, Qt::AltModifier);
  QVERIFY(letterMarked(3));
  QCOMPARE(Model().BookmarkCount(), 1);

  // One bookmark on another line: F6 goes there; on it, F6 stays.
  Key(Qt::Key_Home);
  Key(Qt::Key_F6);
  QCOMPARE(Model().CurrentRow(), 3);
  QCOMPARE(List()->currentIndex().row(), 3);
  Key(Qt::Key_F6);
  QCOMPARE(Model().CurrentRow(), 3);

  // Two: F6 goes on to the next and wraps to the top.
  for (int i = 0; i < 7; ++i) Key(Qt::Key_Down);
  Key(Qt::Key_F6, Qt::AltModifier);
  QVERIFY(letterMarked(10));
  Key(Qt::Key_F6);
  QCOMPARE(Model().CurrentRow(), 3);
  Key(Qt::Key_F6);
  QCOMPARE(Model().CurrentRow(), 10);

  // Alt+F6 again takes the mark off.
  Key(Qt::Key_F6, Qt::AltModifier);
  QVERIFY(!letterMarked(10));
  QCOMPARE(Model().BookmarkCount(), 1);
}

void TstMainEdit::deleteOperationsEditTextSaveAndReopen() {
  const PlanOptions options = Plan().options;
  const QList<int> numbers = OperationNumbers();
  QVERIFY(numbers.size() >= 5);

  // Refused: nothing changes.
  const QStringList original = Rows();
  List()->setCurrentItem(List()->topLevelItem(OperationRows()[1]));
  env_->dialogs.answers = {Answer::No};
  Key(Qt::Key_Delete);
  QCOMPARE(Rows(), original);
  QVERIFY(!Plan().modified);
  QCOMPARE(env_->dialogs.shown.back().text, W("Удаление операции. Вы уверены?"));

  // The second operation with renumbering: from its Д line.
  List()->setCurrentItem(List()->topLevelItem(OperationRows()[1] + 2));
  env_->dialogs.answers = {Answer::Yes};
  env_->dialogs.checks = {true};
  Key(Qt::Key_Delete);
  QVERIFY(Plan().modified);
  QCOMPARE(Plan().options.renumber, 1);
  QList<int> renumbered;
  for (int i = 0; i < numbers.size() - 1; ++i)
    renumbered << options.firstNumber + i * options.numberStep;
  QCOMPARE(OperationNumbers(), renumbered);
  QVERIFY(renumbered != numbers.mid(0, 1) + numbers.mid(2));
  // The row at the deleted position is the next operation's first.
  QCOMPARE(Model().CurrentRow(), OperationRows()[1]);

  // The third one now, without renumbering: the others keep their numbers.
  List()->setCurrentItem(List()->topLevelItem(OperationRows()[2]));
  env_->dialogs.answers = {Answer::Yes};
  env_->dialogs.checks = {false};
  Key(Qt::Key_Delete);
  QCOMPARE(Plan().options.renumber, 0);
  QList<int> kept = renumbered;
  kept.removeAt(2);
  QCOMPARE(OperationNumbers(), kept);

  // A transition's text through its dialog (Enter on a continuation row
  // edits the whole transition).
  int row = 0;
  while (Model().RowItem(row).code != kCodeTransition) ++row;
  List()->setCurrentItem(List()->topLevelItem(row));
  // Typed past the end of the field, accepted with Enter: all the field
  // shows is stored, nothing more is cut.
  const QString typed = QString("Отрезать заготовку в размер 280 ленточной пилой ").repeated(8);
  QString shownText, caption, accepted;
  bool enterAccepted = false;
  OnNextModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    auto* edit = Find<QLineEdit>(modal, "textEdit");
    shownText = edit->text();
    edit->setText(typed);
    accepted = edit->text();
    // The offscreen platform may leave the main window active, and the
    // shortcut map would then give the key to the editor's Enter command,
    // which opens a second dialog over this one. A desktop activates the
    // dialog as it opens; here that is done by hand.
    QApplication::setActiveWindow(modal);
    edit->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(edit, &enter);
    enterAccepted = !modal->isVisible();
    if (!enterAccepted) Find<QPushButton>(modal, "CANCEL")->click();
  });
  Key(Qt::Key_Return);
  QVERIFY(enterAccepted);
  QVERIFY(shownText.startsWith("Отрезать заготовку"));
  QCOMPARE(caption, QString("Редактирование текста перехода"));
  QCOMPARE(Model().CurrentRow(), row);
  QVERIFY(accepted.size() > 200 && accepted.size() < typed.size());
  const std::optional<std::string> stored = Model().TransitionTextAt(row);
  Model().CancelTransitionText();
  QVERIFY(stored);
  QCOMPARE(ToQ(*stored), accepted);

  // Saved with Ctrl+S; closed and opened again, the plan shows the same rows.
  // (The offscreen platform does not give the activation back by itself
  // when a dialog closes.)
  QVERIFY(ShowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  QVERIFY(!Plan().modified);
  QVERIFY(!form_->Command(PlanCommand::Save)->isEnabled());
  const QStringList saved = Rows();
  form_->Command(PlanCommand::Close)->trigger();
  QVERIFY(!Plan().open);
  OpenDemoPlan();
  QCOMPARE(Rows(), saved);
  QCOMPARE(OperationNumbers(), kept);
}

void TstMainEdit::linePanels() {
  auto rowOf = [this](uint8_t code) {
    for (int row = 0; row < Model().RowCount(); ++row)
      if (Model().RowItem(row).code == code) return row;
    return -1;
  };
  auto select = [this](int row) {
    Model().SetCurrentRow(row);
    Editor()->UpdateCommands();
  };
  auto panel = [this] { return List()->viewport()->findChild<TLineEditPanel*>(); };
  auto field = [&](const char* name) { return panel()->findChild<QLineEdit*>(name); };

  // В: the workshop cleared and a program designation typed; the place
  // changed, so the equipment question comes (answered no).
  const int op = rowOf(kCodeOperation);
  select(op);
  Key(Qt::Key_Return);
  QVERIFY(panel());
  QCOMPARE(panel()->geometry().top(), List()->visualItemRect(List()->topLevelItem(op)).top());
  field("NcEdit")->setText(QString());
  field("ProgEdit")->setText(QStringLiteral("ПР-7"));
  const qsizetype shown = env_->ShownTexts().size();
  env_->dialogs.answers = {Answer::No};
  QTest::keyClick(field("ProgEdit"), Qt::Key_Return);
  QTRY_VERIFY(!panel());
  QVERIFY(env_->ShownTexts().mid(shown).join("|").contains("Номер цеха"));
  QVERIFY(Model().RowItem(op).text.starts_with("0000"));
  QVERIFY(Model().RowItem(op).text.find(Utf8ToCp1251("ПР-7")) != std::string::npos);
  QVERIFY(Plan().modified);

  // Р: a feed beyond its range keeps the panel open; Escape leaves the row.
  const int regime = rowOf(kCodeRegimes);
  QVERIFY(regime > 0);
  select(regime);
  const std::string before = Model().RowItem(regime).text;
  Key(Qt::Key_Return);
  QVERIFY(panel());
  field("SEdit")->setText("10000");
  QTest::keyClick(field("SEdit"), Qt::Key_Return);
  QVERIFY(panel());
  QTest::keyClick(field("SEdit"), Qt::Key_Escape);
  QTRY_VERIFY(!panel());
  QCOMPARE(Model().RowItem(regime).text, before);

  // Ctrl+F5 on the transition: its Тв goes into the values column and the
  // operation's sums (its Е line) follow.
  const int transition = rowOf(kCodeTransition);
  const int norms = rowOf(kCodeNorms);
  QVERIFY(norms < transition);
  const std::string sumsBefore = Model().RowItem(norms).text;
  select(transition);
  Key(Qt::Key_F5, Qt::ControlModifier);
  QVERIFY(panel());
  field("T1Edit")->setText("0.77");
  QTest::keyClick(field("T1Edit"), Qt::Key_Return);
  QTRY_VERIFY(!panel());
  QVERIFY(Model().RowItem(transition).values.find("0.77") != std::string::npos);
  QVERIFY(Model().RowItem(norms).text != sumsBefore);
}

QTEST_MAIN(TstMainEdit)
#include "tst_mainedit.moc"
