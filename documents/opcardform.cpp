#include "documents/opcardform.h"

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

TOperationCardForm::TOperationCardForm(const std::vector<documents::CardOperation>& ops,
                                       bool separators, QWidget* parent)
    : TSovForm(parent) {
  setObjectName("OperationCardForm");
  setWindowTitle(U("САПР  ТП  СОВИР"));
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(U("Операционная карта"), this);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  title->setFont(big);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);

  auto* group = new QGroupBox(U("Операции"), this);
  auto* groupLayout = new QVBoxLayout(group);
  operations_ = new QListWidget(group);
  operations_->setObjectName("CBOper");
  for (const documents::CardOperation& op : ops) {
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

  auto* fitterGroup = new QGroupBox(U("Карта слесарных работ"), this);
  auto* fitterLayout = new QVBoxLayout(fitterGroup);
  fitter_ = new QCheckBox(U("ФОРМЫ  1,1А   ГОСТ  3.1407-86  "), fitterGroup);
  fitter_->setObjectName("CBSles");
  fitterLayout->addWidget(fitter_);
  layout->addWidget(fitterGroup);

  auto* inspectionGroup = new QGroupBox(U("Карта контроля"), this);
  auto* inspectionLayout = new QVBoxLayout(inspectionGroup);
  inspection_ = new QCheckBox(U("ФОРМЫ  2,2А   ГОСТ  3.1502-85  "), inspectionGroup);
  inspection_->setObjectName("CBKontr");
  inspectionLayout->addWidget(inspection_);
  layout->addWidget(inspectionGroup);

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

void TOperationCardForm::FormChosen() {
  if (!fitter_ || !inspection_) return;  // still being built
  const bool own = forms_[2]->isChecked();
  for (QCheckBox* box : {fitter_, inspection_}) {
    if (own) box->setChecked(false);
    box->setEnabled(!own);
  }
}

void TOperationCardForm::CheckAll(bool on) {
  for (int i = 0; i < operations_->count(); ++i)
    operations_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

documents::OperationCardOptions TOperationCardForm::Options() const {
  documents::OperationCardOptions o;
  o.form = forms_[2]->isChecked() ? 3 : forms_[1]->isChecked() ? 2 : 1;
  o.separators = separators_->isChecked();
  o.fitter = fitter_->isChecked();
  o.inspection = inspection_->isChecked();
  for (int i = 0; i < operations_->count(); ++i)
    if (operations_->item(i)->checkState() == Qt::Checked) o.checked.insert(static_cast<size_t>(i));
  return o;
}

void TOperationCardForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    emit HelpRequested();
    return;
  }
  TSovForm::keyPressEvent(event);
}

}  // namespace sovir
