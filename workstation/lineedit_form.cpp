#include "workstation/lineedit_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "gui/guitext.h"

namespace sovir {

TLineEditPanel::TLineEditPanel(LineEditModel& model, const QRect& rowRect, QWidget* parent)
    : QFrame(parent), model_(model) {
  setObjectName(QStringLiteral("LineEditPanel"));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 0, 1, 0);
  layout->setSpacing(4);
  if (!model_.Caption().empty()) {
    auto* caption = new QLabel(ToQ(model_.Caption()), this);
    caption->setObjectName(QStringLiteral("CaptionLabel"));
    layout->addWidget(caption);
  }
  const std::vector<LineField>& fields = model_.Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const LineField& f = fields[i];
    layout->addWidget(new QLabel(ToQ(f.label), this));
    QWidget* w = nullptr;
    if (f.kind == LineField::Kind::List) {
      auto* box = new QComboBox(this);
      box->setEditable(true);
      box->addItem(QString());
      for (const std::string& v : f.values) box->addItem(ToQ(v));
      box->setCurrentText(ToQ(f.shown));
      w = box;
    } else {
      auto* edit = new QLineEdit(ToQ(f.shown), this);
      edit->setMaxLength(f.kind == LineField::Kind::Text ? 255 : 12);
      edit->setReadOnly(f.readOnly);
      const int chars = f.kind == LineField::Kind::Text ? 16 : 8;
      edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * chars);
      w = edit;
    }
    w->setObjectName(QString::fromStdString(f.name));
    w->installEventFilter(this);
    layout->addWidget(w, f.kind == LineField::Kind::Text ? 2 : 1);
    widgets_.push_back(w);
  }
  layout->addStretch(0);
  setGeometry(rowRect.adjusted(0, 0, 0, 1));
  show();
  raise();
  for (size_t i = 0; i < widgets_.size(); ++i)
    if (!fields[i].readOnly) {
      widgets_[i]->setFocus();
      break;
    }
}

std::vector<std::string> TLineEditPanel::Texts() const {
  std::vector<std::string> out;
  for (QWidget* w : widgets_) {
    if (auto* box = qobject_cast<QComboBox*>(w))
      out.push_back(FromQ(box->currentText()));
    else
      out.push_back(FromQ(static_cast<QLineEdit*>(w)->text()));
  }
  return out;
}

bool TLineEditPanel::TryAccept() {
  const std::vector<std::string> texts = Texts();
  if (std::optional<size_t> bad = model_.FirstInvalid(texts)) {
    QApplication::beep();
    widgets_[*bad]->setFocus();
    return false;
  }
  if (!model_.Accept(texts)) {
    QApplication::beep();
    return false;
  }
  done_ = true;
  emit finished(true);
  return true;
}

void TLineEditPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    TryAccept();
  } else if (event->key() == Qt::Key_Escape) {
    done_ = true;
    emit finished(false);
  } else {
    QFrame::keyPressEvent(event);
  }
}

bool TLineEditPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Enter and Escape are the panel's, not the main editor's shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
        key->key() == Qt::Key_Escape) {
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
        key->key() == Qt::Key_Escape) {
      keyPressEvent(key);
      return true;
    }
  } else if (event->type() == QEvent::FocusIn && enterEquipmentCode && !done_) {
    const size_t i = std::find(widgets_.begin(), widgets_.end(), watched) - widgets_.begin();
    if (i < widgets_.size() && model_.Fields()[i].code == 2045) {
      enterEquipmentCode();
      model_.RefreshField(2045);
      static_cast<QLineEdit*>(widgets_[i])->setText(ToQ(model_.Fields()[i].shown));
      if (i + 1 < widgets_.size()) widgets_[i + 1]->setFocus();
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace sovir
