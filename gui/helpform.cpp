#include "gui/helpform.h"

#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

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

void THelpForm::ShowAt(const QString& anchor) {
  if (anchor.isEmpty())
    browser_->verticalScrollBar()->setValue(0);
  else
    browser_->scrollToAnchor(anchor);
  show();
  raise();
  activateWindow();
}

}  // namespace sovir
