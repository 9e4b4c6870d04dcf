#include "gui/report_painter.h"

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <functional>

#include "documents/report/textfit.h"
#include "gui/guitext.h"

namespace sovir {

namespace {

// Painting is done in 0.001 mm, fine enough that a font's pixel size (an
// integer) sets the size the layout measured to a thousandth.
constexpr double kUnit = 100;  // painting units per 0.1 mm

QRectF Rect(const report::Box& b) {
  return QRectF(b.x * kUnit, b.y * kUnit, b.width * kUnit, b.height * kUnit);
}

void PaintText(QPainter& painter, const report::TextItem& t, const QString& family) {
  QFont font(family);
  font.setPixelSize(qMax(1, qRound(t.size * 2540.0 / 72.0)));  // 0.1 pt in 0.001 mm
  font.setBold(t.bold);
  font.setItalic(t.italic);
  font.setKerning(false);  // the layout adds advances without kerning
  font.setHintingPreference(QFont::PreferNoHinting);
  painter.setFont(font);
  painter.save();
  QRectF box = Rect(t.box);
  if (t.vertical) {
    // Runs bottom to top: the box's height is the text's width.
    painter.translate(box.left(), box.bottom());
    painter.rotate(-90);
    box = QRectF(0, 0, box.height(), box.width());
  }
  const double stretch = t.stretch / 100.0;
  painter.translate(box.left(), box.top());
  painter.scale(stretch, 1);
  const double pad = report::kTextPadding * kUnit;
  QRectF room(pad / stretch, 0, (box.width() - 2 * pad) / stretch, box.height());
  int flags = Qt::TextSingleLine | Qt::TextDontClip;
  flags |= t.align == report::Align::Left     ? Qt::AlignLeft
           : t.align == report::Align::Center ? Qt::AlignHCenter
                                              : Qt::AlignRight;
  flags |= t.valign == report::VAlign::Top      ? Qt::AlignTop
           : t.valign == report::VAlign::Middle ? Qt::AlignVCenter
                                                : Qt::AlignBottom;
  // An overflowing text runs past its box rather than losing its end.
  if (t.overflow) flags = (flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
  painter.drawText(room, flags, ToQ(t.text));
  painter.restore();
}

void PaintPages(QPainter& painter, const report::Document& doc, int from, int to, double dotsPerMm,
                const std::function<void()>& newPage) {
  for (int i = from; i <= to; ++i) {
    if (i > from) newPage();
    PaintReportPage(painter, doc.pages[i], doc.family, dotsPerMm);
  }
}

QPageLayout LayoutOf(const report::Page& page) {
  const bool landscape = page.width > page.height;
  const QSizeF portrait(qMin(page.width, page.height) / 10.0, qMax(page.width, page.height) / 10.0);
  QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}

}  // namespace

void PaintReportPage(QPainter& painter, const report::Page& page, const std::string& family,
                     double dotsPerMm) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(dotsPerMm / 10 / kUnit, dotsPerMm / 10 / kUnit);
  painter.setBrush(Qt::NoBrush);
  QPen pen(Qt::black);
  pen.setCapStyle(Qt::FlatCap);
  for (const report::RectItem& r : page.rects) {
    pen.setWidthF(r.weight * kUnit);
    painter.setPen(pen);
    painter.drawRect(Rect(r.box));
  }
  for (const report::LineItem& l : page.lines) {
    pen.setWidthF(l.weight * kUnit);
    painter.setPen(pen);
    painter.drawLine(QPointF(l.x1 * kUnit, l.y1 * kUnit), QPointF(l.x2 * kUnit, l.y2 * kUnit));
  }
  painter.setPen(Qt::black);
  const QString qfamily = QString::fromStdString(family);
  for (const report::TextItem& t : page.texts) PaintText(painter, t, qfamily);
  painter.restore();
}

bool ExportReportPdf(const report::Document& doc, const QString& path, QString* error) {
  if (doc.pages.empty()) {
    if (error) *error = QStringLiteral("no pages");
    return false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  {
    QPdfWriter writer(&file);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("svprn"));
    writer.setPageLayout(LayoutOf(doc.pages[0]));
    QPainter painter(&writer);
    if (!painter.isActive()) {
      if (error) *error = QStringLiteral("PDF");
      file.cancelWriting();
      return false;
    }
    const double dotsPerMm = writer.resolution() / 25.4;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
      if (i > 0) {
        writer.setPageLayout(LayoutOf(doc.pages[i]));
        writer.newPage();
      }
      PaintReportPage(painter, doc.pages[i], doc.family, dotsPerMm);
    }
    painter.end();
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool ExportReportPng(const report::Document& doc, int page, int dpi, const QString& path,
                     QString* error) {
  if (page < 0 || page >= static_cast<int>(doc.pages.size()) || dpi <= 0) return false;
  const report::Page& p = doc.pages[page];
  const double dotsPerMm = dpi / 25.4;
  QImage image(qRound(p.width / 10.0 * dotsPerMm), qRound(p.height / 10.0 * dotsPerMm),
               QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
  image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    PaintReportPage(painter, p, doc.family, dotsPerMm);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool PrintReport(const report::Document& doc, QPrinter& printer, int from, int to) {
  const int count = static_cast<int>(doc.pages.size());
  from = qMax(1, from);
  to = qMin(count, to);
  if (from > to) return false;
  printer.setFullPage(true);
  printer.setPageLayout(LayoutOf(doc.pages[from - 1]));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double dotsPerMm = printer.resolution() / 25.4;
  PaintPages(painter, doc, from - 1, to - 1, dotsPerMm, [&] { printer.newPage(); });
  return painter.end();
}

}  // namespace sovir
