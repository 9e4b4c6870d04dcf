// The window and field behaviour every dialog of the programs shares.
//
// TSovForm (a QDialog; set Qt::Widget as its window flags to use it as a
// child editor window inside another window):
// - Enter without modifiers in an edit field or a combo box moves the focus
//   to the next field in tab order, except in a TSovEdit with enterAccepts,
//   where it presses the default button; other keys go to the dialog as usual.
// - Ctrl+X anywhere in the form calls ExitProgram() (foundation/messages.h).
// - Escape closes the form only when closeOnEscape is set.
// - Accepting (done() with any result but Rejected) checks every TSovEdit
//   and TSovComboBox that is a direct child of the form and has a
//   validator; the first invalid one gets the focus and the form stays open,
//   without a further message.
// - fixedGeometry freezes the size the form was shown with (the position is
//   the window manager's to keep).
//
// TSovEdit / TSovComboBox carry a TValidator (foundation/validators.h) and
// check their text when the focus leaves them for another control of the
// same window, unless that control is the button named "CANCEL": an invalid
// text beeps, shows the error box of 262 and takes the focus back.
// TSovComboBox can open its list when it gets the focus from the keyboard
// (autoDrop); Tab closes an open list.
//
// TSovButton: a push button whose caption wraps over several lines.
//
// UI thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "foundation/validators.h"

namespace sovir {

class TSovForm : public QDialog {
  Q_OBJECT
  Q_PROPERTY(bool closeOnEscape READ CloseOnEscape WRITE SetCloseOnEscape)
  Q_PROPERTY(bool fixedGeometry READ FixedGeometry WRITE SetFixedGeometry)

 public:
  explicit TSovForm(QWidget* parent = nullptr);
  ~TSovForm() override;

  bool CloseOnEscape() const { return closeOnEscape_; }
  void SetCloseOnEscape(bool on) { closeOnEscape_ = on; }
  bool FixedGeometry() const { return fixedGeometry_; }
  void SetFixedGeometry(bool on);

  // True when every validated field directly on the form is valid; else the
  // first invalid one gets the focus.
  bool ValidateFields();

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FreezeGeometry();

  bool closeOnEscape_ = false;
  bool fixedGeometry_ = false;
};

// What TSovEdit and TSovComboBox share: the validator and the check made
// when the field is left.
class TValidatedField {
 public:
  virtual ~TValidatedField();
  void SetValidator(std::unique_ptr<TValidator> validator);
  const TValidator* Validator() const { return validator_.get(); }
  // True without a validator.
  bool IsFieldValid() const;
  virtual QString FieldText() const = 0;

 protected:
  // Runs the check of a field that lost the focus (see the header comment).
  void CheckWhenLeft(QWidget* self, Qt::FocusReason reason);

 private:
  std::unique_ptr<TValidator> validator_;
  bool checking_ = false;
};

class TSovEdit : public QLineEdit, public TValidatedField {
  Q_OBJECT

 public:
  explicit TSovEdit(QWidget* parent = nullptr);
  QString FieldText() const override { return text(); }
  // Enter in the field accepts the form instead of moving to the next field
  // (a dialog's one text, or the name that decides it).
  bool EnterAccepts() const { return enterAccepts_; }
  void SetEnterAccepts(bool on) { enterAccepts_ = on; }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool enterAccepts_ = false;
};

class TSovComboBox : public QComboBox, public TValidatedField {
  Q_OBJECT
  Q_PROPERTY(bool autoDrop READ AutoDrop WRITE SetAutoDrop)

 public:
  explicit TSovComboBox(QWidget* parent = nullptr);
  QString FieldText() const override { return currentText(); }
  bool AutoDrop() const { return autoDrop_; }
  void SetAutoDrop(bool on) { autoDrop_ = on; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool autoDrop_ = false;
};

// The row of a dialog's accepting and cancelling buttons, right-aligned: the
// first named "OK" (the default button), the second "CANCEL" (leaving an
// invalid field for it checks nothing); they accept and reject `dialog`.
QHBoxLayout* AcceptCancelRow(QDialog* dialog, const QString& acceptText = "Принять",
                             const QString& cancelText = "Отменить");

class TSovButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TSovButton(const QString& caption = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize TextSize(int width) const;
};

}  // namespace sovir
