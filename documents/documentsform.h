// The documents list window "Выходные документы": the plan's line, the
// enabled documents, "ОК" (also Enter or a double click) runs the selected
// one, "Шрифт" chooses the report font (its size kept within 10..14),
// "Отмена" closes the program.
#pragma once

#include <QString>
#include <vector>

#include "documents/core/session.h"
#include "gui/sovform.h"

class QLabel;
class QListWidget;

namespace sovir {

class TDocumentsForm : public TSovForm {
  Q_OBJECT

 public:
  TDocumentsForm(documents::DocumentsSession& session, QWidget* parent = nullptr);

  // Fills the window from the session (after a plan was loaded).
  void Refresh();
  // Whether this build prints document n.
  static bool Printable(int document);
  QListWidget* List() const { return list_; }
  // The font as chosen; the size kept within 10..14.
  void SetFont(const QString& family, int size);

 signals:
  void RunDocument(int document);

 private:
  void RunSelected();
  void ChooseFont();

  documents::DocumentsSession& session_;
  QLabel* planLine_ = nullptr;
  QListWidget* list_ = nullptr;
};

}  // namespace sovir
