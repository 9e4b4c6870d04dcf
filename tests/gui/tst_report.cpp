// The report layer's painter, exports and preview on the route card forms:
// the PDF is A4 landscape and every word pdftotext finds
// lies inside the box the layout gave its text; the PNG has the size its
// resolution asks for; the spreadsheet is a workbook with a sheet per page;
// the preview pages, zooms and finds.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "documents/report/layout.h"
#include "foundation/cp1251.h"
#include "gui/report_painter.h"
#include "gui/report_preview.h"
#include "gui/report_xlsx.h"
#include "tests/gui/gui_test_support.h"
#include "tests/report/report_fixture.h"

using namespace sovir;
using namespace sovir::report;

namespace {

// A route card of `operations` operations on one of the forms, as the
// documents program feeds it: kinds and field names as the template writes
// them (UTF-8), texts in CP1251.
Document RouteCard(const std::string& form, int operations) {
  TemplateResult t = LoadBuiltinTemplate(form, testing::RouteCardSupplies());
  if (t.error) qFatal("%s: %s", form.c_str(), t.detail.c_str());
  const bool form3 = form == "route-form3";
  Values header = {{"ObDet", W("АБВГ.711141.001")},
                   {"NaimDet", W("Вал ведущий")},
                   {"FactoryName", W("Завод")},
                   {"NKomDoc", "12345678901234567"},
                   {"Razrab", W("Иванов")},
                   {"Prov", W("Пров.")},
                   {"FProv", W("Петров")},
                   {"MarkaM", W("Сталь 45 ГОСТ 1050-2013")},
                   {"Kod", "1234"},
                   {"Razmer", "25x100.5"},
                   {"ModName", "VAL"},
                   {"Date", "12.26"},
                   {"NN", form3 ? "3 " : "1 "}};
  Layout layout(*t.form, header);
  layout.SetNextSheetValues({{"NN", form3 ? "3\xc1" : "1\xc1"}});  // "1Б" in CP1251
  auto Check = [](int error) {
    if (error != kLayoutOk) qFatal("layout error %d", error);
  };
  const std::string a = form3 ? "В" : "А";
  const std::string b = form3 ? "Г" : "Б";
  for (int i = 1; i <= operations; ++i) {
    std::string number = std::to_string(i * 5);
    number.insert(0, 4 - number.size(), '0');
    // The first operation has a route-level transition, a document
    // designation continued on a line of its own and a separator after it.
    if (i == 1) Check(layout.AddLine({"@", {{"PP", W("Контроль ОТК после термообработки")}}}));
    Band band{{a,
               {{"Ceh", "0012"},
                {"Уч", "01"},
                {"Опер", number},
                {"Код", W(" 4110 Токарная")},
                {"OD", i == 1 ? W("ИОТ 123-2020; ТУ 14-1-3680-83; СТП 12.345-2019; ГОСТ 2590-2006;")
                              : W("ИОТ 123-2020")}}},
              {b,
               {{"Код_оборудования", W("381101      16К20")},
                {"Проф", "18217"},
                {"Р", "3"},
                {"Тшт", "12.50"}}}};
    if (i == 1)
      band.insert(band.begin() + 1, {"Док",
                                     {{"ObDoc", W(" ГОСТ 3.1702-79; ГОСТ 3.1404-86; РД 50-532-85; "
                                                  "ОСТ 1.41722-78; МИ 1317-2004; ИОТ 77-2021")}}});
    Check(layout.AddBand(band));
    Check(
        layout.AddLine({"О", {{"AB", W("О")}, {"PPP", W("Точить поверхность 1 в размер 25h9")}}}));
    Check(layout.AddLine({"Т", {{"AB", W("Т")}, {"PPP", W("392110 Резец 2102-0055;")}}}));
    Check(layout.AddLine({"Пусто", {}}));
    if (i == 1) Check(layout.AddSeparator("Разд"));
  }
  Check(layout.FillSheet("Пусто"));
  return layout.Finish();
}

constexpr auto& Run = sovir::test::RunProgram;

// Where a test leaves its files: SOVIR_REPORT_OUT when set (to look at
// them), else a temporary folder.
QString OutFolder(QTemporaryDir& tmp) {
  QString out = qEnvironmentVariable("SOVIR_REPORT_OUT");
  if (out.isEmpty()) return tmp.path();
  QDir().mkpath(out);
  return out;
}

}  // namespace

class TestReport : public QObject {
  Q_OBJECT
 private slots:
  void pdfWordsLieInTheirBoxes_data();
  void pdfWordsLieInTheirBoxes();
  void pngAndSpreadsheet();
  void printsAPageRange();
  void preview();
};

void TestReport::pdfWordsLieInTheirBoxes_data() {
  QTest::addColumn<QString>("form");
  QTest::newRow("form 1") << "route-form1";
  QTest::newRow("form 2") << "route-form2";
  QTest::newRow("form 3") << "route-form3";
}

void TestReport::pdfWordsLieInTheirBoxes() {
  QFETCH(QString, form);
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("poppler-utils missing");
  QTemporaryDir tmp;
  const QString pdf = OutFolder(tmp) + "/" + form + ".pdf";
  Document doc = RouteCard(form.toStdString(), 7);
  QVERIFY(doc.pages.size() >= 2);  // first and following variants both drawn
  QVERIFY(doc.fitted.empty() || doc.fitted[0].kind != FitNote::Overflow);
  QString error;
  QVERIFY2(ExportReportPdf(doc, pdf, &error), qPrintable(error));

  const QString info = Run("pdfinfo", {pdf});
  auto size = QRegularExpression("Page size: +([\\d.]+) x ([\\d.]+) pts \\(A4\\)").match(info);
  QVERIFY2(size.hasMatch(), qPrintable(info));
  QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());  // landscape
  QVERIFY(info.contains(QRegularExpression(QString("Pages: +%1\\b").arg(doc.pages.size()))));
  // Set in the measured font, embedded (a substitute would break the fit).
  const QString fonts = Run("pdffonts", {pdf});
  QVERIFY2(fonts.contains(QRegularExpression("^LiberationSerif +CID TrueType +\\S+ +yes",
                                             QRegularExpression::MultilineOption)),
           qPrintable(fonts));

  // Every word inside some text box of its page.
  int words = 0;
  QString html;
  const QStringList outside = sovir::test::WordsOutsideTheirBoxes(doc, pdf, &words, &html);
  QVERIFY2(outside.isEmpty(), qPrintable(outside.join("\n")));
  QVERIFY(words > 100);
  QVERIFY(html.contains(QString::fromUtf8("Токарная")));
}

void TestReport::pngAndSpreadsheet() {
  QTemporaryDir tmp;
  const QString out = OutFolder(tmp);
  Document doc = RouteCard("route-form1", 7);
  for (int p = 0; p < 2; ++p) {
    const QString png = out + QString("/route-form1-%1.png").arg(p + 1);
    QVERIFY(ExportReportPng(doc, p, 100, png));
    QImage image(png);
    QCOMPARE(image.size(), QSize(1169, 827));  // 297 x 210 mm at 100 dpi
  }
  QVERIFY(!ExportReportPng(doc, 99, 100, out + "/none.png"));

  const QString xlsx = out + "/route-form1.xlsx";
  QString error;
  QVERIFY2(ExportReportXlsx(doc, xlsx, &error), qPrintable(error));
  QVERIFY(!QFile::exists(xlsx + ".part"));
  const QString listing = Run("unzip", {"-l", xlsx});
  QVERIFY2(listing.contains("xl/worksheets/sheet1.xml"), qPrintable(listing));
  QVERIFY(listing.contains(QString("xl/worksheets/sheet%1.xml").arg(doc.pages.size())));
  const QString sheet = Run("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
  QVERIFY(sheet.contains("showGridLines=\"0\""));
  QVERIFY(sheet.contains("<mergeCell "));
  QVERIFY(sheet.contains("orientation=\"landscape\""));
  // The frame (heavy) and the rules (thin) are cell borders.
  const QString styles = Run("unzip", {"-p", xlsx, "xl/styles.xml"});
  QVERIFY(styles.contains("<left style=\"medium\"") && styles.contains("<top style=\"thin\""));
}

void TestReport::printsAPageRange() {
  // A PDF printer stands in for the one the user chose in the print dialog.
  QTemporaryDir tmp;
  Document doc = RouteCard("route-form1", 7);
  QCOMPARE(doc.pages.size(), 3u);
  struct Case {
    int from, to, pages;
  } cases[] = {{2, 3, 2}, {1, 99, 3}, {3, 3, 1}};
  for (const Case& c : cases) {
    const QString pdf = tmp.path() + QString("/print-%1-%2.pdf").arg(c.from).arg(c.to);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QVERIFY(PrintReport(doc, printer, c.from, c.to));
    const QString info = Run("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression(QString("Pages: +%1\\b").arg(c.pages))),
             qPrintable(info));
    // The first page printed is the one asked for: its sheet number.
    const QString text = Run("pdftotext", {"-f", "1", "-l", "1", "-layout", pdf, "-"});
    QVERIFY2(text.contains(QString::fromUtf8(c.from == 1 ? "Вал ведущий" : "1Б")),
             qPrintable(text));
  }
  QPrinter printer;
  QVERIFY(!PrintReport(doc, printer, 4, 5));
}

void TestReport::preview() {
  TPreviewForm form(RouteCard("route-form1", 7), "VAL");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const int count = form.PageCount();
  QVERIFY(count >= 2);
  QCOMPARE(form.StatusText(), QString::fromUtf8("Стр. 1/%1").arg(count));
  QTest::keyClick(&form, Qt::Key_PageDown, Qt::ControlModifier);
  QCOMPARE(form.PageIndex(), 1);
  QCOMPARE(form.StatusText(), QString::fromUtf8("Стр. 2/%1").arg(count));
  QTest::keyClick(&form, Qt::Key_PageUp, Qt::ControlModifier);
  QTest::keyClick(&form, Qt::Key_PageUp, Qt::ControlModifier);  // stays on the first
  QCOMPARE(form.PageIndex(), 0);

  form.SetZoom(TPreviewForm::Z100);
  const double full = form.Scale();
  form.SetZoom(TPreviewForm::Z50);
  QCOMPARE(form.Scale(), full / 2);
  form.SetZoom(TPreviewForm::PageWidth);
  const double byWidth = form.Scale();
  form.SetZoom(TPreviewForm::WholePage);
  QVERIFY(form.Scale() <= byWidth);

  // The last operation (0035) is on the last sheet; found from the first.
  QVERIFY(form.FindNext("0035"));
  QCOMPARE(form.PageIndex(), count - 1);
  QVERIFY(!form.FindNext(QString::fromUtf8("нет такого текста")));

  const QString out = qEnvironmentVariable("SOVIR_REPORT_OUT");
  if (!out.isEmpty()) form.grab().save(out + "/preview.png");

  // Texts that ran past their boxes are named under the page.
  QVERIFY(!form.findChild<QLabel*>("overflow"));
  Document wide = RouteCard("route-form1", 1);
  wide.fitted.push_back({FitNote::Condensed, 0, "А.OD", "a"});
  wide.fitted.push_back({FitNote::Overflow, 0, "А.OD", "b"});
  TPreviewForm warned(wide, "VAL");
  auto* overflow = warned.findChild<QLabel*>("overflow");
  QVERIFY(overflow);
  QCOMPARE(overflow->text(), QString::fromUtf8("Не поместились в графы: 1"));
  QCOMPARE(overflow->toolTip(), QString("1: b"));

  bool closed = false;
  connect(&form, &QDialog::rejected, [&] { closed = true; });
  QTest::keyClick(&form, Qt::Key_Escape);
  QVERIFY(closed);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
