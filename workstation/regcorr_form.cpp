/*
 * Builds the regime correction window and answers the RegimeCorrector questions through it. Fill
 * writes a RegimeFields into the two labels and the ten edits, and Take reads the enabled edits
 * back. Ask shows the values and runs a local QEventLoop until Choose quits it, while Show only
 * refreshes the window without waiting. loop_ and asked_ are set only while Ask waits, so Choose
 * ignores buttons at any other time. RunRegimeCorrection suspends the editor, runs CorrectRegimes
 * with a window on its stack, rebuilds the changed rows through the run's events, then shows the
 * editor again.
 */
#include "workstation/regcorr_form.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/values.h"
#include "gui/guitext.h"
#include "plan/plan.h"
#include "workstation/mainedit_form.h"

namespace sovir {
namespace {

// How one regime field looks and is checked: `decimals` picks both the validator (0 gives an
// integer validator) and the display format, and `mayBeEmpty` decides whether a missing value
// shows as blank or as "0".
struct FieldLook {
  const char* label;
  const char* description;
  double maximum;
  int decimals;  // 0: an integer
  bool mayBeEmpty;
};

// Indexed by field number, the same index the constructor, Fill and Take use for edits_ and
// fields.values, so the order of entries must follow the fields.
constexpr std::array<FieldLook, kRegimeFieldCount> kLooks = {{
    {"ПИ", "Позиция инструмента", 999, 0, false},
    {"D или B", "Расчётный диаметр или ширина поверхности", 9999.99, 2, false},
    {"L", "Расчётная длина поверхности", 99999.99, 2, false},
    {"t", "Глубина резания", 999.99, 2, true},
    {"i", "Число проходов", 99, 0, false},
    {"S", "Подача", 9999.999, 3, false},
    {"n", "Число оборотов шпинделя или двойных ходов", 9999.99, 2, false},
    {"V", "Скорость резания", 9999.99, 2, true},
    {"Tв", "Время вспомогательное", 999.9999, 4, false},
    {"Tо", "Время основное", 99.9999, 4, true},
}};

// A field that may not be empty shows a missing value as 0, which the
// programs treat as not given.
QString FieldText(int field, const std::optional<double>& v) {
  const FieldLook& look = kLooks[static_cast<size_t>(field)];
  if (!v) return look.mayBeEmpty ? QString() : QStringLiteral("0");
  // A present value is formatted with the field's own number of decimals (for example three for S,
  // four for the times) and stripped of blanks.
  return ToQ(TrimBlanks(FormatNumber(RealToNumber(*v), 0, look.decimals)));
}

}  // namespace

TRegCorrForm::TRegCorrForm(QWidget* parent) : TSovForm(parent) {
  setObjectName(QStringLiteral("RegCorrForm"));
  setWindowTitle(QStringLiteral("Расчёт режимов резания"));
  setWindowModality(Qt::ApplicationModal);
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  auto* heads = new QGridLayout;
  heads->addWidget(new QLabel(QStringLiteral("Текущая операция:"), this), 0, 0);
  operation_ = new QLabel(this);
  operation_->setObjectName(QStringLiteral("operationLabel"));
  heads->addWidget(operation_, 0, 1);
  heads->addWidget(new QLabel(QStringLiteral("Текущий переход:"), this), 1, 0);
  transition_ = new QLabel(this);
  transition_->setObjectName(QStringLiteral("transitionLabel"));
  transition_->setWordWrap(true);
  heads->addWidget(transition_, 1, 1);
  heads->setColumnStretch(1, 1);
  layout->addLayout(heads);

  auto* grid = new QGridLayout;
  // One row per field: label, edit, description. For example, ПИ gets an integer validator from 0
  // to 999, and t gets a real validator up to 999.99 that accepts an empty field.
  for (int i = 0; i < kRegimeFieldCount; ++i) {
    const FieldLook& look = kLooks[static_cast<size_t>(i)];
    auto* edit = new TSovEdit(this);
    edit->setObjectName(QStringLiteral("field%1").arg(RegimeFieldConcept(i)));
    if (look.decimals == 0)
      edit->SetValidator(std::make_unique<TIntValidator>(0, static_cast<int32_t>(look.maximum)));
    else
      edit->SetValidator(std::make_unique<TDualValidator>(0.0, look.maximum, look.mayBeEmpty));
    // Twelve characters cover the widest maximum with its decimals; the width is sized to match.
    edit->setMaxLength(12);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 12);
    grid->addWidget(new QLabel(QString::fromUtf8(look.label), this), i, 0);
    grid->addWidget(edit, i, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(look.description), this), i, 2);
    edits_[static_cast<size_t>(i)] = edit;
  }
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // autoDefault is off on every button, so Enter triggers only the one made default
  // ("Рассчитать"). Each click goes through Choose with its own choice.
  auto button = [&](const QString& caption, const char* name, CorrectionChoice choice) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, choice] { Choose(choice); });
    buttons->addWidget(b);
    return b;
  };
  button(QStringLiteral("Рассчитать"), "COMPUTE", CorrectionChoice::Compute)->setDefault(true);
  button(QStringLiteral("Принять"), "OK", CorrectionChoice::Accept);
  button(QStringLiteral("Отменить"), "CANCEL", CorrectionChoice::Cancel);
  layout->addLayout(buttons);
}

void TRegCorrForm::Fill(const RegimeFields& fields) {
  operation_->setText(ToQ(fields.operation));
  transition_->setText(ToQ(fields.transition));
  for (int i = 0; i < kRegimeFieldCount; ++i) {
    TSovEdit* edit = edits_[static_cast<size_t>(i)];
    // Times the command does not store are not offered either.
    const bool offered = !RegimeTimeField(i) || fields.timesShown;
    // Disabled fields are skipped by Take, so their values in `fields` are left as the engine gave
    // them.
    edit->setEnabled(offered);
    edit->setText(offered ? FieldText(i, fields.values[i]) : QString());
  }
}

bool TRegCorrForm::Take(RegimeFields& fields) const {
  for (int i = 0; i < kRegimeFieldCount; ++i) {
    TSovEdit* edit = edits_[static_cast<size_t>(i)];
    if (!edit->isEnabled()) continue;
    // On a refused field, values of the earlier fields have already been written into `fields`;
    // the caller stays waiting, so they are read again on the next button.
    if (!edit->IsFieldValid()) {
      QApplication::beep();
      edit->setFocus();
      return false;
    }
    Value v;
    const std::string text = TrimBlanks(FromQ(edit->text()));
    // Blank or unparsable text becomes "not given" (nullopt); otherwise the number part of the
    // parsed real is stored.
    fields.values[i] = !text.empty() && ParseTypedValue(text, 'R', v)
                           ? std::optional<double>(NumberToReal(v.NumberPart()))
                           : std::nullopt;
  }
  return true;
}

void TRegCorrForm::Show(const RegimeFields& fields) {
  Fill(fields);
  if (!isVisible()) show();
  // Repaints the window while the engine goes on, but keeps clicks and keys out so no button can
  // act while no question waits.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CorrectionChoice TRegCorrForm::Ask(RegimeFields& fields) {
  Fill(fields);
  if (!isVisible()) show();
  edits_[0]->setFocus();
  QEventLoop loop;
  // loop_ and asked_ must be set before exec, since Choose acts only while loop_ is set. The
  // preset Cancel is what Ask returns unless a choice replaces it.
  loop_ = &loop;
  asked_ = &fields;
  choice_ = CorrectionChoice::Cancel;
  loop.exec();
  // Cleared after the loop so that later clicks, made while the engine computes, are ignored.
  loop_ = nullptr;
  asked_ = nullptr;
  return choice_;
}

void TRegCorrForm::Choose(CorrectionChoice choice) {
  if (!loop_) return;
  // Cancel skips Take, so a field the validator refuses never blocks cancelling. Compute and
  // Accept write the typed values into the asked fields, or keep waiting if one is refused.
  if (choice != CorrectionChoice::Cancel && !Take(*asked_)) return;
  choice_ = choice;
  loop_->quit();
}

// Esc and closing the window cancel the transition; the window itself
// stays until the command ends.
void TRegCorrForm::reject() {
  // The base reject is not called, so the window does not close; Choose does nothing if no
  // question is waiting.
  Choose(CorrectionChoice::Cancel);
}

bool RunRegimeCorrection(TMainEditForm& editor, PlanLine* current, RegimeScope scope,
                         bool norming) {
  MainEditModel& model = editor.Model();
  bool changed = false;
  RegimeRunEvents events;
  // Both handlers capture `model` and `changed` by reference; they are called only during
  // CorrectRegimes below, while both still exist.
  events.transitionDone = [&](PlanLine* transition, PlanLine*, bool) {
    model.RebuildTransition(transition);
    changed = true;
  };
  events.operationNormed = [&](PlanLine* header) {
    // Lines are replaced only when the line after the header is an equipment line; in every case
    // the plan counts as changed.
    if (header->next && header->next->kind == kEquipmentKind) model.ReplaceLines(header->next);
    changed = true;
  };
  editor.Suspend();
  {
    // The window lives only in this block: errors are shown while it still exists, and it is
    // destroyed before the editor is shown again.
    TRegCorrForm form(&editor);
    CorrectRegimes(current, scope, norming, form, events);
    if (ErrorPending()) ShowErrorBox(TakeError());
  }
  editor.ShowEditor(false, model.HelpContext());
  // planChanged is emitted only when at least one event fired during the run.
  if (changed) emit editor.planChanged();
  return changed;
}

}  // namespace sovir
