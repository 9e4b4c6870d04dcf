// The change register's editor "Лист регистрации изменений. ": a grid of
// the register's rows (at least one), the commands "Вставить", "Удалить",
// "Принять" and "Отменить" as buttons and in the context menu. Escape or
// closing the window with unsaved edits asks "Сохранить изменения". A
// register that did not read whole is shown and reported, and cannot be
// edited or saved.
#pragma once

#include <QString>
#include <string>

#include "documents/core/changeregister.h"
#include "gui/sovform.h"

class QPushButton;
class QTableWidget;

namespace sovir {

class TRegisterForm : public TSovForm {
  Q_OBJECT

 public:
  explicit TRegisterForm(QWidget* parent = nullptr);

  // Reads the register file (created with the header alone when missing);
  // a damaged one is reported with its code.
  void Open(const std::string& path);

  QTableWidget* Grid() const { return grid_; }
  const documents::RegisterEditor& Editor() const { return editor_; }

  void Insert();
  void Delete();
  // "Принять": saves and hides; the editor stays open when saving fails.
  void Accept();

  void reject() override;

 private:
  void Fill();
  void CellEdited(int row, int column);
  bool Save();

  documents::RegisterEditor editor_;
  QTableWidget* grid_ = nullptr;
  QPushButton* buttons_[4] = {};
  bool filling_ = false;
};

}  // namespace sovir
