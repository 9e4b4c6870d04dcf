/*
 * Supplies the behaviour shared by every dialog. TSovForm watches every key event of the
 * application and turns Ctrl+X inside itself into ExitProgram. It also routes Enter and Escape,
 * and on any accepting done() it asks each directly owned TValidatedField to check itself.
 * TSovEdit and TSovComboBox run the same validator check from their focusOutEvent, so a field is
 * checked both when it is left and when the form is accepted. TSovButton replaces QPushButton's
 * sizing and painting so its caption wraps, and AcceptCancelRow builds the OK and CANCEL buttons
 * whose object names the leave check looks for.
 */
#include "gui/sovform.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include "foundation/messages.h"
#include "gui/guitext.h"

namespace sovir {
namespace {

// Keypad keys carry Qt::KeypadModifier; clearing it lets keypad Enter count as a plain Enter.
Qt::KeyboardModifiers PlainModifiers(const QKeyEvent* e) {
  return e->modifiers() & ~Qt::KeypadModifier;
}

bool IsCtrlX(const QKeyEvent* e) {
  return e->key() == Qt::Key_X && PlainModifiers(e) == Qt::ControlModifier;
}

// These are the widgets in which a plain Enter moves on to the next field; a combo box counts
// whether or not it is editable.
bool IsEditField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w);
}

}  // namespace

// --- TSovForm ---------------------------------------------------------------

TSovForm::TSovForm(QWidget* parent) : QDialog(parent) {
  // Ctrl+X must win over the fields' own Cut, so the form sees keys before
  // any of its widgets does.
  qApp->installEventFilter(this);
}

TSovForm::~TSovForm() {
  qApp->removeEventFilter(this);
}

// While the form is hidden, freezing waits for showEvent. Switching off lifts the fixed size by
// restoring the widest minimum and maximum limits.
void TSovForm::SetFixedGeometry(bool on) {
  fixedGeometry_ = on;
  if (on) {
    if (isVisible()) FreezeGeometry();
  } else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TSovForm::FreezeGeometry() {
  setFixedSize(size());
}

void TSovForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Freezing on each show keeps whatever size the form has at that moment.
  if (fixedGeometry_) FreezeGeometry();
}

bool TSovForm::ValidateFields() {
  // Only direct children are visited, so validated fields inside a nested container widget are not
  // checked here. dynamic_cast is needed because TValidatedField is not a QObject.
  const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : children) {
    auto* field = dynamic_cast<TValidatedField*>(w);
    // A field without a validator always passes, so it is skipped.
    if (!field || !field->Validator()) continue;
    if (!field->IsFieldValid()) {
      w->setFocus(Qt::OtherFocusReason);
      return false;
    }
  }
  return true;
}

void TSovForm::done(int result) {
  // A rejected result closes without any check, so Cancel and Escape always work. A failed check
  // leaves the form open with the focus on the first bad field.
  if (result != QDialog::Rejected && !ValidateFields()) return;
  QDialog::done(result);
}

void TSovForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // This is null when the focus is not on a TSovEdit; then only IsEditField decides.
  const auto* edit = qobject_cast<const TSovEdit*>(focusWidget());
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && PlainModifiers(event) == Qt::NoModifier &&
      IsEditField(focusWidget()) && !(edit && edit->EnterAccepts())) {
    // For a TSovEdit with EnterAccepts the key falls through instead, and QDialog's handler
    // presses the default button.
    focusNextChild();
    event->accept();
    return;
  }
  // An ignored Escape travels on to the parent widget and never reaches QDialog's handler, which
  // would reject the form.
  if (key == Qt::Key_Escape && !closeOnEscape_) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TSovForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  auto* w = qobject_cast<QWidget*>(watched);
  // Only Ctrl+X aimed at this form or one of its descendants is claimed; other windows receive
  // theirs unchanged.
  if (!IsCtrlX(key) || !w || (w != this && !isAncestorOf(w)))
    return QDialog::eventFilter(watched, event);
  event->accept();
  // The override only claims the key, so that it arrives as a key press.
  if (event->type() == QEvent::KeyPress) ExitProgram();
  // Returning true keeps the event from the target widget, so a line edit's own Cut never runs.
  return true;
}

// --- fields -----------------------------------------------------------------

TValidatedField::~TValidatedField() = default;

void TValidatedField::SetValidator(std::unique_ptr<TValidator> validator) {
  validator_ = std::move(validator);
}

bool TValidatedField::IsFieldValid() const {
  return !validator_ || validator_->IsValid(FromQ(FieldText()));
}

void TValidatedField::CheckWhenLeft(QWidget* self, Qt::FocusReason reason) {
  // checking_ blocks a nested run while the error box is up and the focus is put back, since both
  // move the focus again. Hidden fields are not checked.
  if (!validator_ || checking_ || !self->isVisible()) return;
  // Another window or a popup taking the focus is not leaving the field.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  QWidget* next = QApplication::focusWidget();
  // Losing the focus to nothing, to the field itself or to another window does not count as
  // leaving.
  if (!next || next == self || next->window() != self->window()) return;
  // This is the name AcceptCancelRow gives its cancel button, so the user can still cancel out of
  // an invalid field.
  if (next->objectName() == QLatin1String("CANCEL")) return;
  if (IsFieldValid()) return;
  checking_ = true;
  QApplication::beep();
  ShowErrorBox(262);
  self->setFocus(Qt::OtherFocusReason);
  checking_ = false;
}

TSovEdit::TSovEdit(QWidget* parent) : QLineEdit(parent) {}

void TSovEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  CheckWhenLeft(this, event->reason());
}

TSovComboBox::TSovComboBox(QWidget* parent) : QComboBox(parent) {
  // Filtering the popup's view lets Tab be caught there, because while the list is open its keys
  // go to the view.
  view()->installEventFilter(this);
}

void TSovComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  const Qt::FocusReason r = event->reason();
  // Only a keyboard arrival drops the list: a click opens it anyway, and a
  // returning window or a closing popup must not reopen it.
  if (autoDrop_ && (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
                    r == Qt::ShortcutFocusReason || r == Qt::OtherFocusReason)) {
    // Deferred to the event loop so the popup opens after the focus change has finished. By then
    // the focus may have moved on or the list may be open, hence the re-check.
    QTimer::singleShot(0, this, [this] {
      if (hasFocus() && !view()->isVisible()) showPopup();
    });
  }
}

void TSovComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  CheckWhenLeft(this, event->reason());
}

bool TSovComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      // The Tab is consumed and only closes the list.
      hidePopup();
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

// --- TSovButton -------------------------------------------------------------

namespace {
// These flags are shared by measuring and painting, so the measured size matches the drawn wrapped
// text.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
// A caption wider than this wraps in the button's preferred size.
constexpr int kPreferredTextWidth = 150;

// The room the style takes around the caption of a one-line button.
QSize Margins(const QPushButton* b) {
  QSize one = b->fontMetrics().size(Qt::TextShowMnemonic, b->text().isEmpty() ? "X" : b->text());
  QSize base = b->QPushButton::sizeHint();
  // Subtracting the caption's one-line size from QPushButton's own hint leaves the style's
  // padding: a 90x30 hint around a 60x16 caption gives 30x14. The floors of 8 and 6 keep some
  // padding if the hint is not larger than the text.
  return {std::max(8, base.width() - one.width()), std::max(6, base.height() - one.height())};
}
}  // namespace

TSovButton::TSovButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  QSizePolicy policy = sizePolicy();
  // Height-for-width lets layouts call heightForWidth, so a narrowed button grows taller to hold
  // its wrapped caption.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize TSovButton::TextSize(int width) const {
  // The 10000-pixel height leaves the wrapped text free to grow downwards; widths below 1 are
  // raised to 1.
  return fontMetrics()
      .boundingRect(QRect(0, 0, std::max(1, width), 10000), kTextFlags, text())
      .size();
}

int TSovButton::heightForWidth(int width) const {
  QSize m = Margins(this);
  // The room for text is the width minus the horizontal padding; the padding height is added back
  // to the wrapped text height.
  return TextSize(width - m.width()).height() + m.height();
}

QSize TSovButton::sizeHint() const {
  QSize base = QPushButton::sizeHint();
  // The natural width is capped at 150 pixels of text but never goes below the widest word. For
  // example, with 30 px padding, a 250 px natural width becomes 180.
  int width = std::max(std::min(base.width(), kPreferredTextWidth + Margins(this).width()),
                       minimumSizeHint().width());
  return {width, std::max(base.height(), heightForWidth(width))};
}

QSize TSovButton::minimumSizeHint() const {
  int widest = 0;
  // The widest single word is the least width at which no word has to be broken; words are split
  // on spaces only.
  for (const QString& word : text().split(' ', Qt::SkipEmptyParts))
    widest = std::max(widest, fontMetrics().size(Qt::TextShowMnemonic, word).width());
  QSize m = Margins(this);
  return {widest + m.width(), heightForWidth(widest + m.width())};
}

void TSovButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  // The style draws the bevel with an empty caption, since it would paint the text on one line;
  // the wrapped caption is drawn after it.
  option.text.clear();
  p.drawControl(QStyle::CE_PushButton, option);
  QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  // The text is shifted as the style shifts a pressed button's contents, so it moves with the
  // bevel.
  if (isDown())
    r.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  p.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.drawText(r, kTextFlags, caption);
}

QHBoxLayout* AcceptCancelRow(QDialog* dialog, const QString& acceptText,
                             const QString& cancelText) {
  auto* ok = new QPushButton(acceptText, dialog);
  // CheckWhenLeft and ValueForm's leave check look for the "CANCEL" name to let the focus go to
  // Cancel unchecked.
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(cancelText, dialog);
  cancel->setObjectName(QStringLiteral("CANCEL"));
  // Without auto-default, Cancel never becomes the default while it is focused, so Enter keeps
  // pressing OK.
  cancel->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return row;
}

}  // namespace sovir
