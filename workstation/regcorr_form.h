// TRegCorrForm, "Расчёт режимов резания": the window of the regime
// computation with correction. It shows the current operation and
// transition and the transition's ten regime values, each with its limits;
// "Рассчитать" (the default button) computes the regime from the values as
// typed, "Принять" keeps them, "Отменить" or Esc drops the transition. The
// walk over the plan is CorrectRegimes (engine/regimecorrect.h), for which
// the window is the RegimeCorrector: it stays open for the whole command
// and each question waits in a local event loop.
//
// UI thread only.
#pragma once

#include <array>

#include "engine/regimecorrect.h"
#include "gui/sovform.h"

class QEventLoop;
class QLabel;

namespace sovir {

class TMainEditForm;

class TRegCorrForm : public TSovForm, public RegimeCorrector {
  Q_OBJECT

 public:
  explicit TRegCorrForm(QWidget* parent = nullptr);

  CorrectionChoice Ask(RegimeFields& fields) override;
  void Show(const RegimeFields& fields) override;

  TSovEdit* Field(int field) const { return edits_[static_cast<size_t>(field)]; }
  // A question waits for a button.
  bool Waiting() const { return loop_ != nullptr; }
  // While a question waits: the button's choice (a field refused by its
  // validator keeps the window waiting).
  void Choose(CorrectionChoice choice);

 protected:
  void reject() override;

 private:
  void Fill(const RegimeFields& fields);
  // The fields as typed; false when one is refused (it gets the focus).
  bool Take(RegimeFields& fields) const;

  QLabel* operation_ = nullptr;
  QLabel* transition_ = nullptr;
  std::array<TSovEdit*, kRegimeFieldCount> edits_{};
  QEventLoop* loop_ = nullptr;
  CorrectionChoice choice_ = CorrectionChoice::Cancel;
  RegimeFields* asked_ = nullptr;
};

// "Расчёт с корректировкой режимов" from the editor's line `current`: the
// editor is suspended while the window runs, the rows of every accepted
// transition and normed operation are built again, and the editor is shown
// again. True when the plan changed.
bool RunRegimeCorrection(TMainEditForm& editor, PlanLine* current, RegimeScope scope, bool norming);

}  // namespace sovir
