#include "workstation/material_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/guitext.h"
#include "gui/qtdialogs.h"

namespace sovir {
namespace {

std::vector<std::string> RowTexts(const std::vector<MaterialListRow>& rows) {
  std::vector<std::string> out;
  for (const MaterialListRow& r : rows) out.push_back(r.text);
  return out;
}

// Replaces the combo box's rows; the field shows `selected` (an index, or
// -1 for an empty field).
void SetRows(TSovComboBox* box, const std::vector<MaterialListRow>& rows, int selected) {
  box->clear();
  for (const MaterialListRow& r : rows) box->addItem(ToQ(r.text));
  box->setCurrentIndex(selected);
  if (selected < 0) box->setEditText(QString());
}

// The code of the row the field's text names; -1 when it names none.
int CodeOfText(const std::vector<MaterialListRow>& rows, const QString& text) {
  const std::string t = FromQ(text.trimmed());
  for (const MaterialListRow& r : rows)
    if (r.text == t) return r.code;
  return -1;
}

TSovComboBox* NewField(QWidget* parent, const char* name) {
  auto* box = new TSovComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMinimumContentsLength(50);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

}  // namespace

TMaterialForm::TMaterialForm(const MaterialFields& preselected, std::vector<MaterialListRow> kinds,
                             QWidget* parent)
    : TSovForm(parent), preselected_(preselected), kinds_(std::move(kinds)) {
  setObjectName(QStringLiteral("MaterialForm"));
  setWindowTitle(QString::fromUtf8("Автоматизированный выбор заготовки"));
  SetCloseOnEscape(true);
  kind_ = NewField(this, "kind");
  blank_ = NewField(this, "blank");
  grade_ = NewField(this, "grade");
  auto* fields = new QFormLayout;
  fields->addRow(QString::fromUtf8("Вид &материала"), kind_);
  fields->addRow(QString::fromUtf8("Вид &заготовки"), blank_);
  fields->addRow(QString::fromUtf8("&Сортамент, наименование и марка"), grade_);

  continue_ = new QPushButton(QString::fromUtf8("&Продолжить"), this);
  continue_->setObjectName(QStringLiteral("CONTINUE"));
  continue_->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("Отменить"), this);
  cancel->setObjectName(QStringLiteral("CANCEL"));
  cancel->setAutoDefault(false);
  connect(continue_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(continue_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  // The common data's choice shows first; a code the lists lack is added
  // with the common-data window's text.
  filling_ = true;
  if (preselected_.kind >= 1) {
    const size_t row = EnsureMaterialRow(kinds_, preselected_.kind, preselected_.kindText);
    SetRows(kind_, kinds_, static_cast<int>(row));
    kindCode_ = preselected_.kind;
    FillBlanks(kindCode_, preselected_.blank);
    if (preselected_.blank >= 1)
      FillGrades(kindCode_, blankCode_);
    else
      blank_->setEditText(ToQ(preselected_.blankText));
  } else {
    SetRows(kind_, kinds_, -1);
    kind_->setEditText(ToQ(preselected_.kindText));
    blank_->setEditText(ToQ(preselected_.blankText));
  }
  kind_->SetValidator(std::make_unique<TStringListValidator>(RowTexts(kinds_)));
  grade_->setEditText(ToQ(preselected_.gradeText));
  filling_ = false;

  connect(kind_, &QComboBox::currentTextChanged, this, &TMaterialForm::KindChanged);
  connect(blank_, &QComboBox::currentTextChanged, this, &TMaterialForm::BlankChanged);
  connect(grade_, &QComboBox::currentTextChanged, this, &TMaterialForm::UpdateContinue);
  UpdateContinue();
}

void TMaterialForm::FillBlanks(int kind, int selected) {
  blanks_ = kind >= 1 ? ListBlankKinds(kind) : std::vector<MaterialListRow>{};
  int row = -1;
  if (selected >= 1 && kind == preselected_.kind) {
    row = static_cast<int>(EnsureMaterialRow(blanks_, selected, preselected_.blankText));
  }
  SetRows(blank_, blanks_, row);
  blankCode_ = row >= 0 ? blanks_[static_cast<size_t>(row)].code : 0;
  blank_->SetValidator(std::make_unique<TStringListValidator>(RowTexts(blanks_)));
}

void TMaterialForm::FillGrades(int kind, int blank) {
  grades_ = kind >= 1 && blank >= 1 ? ListGrades(kind, blank) : std::vector<MaterialListRow>{};
  SetRows(grade_, grades_, -1);
}

void TMaterialForm::KindChanged() {
  if (filling_) return;
  const int code = std::max(CodeOfText(kinds_, kind_->currentText()), 0);
  if (code != kindCode_) {
    kindCode_ = code;
    filling_ = true;
    FillBlanks(code, 0);
    FillGrades(code, 0);
    filling_ = false;
  }
  UpdateContinue();
}

void TMaterialForm::BlankChanged() {
  if (filling_) return;
  const int code = std::max(CodeOfText(blanks_, blank_->currentText()), 0);
  if (code != blankCode_) {
    blankCode_ = code;
    filling_ = true;
    FillGrades(kindCode_, code);
    filling_ = false;
  }
  UpdateContinue();
}

void TMaterialForm::UpdateContinue() {
  continue_->setEnabled(!kind_->currentText().trimmed().isEmpty() &&
                        !blank_->currentText().trimmed().isEmpty() &&
                        !grade_->currentText().trimmed().isEmpty());
}

MaterialFields TMaterialForm::Fields() const {
  MaterialFields f;
  f.kind = kindCode_;
  f.blank = blankCode_;
  f.grade = std::max(CodeOfText(grades_, grade_->currentText()), 0);
  f.kindText = FromQ(kind_->currentText().trimmed());
  f.blankText = FromQ(blank_->currentText().trimmed());
  f.gradeText = FromQ(grade_->currentText().trimmed());
  return f;
}

TMarkerForm::TMarkerForm(const MarkerPrompt& prompt, QWidget* parent) : TSovForm(parent) {
  setObjectName(QStringLiteral("MarkerForm"));
  setWindowTitle(QString::fromUtf8("Наименование и марка материала"));
  SetCloseOnEscape(true);
  auto* before = new QLabel(ToQ(prompt.before), this);
  before->setObjectName(QStringLiteral("before"));
  value_ = NewField(this, "value");
  value_->setMinimumContentsLength(15);
  for (const std::string& v : prompt.valueList) value_->addItem(ToQ(v));
  value_->setCurrentIndex(-1);
  value_->lineEdit()->setPlaceholderText(ToQ(prompt.conceptName));
  value_->setToolTip(ToQ(prompt.conceptName));
  value_->SetValidator(ValueValidator(prompt.code, prompt.type));
  auto* after = new QLabel(ToQ(prompt.after), this);
  after->setObjectName(QStringLiteral("after"));
  auto* line = new QHBoxLayout;
  line->addWidget(before);
  line->addWidget(value_, 1);
  line->addWidget(after);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(line);
  layout->addLayout(AcceptCancelRow(this));
  value_->setFocus();
}

std::string TMarkerForm::Text() const {
  return FromQ(value_->currentText());
}

std::optional<MaterialFields> QtMaterialChooser::PickMaterial(
    const MaterialFields& preselected, const std::vector<MaterialListRow>& kinds) {
  TMaterialForm form(preselected, kinds, parent_);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Fields();
}

std::optional<std::string> QtMaterialChooser::AskMarker(const MarkerPrompt& prompt) {
  TMarkerForm form(prompt, parent_);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Text();
}

bool RunMaterialSelection(QWidget* parent, const ShownMaterial& shown) {
  QtMaterialChooser ui(parent);
  return ChooseMaterial(ui, shown);
}

}  // namespace sovir
