// The operation card's dialog: the operations to print, the form, the
// separator lines, and whether operations of the fitter's and the
// inspection ranges print on their own cards. The system's own form has no
// such cards: choosing it clears and disables both check boxes.
#pragma once

#include <vector>

#include "documents/cardform.h"
#include "documents/core/opcard.h"

class QCheckBox;
class QRadioButton;

namespace sovir {

class TOperationCardForm : public TCardForm {
  Q_OBJECT

 public:
  // `separators`: the initial state of "Строки-разделители".
  TOperationCardForm(const std::vector<documents::CardOperation>& ops, bool separators,
                     QWidget* parent = nullptr);

  // The options chosen (valid after "Выполнить").
  documents::OperationCardOptions Options() const;

  QRadioButton* Form(int n) const { return forms_[n - 1]; }
  QCheckBox* Separators() const { return separators_; }
  QCheckBox* Fitter() const { return fitter_; }
  QCheckBox* Inspection() const { return inspection_; }

 private:
  void FormChosen();

  QRadioButton* forms_[3] = {};
  QCheckBox* separators_ = nullptr;
  QCheckBox* fitter_ = nullptr;
  QCheckBox* inspection_ = nullptr;
};

}  // namespace sovir
