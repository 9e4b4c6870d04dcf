// The main editor's one-line editing panels (TEditBForm, TEditGForm,
// TEditDForm, TEditEForm, TEditPForm, TCF5Form): one frame laid over the
// current row of the main list, from the text column to the list's right
// edge, the row's height plus one. Its fields come from LineEditModel
// (workstation/core/lineedit_model.h); Enter accepts (a field whose text is
// refused gets the focus and a beep), Escape cancels. UI thread only.
#pragma once

#include <QFrame>
#include <functional>
#include <vector>

#include "workstation/core/lineedit_model.h"

class QLineEdit;
class QComboBox;

namespace sovir {

class TLineEditPanel : public QFrame {
  Q_OBJECT

 public:
  // Opens the model's panel over `rowRect` (in the parent's coordinates).
  TLineEditPanel(LineEditModel& model, const QRect& rowRect, QWidget* parent);

  // The text of each field, in the model's order (CP1251).
  std::vector<std::string> Texts() const;
  QWidget* FieldWidget(size_t field) const { return widgets_[field]; }
  // Enter: true when the panel was accepted (the model stored it).
  bool TryAccept();

  // The Д panel's code field runs the equipment selection when entered.
  std::function<void()> enterEquipmentCode;

 signals:
  void finished(bool accepted);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LineEditModel& model_;
  std::vector<QWidget*> widgets_;
  bool done_ = false;
};

}  // namespace sovir
