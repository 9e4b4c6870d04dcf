// The cutting-regime and norming runs of the workstation in the progress
// window (gui/progressform.h), and the window in which the design master
// asks how the plan's regimes are to be computed.
//
// A run works in the progress window's worker thread; every program run and
// every change of the main editor's lines happens on the UI thread (the
// engine passes them through Progress::Synchronize). The main list follows
// the run at most about 30 times a second and once more at its end.
//
// Object names of the choice window: "AutoRadio", "CorrectRadio", "OK"
// ("Рассчитать"), "CANCEL" ("Отменить").
//
// UI thread only.
#pragma once

#include <optional>

#include "engine/regimes.h"
#include "gui/sovform.h"

class QRadioButton;

namespace sovir {

class TMainEditForm;
struct PlanLine;

// "Автоматизированный расчёт режимов" from `current` (a line of the
// transition or operation; ignored for the plan), norming each computed
// transition when `norming`. `editor` (may be null) has its lines rebuilt
// as the run changes them.
RunOutcome RunRegimeComputation(TMainEditForm* editor, PlanLine* current, RegimeScope scope,
                                bool norming, QWidget* parent);

// "Нормирование операции" (the operation of `current`) or "Нормировать весь
// техпроцесс" (`wholePlan`; nothing when the plan's norming is off).
RunOutcome RunNorming(TMainEditForm* editor, PlanLine* current, bool wholePlan, QWidget* parent);

enum class RegimeComputation { Automatic, Corrected };

// "Выберите способ расчёта режимов обработки для техпроцесса": the automatic
// computation preset, or the one with correction.
class TRegimeChoiceForm : public TSovForm {
  Q_OBJECT

 public:
  explicit TRegimeChoiceForm(QWidget* parent = nullptr);
  RegimeComputation Choice() const;

 private:
  QRadioButton* automatic_ = nullptr;
  QRadioButton* corrected_ = nullptr;
};

// Shows the choice window modally: the choice on "Рассчитать", none on
// "Отменить" or Escape.
std::optional<RegimeComputation> ChooseRegimeComputation(QWidget* parent);

}  // namespace sovir
