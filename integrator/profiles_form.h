// The profiles window ("Управление профилями"): the profiles with their key
// names (the current one marked), adding one by name and deleting one.
//
// UI thread only.
#pragma once

#include "gui/sovform.h"

class QLineEdit;
class QTreeWidget;

namespace sovir {

class TProfilesForm : public TSovForm {
  Q_OBJECT

 public:
  explicit TProfilesForm(QWidget* parent = nullptr);

  // "Добавить": the name field's text as a new profile (1600, 1601 reported).
  void AddClicked();
  // "Удалить": the selected profile (1602 for the current one).
  void DeleteClicked();

 signals:
  void ProfilesChanged();

 private:
  void FillList(const QString& selectKey = {});

  QTreeWidget* list_;
  QLineEdit* nameEdit_;
};

}  // namespace sovir
