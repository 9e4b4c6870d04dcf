#include "gui/helpform.h"

#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

namespace sovir {

THelpForm::THelpForm(const QUrl& page, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setObjectName("HelpForm");
  setWindowTitle(title);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("helpBrowser");
  browser_->setOpenExternalLinks(false);
  browser_->setSource(page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(640, 560);
}

void THelpForm::PlaceOnScreen() {
  QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect screen = (over ? over->screen() : this->screen())->availableGeometry();
  // This window's frame is known only once shown: the parent's stands in.
  const QSize frame = over ? over->frameGeometry().size() - over->size() : QSize();
  QRect r(QPoint(), (size() + frame).boundedTo(screen.size()));
  r.moveCenter(over ? over->frameGeometry().center() : screen.center());
  r.moveLeft(std::clamp(r.left(), screen.left(), screen.right() - r.width() + 1));
  r.moveTop(std::clamp(r.top(), screen.top(), screen.bottom() - r.height() + 1));
  resize(r.size() - frame);
  move(r.topLeft());
}

void THelpForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void THelpForm::ShowAt(const QString& anchor) {
  if (!placed_) {
    PlaceOnScreen();
    placed_ = true;
  }
  if (anchor.isEmpty())
    browser_->verticalScrollBar()->setValue(0);
  else
    browser_->scrollToAnchor(anchor);
  show();
  raise();
  activateWindow();
}

}  // namespace sovir
