// The equipment dialog for one operation (F9 on a Д line of the main
// editor): shop "Цех", section "Уч.", workplace "Р.М.", the equipment's code
// "Код" and name "Наименование оборудования", the four ways to select an
// item and "Проверить оборудование", then "Принять" or "Отменить". The
// logic is EquipmentChoice (engine/equipment.h); this window shows its
// fields and passes the buttons on. Leaving a field stores it.
//
// Object names: "shop", "section", "workplace", "code", "name", "FIRST",
// "INTERVAL", "ALLSHOPS", "SECTION", "CHECK", "OK", "CANCEL".
//
// UI thread only.
#pragma once

#include "engine/equipment.h"
#include "gui/sovform.h"

namespace sovir {

class TEquipmentForm : public TSovForm {
  Q_OBJECT

 public:
  TEquipmentForm(EquipmentChoice& choice, QWidget* parent = nullptr);

  // The fields again from the context.
  void ShowFields();
  TSovEdit* FieldOf(uint16_t code) const;

 private:
  void Store(uint16_t code);
  void Choose(EquipmentChoice::Mode mode);

  EquipmentChoice& choice_;
  std::vector<std::pair<uint16_t, TSovEdit*>> fields_;
};

// Opens the dialog for the operation of `line` (any of its plan lines).
// True when the user accepted: every change is kept and the operation's
// lines are written back; otherwise every change is undone.
bool ChooseEquipment(PlanLine* line, QWidget* parent);

}  // namespace sovir
