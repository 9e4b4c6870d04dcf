#include "workstation/equipment_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/guitext.h"
#include "refdb/concept_codes.h"

namespace sovir {

TEquipmentForm::TEquipmentForm(EquipmentChoice& choice, QWidget* parent)
    : TSovForm(parent), choice_(choice) {
  setObjectName(QStringLiteral("EquipmentForm"));
  setWindowTitle(ToQ(choice.Caption()));
  SetCloseOnEscape(true);
  struct Field {
    uint16_t code;
    const char* object;
    const char* caption;
    int most;  // 0: a text
  };
  const Field fields[] = {
      {concepts::kWorkshop, "shop", "Цех", 9999},
      {concepts::kSection, "section", "Уч.", 98},
      {concepts::kWorkplace, "workplace", "Р.М.", 98},
      {concepts::kEquipmentCode, "code", "Код", 0},
      {concepts::kEquipmentName, "name", "Наименование оборудования", 0},
  };
  auto* form = new QFormLayout;
  for (const Field& f : fields) {
    auto* edit = new TSovEdit(this);
    edit->setObjectName(QString::fromLatin1(f.object));
    if (f.most) {
      edit->SetValidator(std::make_unique<TIntValidator>(0, f.most, true));
      edit->setMaxLength(4);
    } else {
      edit->setMaxLength(f.code == concepts::kEquipmentCode ? 14 : 40);
    }
    const uint16_t code = f.code;
    connect(edit, &QLineEdit::editingFinished, this, [this, code] { Store(code); });
    form->addRow(QString::fromUtf8(f.caption), edit);
    fields_.emplace_back(f.code, edit);
  }
  struct Button {
    const char* object;
    const char* caption;
    EquipmentChoice::Mode mode;
  };
  const Button buttons[] = {
      {"FIRST", "Выбор первого подходящего оборудования", EquipmentChoice::Mode::FirstSuitable},
      {"INTERVAL", "Выбор из всего оборудования в интервале", EquipmentChoice::Mode::AllInInterval},
      {"ALLSHOPS", "Выбор из всего оборудования по всем цехам", EquipmentChoice::Mode::AllShops},
      {"SECTION", "Выбор из всего оборудования на участке", EquipmentChoice::Mode::AllOfSection},
  };
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  for (const Button& b : buttons) {
    auto* button = new TSovButton(QString::fromUtf8(b.caption), this);
    button->setObjectName(QString::fromLatin1(b.object));
    button->setAutoDefault(false);
    const EquipmentChoice::Mode mode = b.mode;
    connect(button, &QPushButton::clicked, this, [this, mode] { Choose(mode); });
    layout->addWidget(button);
  }
  auto* check = new TSovButton(QStringLiteral("Проверить оборудование"), this);
  check->setObjectName(QStringLiteral("CHECK"));
  check->setAutoDefault(false);
  connect(check, &QPushButton::clicked, this, [this] {
    choice_.Check();
    ShowFields();
  });
  layout->addWidget(check);
  layout->addLayout(AcceptCancelRow(this));
  ShowFields();
  resize(520, sizeHint().height());
}

TSovEdit* TEquipmentForm::FieldOf(uint16_t code) const {
  for (auto& [c, edit] : fields_)
    if (c == code) return edit;
  return nullptr;
}

void TEquipmentForm::ShowFields() {
  for (auto& [code, edit] : fields_) edit->setText(ToQ(choice_.Field(code)));
}

void TEquipmentForm::Store(uint16_t code) {
  TSovEdit* edit = FieldOf(code);
  if (!edit || !edit->IsFieldValid()) return;
  const std::string text = FromQ(edit->text());
  if (text == choice_.Field(code)) return;
  choice_.StoreField(code, text);
}

void TEquipmentForm::Choose(EquipmentChoice::Mode mode) {
  // A field still being edited counts as left.
  for (auto& [code, edit] : fields_) Store(code);
  choice_.Choose(mode);
  ShowFields();
}

bool ChooseEquipment(PlanLine* line, QWidget* parent) {
  EquipmentChoice choice(line);
  if (!choice.Loaded()) {
    if (ErrorPending()) ShowErrorBox(TakeError());
    return false;
  }
  TEquipmentForm form(choice, parent);
  if (form.exec() != QDialog::Accepted) {
    choice.Cancel();
    return false;
  }
  for (uint16_t code : {concepts::kWorkshop, concepts::kSection, concepts::kWorkplace,
                        concepts::kEquipmentCode, concepts::kEquipmentName})
    if (TSovEdit* edit = form.FieldOf(code); edit && FromQ(edit->text()) != choice.Field(code))
      choice.StoreField(code, FromQ(edit->text()));
  choice.Accept();
  return true;
}

}  // namespace sovir
