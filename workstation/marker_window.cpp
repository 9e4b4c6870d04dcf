#include "workstation/marker_window.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/guitext.h"

namespace sovir {

TMarkerWindow::TMarkerWindow(QWidget* parent) : window_(new QWidget(parent, Qt::Tool)) {
  window_->setObjectName(QStringLiteral("ConcretizeWindow"));
  auto* layout = new QVBoxLayout(window_);
  text_ = new QPlainTextEdit(window_);
  text_->setObjectName(QStringLiteral("ConcretizeText"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);  // markers are placed by line and column
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setMinimumSize(560, 120);
  layout->addWidget(text_);
  label_ = new QLabel(text_->viewport());
  label_->setObjectName(QStringLiteral("MarkerLabel"));
  label_->setFont(text_->font());
  label_->setStyleSheet(QStringLiteral("background: red; color: white"));
  label_->hide();
  timer_ = new QTimer(window_);
  timer_->setInterval(100);
  QObject::connect(timer_, &QTimer::timeout, window_, [this] {
    const bool show = !label_->isVisible();
    if (show && ++phases_ > 6) {
      timer_->stop();
      return;
    }
    label_->setVisible(show);
  });
}

TMarkerWindow::~TMarkerWindow() {
  delete window_;
}

void TMarkerWindow::Show(const std::string& caption, const std::string& text) {
  window_->setWindowTitle(ToQ(caption));
  text_->setPlainText(ToQ(text));
  lines_ = text_->toPlainText().split(QLatin1Char('\n'));
  window_->show();
}

void TMarkerWindow::Highlight(const TextMarker& marker) {
  const QFontMetrics fm(text_->font());
  const QString line = marker.line < lines_.size() ? lines_[marker.line] : QString();
  const QString before = line.left(int(marker.column));
  label_->setText(line.mid(int(marker.column), int(marker.length)));
  const int margin = int(text_->document()->documentMargin());
  label_->move(margin + fm.horizontalAdvance(before), margin + marker.line * fm.lineSpacing());
  label_->adjustSize();
  phases_ = 1;
  label_->show();
  timer_->start();
}

void TMarkerWindow::Stop() {
  timer_->stop();
  label_->hide();
  window_->hide();
}

}  // namespace sovir
