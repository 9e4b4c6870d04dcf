// The operation card on the demo database and the demo shaft: its dialog,
// running it into the preview, the labour summary in the documents list,
// and the card's PDF (A4 sheets, every word inside the box the layout gave
// it).
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "documents/core/labour.h"
#include "documents/core/opcardreport.h"
#include "documents/documentsform.h"
#include "documents/opcardform.h"
#include "documents/titleform.h"
#include "foundation/platform.h"
#include "gui/guitext.h"
#include "gui/report_painter.h"
#include "gui/report_preview.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"

using namespace sovir;
using namespace sovir::test;

class TestOpCard : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  DemoData demo_;
  documents::DocumentsSession session_;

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

  void dialogTheOwnFormHasNoSpecialCards() {
    const std::vector<documents::CardOperation> ops = documents::ReadCardOperations(session_.image);
    TOperationCardForm form(ops, false);
    QVERIFY(form.Form(1)->isChecked());
    QCOMPARE(form.Form(1)->text(), QString::fromUtf8("ФОРМЫ  3,2А   ГОСТ  3.1404-86  "));
    QCOMPARE(form.Form(3)->text(), QString::fromUtf8("ФОРМЫ  3,2А САПР"));
    QCOMPARE(form.Operations()->count(), static_cast<int>(ops.size()));
    form.Fitter()->setChecked(true);
    form.Inspection()->setChecked(true);
    form.Form(3)->setChecked(true);
    for (QCheckBox* box : {form.Fitter(), form.Inspection()}) {
      QVERIFY(!box->isChecked());
      QVERIFY(!box->isEnabled());
    }
    QCOMPARE(form.Options().form, 3);
    form.Form(2)->setChecked(true);
    QVERIFY(form.Fitter()->isEnabled() && form.Inspection()->isEnabled());
    form.Inspection()->setChecked(true);
    form.Operations()->item(1)->setCheckState(Qt::Checked);
    const documents::OperationCardOptions o = form.Options();
    QCOMPARE(o.form, 2);
    QVERIFY(o.inspection && !o.fitter);
    QCOMPARE(o.checked, (std::set<size_t>{1}));
    QSignalSpy help(&form, &TOperationCardForm::HelpRequested);
    QTest::keyClick(&form, Qt::Key_F1);
    QCOMPARE(help.count(), 1);
  }

  void labourSummaryListedWhenAsked() {
    documents::DocumentsSession s = session_;
    TDocumentsForm form(s);
    const QString name = QString::fromUtf8("  Сводка трудоёмкости");
    auto listed = [&] { return !form.List()->findItems(name, Qt::MatchExactly).isEmpty(); };
    QVERIFY(!listed());
    form.Labour()->setChecked(true);
    QVERIFY(listed());
    QVERIFY(form.List()->findItems(name, Qt::MatchExactly)[0]->flags() & Qt::ItemIsEnabled);
    // The operation card can be run.
    QVERIFY(form.List()
                ->findItems(QString::fromUtf8("  Операционная карта"), Qt::MatchExactly)[0]
                ->flags() &
            Qt::ItemIsEnabled);
  }

  void runningTheOperationCardShowsOneSheetPerOperationAtLeast() {
    TTitleForm title(session_);
    int pages = 0;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<TOperationCardForm*>(modal);
      QVERIFY(dialog);
      OnNextModal([&](QWidget* preview) {
        auto* p = qobject_cast<TPreviewForm*>(preview);
        if (p) pages = p->PageCount();
        preview->close();
      });
      Find<QPushButton>(dialog, "OK")->click();
    });
    QVERIFY(title.RunDocument(documents::kOperationCard));
    QVERIFY(env_->ErrorTexts().isEmpty());
    QVERIFY(pages >= static_cast<int>(session_.operations.size()));
  }

  void pdfWordsLieInTheirBoxes_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("forms 3, 2а") << 1 << true;
    QTest::newRow("forms 2, 2а") << 2 << true;
    QTest::newRow("form 3 САПР") << 3 << false;
  }

  void pdfWordsLieInTheirBoxes() {
    QFETCH(int, form);
    QFETCH(bool, landscape);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("poppler-utils missing");
    documents::OperationCardOptions o = documents::DefaultOperationCardOptions(session_);
    o.form = form;
    const documents::LaidOut card = documents::LayOutOperationCard(session_, o);
    QCOMPARE(card.error, 0);
    for (const report::FitNote& f : card.pages.fitted)
      QVERIFY2(f.kind != report::FitNote::Overflow, f.where.c_str());
    QTemporaryDir tmp;
    const QString pdf = tmp.path() + "/card.pdf";
    QString error;
    QVERIFY2(ExportReportPdf(card.pages, pdf, &error), qPrintable(error));
    const QString info = RunProgram("pdfinfo", {pdf});
    auto size = QRegularExpression("Page size: +([\\d.]+) x ([\\d.]+) pts \\(A4\\)").match(info);
    QVERIFY2(size.hasMatch(), qPrintable(info));
    QCOMPARE(size.captured(1).toDouble() > size.captured(2).toDouble(), landscape);
    // Every word inside its box; the page count is checked with them.
    int words = 0;
    const QStringList outside = WordsOutsideTheirBoxes(card.pages, pdf, &words);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join("\n")));
    QVERIFY(words > 100);
  }
};

QTEST_MAIN(TestOpCard)
#include "tst_opcard.moc"
