/*
 * Runs the regime computation and the norming in the progress window, and hosts the window for
 * choosing the kind of computation. Both runs share RunInWindow. In it, ListRefresh turns the
 * engine's events into editor rebuilds with throttled repaints. The run itself executes inside the
 * TProgressForm callback with a ThrottledProgress. Once form.Run returns, Finish repaints once
 * more and emits planChanged, then any pending error is shown. ChooseRegimeComputation shows the
 * choice window with the automatic computation preset and returns nothing unless the window is
 * accepted.
 */
#include "workstation/regrun_form.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/norms.h"
#include "foundation/messages.h"
#include "gui/progressform.h"
#include "plan/plan.h"
#include "workstation/mainedit_form.h"

namespace sovir {

namespace {

// The editor's lines rebuilt as the run reports its changes; the list
// widget filled again at most every 33 ms (the first change at once), and
// at the end when anything changed since.
class ListRefresh {
 public:
  // `editor` may be null; the events then change nothing and Finish does nothing.
  explicit ListRefresh(TMainEditForm* editor) : editor_(editor) {}

  RegimeRunEvents Events() {
    RegimeRunEvents events;
    // The handlers capture `this`, so the ListRefresh must outlive the run; RunInWindow keeps it
    // on its stack until after form.Run.
    events.transitionDone = [this](PlanLine* transition, PlanLine*, bool) {
      if (!editor_) return;
      editor_->Model().RebuildTransition(transition);
      Changed();
    };
    events.operationNormed = [this](PlanLine* header) {
      if (!editor_ || !header) return;
      editor_->Model().RebuildOperationValues(header);
      Changed();
    };
    return events;
  }

  // A final repaint happens only if the last change was held back by the throttle. planChanged is
  // emitted once per run, and only when something changed.
  void Finish() {
    if (!editor_ || !changed_) return;
    if (pending_) editor_->RefreshRows();
    emit editor_->planChanged();
  }

 private:
  void Changed() {
    changed_ = pending_ = true;
    // With changes at 0, 10 and 40 ms, the first repaints at once (the timer is not yet valid),
    // the second only sets pending_, and the third repaints because 40 ≥ 33.
    if (shown_.isValid() && shown_.elapsed() < 33) return;
    editor_->RefreshRows();
    shown_.restart();
    pending_ = false;
  }

  TMainEditForm* editor_;
  QElapsedTimer shown_;
  bool changed_ = false;
  bool pending_ = false;
};

template <class Run>
RunOutcome RunInWindow(TMainEditForm* editor, QWidget* parent, const Run& run) {
  ListRefresh refresh(editor);
  const RegimeRunEvents events = refresh.Events();
  RunOutcome outcome = RunOutcome::Finished;
  TProgressForm form(
      [&](Progress& window) {
        {
          // The inner block ends the ThrottledProgress before the window may be told to close.
          ThrottledProgress progress(window);
          outcome = run(progress, events);
        }
        // Declined before it began, or a value question cancelled: nothing
        // to wait for "Закрыть" over.
        if (outcome == RunOutcome::Declined || outcome == RunOutcome::Cancelled) {
          // closeWhenDone makes the window close by itself, since the run produced nothing to look
          // at.
          ProgressStart closing;
          closing.closeWhenDone = true;
          window.Start(closing);
        }
      },
      parent);
  form.Run();
  refresh.Finish();
  // Errors are shown only after the progress window has closed.
  if (ErrorPending()) ShowErrorBox(TakeError());
  return outcome;
}

}  // namespace

RunOutcome RunRegimeComputation(TMainEditForm* editor, PlanLine* current, RegimeScope scope,
                                bool norming, QWidget* parent) {
  return RunInWindow(editor, parent, [&](Progress& progress, const RegimeRunEvents& events) {
    return ComputeRegimes(current, scope, norming, progress, events);
  });
}

RunOutcome RunNorming(TMainEditForm* editor, PlanLine* current, bool wholePlan, QWidget* parent) {
  // With the plan's norming off, whole-plan norming returns Finished without opening a window;
  // single-operation norming still runs, with `norming` passed as false.
  const bool norming = Plan().options.norming != 0;
  if (wholePlan && !norming) return RunOutcome::Finished;
  return RunInWindow(editor, parent, [&](Progress& progress, const RegimeRunEvents& events) {
    return NormAll(current, wholePlan, norming, progress, events);
  });
}

// --- the choice of the computation ------------------------------------------------

TRegimeChoiceForm::TRegimeChoiceForm(QWidget* parent) : TSovForm(parent) {
  setObjectName(QStringLiteral("RegimeChoiceForm"));
  setWindowTitle(QStringLiteral("Расчёт режимов резания"));
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      QStringLiteral("Выберите способ расчёта режимов обработки для техпроцесса"), this));
  automatic_ = new QRadioButton(QStringLiteral("Автоматизированный расчёт режимов"), this);
  automatic_->setObjectName(QStringLiteral("AutoRadio"));
  automatic_->setChecked(true);
  corrected_ = new QRadioButton(QStringLiteral("Расчёт с корректировкой режимов"), this);
  corrected_->setObjectName(QStringLiteral("CorrectRadio"));
  layout->addWidget(automatic_);
  layout->addWidget(corrected_);
  layout->addLayout(AcceptCancelRow(this, QStringLiteral("Рассчитать")));
  automatic_->setFocus();
}

RegimeComputation TRegimeChoiceForm::Choice() const {
  return corrected_->isChecked() ? RegimeComputation::Corrected : RegimeComputation::Automatic;
}

std::optional<RegimeComputation> ChooseRegimeComputation(QWidget* parent) {
  TRegimeChoiceForm form(parent);
  // Escape or "Отменить" rejects the window, which gives nullopt.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Choice();
}

}  // namespace sovir
