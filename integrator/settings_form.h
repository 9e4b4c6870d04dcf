// The settings window ("Дополнительные настройки системы"): the four sketch
// settings shared by every profile. "Принять" writes all four, "Отмена"
// writes nothing.
//
// UI thread only.
#pragma once

#include "gui/sovform.h"

class QLineEdit;

namespace sovir {

class TSettingsForm : public TSovForm {
  Q_OBJECT

 public:
  explicit TSettingsForm(QWidget* parent = nullptr);
  void done(int result) override;

 private:
  QLineEdit* viewEdit_;
  QLineEdit* templateEdit_;
  QLineEdit* extensionEdit_;
  QLineEdit* workEdit_;
};

}  // namespace sovir
