// The line information views of the main editor (F4): TObInfForm,
// "Информация по оборудованию", every value of an operation's equipment
// line under the operation's number and name; TPhInfForm, "Информация о
// переходе", every value of a transition. Read-only text, "Закрыть", Esc.
//
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "gui/sovform.h"
#include "workstation/core/sketches.h"

class QPlainTextEdit;

namespace sovir {

struct PlanLine;

// What both views share: an optional title line and the text.
class TLineInfoForm : public TSovForm {
  Q_OBJECT

 public:
  QPlainTextEdit* Text() const { return text_; }

 protected:
  TLineInfoForm(const QString& caption, const std::string& title,
                const std::vector<std::string>& lines, QWidget* parent);

 private:
  QPlainTextEdit* text_ = nullptr;
};

class TObInfForm : public TLineInfoForm {
  Q_OBJECT

 public:
  TObInfForm(const PlanLine* operation, QWidget* parent = nullptr);

 private:
  TObInfForm(const EquipmentInfo& info, QWidget* parent);
};

class TPhInfForm : public TLineInfoForm {
  Q_OBJECT

 public:
  TPhInfForm(const PlanLine* transition, QWidget* parent = nullptr);
};

}  // namespace sovir
