// The route card's and the route-operation card's dialog: the form, the
// separator lines, the operations to print in full, and the tools after
// the transitions.
#pragma once

#include <QString>
#include <vector>

#include "documents/core/routecard.h"
#include "gui/sovform.h"

class QCheckBox;
class QListWidget;
class QRadioButton;

namespace sovir {

class TRouteCardForm : public TSovForm {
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
  QListWidget* Operations() const { return operations_; }

 signals:
  void HelpRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CheckAll(bool on);

  documents::CardKind kind_;
  QRadioButton* forms_[3] = {};
  QCheckBox* separators_ = nullptr;
  QCheckBox* toolsAfter_ = nullptr;
  QListWidget* operations_ = nullptr;
};

}  // namespace sovir
