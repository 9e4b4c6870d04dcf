// A help page (HTML from the program's resources, qrc:/help/...) in a browser
// window; the programs' help commands open it at a section.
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
  // Shows the window at the anchor (the page's top when empty).
  void ShowAt(const QString& anchor);

 private:
  QTextBrowser* browser_;
};

}  // namespace sovir
