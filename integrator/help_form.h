// A help page (HTML from the program's resources) in a browser window.
//
// UI thread only.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace sovir {

class THelpForm : public QWidget {
  Q_OBJECT

 public:
  THelpForm(const QUrl& page, const QString& title, QWidget* parent = nullptr);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace sovir
