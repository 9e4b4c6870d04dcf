#include "documents/routecardform.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/guitext.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

TRouteCardForm::TRouteCardForm(documents::CardKind kind,
                               const std::vector<documents::RouteOperation>& ops, bool separators,
                               QWidget* parent)
    : TCardForm(kind == documents::CardKind::Route ? U("Маршрутная карта")
                                                   : U("Маршрутно-операционная карта"),
                parent),
      kind_(kind) {
  setObjectName("RouteCardForm");
  QVBoxLayout* layout = Body();

  const char* const captions[3] = {"ФОРМЫ  1,1Б   ГОСТ  3.1118-82  ",
                                   "ФОРМЫ  2,1Б   ГОСТ  3.1118-82  ",
                                   "ФОРМЫ  3,3Б   ГОСТ  3.1118-82  "};
  for (int i = 0; i < 3; ++i) {
    forms_[i] = new QRadioButton(U(captions[i]), this);
    forms_[i]->setObjectName(QString("GOST%1").arg(i + 1));
    layout->addWidget(forms_[i]);
  }
  forms_[0]->setChecked(true);

  separators_ = new QCheckBox(U("Строки-разделители"), this);
  separators_->setObjectName("CBSepar");
  separators_->setChecked(separators);
  layout->addWidget(separators_);

  std::vector<std::string> texts;
  for (const documents::RouteOperation& op : ops) texts.push_back(op.listText);
  AddOperations(texts);

  toolsAfter_ = new QCheckBox(U("Инструмент после переходов"), this);
  toolsAfter_->setObjectName("CBIn");
  layout->addWidget(toolsAfter_);

  AddButtons();
}

documents::CardOptions TRouteCardForm::Options() const {
  documents::CardOptions o;
  o.kind = kind_;
  o.form = forms_[2]->isChecked() ? 3 : forms_[1]->isChecked() ? 2 : 1;
  o.separators = separators_->isChecked();
  o.toolsAfter = toolsAfter_->isChecked();
  o.checked = CheckedOperations();
  return o;
}

}  // namespace sovir
