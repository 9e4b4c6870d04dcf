// What the documents' dialogs share: the caption "САПР  ТП  СОВИР" over the
// document's title, the group "Операции" with its check list (CBOper) and
// the buttons "+" (check all) and "-" (clear all), the buttons "Выполнить"
// and "Отмена", and F1 asking for the document's help.
#pragma once

#include <QString>
#include <set>
#include <string>
#include <vector>

#include "gui/sovform.h"

class QListWidget;
class QVBoxLayout;

namespace sovir {

class TCardForm : public TSovForm {
  Q_OBJECT

 public:
  QListWidget* Operations() const { return operations_; }

 signals:
  void HelpRequested();

 protected:
  // The caption and the title; the dialog adds its own parts to Body().
  TCardForm(const QString& title, QWidget* parent);

  QVBoxLayout* Body() const { return layout_; }
  // The group "Операции" listing the operations' texts (CP1251), all
  // unchecked.
  void AddOperations(const std::vector<std::string>& texts);
  // "Выполнить" and "Отмена", the dialog's last row.
  void AddButtons();
  // The rows checked in the list.
  std::set<size_t> CheckedOperations() const;

  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CheckAll(bool on);

  QVBoxLayout* layout_ = nullptr;
  QListWidget* operations_ = nullptr;
};

}  // namespace sovir
