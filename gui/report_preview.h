// The preview window ("Предварительный просмотр") of a laid-out document,
// shared by the documents program and the administrator: one page at a
// time with scroll bars, "Стр. n/m", zoom from 200 % to 25 % and to the
// page's width or the whole page, page navigation, find, "Печатать"
// (Ctrl+P) with a page range on the printer the user chose, export (PDF,
// PNG, XLSX) and "Закрыть" (Esc).
#pragma once

#include <QDialog>
#include <QString>

#include "documents/report/pagemodel.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace sovir {

class TPreviewForm : public QDialog {
  Q_OBJECT
 public:
  // Zoom choices in the order of the menu; the last two fit the view.
  enum Zoom { Z200, Z150, Z100, Z75, Z50, Z25, PageWidth, WholePage };

  TPreviewForm(report::Document doc, const QString& caption, QWidget* parent = nullptr);

  // The folder the export dialogs start in.
  void SetExportFolder(const QString& folder) { exportFolder_ = folder; }

  int PageIndex() const { return page_; }  // from 0
  int PageCount() const;
  void ShowPage(int index);
  void SetZoom(Zoom zoom);
  Zoom CurrentZoom() const { return zoom_; }
  // The pixels per millimetre the page is shown at.
  double Scale() const;
  // Finds `text` (case-insensitive) in the texts after the last match,
  // going on to the following pages; shows its page and returns true.
  bool FindNext(const QString& text);
  QString StatusText() const;  // "Стр. n/m"

 signals:
  void PageShown(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Print();
  void Export();
  void UpdateView();

  report::Document doc_;
  int page_ = 0;
  Zoom zoom_ = WholePage;
  int findPage_ = 0, findItem_ = -1;
  QString exportFolder_;
  QScrollArea* scroll_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QLabel* status_ = nullptr;
  QToolButton* zoomButton_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
};

}  // namespace sovir
