#include "gui/plandialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cctype>
#include <filesystem>

#include "foundation/messages.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "plan/planfiles.h"
#include "plan/plansummary.h"

namespace sovir {
namespace {

namespace fs = std::filesystem;

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

bool EndsWithKm3(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".KM3";
}

// How many plan folders the folder holds, to know whether reading them
// will take long enough for the busy cursor.
int CountPlanFolders(const std::string& folder) {
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (EndsWithKm3(it->path().filename().string()) && ++n > TChoosePlanForm::kBusyCursorEntries)
      break;
  return n;
}

QString WithSeparator(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
  return folder;
}

QString PickFolder(QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, U("Выбор папки"),
                                           QFileInfo(start).isDir() ? start : QDir::currentPath());
}

class BusyCursor {
 public:
  explicit BusyCursor(bool on) : on_(on) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (on_) QApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool on_;
};

}  // namespace

// --- the open dialog ----------------------------------------------------------

TChoosePlanForm::TChoosePlanForm(const std::string& folder, QWidget* parent) : TSovForm(parent) {
  setObjectName("ChoosePlanForm");
  setWindowTitle(U("Выбор техпроцесса"));
  SetCloseOnEscape(true);

  auto* folderLabel = new QLabel(U("Папка техпроцессов:"), this);
  folderEdit_ = new QLineEdit(this);
  folderEdit_->setObjectName("folderEdit");
  folderLabel->setBuddy(folderEdit_);
  auto* folderButton = Button("...", "folderButton", this);
  folderButton->setToolTip(U("Выбрать папку техпроцессов"));
  folderButton->setFixedWidth(32);

  list_ = new TSovListView(this);
  list_->setObjectName("planList");
  list_->setHeaderLabels(
      {U("Имя ТП"), U("База"), U("Наименование детали"), U("Обозначение детали")});
  list_->setColumnWidth(0, 150);
  list_->setColumnWidth(1, 50);
  list_->setColumnWidth(2, 250);
  list_->setColumnWidth(3, 200);

  auto* nameLabel = new QLabel(U("Техпроцесс:"), this);
  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName("nameEdit");
  nameLabel->setBuddy(nameEdit_);
  auto* findButton = Button({}, "findButton", this);
  findButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  findButton->setToolTip(U("Поиск техпроцесса"));
  findButton->setFixedWidth(32);

  auto* ok = Button(U("Принять"), "OK", this);
  auto* cancel = Button(U("Отменить"), "CANCEL", this);

  auto* grid = new QGridLayout;
  grid->addWidget(folderLabel, 0, 0);
  grid->addWidget(folderEdit_, 0, 1);
  grid->addWidget(folderButton, 0, 2);
  grid->addWidget(list_, 1, 0, 1, 3);
  grid->addWidget(nameLabel, 2, 0);
  grid->addWidget(nameEdit_, 2, 1);
  grid->addWidget(findButton, 2, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  resize(700, 440);

  // A name chosen in another folder would name a plan that is not there.
  connect(folderEdit_, &QLineEdit::textChanged, this, [this] {
    nameEdit_->clear();
    RebuildList();
  });
  connect(folderButton, &QPushButton::clicked, this, [this] {
    QString picked = PickFolder(this, folderEdit_->text());
    if (!picked.isEmpty()) folderEdit_->setText(WithSeparator(picked));
  });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item && !item->text(0).startsWith('[')) nameEdit_->setText(item->text(0));
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item && item->isSelected()) accept();
  });
  list_->allKeys = [this](int& key, Qt::KeyboardModifiers) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list_->currentItem()) {
      key = 0;
      accept();
    }
  };
  connect(findButton, &QPushButton::clicked, this, [this] { FindPlanInFolder(); });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  const QString start = PathToQ(folder);
  if (!start.isEmpty() && QFileInfo(start).isDir())
    folderEdit_->setText(start);
  else
    RebuildList();
  list_->setFocus();
}

void TChoosePlanForm::RebuildList() {
  list_->clear();
  const std::string folder = PathFromQ(folderEdit_->text());
  if (folder.empty()) return;
  BusyCursor busy(CountPlanFolders(folder) > kBusyCursorEntries);
  for (const PlanEntry& e : ListPlans(folder)) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, PathToQ(e.name));
    if (e.summary.status == PlanSummary::Ok) {
      item->setText(1, ToQ(e.summary.version));
      item->setText(2, ToQ(e.summary.partName));
      item->setText(3, ToQ(e.summary.designation));
    } else {
      item->setText(2, ToQ(e.summary.StatusText()));
    }
  }
}

bool TChoosePlanForm::SelectPlan(const QString& name) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->text(0) != name) continue;
    list_->setCurrentItem(item);
    list_->CentreSelection();
    nameEdit_->setText(name);
    return true;
  }
  return false;
}

void TChoosePlanForm::FindPlanInFolder() {
  std::optional<std::string> found = FindPlan(PathFromQ(folderEdit_->text()), this);
  if (!found) return;
  fs::path path(*found);
  if (!path.has_filename()) path = path.parent_path();
  const std::string entry = path.filename().string();
  const QString name = PathToQ(entry.size() > 4 ? entry.substr(0, entry.size() - 4) : entry);
  folderEdit_->setText(WithSeparator(PathToQ(path.parent_path().string())));
  nameEdit_->setText(name);
  SelectPlan(name);
}

bool TChoosePlanForm::AcceptChoice() {
  const QString typed = nameEdit_->text().trimmed();
  const QString folder = folderEdit_->text().trimmed();
  if (!folder.isEmpty() && !QDir::setCurrent(folder)) return false;
  const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(typed));
  return SplitPlanPath(PathFromQ(full), chosenFolder_, chosenName_);
}

void TChoosePlanForm::done(int result) {
  if (result != QDialog::Accepted) {
    TSovForm::done(result);
    return;
  }
  if (!ValidateFields()) return;
  if (nameEdit_->text().trimmed().isEmpty()) {
    CheckError(300);
    return;
  }
  // A folder that cannot be made current cancels the choice.
  TSovForm::done(AcceptChoice() ? QDialog::Accepted : QDialog::Rejected);
}

bool ChoosePlan(std::string& folder, std::string& name, QWidget* parent) {
  TChoosePlanForm form(folder, parent);
  if (form.exec() != QDialog::Accepted) return false;
  folder = form.ChosenFolder();
  name = form.ChosenName();
  return true;
}

// --- the find dialog ------------------------------------------------------------

TFindPlanForm::TFindPlanForm(const std::string& folder, QWidget* parent) : TSovForm(parent) {
  setObjectName("FindPlanForm");
  setWindowTitle(U("Поиск технологичесого процесса"));
  SetCloseOnEscape(true);

  auto* folderLabel = new QLabel(U("Папка поиска техпроцессов:"), this);
  folderEdit_ = new QLineEdit(this);
  folderEdit_->setObjectName("searchFolderEdit");
  folderLabel->setBuddy(folderEdit_);
  auto* folderButton = Button("...", "searchFolderButton", this);
  folderButton->setToolTip(U("Выбрать папку поиска"));
  folderButton->setFixedWidth(32);

  nameCheck_ = new QCheckBox(U("Наименование детали:"), this);
  nameCheck_->setObjectName("partNameCheck");
  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName("partNameEdit");
  designationCheck_ = new QCheckBox(U("Обозначение детали:"), this);
  designationCheck_->setObjectName("designationCheck");
  designationEdit_ = new QLineEdit(this);
  designationEdit_->setObjectName("designationEdit");

  searchButton_ = Button(U("Поиск"), "searchButton", this);

  auto* resultsBox = new QGroupBox(U("Найденные технологические процессы"), this);
  results_ = new QListWidget(resultsBox);
  results_->setObjectName("resultList");
  auto* resultsLayout = new QVBoxLayout(resultsBox);
  resultsLayout->addWidget(results_);

  okButton_ = Button(U("Выбрать"), "OK", this);
  auto* cancel = Button(U("Отменить"), "CANCEL", this);

  auto* grid = new QGridLayout;
  grid->addWidget(folderLabel, 0, 0);
  grid->addWidget(folderEdit_, 0, 1);
  grid->addWidget(folderButton, 0, 2);
  grid->addWidget(nameCheck_, 1, 0);
  grid->addWidget(nameEdit_, 1, 1, 1, 2);
  grid->addWidget(designationCheck_, 2, 0);
  grid->addWidget(designationEdit_, 2, 1, 1, 2);
  auto* searchRow = new QHBoxLayout;
  searchRow->addStretch();
  searchRow->addWidget(searchButton_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(searchRow);
  layout->addWidget(resultsBox, 1);
  layout->addLayout(buttons);
  resize(640, 460);

  connect(folderEdit_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(folderButton, &QPushButton::clicked, this, [this] {
    QString picked = PickFolder(this, folderEdit_->text());
    if (!picked.isEmpty()) folderEdit_->setText(WithSeparator(picked));
  });
  connect(searchButton_, &QPushButton::clicked, this, [this] { Search(); });
  connect(results_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(results_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (item && item->isSelected()) accept();
  });
  connect(okButton_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  const std::string& last = LastSearchFolder();
  folderEdit_->setText(PathToQ(last.empty() ? folder : last));
  UpdateButtons();
}

void TFindPlanForm::UpdateButtons() {
  searchButton_->setEnabled(QFileInfo(folderEdit_->text()).isDir());
  okButton_->setEnabled(!results_->selectedItems().isEmpty());
}

void TFindPlanForm::Search() {
  results_->clear();
  const QString folder = folderEdit_->text();
  if (!QFileInfo(folder).isDir()) return;
  FindCriteria criteria;
  criteria.byName = nameCheck_->isChecked();
  criteria.name = FromQ(nameEdit_->text());
  criteria.byDesignation = designationCheck_->isChecked();
  criteria.designation = FromQ(designationEdit_->text());
  std::vector<FoundPlan> found;
  {
    BusyCursor busy(true);
    found = SearchPlans(PathFromQ(folder), criteria);
  }
  for (const FoundPlan& f : found) {
    auto* item = new QListWidgetItem(ToQ(f.text), results_);
    item->setData(Qt::UserRole, PathToQ(f.path));
  }
  UpdateButtons();
}

void TFindPlanForm::done(int result) {
  if (result == QDialog::Accepted) {
    const QList<QListWidgetItem*> selected = results_->selectedItems();
    if (selected.isEmpty()) return;
    foundPath_ = PathFromQ(selected.first()->data(Qt::UserRole).toString());
    LastSearchFolder() = PathFromQ(folderEdit_->text());
  }
  TSovForm::done(result);
}

std::optional<std::string> FindPlan(const std::string& folder, QWidget* parent) {
  TFindPlanForm form(folder, parent);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.FoundPath();
}

}  // namespace sovir
