#include "documents/routecardform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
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
    : TSovForm(parent), kind_(kind) {
  setObjectName("RouteCardForm");
  setWindowTitle(U("САПР  ТП  СОВИР"));
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(kind == documents::CardKind::Route ? U("Маршрутная карта")
                                                              : U("Маршрутно-операционная карта"),
                           this);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  title->setFont(big);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);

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

  auto* group = new QGroupBox(U("Операции"), this);
  auto* groupLayout = new QVBoxLayout(group);
  operations_ = new QListWidget(group);
  operations_->setObjectName("CBOper");
  for (const documents::RouteOperation& op : ops) {
    auto* item = new QListWidgetItem(ToQ(op.listText), operations_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  groupLayout->addWidget(operations_);
  auto* buttons = new QHBoxLayout;
  auto* all = new QPushButton("+", group);
  all->setObjectName("CheckAll");
  auto* none = new QPushButton("-", group);
  none->setObjectName("ClearAll");
  for (QPushButton* b : {all, none}) b->setAutoDefault(false);
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  buttons->addWidget(all);
  buttons->addWidget(none);
  buttons->addStretch();
  groupLayout->addLayout(buttons);
  layout->addWidget(group);

  toolsAfter_ = new QCheckBox(U("Инструмент после переходов"), this);
  toolsAfter_->setObjectName("CBIn");
  layout->addWidget(toolsAfter_);

  auto* row = new QHBoxLayout;
  auto* run = new QPushButton(U("Выполнить"), this);
  run->setObjectName("OK");
  run->setDefault(true);
  auto* cancel = new QPushButton(U("Отмена"), this);
  cancel->setObjectName("CANCEL");
  connect(run, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addStretch();
  row->addWidget(run);
  row->addWidget(cancel);
  layout->addLayout(row);
}

void TRouteCardForm::CheckAll(bool on) {
  for (int i = 0; i < operations_->count(); ++i)
    operations_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

documents::CardOptions TRouteCardForm::Options() const {
  documents::CardOptions o;
  o.kind = kind_;
  o.form = forms_[2]->isChecked() ? 3 : forms_[1]->isChecked() ? 2 : 1;
  o.separators = separators_->isChecked();
  o.toolsAfter = toolsAfter_->isChecked();
  for (int i = 0; i < operations_->count(); ++i)
    if (operations_->item(i)->checkState() == Qt::Checked) o.checked.insert(static_cast<size_t>(i));
  return o;
}

void TRouteCardForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    emit HelpRequested();
    return;
  }
  TSovForm::keyPressEvent(event);
}

}  // namespace sovir
