// The documents list window "Выходные документы": the plan's line, the
// enabled documents, "ОК" (also Enter or a double click) runs the selected
// one, "Шрифт" chooses the report font (its size kept within 10..14),
// "Отмена" closes the program.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "documents/core/session.h"
#include "documents/printing.h"
#include "gui/sovform.h"

class QCheckBox;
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
  // "Сводка трудоёмкости": lists the labour summary when the questionnaire
  // does not.
  QCheckBox* Labour() const { return labour_; }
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
  QCheckBox* labour_ = nullptr;
};

// The documents in list order: the enabled ones, and the labour summary
// when `labour` asks for it.
std::vector<int> ListedDocuments(const documents::DocumentSettings& s, bool labour);

// Document n laid out as its dialog starts, without asking (the batch);
// `form` is the dialog's first choice of form (1..3).
PrintJob MakeDocumentJob(const documents::DocumentsSession& s, int document, int form);

// Document n's dialog, then its job; nothing when the dialog was cancelled.
// `help` opens the help page at a section.
std::optional<PrintJob> RunDocumentDialog(const documents::DocumentsSession& s, int document,
                                          QWidget* parent,
                                          const std::function<void(const QString&)>& help);

}  // namespace sovir
