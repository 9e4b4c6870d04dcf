// A help page (HTML from the program's resources, qrc:/help/...) in a browser
// window; the programs' help commands open it at a section. Escape closes
// it.
//
// UI thread only.
#pragma once

#include <QUrl>
#include <QWidget>

class QKeyEvent;
class QTextBrowser;

namespace sovir {

class THelpForm : public QWidget {
  Q_OBJECT

 public:
  THelpForm(const QUrl& page, const QString& title, QWidget* parent = nullptr);
  QTextBrowser* Browser() const { return browser_; }
  // Shows the window at the anchor (the page's top when empty). Shown the
  // first time, it is centred over its parent window and kept on the screen.
  void ShowAt(const QString& anchor);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceOnScreen();

  bool placed_ = false;
  QTextBrowser* browser_;
};

}  // namespace sovir
