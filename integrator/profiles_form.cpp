#include "integrator/profiles_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "integrator/core/integrator_core.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

TProfilesForm::TProfilesForm(QWidget* parent) : TSovForm(parent) {
  setObjectName("ProfilesForm");
  setWindowTitle(U("Управление профилями"));
  SetCloseOnEscape(true);

  list_ = new QTreeWidget(this);
  list_->setObjectName("profileList");
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({U("Профиль"), U("Ключ")});
  list_->setColumnWidth(0, 260);
  list_->header()->setSectionResizeMode(QHeaderView::Fixed);

  auto* nameLabel = new QLabel(U("Новый профиль:"), this);
  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName("profileNameEdit");
  nameEdit_->setToolTip(U("Наименование нового профиля"));
  nameEdit_->setPlaceholderText(U("Наименование нового профиля"));
  nameLabel->setBuddy(nameEdit_);

  auto* add = new QPushButton(U("Добавить"), this);
  add->setObjectName("addButton");
  add->setToolTip(U("Добавить профиль"));
  add->setAutoDefault(false);
  auto* remove = new QPushButton(U("Удалить"), this);
  remove->setObjectName("deleteButton");
  remove->setToolTip(U("Удалить профиль"));
  remove->setAutoDefault(false);
  auto* close = new QPushButton(U("Закрыть"), this);
  close->setObjectName("CANCEL");
  close->setAutoDefault(false);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(nameEdit_, 1);
  nameRow->addWidget(add);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(remove);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(nameRow);
  layout->addLayout(buttons);
  resize(460, 340);

  connect(add, &QPushButton::clicked, this, [this] { AddClicked(); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteClicked(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  // Enter in the name field adds rather than moving on.
  connect(nameEdit_, &QLineEdit::returnPressed, this, [this] {
    if (!nameEdit_->text().trimmed().isEmpty()) AddClicked();
  });
  FillList();
}

void TProfilesForm::FillList(const QString& selectKey) {
  list_->clear();
  const QString current = ToQ(CurrentProfileName());
  for (const ProfileEntry& p : ListProfiles()) {
    auto* item = new QTreeWidgetItem(list_, {ToQ(p.profName), ToQ(p.keyName)});
    if (item->text(1) == current) {
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
      item->setFont(1, bold);
      item->setIcon(0, style()->standardIcon(QStyle::SP_ArrowRight));
    }
    if (item->text(1) == selectKey) list_->setCurrentItem(item);
  }
}

void TProfilesForm::AddClicked() {
  std::string key;
  if (int code = AddProfile(FromQ(nameEdit_->text()), key)) {
    CheckError(code);
    nameEdit_->setFocus();
    return;
  }
  nameEdit_->clear();
  FillList(ToQ(key));
  emit ProfilesChanged();
}

void TProfilesForm::DeleteClicked() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  if (int code = DeleteProfile(FromQ(item->text(1)))) {
    CheckError(code);
    return;
  }
  FillList();
  emit ProfilesChanged();
}

}  // namespace sovir
