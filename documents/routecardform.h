// The route card's and the route-operation card's dialog: the form, the
// separator lines, the operations to print in full, and the tools after
// the transitions.
#pragma once

#include <vector>

#include "documents/cardform.h"
#include "documents/core/routecard.h"

class QCheckBox;
class QRadioButton;

namespace sovir {

class TRouteCardForm : public TCardForm {
  Q_OBJECT

 public:
  // `separators`: the initial state of "Строки-разделители".
  TRouteCardForm(documents::CardKind kind, const std::vector<documents::RouteOperation>& ops,
                 bool separators, QWidget* parent = nullptr);

  // The options chosen (valid after "Выполнить").
  documents::CardOptions Options() const;

  QRadioButton* Form(int n) const { return forms_[n - 1]; }
  QCheckBox* Separators() const { return separators_; }
  QCheckBox* ToolsAfter() const { return toolsAfter_; }

 private:
  documents::CardKind kind_;
  QRadioButton* forms_[3] = {};
  QCheckBox* separators_ = nullptr;
  QCheckBox* toolsAfter_ = nullptr;
};

}  // namespace sovir
