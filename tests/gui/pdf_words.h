// Checking a PDF against the page model it was painted from: every word
// pdftotext finds lies inside a box the layout gave a text of its page.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "documents/report/pagemodel.h"

namespace sovir::test {

// A program's standard output; empty when it failed.
inline QString RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

struct PdfWords {
  int pages = 0;        // pages pdftotext read
  int words = 0;        // words it found
  QStringList outside;  // "page N: "word" at x1,y1-x2,y2 (0.1 mm)" of each word outside
};

// Every word inside some text box of its page (0.1 mm from points), with
// half a millimetre of slack for the glyphs' ink.
inline PdfWords CheckPdfWords(const report::Document& doc, const QString& pdf) {
  PdfWords r;
  const QString html = RunProgram("pdftotext", {"-bbox", pdf, "-"});
  QRegularExpression pageRe("<page [^>]*>(.*?)</page>",
                            QRegularExpression::DotMatchesEverythingOption);
  QRegularExpression wordRe(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
      "yMax=\"([\\d.]+)\">([^<]*)</word>");
  for (auto pm = pageRe.globalMatch(html); pm.hasNext(); ++r.pages) {
    const QString body = pm.next().captured(1);
    if (r.pages >= static_cast<int>(doc.pages.size())) continue;  // counted, not checked
    for (auto wm = wordRe.globalMatch(body); wm.hasNext();) {
      auto w = wm.next();
      const double k = 254.0 / 72.0;
      const double x1 = w.captured(1).toDouble() * k, y1 = w.captured(2).toDouble() * k;
      const double x2 = w.captured(3).toDouble() * k, y2 = w.captured(4).toDouble() * k;
      bool inside = false;
      for (const report::TextItem& t : doc.pages[r.pages].texts)
        inside = inside || (x1 >= t.box.x - 5 && x2 <= t.box.Right() + 5 && y1 >= t.box.y - 5 &&
                            y2 <= t.box.Bottom() + 5);
      if (!inside)
        r.outside << QString("page %1: \"%2\" at %3,%4-%5,%6 (0.1 mm)")
                         .arg(r.pages + 1)
                         .arg(w.captured(5))
                         .arg(x1)
                         .arg(y1)
                         .arg(x2)
                         .arg(y2);
      ++r.words;
    }
  }
  return r;
}

}  // namespace sovir::test
