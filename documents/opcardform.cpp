#include "documents/opcardform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/guitext.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

TOperationCardForm::TOperationCardForm(const std::vector<documents::CardOperation>& ops,
                                       bool separators, QWidget* parent)
    : TCardForm(U("Операционная карта"), parent) {
  setObjectName("OperationCardForm");
  QVBoxLayout* layout = Body();
  std::vector<std::string> texts;
  for (const documents::CardOperation& op : ops) texts.push_back(op.listText);
  AddOperations(texts);

  const char* const captions[3] = {"ФОРМЫ  3,2А   ГОСТ  3.1404-86  ",
                                   "ФОРМЫ  2,2А   ГОСТ  3.1404-86  ", "ФОРМЫ  3,2А САПР"};
  for (int i = 0; i < 3; ++i) {
    forms_[i] = new QRadioButton(U(captions[i]), this);
    forms_[i]->setObjectName(QString("GOST%1").arg(i + 1));
    layout->addWidget(forms_[i]);
    connect(forms_[i], &QRadioButton::toggled, this, [this] { FormChosen(); });
  }
  forms_[0]->setChecked(true);

  separators_ = new QCheckBox(U("Строки-разделители"), this);
  separators_->setObjectName("CBSepar");
  separators_->setChecked(separators);
  layout->addWidget(separators_);

  // A special card's check box in a group of its own.
  auto card = [&](const char* group, const char* caption, const char* name) {
    auto* box = new QGroupBox(U(group), this);
    auto* boxLayout = new QVBoxLayout(box);
    auto* check = new QCheckBox(U(caption), box);
    check->setObjectName(name);
    boxLayout->addWidget(check);
    layout->addWidget(box);
    return check;
  };
  fitter_ = card("Карта слесарных работ", "ФОРМЫ  1,1А   ГОСТ  3.1407-86  ", "CBSles");
  inspection_ = card("Карта контроля", "ФОРМЫ  2,2А   ГОСТ  3.1502-85  ", "CBKontr");

  AddButtons();
}

void TOperationCardForm::FormChosen() {
  if (!fitter_ || !inspection_) return;  // still being built
  const bool own = forms_[2]->isChecked();
  for (QCheckBox* box : {fitter_, inspection_}) {
    if (own) box->setChecked(false);
    box->setEnabled(!own);
  }
}

documents::OperationCardOptions TOperationCardForm::Options() const {
  documents::OperationCardOptions o;
  o.form = forms_[2]->isChecked() ? 3 : forms_[1]->isChecked() ? 2 : 1;
  o.separators = separators_->isChecked();
  o.fitter = fitter_->isChecked();
  o.inspection = inspection_->isChecked();
  o.checked = CheckedOperations();
  return o;
}

}  // namespace sovir
