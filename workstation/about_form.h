// The workstation's "О программе" window: the system's name, version and
// build, and a "Закрыть" button.
#pragma once

#include "gui/sovform.h"

namespace sovir {

class TAboutForm : public TSovForm {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent = nullptr);

  // "САПР ТП "<product>" для Windows", "Версия 1.2", "Редакция 70".
  static QString SystemLine();
  static QString VersionLine();
  static QString BuildLine();
};

}  // namespace sovir
