#include "documents/cardform.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/guitext.h"

namespace sovir {

TCardForm::TCardForm(const QString& title, QWidget* parent) : TSovForm(parent) {
  setWindowTitle(QString::fromUtf8("САПР  ТП  СОВИР"));
  SetCloseOnEscape(true);
  layout_ = new QVBoxLayout(this);
  auto* label = new QLabel(title, this);
  QFont big = label->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  label->setFont(big);
  label->setAlignment(Qt::AlignCenter);
  layout_->addWidget(label);
}

void TCardForm::AddOperations(const std::vector<std::string>& texts) {
  auto* group = new QGroupBox(QString::fromUtf8("Операции"), this);
  auto* groupLayout = new QVBoxLayout(group);
  operations_ = new QListWidget(group);
  operations_->setObjectName("CBOper");
  for (const std::string& text : texts) {
    auto* item = new QListWidgetItem(ToQ(text), operations_);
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
  layout_->addWidget(group);
}

void TCardForm::AddButtons() {
  auto* row = new QHBoxLayout;
  auto* run = new QPushButton(QString::fromUtf8("Выполнить"), this);
  run->setObjectName("OK");
  run->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
  cancel->setObjectName("CANCEL");
  connect(run, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addStretch();
  row->addWidget(run);
  row->addWidget(cancel);
  layout_->addLayout(row);
}

void TCardForm::CheckAll(bool on) {
  for (int i = 0; i < operations_->count(); ++i)
    operations_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::set<size_t> TCardForm::CheckedOperations() const {
  std::set<size_t> checked;
  for (int i = 0; i < operations_->count(); ++i)
    if (operations_->item(i)->checkState() == Qt::Checked) checked.insert(static_cast<size_t>(i));
  return checked;
}

void TCardForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    emit HelpRequested();
    return;
  }
  TSovForm::keyPressEvent(event);
}

}  // namespace sovir
