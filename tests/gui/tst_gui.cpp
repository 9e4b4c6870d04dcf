// The shared window behaviour: validated fields, form acceptance, keys,
// caption markup of the lists, centring the selection, worker threads and
// the slide window.
#include <unistd.h>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>

#include "foundation/cp1251.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "gui/progressform.h"
#include "gui/qtdialogs.h"
#include "gui/slideform.h"
#include "gui/sovform.h"
#include "gui/sovlistview.h"
#include "gui/worker.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"

using namespace sovir;
using namespace sovir::test;

// Registering std::string as a metatype lets valueInputRefusesAnInvalidValue_data add a
// std::string column and lets QFETCH read it back.
Q_DECLARE_METATYPE(std::string)

namespace {

// A form with a validated field (1 to 100), a plain field after it, a
// validated combo box (10 or 20), and the two buttons of a dialog; the
// fields start valid.
struct FieldForm {
  // The form is the parent of every widget made below, so Qt's parent ownership deletes them with
  // it. The pointer fields only refer to those widgets and own nothing.
  TSovForm form;
  TSovEdit* number;
  QLineEdit* next;
  TSovComboBox* combo;
  QPushButton* ok;
  QPushButton* cancel;

  // Widgets are created in the order number, next, combo, OK, CANCEL. Qt's default tab order
  // follows creation order, so Tab from next reaches combo, which
  // comboDropsOnTabAndTabClosesTheList relies on.
  FieldForm() {
    number = new TSovEdit(&form);
    number->setObjectName("number");
    // Range 1 to 100 inclusive, so the test rows "0" and "101" fall just outside it, and the
    // starting "5" is inside it.
    number->SetValidator(std::make_unique<TIntValidator>(1, 100));
    number->setText("5");
    next = new QLineEdit(&form);
    next->setObjectName("next");
    combo = new TSovComboBox(&form);
    combo->setObjectName("combo");
    combo->setEditable(true);
    // Each item is a value and a comment joined by '|'. The validator gets the same list with '|'
    // as its separator, and the tests expect "20" to be accepted and "15" to be refused.
    combo->addItems({"10|десять", "20|двадцать"});
    combo->setCurrentIndex(0);
    combo->SetValidator(std::make_unique<TStringListValidator>(
        std::vector<std::string>{W("10|десять"), W("20|двадцать")}, '|'));
    // The object names "OK" and "CANCEL" are what leavingField_data and the dialog tests look the
    // buttons up by.
    ok = new QPushButton("OK", &form);
    ok->setObjectName("OK");
    cancel = new QPushButton("Cancel", &form);
    cancel->setObjectName("CANCEL");
    // OK goes through the form's accept, which acceptingChecksEveryField shows refusing while any
    // field is invalid. CANCEL goes straight to reject.
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w :
         {static_cast<QWidget*>(number), static_cast<QWidget*>(next), static_cast<QWidget*>(combo),
          static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
      layout->addWidget(w);
  }
};

// Answers a question only after letting the event loop run for a while,
// and records how many items a run did meanwhile.
struct SlowDialogs : ScriptedDialogs {
  // Supplied by the test; in progressWindowIsStoppedFromItsButton it reads the run's atomic done
  // counter.
  std::function<int()> itemsDone;
  std::vector<int> doneWhileAsked;
  // Counts the items finished across an 80 ms wait that keeps the event loop running. If the run
  // really pauses while a question is open, each recorded difference is 0 or 1. Answers then come
  // from the scripted queue in order.
  Answer Ask(const std::string& text, bool withCancel) override {
    const int before = itemsDone();
    QTest::qWait(80);
    doneWhileAsked.push_back(itemsDone() - before);
    return ScriptedDialogs::Ask(text, withCancel);
  }
};

// Inside a modal window's handler: a wait that failed leaves its reason
// and closes the window (a working run stops and the window goes).
bool WaitIn(QWidget* modal, const std::function<bool()>& done, QString& failed, const char* what) {
  // qWaitFor keeps processing events while it polls for up to 5000 ms. On a timeout the reason is
  // kept and the modal is closed, so the form's Run returns instead of hanging, and the test then
  // finds a non-empty failed text.
  if (QTest::qWaitFor(done, 5000)) return true;
  failed = QString::fromUtf8(what);
  modal->close();
  return false;
}

// A run of `count` items that records what it did and whether it saw a
// stop; each item's work runs through Synchronize.
struct CountingRun {
  // Number of items the run attempts. 100000 items at 500 µs each take at least 50 s, so those
  // runs only end when they are stopped.
  int count = 0;
  bool closeWhenDone = false;
  // Atomic because it is incremented by the run and read from the UI thread while the run goes on.
  std::atomic<int> done{0};
  std::atomic<bool> sawStop{false};
  // One entry per finished item. It is appended only inside Synchronize, and the tests expect
  // every entry to be the UI thread.
  std::vector<const QThread*> workThreads;

  // Calls Start, then one SetItem, Synchronize and Step per item, then Finish. The stop check
  // comes before each item, so once a stop is confirmed no further item is counted.
  void operator()(Progress& progress) {
    ProgressStart s;
    s.caption = W("Нормирование");
    s.status = W("Подождите, пожалуйста, идет нормирование...");
    s.stopQuestion = W("Вы уверены, что хотите прервать расчёт?");
    s.stoppedStatus = W("Нормирование прервано пользователем");
    s.count = count;
    s.closeWhenDone = closeWhenDone;
    progress.Start(s);
    for (int i = 0; i < count; ++i) {
      // Checked before any work on the item. After a confirmed stop, done therefore stays at the
      // value it had when the stop was requested.
      if (progress.StopRequested()) {
        sawStop = true;
        break;
      }
      progress.SetItem(W("Текущий переход:"), std::to_string(i));
      progress.Synchronize([this] { workThreads.push_back(QThread::currentThread()); });
      // Slows each item so the window's bar and buttons can be watched and clicked while the run
      // is still working.
      QThread::usleep(500);
      ++done;
      progress.Step();
    }
    progress.Finish(W("Нормирование завершено"));
  }
};

// The exact text the tests expect ErrorTexts to hold when a validated field refuses a value.
const QString kBox262 = QString::fromUtf8("262 -- Неверный формат числа или недопустимое значение");

QString Describe(const CaptionMarkup& m) {
  QStringList parts;
  if (m.colour) parts << QString("#%1").arg(m.colour->rgb() & 0xFFFFFF, 6, 16, QChar('0'));
  for (const CaptionSegment& s : m.segments)
    parts << s.text + "/" + "NPI"[static_cast<int>(s.style)];
  return parts.join(' ');
}

}  // namespace

class TestGui : public QObject {
  Q_OBJECT

 private:
  // Made once in initTestCase, cleared by Reset before each test and destroyed in cleanupTestCase.
  std::unique_ptr<GuiTestEnvironment> env_;

 private slots:
  void initTestCase() {
    env_ = std::make_unique<GuiTestEnvironment>(resources::svintCatalogue());
    // The slide message belongs to the workstation's catalogue.
    env_->App().Catalogue().Set(1015, W("2Отсутствует слайд с ключом %K"));
  }
  // Each test starts with empty error and shown lists, which the exact QStringList comparisons
  // depend on.
  void init() { env_->Reset(); }

  // Each row gives the text typed, the widget given focus next, whether error 262 appears, and
  // where focus ends. "0" and "abc" are refused and focus returns to number. Leaving toward CANCEL
  // raises no box even for "101". "7|seven" passes with its comment.
  void leavingField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("invalid, to the next field") << "0"
                                                << "next" << true << "number";
    QTest::newRow("invalid, to the CANCEL button") << "101"
                                                   << "CANCEL" << false << "CANCEL";
    QTest::newRow("valid with a comment") << "7|seven"
                                          << "next" << false << "next";
    QTest::newRow("invalid, to the OK button") << "abc"
                                               << "OK" << true << "number";
  }
  // Focus is moved with TabFocusReason and checked at once without waiting, so the validation and
  // any box must happen within the focus change itself.
  void leavingField() {
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(bool, boxShown);
    QFETCH(QString, focusAfter);
    FieldForm f;
    QVERIFY(ShowActive(&f.form));
    f.number->setFocus(Qt::OtherFocusReason);
    // QTRY_COMPARE waits because focus lands only after the shown window has been activated by the
    // event loop.
    QTRY_COMPARE(QApplication::focusWidget(), f.number);
    f.number->setText(text);
    FindByName(&f.form, target)->setFocus(Qt::TabFocusReason);
    QCOMPARE(env_->ErrorTexts(), boxShown ? QStringList{kBox262} : QStringList{});
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
  }

  // Uses a real Tab key event rather than setFocus. "15" is not in the list, so the form is
  // expected to show 262 and leave focus on the combo.
  void tabOutOfInvalidComboKeepsFocus() {
    FieldForm f;
    QVERIFY(ShowActive(&f.form));
    f.combo->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(f.combo->hasFocus());
    f.combo->setEditText("15");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(env_->ErrorTexts(), QStringList{kBox262});
    QVERIFY(f.combo->hasFocus());
  }

  // The fields are fixed one at a time. First number is invalid, then combo is, then neither is.
  // Only the last accept hides the form with the Accepted result.
  void acceptingChecksEveryField() {
    FieldForm f;
    QVERIFY(ShowActive(&f.form));
    f.next->setFocus();
    // Focus is on next while number is made invalid, so the refusal must move focus back to the
    // invalid field.
    f.number->setText("0");
    f.form.accept();
    QVERIFY(f.form.isVisible());
    QVERIFY(f.number->hasFocus());
    QVERIFY(env_->dialogs.shown.empty());  // refused without a message

    f.number->setText("50");
    f.combo->setEditText("15");
    f.form.accept();
    QVERIFY(f.form.isVisible());

    f.combo->setEditText("20");
    f.form.accept();
    QVERIFY(!f.form.isVisible());
    QCOMPARE(f.form.result(), int(QDialog::Accepted));
  }

  // Clicking CANCEL takes focus away from the invalid number field. The test expects that to close
  // the form with Rejected and show no message.
  void clickingCancelClosesAnInvalidForm() {
    FieldForm f;
    QVERIFY(ShowActive(&f.form));
    f.number->setFocus();
    QTRY_VERIFY(f.number->hasFocus());
    f.number->setText("0");
    QTest::mouseClick(f.cancel, Qt::LeftButton);
    QVERIFY(!f.form.isVisible());
    QCOMPARE(f.form.result(), int(QDialog::Rejected));
    QVERIFY(env_->dialogs.shown.empty());
  }

  // Return is expected to move focus to the next field rather than accept the dialog through a
  // button, so the form stays visible.
  void enterMovesToTheNextField() {
    FieldForm f;
    QVERIFY(ShowActive(&f.form));
    f.number->setFocus();
    QTRY_VERIFY(f.number->hasFocus());
    f.number->setText("5");
    QTest::keyClick(f.number, Qt::Key_Return);
    QVERIFY(f.next->hasFocus());
    QVERIFY(f.form.isVisible());
  }

  // The handler replaces ending the program with a counter. It is cleared before the comparisons,
  // so a failed check cannot leave it installed for later tests.
  void ctrlXEndsTheProgramFromAField() {
    FieldForm f;
    int terminations = 0;
    SetTerminateHandler([&terminations] { ++terminations; });
    QVERIFY(ShowActive(&f.form));
    f.next->setFocus();
    QTRY_VERIFY(f.next->hasFocus());
    f.next->setText("keep");
    // With the text selected, an ordinary Ctrl+X would cut it. The check on "keep" shows the key
    // was taken for ending the program instead.
    f.next->selectAll();
    QTest::keyClick(f.next, Qt::Key_X, Qt::ControlModifier);
    SetTerminateHandler(nullptr);
    QCOMPARE(terminations, 1);
    QCOMPARE(f.next->text(), QString("keep"));  // not cut
  }

  // Auto-drop is set before showing. Tabbing from next into combo should open its popup, and Tab
  // inside the popup should close it. QTRY is used because the popup shows and hides through the
  // event loop.
  void comboDropsOnTabAndTabClosesTheList() {
    FieldForm f;
    f.combo->SetAutoDrop(true);
    QVERIFY(ShowActive(&f.form));
    f.next->setFocus();
    QTRY_VERIFY(f.next->hasFocus());
    QTest::keyClick(f.next, Qt::Key_Tab);
    QTRY_VERIFY(f.combo->view()->isVisible());
    QTest::keyClick(f.combo->view(), Qt::Key_Tab);
    QTRY_VERIFY(!f.combo->view()->isVisible());
  }

  void escapeClosesOnlyWhenAsked_data() {
    QTest::addColumn<bool>("closeOnEscape");
    QTest::newRow("property set") << true;
    QTest::newRow("property clear") << false;
  }
  void escapeClosesOnlyWhenAsked() {
    QFETCH(bool, closeOnEscape);
    FieldForm f;
    f.form.SetCloseOnEscape(closeOnEscape);
    QVERIFY(ShowActive(&f.form));
    f.next->setFocus();
    QTRY_VERIFY(f.next->hasFocus());
    QTest::keyClick(f.next, Qt::Key_Escape);
    // With the property clear, Escape must leave the form visible.
    QCOMPARE(f.form.isVisible(), !closeOnEscape);
  }

  void captionMarkup_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("parsed");
    QTest::addColumn<QString>("plain");
    QTest::newRow("colour, purple, back to normal") << "%255%ab&1cd&ef"
                                                    << "#ff0000 ab/N cd/P ef/N"
                                                    << "abcdef";
    QTest::newRow("inverse segment") << "x&y&z"
                                     << "x/N y/I z/N"
                                     << "xyz";
    QTest::newRow("blue, marked start") << "%16711680%&1a&b"
                                        << "#0000ff a/P b/N"
                                        << "ab";
    QTest::newRow("hexadecimal colour of operation lines") << "%$FF0000%op"
                                                           << "#0000ff op/N"
                                                           << "op";
    QTest::newRow("no closing percent") << "%12 mm"
                                        << "%12 mm/N"
                                        << "%12 mm";
    QTest::newRow("no markup") << QString::fromUtf8("Вал 25") << QString::fromUtf8("Вал 25/N")
                               << QString::fromUtf8("Вал 25");
  }
  void captionMarkup() {
    QFETCH(QString, caption);
    QFETCH(QString, parsed);
    QFETCH(QString, plain);
    // PlainText drops every markup sign and keeps only the segments' text.
    const CaptionMarkup m = ParseCaption(caption);
    QCOMPARE(Describe(m), parsed);
    QCOMPARE(m.PlainText(), plain);
  }

  void centreSelection_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expectedTop");  // -1: selected - visible/2; -2: last page
    QTest::newRow("middle of the list") << 50 << -1;
    QTest::newRow("near the top: no scrolling back") << 2 << 0;
    QTest::newRow("near the end: stops at the last page") << 99 << -2;
  }
  // How many rows fit in 230 pixels depends on the style and font, so the expected top is derived
  // from VisibleRowCount. With 10 visible rows, 50 gives a top of 45, 2 gives 0, and 99 gives 90,
  // which is 100 - 10.
  void centreSelection() {
    QFETCH(int, selected);
    QFETCH(int, expectedTop);
    TSovListView list;
    list.setHeaderLabels({"A"});
    for (int i = 0; i < 100; ++i) new QTreeWidgetItem(&list, {QString::number(i)});
    list.resize(200, 230);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const int visible = list.VisibleRowCount();
    // Fewer than 50 visible rows keeps row 50's centred top, 50 - visible/2, above 0 and its page
    // within the 100 rows, so that row needs no clamping.
    QVERIFY(visible > 3 && visible < 50);
    list.setCurrentItem(list.topLevelItem(selected));
    list.CentreSelection();
    const int top = expectedTop == -1   ? selected - visible / 2
                    : expectedTop == -2 ? 100 - visible
                                        : expectedTop;
    QCOMPARE(list.TopRow(), top);
  }

  void allKeysHandlerSeesKeysFirst() {
    TSovListView list;
    list.setHeaderLabels({"A"});
    for (int i = 0; i < 5; ++i) new QTreeWidgetItem(&list, {QString::number(i)});
    list.setCurrentItem(list.topLevelItem(0));
    QList<int> seen;
    // The key is passed by reference. Setting it to 0 swallows it before the list handles it, so
    // Down leaves row 0 current, while End still reaches row 4.
    list.allKeys = [&seen](int& key, Qt::KeyboardModifiers) {
      seen << key;
      if (key == Qt::Key_Down) key = 0;  // swallowed
    };
    QVERIFY(ShowActive(&list));
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.currentItem(), list.topLevelItem(0));
    QTest::keyClick(&list, Qt::Key_End);
    QCOMPARE(list.currentItem(), list.topLevelItem(4));
    QCOMPARE(seen, (QList<int>{Qt::Key_Down, Qt::Key_End}));
  }

  // editItem opens a line editor that takes focus. Escape after typing must report the item
  // through cancelEdit and keep its old text "node".
  void treeReportsCancelledEdit() {
    TSovTreeView tree;
    auto* item = new QTreeWidgetItem(&tree, {"node"});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    QTreeWidgetItem* cancelled = nullptr;
    tree.cancelEdit = [&cancelled](QTreeWidgetItem* i) { cancelled = i; };
    QVERIFY(ShowActive(&tree));
    tree.editItem(item);
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<QLineEdit*>(editor));
    QTest::keyClicks(editor, "renamed");
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(cancelled, item);
    QCOMPARE(item->text(0), QString("node"));
  }

  // The loop stops once RequestTerminate is called at i == 2, so exactly 3 items run.
  // finished.wait runs an event loop, which is what lets the UI-thread calls be served. The early
  // return on a size mismatch would leave items below 3 and fail the count.
  void workerRunsCallsOnTheUiThread() {
    const QThread* ui = QThread::currentThread();
    std::vector<const QThread*> ranOn;
    int items = 0;
    TWorkerThread worker([&](TWorkerThread& self) {
      for (int i = 0; i < 1000 && !self.TerminateRequested(); ++i) {
        RunOnUiThread([&] { ranOn.push_back(QThread::currentThread()); });
        // The call has run when RunOnUiThread returns.
        if (ranOn.size() != static_cast<size_t>(i + 1)) return;
        ++items;
        if (i == 2) self.RequestTerminate();
      }
    });
    QSignalSpy finished(&worker, &QThread::finished);
    worker.start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(items, 3);
    QCOMPARE(ranOn, (std::vector<const QThread*>(3, ui)));
  }

  void slideKeyZeroReports1015() {
    // Key 0 is expected to show nothing, return false, and report 1015 with the key substituted.
    QVERIFY(!ShowSlide(0));
    QCOMPARE(env_->ErrorTexts(),
             QStringList{QString::fromUtf8("1015 -- Отсутствует слайд с ключом 0")});
  }

  void slideShowsThePicture() {
    const QByteArray db = qgetenv("SOVIR_DEMO_DB");
    if (db.isEmpty() || !std::filesystem::exists(db.toStdString() + "/SLIDES.DAT"))
      QSKIP("the demo database is not built");
    // A workstation on the demo database holds its tables shared; the
    // table is opened the way the workstation opens it.
    int code = 0;
    // Holds SLIDES.DAT open with SharedRead, the way a running workstation would. OpenTable then
    // has to open it alongside that holder, and ErrorPending must stay false.
    const int workstation =
        OpenLocked(db.toStdString() + "/SLIDES.DAT", ShareMode::SharedRead, false, code);
    QVERIFY(workstation >= 0);
    TableHandle& slides = Session().tables.slides;
    {
      // The SharedRead mode is limited to this block, so only the slides table is opened with it.
      ShareModeScope shared(ShareMode::SharedRead);
      OpenTable(slides, ws::kSlides, db.toStdString() + "/SLIDES");
    }
    ::close(workstation);
    QVERIFY(!ErrorPending());
    QString title;
    QSize picture;
    // The handler reads the slide form's title and picture size, then closes the window so
    // ShowSlide can return.
    OnNextModal([&](QWidget* modal) {
      if (auto* form = qobject_cast<TSlideForm*>(modal)) {
        title = form->windowTitle();
        picture = form->Picture().size();
      }
      modal->close();
    });
    // Both ShowSlide calls and CloseTable run before any check. A failing QVERIFY returns early,
    // and this order means the table is closed even then.
    const bool shown = ShowSlide(1);
    // A key with no slide is expected to return false and add exactly one 1015 error naming that
    // key.
    const bool missingShown = ShowSlide(987654);
    CloseTable(slides);
    QVERIFY(shown);
    QCOMPARE(title, QString::fromUtf8("Резец токарный проходной отогнутый"));
    QVERIFY(picture.width() > 0 && picture.height() > 0);
    QVERIFY(!missingShown);
    QCOMPARE(env_->ErrorTexts(),
             QStringList{QString::fromUtf8("1015 -- Отсутствует слайд с ключом 987654")});
  }

  void questionBoxAnswers_data() {
    QTest::addColumn<bool>("withCancel");
    // A standard button is pressed directly; a Cyrillic letter is pressed with Alt; 0 means
    // Escape.
    QTest::addColumn<int>("press");  // a standard button, a letter with Alt, 0 for Escape
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << false << int(QMessageBox::Yes) << int(Answer::Yes);
    QTest::newRow("no") << true << int(QMessageBox::No) << int(Answer::No);
    QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << int(Answer::Cancel);
    // Without a Cancel button Escape answers No; with one it answers Cancel.
    QTest::newRow("escape without cancel") << false << 0 << int(Answer::No);
    QTest::newRow("escape with cancel") << true << 0 << int(Answer::Cancel);
    // The buttons' accelerators: Alt and the caption's first letter.
    QTest::newRow("alt+Д") << true << int(u'Д') << int(Answer::Yes);
    QTest::newRow("alt+Н") << true << int(u'Н') << int(Answer::No);
    QTest::newRow("alt+О") << true << int(u'О') << int(Answer::Cancel);
  }
  // The range 0x400 to 0x4FF is the Unicode Cyrillic block. The QMessageBox standard button values
  // used here lie outside it, so the three kinds of press cannot be confused.
  void questionBoxAnswers() {
    QFETCH(bool, withCancel);
    QFETCH(int, press);
    QFETCH(int, answer);
    QtDialogs dialogs;
    QString title, text;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) {
        modal->close();
        return;
      }
      title = box->windowTitle();
      text = box->text();
      if (press == 0)
        QTest::keyClick(box, Qt::Key_Escape);
      else if (press >= 0x400 && press < 0x500)  // a Cyrillic letter
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key(press), QString(QChar(press)),
                            Qt::AltModifier);
      else
        box->button(QMessageBox::StandardButton(press))->click();
    });
    // Every question box is expected to carry the title "СОВИР" and the text exactly as asked.
    QCOMPARE(int(dialogs.Ask(W("Сохранить изменения?"), withCancel)), answer);
    QCOMPARE(title, QString::fromUtf8("СОВИР"));
    QCOMPARE(text, QString::fromUtf8("Сохранить изменения?"));
  }

  // Rows for the 'R', 'I', 'K' and 'C' types. " 7 | семь" is cut to "7", "3/2" is rounded to "2",
  // and 'C' text is kept as typed, spaces and '|' included. Cancelling leaves value at its
  // starting "1".
  void valueInputRefusesAnInvalidValue_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QChar>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("entered");
    QTest::addColumn<std::string>("text");
    QTest::newRow("accepted") << "OK" << QChar('R') << "12.5" << true << std::string("12.5");
    QTest::newRow("cancelled") << "CANCEL" << QChar('R') << "12.5" << false << std::string("1");
    // What the field accepts is what the core can read.
    QTest::newRow("comment cut") << "OK" << QChar('I') << QString::fromUtf8(" 7 | семь") << true
                                 << std::string("7");
    QTest::newRow("key rounded") << "OK" << QChar('K') << "3/2" << true << std::string("2");
    QTest::newRow("text as typed")
        << "OK" << QChar('C') << " a | b " << true << std::string(" a | b ");
  }
  void valueInputRefusesAnInvalidValue() {
    QFETCH(QString, button);
    QFETCH(QChar, type);
    QFETCH(QString, typed);
    QFETCH(bool, entered);
    QFETCH(std::string, text);
    QtDialogs dialogs;
    const bool checked = type != 'C';  // a text field takes anything
    bool refused = false;
    QString caption;
    // For checked types, "abc" is confirmed first. The window must stay open, which sets refused.
    // Then the row's text is typed and its button clicked.
    OnNextModal([&](QWidget* modal) {
      caption = modal->windowTitle();
      auto* edit = Find<TSovEdit>(modal, "VALUE");
      if (!edit) {
        modal->close();
        return;
      }
      if (checked) {
        edit->setText("abc");
        Find<QPushButton>(modal, "OK")->click();
        refused = modal->isVisible();
      }
      edit->setText(typed);
      Find<QPushButton>(modal, button)->click();
    });
    // The starting value shows whether AskValue writes back: cancelling must leave "1".
    std::string value = "1";
    QCOMPARE(dialogs.AskValue(W("Значение понятия"), 94, W("(94) Диаметр"), type.toLatin1(), value),
             entered);
    QCOMPARE(refused, checked);
    QCOMPARE(caption, QString::fromUtf8("Значение понятия"));
    QCOMPARE(value, text);
  }

  // A size: the designation typed fills the deviations, a lower one not
  // below the upper keeps the dialog open, and the answer carries the
  // deviations as the fields hold them.
  void valueInputOfASizeFillsItsDeviations() {
    // Type 'O' with a starting value of "40". keyClicks sends real key presses, so the fill of HI
    // and LO happens as "35k6" is typed; setText alone might not trigger it.
    QtDialogs dialogs;
    QString upper, lower;
    bool refused = false;
    OnNextModal([&](QWidget* modal) {
      auto* edit = Find<TSovEdit>(modal, "VALUE");
      auto* hi = Find<TSovEdit>(modal, "HI");
      auto* lo = Find<TSovEdit>(modal, "LO");
      if (!edit || !hi || !lo) {
        modal->close();
        return;
      }
      // The field starts holding "40", which would otherwise come before the typed designation.
      edit->clear();
      QTest::keyClicks(edit, "35k6");
      upper = hi->text();
      lower = lo->text();
      // 0.02 is not below the filled upper 0.018, so OK must leave the dialog open; 0.002 is then
      // accepted.
      lo->setText("0.02");
      Find<QPushButton>(modal, "OK")->click();
      refused = modal->isVisible();
      lo->setText("0.002");
      Find<QPushButton>(modal, "OK")->click();
    });
    std::string value = "40";
    QVERIFY(dialogs.AskValue(W("Значение понятия"), 94, W("(94) Диаметр"), 'O', value));
    QCOMPARE(upper, QString("0.018"));
    QCOMPARE(lower, QString("0.002"));
    QVERIFY(refused);
    // The answer joins the designation, the upper deviation and the lower deviation with single
    // spaces.
    QCOMPARE(value, std::string("35k6 0.018 0.002"));
  }

  // Up twice from row 1 stops at row 0, and keypad Enter acts like Return. Escape gives no value,
  // which the test writes as -1.
  void chooseFromListWithKeys_data() {
    QTest::addColumn<int>("initial");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("chosen");  // -1: cancelled
    QTest::newRow("Enter takes the initial row") << 1 << QList<int>{Qt::Key_Return} << 1;
    QTest::newRow("down, then Enter") << 1 << QList<int>{Qt::Key_Down, Qt::Key_Return} << 2;
    QTest::newRow("up twice stops at the top")
        << 1 << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Enter} << 0;
    QTest::newRow("Escape cancels") << 2 << QList<int>{Qt::Key_Up, Qt::Key_Escape} << -1;
  }
  void chooseFromListWithKeys() {
    QFETCH(int, initial);
    QFETCH(QList<int>, keys);
    QFETCH(int, chosen);
    QtDialogs dialogs;
    QString caption;
    QStringList headers, firstRow;
    int currentAtStart = -1;
    // Headers and the first row are read before the keys are sent, to check that the texts arrive
    // verbatim, inner spaces included.
    OnNextModal([&](QWidget* modal) {
      caption = modal->windowTitle();
      auto* list = Find<TSovListView>(modal, "choiceList");
      if (!list) {
        modal->close();
        return;
      }
      for (int c = 0; c < list->columnCount(); ++c) {
        headers << list->headerItem()->text(c);
        firstRow << list->topLevelItem(0)->text(c);
      }
      currentAtStart = list->indexOfTopLevelItem(list->currentItem());
      for (int key : keys) QTest::keyClick(list, Qt::Key(key));
    });
    // Rows are given as texts, and the result is the index of the chosen row. The initial argument
    // must become the current row.
    const std::optional<int> result = dialogs.ChooseFromList(
        W("Операция: Токарная"), {W("Номер"), W("Код,        Наименование оборудования")},
        {{"1", W("16К20 Станок токарно-винторезный")}, {"2", "1A616"}, {"3", "2H135"}}, initial);
    QCOMPARE(result.value_or(-1), chosen);
    QCOMPARE(caption, QString::fromUtf8("Операция: Токарная"));
    QCOMPARE(headers, (QStringList{QString::fromUtf8("Номер"),
                                   QString::fromUtf8("Код,        Наименование оборудования")}));
    QCOMPARE(firstRow, (QStringList{"1", QString::fromUtf8("16К20 Станок токарно-винторезный")}));
    QCOMPARE(currentAtStart, initial);
  }

  void progressWindowIsStoppedFromItsButton() {
    CountingRun run;
    run.count = 100000;
    // Answers No to the first stop question and Yes to the second, recording items done while each
    // is open.
    SlowDialogs dialogs;
    dialogs.itemsDone = [&run] { return run.done.load(); };
    dialogs.answers = {Answer::No, Answer::Yes};
    // Replaces the process-wide dialogs for this test. It is restored before any check, because an
    // early return from a failed check would otherwise leave a pointer to this local object.
    SetDialogs(&dialogs);
    TProgressForm form([&run](Progress& p) { run(p); });
    int doneAtStop = -1;
    QString caption, statusStopped, failed;
    bool closeEnabledWhileRunning = true, stopShownAtEnd = true;
    // Sequence: wait for 20 steps, check CLOSE is disabled while running, answer No to a stop, see
    // the bar advance more than 10 further, answer Yes, wait for CLOSE to enable, then read the
    // status and close.
    OnNextModal([&](QWidget* modal) {
      auto* bar = Find<QProgressBar>(modal, "bar");
      auto* stop = Find<QPushButton>(modal, "STOP");
      auto* close = Find<QPushButton>(modal, "CLOSE");
      if (!WaitIn(
              modal, [&] { return bar->value() >= 20; }, failed, "no progress"))
        return;
      closeEnabledWhileRunning = close->isEnabled();
      caption = modal->windowTitle();
      stop->click();  // No: the run goes on
      const int resumedFrom = bar->value();
      if (!WaitIn(
              modal, [&] { return bar->value() > resumedFrom + 10; }, failed, "not resumed"))
        return;
      stop->click();  // Yes
      // Read right after the Yes answer. The later comparison with done requires that no item
      // finished after it.
      doneAtStop = run.done.load();
      if (!WaitIn(
              modal, [&] { return close->isEnabled(); }, failed, "not stopped"))
        return;
      statusStopped = Find<QLabel>(modal, "status")->text();
      stopShownAtEnd = stop->isVisible();
      close->click();
    });
    // Run returns false when the run was stopped before its end.
    const bool completed = form.Run();
    SetDialogs(&env_->dialogs);
    QCOMPARE(failed, QString());

    QVERIFY(!completed);
    QVERIFY(run.sawStop);
    QVERIFY(run.done < run.count);
    // Paused while each question was open (at most the item under way
    // finished), and no item after the confirmed stop.
    QCOMPARE(dialogs.doneWhileAsked.size(), size_t(2));
    for (int n : dialogs.doneWhileAsked) QVERIFY2(n <= 1, QByteArray::number(n));
    QCOMPARE(run.done.load(), doneAtStop);
    // One entry per finished item, each recorded on the thread running the test, which is the UI
    // thread.
    QCOMPARE(run.workThreads,
             std::vector<const QThread*>(size_t(run.done), QThread::currentThread()));
    QCOMPARE(caption, QString::fromUtf8("Нормирование"));
    QCOMPARE(statusStopped, QString::fromUtf8("Нормирование прервано пользователем"));
    QVERIFY(!closeEnabledWhileRunning);
    QVERIFY(!stopShownAtEnd);
    // Nothing went through the environment's dialogs; both questions went through the local
    // SlowDialogs.
    QCOMPARE(env_->ShownTexts(), QStringList{});
    QCOMPARE(dialogs.shown.size(), size_t(2));
  }

  void progressWindowEndsOrStopsByKeys_data() {
    QTest::addColumn<bool>("closeWhenDone");
    QTest::addColumn<bool>("escape");  // Escape while running, answered Yes
    QTest::addColumn<bool>("completed");
    QTest::newRow("closes by itself at the end") << true << false << true;
    QTest::newRow("waits for Escape at the end") << false << false << true;
    QTest::newRow("Escape while running stops") << false << true << false;
  }
  void progressWindowEndsOrStopsByKeys() {
    QFETCH(bool, closeWhenDone);
    QFETCH(bool, escape);
    QFETCH(bool, completed);
    CountingRun run;
    // A long run is needed only when Escape must interrupt it; otherwise 30 items end on their
    // own.
    run.count = escape ? 100000 : 30;
    run.closeWhenDone = closeWhenDone;
    // The one stop question raised by Escape is answered Yes.
    env_->dialogs.answers = {Answer::Yes};
    TProgressForm form([&run](Progress& p) { run(p); });
    QString status, item, label, failed;
    OnNextModal([&](QWidget* modal) {
      auto* close = Find<QPushButton>(modal, "CLOSE");
      if (escape) {
        if (!WaitIn(
                modal, [&] { return run.done.load() > 5; }, failed, "no progress"))
          return;
        QTest::keyClick(modal, Qt::Key_Escape);
      }
      // With closeWhenDone set, the window closes itself when the run ends, and the handler must
      // not touch it.
      if (closeWhenDone) return;  // the window goes by itself
      if (!WaitIn(
              modal, [&] { return close->isEnabled(); }, failed, "not ended"))
        return;
      status = Find<QLabel>(modal, "status")->text();
      auto* itemText = Find<QLabel>(modal, "item0");
      item = itemText->text();
      // The caption shown beside item0 is found through the form layout's label for that field.
      if (auto* l =
              qobject_cast<QLabel*>(modal->findChild<QFormLayout*>()->labelForField(itemText)))
        label = l->text();
      // Escape at the end, once CLOSE is enabled, closes the window.
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    const bool ranToItsEnd = form.Run();
    QCOMPARE(failed, QString());
    QCOMPARE(ranToItsEnd, completed);
    QVERIFY(form.isHidden());
    QCOMPARE(run.sawStop.load(), escape);
    if (!escape) QCOMPARE(run.done.load(), 30);
    if (!closeWhenDone)
      QCOMPARE(status, QString::fromUtf8(escape ? "Нормирование прервано пользователем"
                                                : "Нормирование завершено"));
    if (!closeWhenDone && !escape) {
      // The last SetItem call of 30 items is made with index 29.
      QCOMPARE(item, QString("29"));
      QCOMPARE(label, QString::fromUtf8("Текущий переход:"));
    }
    QCOMPARE(env_->dialogs.shown.size(), size_t(escape ? 1 : 0));
  }

  // Last: the translation stays for the rest of the process.
  void qtsOwnTextsAreRussian() {
    // The package name in the message is what the setup script installs.
    QVERIFY2(LoadQtTranslation(), "qt6-translations-l10n (scripts/setup.sh) is not installed");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Перейти к:"));
    QVERIFY(LoadQtTranslation());  // a second call installs nothing more
  }

  void cleanupTestCase() { env_.reset(); }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot in declaration
// order, so the translation test runs last.
QTEST_MAIN(TestGui)
#include "tst_gui.moc"
