#include "gui/report_preview.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/guitext.h"
#include "gui/report_painter.h"
#include "gui/report_xlsx.h"

namespace sovir {

namespace {

const char* const kZoomTexts[] = {
    "200%", "150%", "100%", "75%", "50%", "25%", "По ширине страницы", "Страница целиком"};
const int kZoomPercent[] = {200, 150, 100, 75, 50, 25};

}  // namespace

TPreviewForm::TPreviewForm(report::Document doc, const QString& caption, QWidget* parent)
    : QDialog(parent), doc_(std::move(doc)) {
  setWindowTitle(QStringLiteral("Предварительный просмотр") +
                 (caption.isEmpty() ? QString() : QStringLiteral(" - ") + caption));
  auto* bar = new QHBoxLayout;
  auto* prev = new QToolButton;
  prev->setText(QStringLiteral("<"));
  prev->setToolTip(QStringLiteral("Предыдущая страница"));
  auto* next = new QToolButton;
  next->setText(QStringLiteral(">"));
  next->setToolTip(QStringLiteral("Следующая страница"));
  connect(prev, &QToolButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(next, &QToolButton::clicked, this, [this] { ShowPage(page_ + 1); });
  pageLabel_ = new QLabel;

  zoomButton_ = new QToolButton;
  zoomButton_->setToolTip(QStringLiteral("Масштаб"));
  zoomButton_->setPopupMode(QToolButton::InstantPopup);
  auto* zoomMenu = new QMenu(zoomButton_);
  for (int z = Z200; z <= WholePage; ++z)
    zoomMenu->addAction(QString::fromUtf8(kZoomTexts[z]), this,
                        [this, z] { SetZoom(static_cast<Zoom>(z)); });
  zoomButton_->setMenu(zoomMenu);

  findEdit_ = new QLineEdit;
  findEdit_->setPlaceholderText(QStringLiteral("Найти"));
  auto* find = new QToolButton;
  find->setText(QStringLiteral("Найти"));
  connect(find, &QToolButton::clicked, this, [this] { FindNext(findEdit_->text()); });
  connect(findEdit_, &QLineEdit::returnPressed, this, [this] { FindNext(findEdit_->text()); });

  auto* print = new QPushButton(QStringLiteral("Печатать"));
  print->setToolTip(QStringLiteral("Печатать (Ctrl+P)"));
  print->setAutoDefault(false);
  connect(print, &QPushButton::clicked, this, &TPreviewForm::Print);
  auto* printKey = new QAction(this);
  printKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(printKey, &QAction::triggered, this, &TPreviewForm::Print);
  addAction(printKey);
  auto* exportButton = new QPushButton(QStringLiteral("Экспорт"));
  exportButton->setAutoDefault(false);
  connect(exportButton, &QPushButton::clicked, this, &TPreviewForm::Export);
  auto* close = new QPushButton(QStringLiteral("Закрыть"));
  close->setToolTip(QStringLiteral("Закрыть (Esc)"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  for (QWidget* w : std::initializer_list<QWidget*>{prev, pageLabel_, next, zoomButton_})
    bar->addWidget(w);
  bar->addSpacing(12);
  bar->addWidget(findEdit_);
  bar->addWidget(find);
  bar->addStretch();
  bar->addWidget(print);
  bar->addWidget(exportButton);
  bar->addWidget(close);

  scroll_ = new QScrollArea;
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  auto* pageView = new QLabel;
  pageView->setObjectName(QStringLiteral("page"));
  scroll_->setWidget(pageView);
  status_ = new QLabel;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(scroll_, 1);
  layout->addWidget(status_);
  // Texts that did not fit their boxes even set smaller are named under the
  // page, so nobody mistakes a text running past its cell for a whole one.
  QStringList overflow;
  for (const report::FitNote& n : doc_.fitted)
    if (n.kind == report::FitNote::Overflow)
      overflow << QStringLiteral("%1: %2").arg(n.page + 1).arg(ToQ(n.text));
  if (!overflow.isEmpty()) {
    auto* fitted = new QLabel(QStringLiteral("Не поместились в графы: %1").arg(overflow.size()));
    fitted->setObjectName(QStringLiteral("overflow"));
    fitted->setToolTip(overflow.join(QLatin1Char('\n')));
    layout->addWidget(fitted);
  }
  resize(1000, 720);
  UpdateView();
}

int TPreviewForm::PageCount() const {
  return static_cast<int>(doc_.pages.size());
}

QString TPreviewForm::StatusText() const {
  return QStringLiteral("Стр. %1/%2").arg(PageCount() ? page_ + 1 : 0).arg(PageCount());
}

void TPreviewForm::ShowPage(int index) {
  if (index < 0 || index >= PageCount() || index == page_) return;
  page_ = index;
  UpdateView();
  scroll_->verticalScrollBar()->setValue(0);
  emit PageShown(page_);
}

void TPreviewForm::SetZoom(Zoom zoom) {
  zoom_ = zoom;
  UpdateView();
}

double TPreviewForm::Scale() const {
  const double screen = logicalDpiX() / 25.4;
  if (zoom_ <= Z25) return screen * kZoomPercent[zoom_] / 100.0;
  if (!PageCount()) return screen;
  const report::Page& p = doc_.pages[page_];
  const QSize room = scroll_->viewport()->size() - QSize(8, 8);
  const double byWidth = room.width() / (p.width / 10.0);
  if (zoom_ == PageWidth) return byWidth;
  return qMin(byWidth, room.height() / (p.height / 10.0));
}

void TPreviewForm::UpdateView() {
  pageLabel_->setText(StatusText());
  status_->setText(StatusText());
  zoomButton_->setText(QString::fromUtf8(kZoomTexts[zoom_]));
  auto* view = scroll_->findChild<QLabel*>(QStringLiteral("page"));
  if (!view || !PageCount()) return;
  const report::Page& p = doc_.pages[page_];
  const double scale = Scale() * devicePixelRatioF();
  QImage image(qMax(1, qRound(p.width / 10.0 * scale)), qMax(1, qRound(p.height / 10.0 * scale)),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    PaintReportPage(painter, p, doc_.family, scale);
    if (findPage_ == page_ && findItem_ >= 0 && findItem_ < static_cast<int>(p.texts.size())) {
      const report::Box& b = p.texts[findItem_].box;
      painter.setPen(QPen(Qt::red, 2));
      painter.drawRect(QRectF(b.x / 10.0 * scale, b.y / 10.0 * scale, b.width / 10.0 * scale,
                              b.height / 10.0 * scale));
    }
  }
  image.setDevicePixelRatio(devicePixelRatioF());
  view->setPixmap(QPixmap::fromImage(image));
  view->resize(view->sizeHint());
}

bool TPreviewForm::FindNext(const QString& text) {
  if (text.isEmpty() || !PageCount()) return false;
  int page = findPage_, item = findItem_ + 1;
  if (findItem_ < 0) page = page_;
  for (int n = 0; n <= PageCount(); ++n, ++page, item = 0) {
    const int p = page % PageCount();
    const auto& texts = doc_.pages[p].texts;
    for (; item < static_cast<int>(texts.size()); ++item) {
      if (ToQ(texts[item].text).contains(text, Qt::CaseInsensitive)) {
        findPage_ = p;
        findItem_ = item;
        page_ = -1;  // repaint even on the same page
        ShowPage(p);
        return true;
      }
    }
  }
  return false;
}

void TPreviewForm::Print() {
  if (!PageCount()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setCopyCount(1);
  printer.setCollateCopies(true);
  printer.setFromTo(1, PageCount());
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, PageCount());
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  if (dialog.exec() != QDialog::Accepted) return;
  int from = 1, to = PageCount();
  if (printer.printRange() == QPrinter::PageRange) {
    from = printer.fromPage();
    to = printer.toPage();
  } else if (printer.printRange() == QPrinter::CurrentPage) {
    from = to = page_ + 1;
  }
  // The pages are laid out in millimetres, not for a printer: whichever
  // printer was chosen prints them as they are.
  PrintReport(doc_, printer, from, to);
}

void TPreviewForm::Export() {
  QString filter;
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Экспорт"), exportFolder_,
      QStringLiteral("PDF (*.pdf);;PNG (*.png);;Excel (*.xlsx)"), &filter);
  if (path.isEmpty()) return;
  QString error;
  bool ok;
  if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
    ok = ExportReportPng(doc_, page_, 200, path, &error);
  else if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
    ok = ExportReportXlsx(doc_, path, &error);
  else
    ok = ExportReportPdf(doc_, path, &error);
  if (!ok) QMessageBox::warning(this, windowTitle(), error);
}

void TPreviewForm::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  QScrollBar* v = scroll_->verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_PageUp:
      if (ctrl)
        ShowPage(page_ - 1);
      else
        v->setValue(v->value() - v->pageStep());
      return;
    case Qt::Key_PageDown:
      if (ctrl)
        ShowPage(page_ + 1);
      else
        v->setValue(v->value() + v->pageStep());
      return;
    case Qt::Key_Space:
      zoomButton_->showMenu();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (zoom_ == PageWidth || zoom_ == WholePage) UpdateView();
}

}  // namespace sovir
