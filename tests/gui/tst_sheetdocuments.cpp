// svprn's title pages, kit card, tooling list, list of documents and change
// register on the demo shaft: every document's PDF on pages of its form's
// size with every word inside its box (the pages also as PNG into
// SOVIR_REPORT_OUT when set, to look at them); the documents' dialog; the
// change register's editor with its questions.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "documents/core/documentreports.h"
#include "documents/registerform.h"
#include "documents/sheetdocumentform.h"
#include "gui/guitext.h"
#include "gui/report_painter.h"
#include "resources/catalogues.h"
#include "tests/gui/gui_test_support.h"

using namespace sovir;
using namespace sovir::test;

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

class TestSheetDocuments : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<GuiTestEnvironment> env_;
  documents::DocumentsSession session_;

 private slots:
  void initTestCase() {
    env_ = std::make_unique<GuiTestEnvironment>(resources::svprnCatalogue());
    const DemoData demo = FindDemoData();
    QVERIFY2(demo.Present(), "SOVIR_DEMO_DB, SOVIR_DEMO_PLANS: build demo_db and demo_plans first");
    session_.dbPath = PathFromQ(demo.db) + "/";
    // A copy of the shaft's plan: the change register is written beside it.
    const QString plans = env_->Path("plans");
    QVERIFY(
        CopyPlanFolder(demo.plans + "/" + kDemoPlan + ".KM3", plans + "/" + kDemoPlan + ".KM3"));
    session_.plan = {PathFromQ(plans) + "/", kDemoPlan};
    documents::OpenDatabase(session_);
    QVERIFY(!ErrorPending());
    QCOMPARE(documents::LoadPlan(session_), 0);
    // Two register rows to print.
    QCOMPARE(documents::WriteRegister(documents::RegisterPath(session_.plan),
                                      {{"1", "2", "", "", "", "12", W("ДМЗ.17-2026")},
                                       {"2", "", "3", "4", "", "14", W("ДМЗ.21-2026")}}),
             0);
  }
  void init() { env_->Reset(); }
  void cleanupTestCase() {
    CloseAllFiles();
    env_.reset();
  }

  void pdfOfEveryDocument_data() {
    QTest::addColumn<int>("document");
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("title 1") << documents::kTitlePage << 1 << false;
    QTest::newRow("title 2") << documents::kTitlePage << 2 << false;
    QTest::newRow("reserve 10") << documents::kReserveTitle << 1 << false;
    QTest::newRow("tooling 3/3А") << documents::kToolingList << 1 << true;
    QTest::newRow("tooling 2/2А") << documents::kToolingList << 2 << false;
    QTest::newRow("kit 7/7А") << documents::kKitCard << 1 << true;
    QTest::newRow("documents 5/5А") << documents::kDocumentList << 1 << false;
    QTest::newRow("register 3") << documents::kChangeRegister << 1 << false;
  }

  void pdfOfEveryDocument() {
    QFETCH(int, document);
    QFETCH(int, form);
    QFETCH(bool, landscape);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("poppler-utils missing");
    documents::DocumentOptions o = documents::DefaultDocumentOptions(session_, document);
    o.form = form;
    o.separators = true;
    o.chiefTechnologist = W("Петров П.П.");
    const PrintJob job = MakeSheetDocumentJob(session_, o);
    QVERIFY2(job.error == 0, job.detail.c_str());
    QTemporaryDir tmp;
    QString out = qEnvironmentVariable("SOVIR_REPORT_OUT");
    if (out.isEmpty()) out = tmp.path();
    QDir().mkpath(out);
    const QString name = QString("doc%1-form%2").arg(document).arg(form);
    const QString pdf = out + "/" + name + ".pdf";
    QString error;
    QVERIFY2(ExportReportPdf(job.pages, pdf, &error), qPrintable(error));
    for (int p = 0; p < static_cast<int>(job.pages.pages.size()); ++p)
      QVERIFY(ExportReportPng(job.pages, p, 70, QString("%1/%2-%3.png").arg(out, name).arg(p + 1),
                              &error));

    const QString info = RunProgram("pdfinfo", {pdf});
    auto size = QRegularExpression("Page size: +([\\d.]+) x ([\\d.]+) pts \\(A4\\)").match(info);
    QVERIFY2(size.hasMatch(), qPrintable(info));
    QCOMPARE(size.captured(1).toDouble() > size.captured(2).toDouble(), landscape);
    int words = 0;
    QString text;
    const QStringList outside = WordsOutsideTheirBoxes(job.pages, pdf, &words, &text);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join("\n")));
    QVERIFY(words > 10);
    // What each document is about is on its first sheet.
    const char* expected = document == documents::kToolingList      ? "Резец"
                           : document == documents::kDocumentList   ? "ОК"
                           : document == documents::kChangeRegister ? "ДМЗ.21-2026"
                           : document == documents::kKitCard        ? "ДМЗ.711141.001"
                                                             : "технологического";
    QVERIFY2(text.contains(U(expected)), expected);
    if (document == documents::kReserveTitle) QVERIFY(text.contains(U("Петров")));
  }

  void dialogOfEachDocument() {
    // The title page: two forms, no lines to separate.
    TSheetDocumentForm title(documents::DefaultDocumentOptions(session_, documents::kTitlePage));
    QVERIFY(title.Form(1)->isChecked());
    QCOMPARE(title.Form(2)->text(), U("ФОРМА  2   ГОСТ  3.1105-84 "));
    QVERIFY(!title.Separators());
    QVERIFY(!title.findChild<QPushButton*>("Edit"));
    title.Form(2)->setChecked(true);
    QCOMPARE(title.Options().form, 2);
    // The reserve document: its "Главный технолог:" entry starts empty.
    TSheetDocumentForm reserve(
        documents::DefaultDocumentOptions(session_, documents::kReserveTitle));
    QVERIFY(reserve.ChiefTechnologist());
    QVERIFY(reserve.ChiefTechnologist()->text().isEmpty());
    reserve.ChiefTechnologist()->setText(U("Сидоров"));
    QCOMPARE(Cp1251ToUtf8(reserve.Options().chiefTechnologist), "Сидоров");
    // The tooling list starts its separators as the questionnaire says.
    TSheetDocumentForm tooling(
        documents::DefaultDocumentOptions(session_, documents::kToolingList));
    QVERIFY(tooling.Separators());
    QCOMPARE(tooling.Separators()->isChecked(), session_.settings.separators);
    // The change register opens its editor.
    TSheetDocumentForm reg(documents::DefaultDocumentOptions(session_, documents::kChangeRegister));
    QCOMPARE(reg.Options().registerRows.size(), size_t{2});
    auto* edit = reg.findChild<QPushButton*>("Edit");
    QVERIFY(edit);
    QSignalSpy editing(&reg, &TSheetDocumentForm::EditRequested);
    edit->click();
    QCOMPARE(editing.count(), 1);
  }

  void registerEditor() {
    const std::string folder = env_->NativePath("editor");
    std::filesystem::create_directories(folder + "/R.KM3");
    const std::string path = folder + "/R.KM3/R.lri";
    TRegisterForm form;
    QCOMPARE(form.windowTitle(), U("Лист регистрации изменений. "));
    form.Open(path);
    QTableWidget* grid = form.Grid();
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->columnCount(), 7);
    QCOMPARE(grid->horizontalHeaderItem(6)->text(), U(" Номер документа "));
    grid->item(0, 0)->setText("2");
    // On row 1 the editor asks where; yes puts the new row first.
    env_->dialogs.answers = {Answer::Yes};
    grid->setCurrentCell(0, 0);
    form.findChild<QPushButton*>("Insert")->click();
    QCOMPARE(Cp1251ToUtf8(env_->dialogs.shown.at(0).text), "Вставить строку в начало");
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(0, 0)->text(), QString());
    QCOMPARE(grid->item(1, 0)->text(), QString("2"));

    // A cell's editor: the column's length, CP1251 characters only.
    grid->setCurrentCell(0, 6);
    grid->editItem(grid->item(0, 6));
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->maxLength(), 16);
    for (QChar typed : U("ДМЗ≠1")) editor->insert(typed);  // as typed, one at a time
    QCOMPARE(editor->text(), U("ДМЗ1"));

    // Escape with edits asks; cancel keeps the editor open, no closes it
    // without saving.
    QVERIFY(ShowActive(&form));
    env_->Reset();
    env_->dialogs.answers = {Answer::Cancel};
    form.reject();
    QVERIFY(form.isVisible());
    QCOMPARE(Cp1251ToUtf8(env_->dialogs.shown.at(0).text), "Сохранить изменения");
    env_->dialogs.answers = {Answer::No};
    form.reject();
    QVERIFY(!form.isVisible());
    std::vector<documents::RegisterRow> rows;
    QCOMPARE(documents::ReadRegister(path, rows), 0);
    QVERIFY(rows.empty());

    // "Принять" saves and hides.
    form.Open(path);
    form.Grid()->item(0, 0)->setText("1");
    QVERIFY(ShowActive(&form));
    form.findChild<QPushButton*>("OK")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(documents::ReadRegister(path, rows), 0);
    QCOMPARE(rows.size(), size_t{1});
    QCOMPARE(rows[0][0], std::string("1"));
  }

  void damagedRegisterIsReportedAndKept() {
    const std::string folder = env_->NativePath("damaged");
    std::filesystem::create_directories(folder + "/D.KM3");
    const std::string path = folder + "/D.KM3/D.lri";
    QFile file(PathToQ(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray bytes(40, '\x01');  // another version, cut short
    file.write(bytes);
    file.close();
    TRegisterForm form;
    form.Open(path);
    QVERIFY(env_->ErrorTexts().join("\n").contains(U("повреждён")));
    QVERIFY(!form.findChild<QPushButton*>("OK")->isEnabled());
    QVERIFY(!form.findChild<QPushButton*>("Insert")->isEnabled());
    form.Accept();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
  }
};

QTEST_MAIN(TestSheetDocuments)
#include "tst_sheetdocuments.moc"
