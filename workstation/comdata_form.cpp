#include "workstation/comdata_form.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "foundation/messages.h"
#include "gui/guitext.h"
#include "gui/sovform.h"
#include "plan/block.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"
#include "workstation/material_form.h"

namespace sovir {

namespace {

namespace c = concepts;

constexpr int kHeading = 3004;
constexpr int kSizesCaption = 3012;
constexpr uint16_t kDatabaseAssembly = 4;

// The fields the blank and material selection writes, shown again after it.
constexpr uint16_t kChosenFields[] = {c::kMaterialKindCode, c::kBlankProfile, c::kMaterialKind,
                                      c::kMaterialText,     c::kMaterialCode, 0,
                                      c::kHardnessKind,     c::kHardnessFrom, c::kHardnessTo};

bool ReturningFocus(Qt::FocusReason r) {
  return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason;
}

// "Ввод размеров заготовки": one field per size concept, the values stored
// when the dialog is accepted. Leaving the first field upwards goes back
// (to the selection button), leaving the last one forward.
class TSizeDialog : public TSovForm {
 public:
  TSizeDialog(const std::vector<uint16_t>& codes, QWidget* parent) : TSovForm(parent) {
    setWindowTitle(CatalogueQ(kSizesCaption));
    SetCloseOnEscape(true);
    auto* grid = new QGridLayout(this);
    for (size_t i = 0; i < codes.size(); ++i) {
      auto* edit = new TSovEdit(this);
      edit->setObjectName(QStringLiteral("SIZE%1").arg(i + 1));
      edit->SetValidator(std::make_unique<TConseptValidator>(codes[i], kPartDataKind));
      const std::string text = CommonFieldText(codes[i]);
      edit->setText(ToQ(text));
      const std::string name = ConceptName(Session().tables.consept, codes[i]);
      grid->addWidget(new QLabel(ToQ(name.substr(0, 60)), this), int(i), 0);
      grid->addWidget(edit, int(i), 1);
      edit->installEventFilter(this);
      fields_.push_back({codes[i], edit, text});
    }
  }

  bool Back() const { return back_; }

  // The sizes as typed, each changed one stored.
  void Store() const {
    for (const Size& s : fields_) {
      const std::string text = FromQ(s.edit->text());
      if (text != s.shown) StoreCommonField(s.code, text, kPartDataKind);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && !fields_.empty()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool up = key == Qt::Key_Up || key == Qt::Key_Backtab;
      const bool down = key == Qt::Key_Down || key == Qt::Key_Tab || key == Qt::Key_Return ||
                        key == Qt::Key_Enter;
      if (watched == fields_.front().edit && up) {
        back_ = true;
        accept();
        return true;
      }
      if (watched == fields_.back().edit && down) {
        back_ = false;
        accept();
        return true;
      }
    }
    return TSovForm::eventFilter(watched, event);
  }

 private:
  struct Size {
    uint16_t code;
    TSovEdit* edit;
    std::string shown;
  };
  std::vector<Size> fields_;
  bool back_ = false;
};

}  // namespace

// The one place the blank and material selection is connected: its window
// over the active one (tests put their own in).
BlankSelection& BlankSelectionHook() {
  static BlankSelection hook = [](const std::string& kind, const std::string& blank,
                                  const std::string& name) {
    return RunMaterialSelection(QApplication::activeWindow(), ShownMaterial{kind, blank, name});
  };
  return hook;
}

TComDataForm::TComDataForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TComDataForm"));
  setWindowTitle(QStringLiteral("Ввод и редактирование общих данных"));
  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(windowTitle(), this);
  caption->setAlignment(Qt::AlignCenter);
  layout->addWidget(caption);
  pages_ = new QTabWidget(this);
  layout->addWidget(pages_, 1);

  auto* f4 = new QAction(QStringLiteral("Закрыть"), this);
  f4->setObjectName(QStringLiteral("ActionF4"));
  f4->setShortcut(QKeySequence(Qt::Key_F4));
  f4->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(f4, &QAction::triggered, this, [this] { RequestClose(); });
  addAction(f4);
  auto* f5 = new QAction(QStringLiteral("Выбрать заготовку"), this);
  f5->setObjectName(QStringLiteral("ActionF5"));
  f5->setShortcut(QKeySequence(Qt::Key_F5));
  f5->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QAction::triggered, this, &TComDataForm::SelectBlankCommand);
  addAction(f5);
}

QWidget* TComDataForm::AddPage(ComDataPage page, const QString& caption) {
  auto* widget = new QWidget(pages_);
  auto* grid = new QGridLayout(widget);
  int row = 0;
  for (const ComDataField& f : ComDataFields()) {
    if (f.page != page) continue;
    QWidget* field = nullptr;
    switch (f.shape) {
      case ComDataShape::List: {
        auto* box = new TSovComboBox(widget);
        box->addItem(QString());
        for (const std::string& e : CommonFieldList(f.code)) box->addItem(ToQ(e));
        box->SetValidator(std::make_unique<TConseptValidator>(f.code, f.kind));
        field = box;
        break;
      }
      case ComDataShape::MultiLine: {
        auto* text = new QPlainTextEdit(widget);
        text->setTabChangesFocus(true);
        text->setMaximumHeight(80);
        field = text;
        break;
      }
      case ComDataShape::Sizes:
      case ComDataShape::Edit: {
        auto* edit = new TSovEdit(widget);
        if (f.code) edit->SetValidator(std::make_unique<TConseptValidator>(f.code, f.kind));
        // The sizes are typed in their own dialog.
        edit->setReadOnly(f.shape == ComDataShape::Sizes);
        field = edit;
        break;
      }
    }
    field->setObjectName(QString::fromLatin1(f.name));
    field->installEventFilter(this);
    bindings_[field] = &f;
    if (f.shape == ComDataShape::Sizes)
      sizes_ = field;
    else if (!byCode_.count(f.code))
      byCode_[f.code] = field;
    if (*f.label) {
      auto* label = new QLabel(QString::fromUtf8(f.label), widget);
      label->setBuddy(field);
      grid->addWidget(label, row, 0);
    }
    grid->addWidget(field, row, 1);
    if (f.code == c::kMaterialText && page == ComDataPage::Part) {
      select_ = new QPushButton(QStringLiteral("Выбрать заготовку"), widget);
      select_->setObjectName(QStringLiteral("SelectButton"));
      connect(select_, &QPushButton::clicked, this, &TComDataForm::SelectBlankCommand);
      grid->addWidget(select_, row, 2);
    }
    ++row;
  }
  grid->setRowStretch(row, 1);
  // A page taller than the window scrolls instead of squeezing its fields.
  auto* scroll = new QScrollArea(pages_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(widget);
  pages_->addTab(scroll, caption);
  return widget;
}

void TComDataForm::Open() {
  if (Session().db.type == kDatabaseAssembly) {
    // How the assembly unit is to be edited is not settled: shown, not edited.
    AddPage(ComDataPage::Assembly, QStringLiteral("Общие данные о технологическом процессе и "
                                                  "сб.единице"))
        ->setEnabled(false);
  } else {
    AddPage(ComDataPage::Part, QStringLiteral("Общие данные о детали"));
    AddPage(ComDataPage::Design, QStringLiteral("Данные для проектирования ТП"));
  }
  for (auto& [field, f] : bindings_) SetText(field, QString::fromUtf8(f->initial));
  if (FillsCommonData()) Fill();
  if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(kHeading));
  for (auto& [field, f] : bindings_)
    if (f->page != ComDataPage::Assembly && f->code == c::kEnterpriseName) field->setFocus();
}

void TComDataForm::Fill() {
  for (auto& [code, field] : byCode_) ShowField(code);
  if (sizes_) ShowField(0);
}

void TComDataForm::ShowField(uint16_t code) {
  QWidget* field = code ? (byCode_.count(code) ? byCode_[code] : nullptr) : sizes_;
  if (!field) return;
  const std::string text = code ? CommonFieldText(code) : BlankSizesText();
  TakeError();
  SetText(field, ToQ(text));
  // A field refreshed while it has the focus starts from what it shows now.
  if (code && field->hasFocus()) model_.Enter(code, FromQ(TextOf(field)));
}

void TComDataForm::SetText(QWidget* field, const QString& text) {
  if (auto* box = qobject_cast<QComboBox*>(field)) {
    // The entry whose value (the part before "|") is the text.
    int index = -1;
    for (int i = 0; i < box->count() && index < 0; ++i)
      if (box->itemText(i).section('|', 0, 0).trimmed() == text.trimmed()) index = i;
    if (index < 0) {
      box->addItem(text);
      index = box->count() - 1;
    }
    box->setCurrentIndex(index);
  } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    edit->setText(text);
    edit->setCursorPosition(0);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
    plain->setPlainText(text);
  }
}

QString TComDataForm::TextOf(QWidget* field) const {
  if (auto* box = qobject_cast<QComboBox*>(field)) return box->currentText();
  if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
  return {};
}

QWidget* TComDataForm::Field(const QString& objectName) const {
  for (auto& [field, f] : bindings_)
    if (field->objectName() == objectName) return field;
  return nullptr;
}

QString TComDataForm::FieldText(uint16_t code) const {
  auto it = byCode_.find(code);
  return it == byCode_.end() ? QString() : TextOf(it->second);
}

bool TComDataForm::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QWidget*>(watched);
  if (field && bindings_.count(field) && !closing_) {
    if (event->type() == QEvent::FocusIn &&
        !ReturningFocus(static_cast<QFocusEvent*>(event)->reason()))
      Entered(field);
    else if (event->type() == QEvent::FocusOut &&
             !ReturningFocus(static_cast<QFocusEvent*>(event)->reason()))
      Left(field);
  }
  return QWidget::eventFilter(watched, event);
}

void TComDataForm::Entered(QWidget* field) {
  const ComDataField& f = *bindings_[field];
  if (f.shape == ComDataShape::Sizes) {
    QTimer::singleShot(0, this, &TComDataForm::SizesCommand);
    return;
  }
  // The focus given back to a refused field is no new entry: the change
  // is still measured against the text the field had before.
  if (field == refused_) {
    refused_ = nullptr;
    return;
  }
  model_.Enter(f.code, FromQ(TextOf(field)));
  if (f.code == c::kMaterialKindCode && model_.KindFieldEntered())
    QTimer::singleShot(0, this, &TComDataForm::SelectBlankCommand);
}

void TComDataForm::Left(QWidget* field) {
  const ComDataField& f = *bindings_[field];
  if (f.code == c::kMaterialKindCode) model_.KindFieldLeft();
  if (f.shape == ComDataShape::Sizes) return;
  // An invalid text stays in its field (the field says 262 and takes the
  // focus back); nothing is stored.
  if (auto* checked = dynamic_cast<TValidatedField*>(field); checked && !checked->IsFieldValid()) {
    refused_ = field;
    return;
  }
  refused_ = nullptr;
  if (!model_.Leave(f.code, FromQ(TextOf(field)))) {
    TakeError();
    return;
  }
  for (uint16_t code : {c::kBlankMass, c::kMaterialNorm, c::kUtilization}) ShowField(code);
}

void TComDataForm::SelectBlankCommand() {
  if (inDialog_ || closing_) return;
  inDialog_ = true;
  auto text = [this](uint16_t code) { return FromQ(FieldText(code)); };
  const BlankSelection& select = BlankSelectionHook();
  const bool chosen =
      select && select(text(c::kMaterialKind), text(c::kBlankProfile), text(c::kMaterialText));
  ReportLeftError();
  for (uint16_t code : kChosenFields) ShowField(code);
  if (chosen) ShowField(c::kBlankMass);
  inDialog_ = false;
}

void TComDataForm::ReportLeftError() {
  if (ErrorPending()) ShowErrorBox(TakeError());
}

void TComDataForm::SizesCommand() {
  if (inDialog_ || closing_ || !sizes_) return;
  inDialog_ = true;
  std::vector<uint16_t> codes;
  if (BlankSizeConcepts(codes) != 0) {
    SetText(sizes_, QString());
    inDialog_ = false;
    return;
  }
  TSizeDialog dialog(codes, this);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (accepted) {
    dialog.Store();
    ComputeBlankMass();
    ReportLeftError();
  }
  ShowField(0);
  for (uint16_t code : {c::kBlankMass, c::kUtilization}) ShowField(code);
  inDialog_ = false;
  QWidget* next = accepted && dialog.Back() ? static_cast<QWidget*>(select_)
                                            : Field(QStringLiteral("KodMatEnter"));
  if (next) next->setFocus(Qt::OtherFocusReason);
}

bool TComDataForm::RequestClose(bool byShell) {
  if (closing_) return true;
  // The field being edited is left first, as if the focus went elsewhere.
  QWidget* focused = QApplication::focusWidget();
  while (focused && !bindings_.count(focused)) focused = focused->parentWidget();
  if (focused) {
    auto* checked = dynamic_cast<TValidatedField*>(focused);
    if (checked && !checked->IsFieldValid() && !byShell) {
      QApplication::beep();
      ShowErrorBox(262);
      return false;
    }
    Left(focused);
  }
  closing_ = true;
  emit closed(!byShell);
  return true;
}

}  // namespace sovir
