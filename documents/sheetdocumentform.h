// The dialog of the title page, the reserve document 10, the kit card, the
// tooling list, the list of documents and the change register: the form,
// "Строки-разделители" where the document has lines, the reserve
// document's "Главный технолог:" entry, the change register's
// "Редактировать" (opens its editor), "Выполнить" and "Отмена"; F1 asks for
// help.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "documents/core/documentreports.h"
#include "documents/printing.h"
#include "gui/sovform.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace sovir {

class TSheetDocumentForm : public TSovForm {
  Q_OBJECT

 public:
  // `start`: the options the dialog starts with (DefaultDocumentOptions).
  TSheetDocumentForm(const documents::DocumentOptions& start, QWidget* parent = nullptr);

  // The options chosen (valid after "Выполнить").
  documents::DocumentOptions Options() const;

  QRadioButton* Form(int n) const { return forms_.at(static_cast<size_t>(n - 1)); }
  QCheckBox* Separators() const { return separators_; }
  QLineEdit* ChiefTechnologist() const { return chief_; }

 signals:
  void HelpRequested();
  void EditRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  documents::DocumentOptions start_;
  std::vector<QRadioButton*> forms_;
  QCheckBox* separators_ = nullptr;
  QLineEdit* chief_ = nullptr;
};

// The document laid out for the preview and the batch.
PrintJob MakeSheetDocumentJob(const documents::DocumentsSession& s,
                              const documents::DocumentOptions& o);

// Runs one of these documents from the documents list: its dialog (and the
// change register's editor from it), then the preview. `help` opens the help
// at a section. False when the dialog was cancelled or nothing was printed.
bool RunSheetDocument(const documents::DocumentsSession& s, int document, QWidget* parent,
                      const std::function<void(const QString&)>& help);

}  // namespace sovir
