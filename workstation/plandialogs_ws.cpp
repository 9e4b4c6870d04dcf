#include "workstation/plandialogs_ws.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "gui/guitext.h"
#include "plan/planfiles.h"
#include "workstation/core/shell.h"

namespace sovir {

namespace {

enum EntryKind { kPlanEntry = 0, kFolderEntry = 1 };
constexpr int kKindRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

QCheckBox* AddFlag(QWidget* parent, const QString& caption, const char* name, bool on) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  box->setChecked(on);
  return box;
}

}  // namespace

TPlanNameForm::TPlanNameForm(Mode mode, const std::string& folder, const std::string& name,
                             const PlanFlags& flags, QWidget* parent)
    : TSovForm(parent), mode_(mode) {
  const bool create = mode == Mode::Create;
  setObjectName(create ? QStringLiteral("CreatePlanForm") : QStringLiteral("SavePlanForm"));
  setWindowTitle(create ? QStringLiteral("Создание техпроцесса")
                        : QStringLiteral("Сохранение техпроцесса"));
  SetCloseOnEscape(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Папка техпроцессов:"), this));
  auto* folderRow = new QHBoxLayout;
  folderEdit_ = new TSovEdit(this);
  folderEdit_->setObjectName(QStringLiteral("folderEdit"));
  auto* pick = new QPushButton(QStringLiteral("..."), this);
  pick->setObjectName(QStringLiteral("folderButton"));
  pick->setAutoDefault(false);
  pick->setFixedWidth(pick->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  folderRow->addWidget(folderEdit_, 1);
  folderRow->addWidget(pick);
  layout->addLayout(folderRow);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("planList"));
  list_->setMinimumSize(360, 200);
  list_->installEventFilter(this);
  layout->addWidget(list_, 1);

  layout->addWidget(new QLabel(QStringLiteral("Имя техпроцесса"), this));
  nameEdit_ = new TSovEdit(this);
  nameEdit_->setObjectName(QStringLiteral("nameEdit"));
  nameEdit_->SetEnterAccepts(true);
  nameEdit_->setText(PathToQ(name));
  layout->addWidget(nameEdit_);

  if (create) {
    auto* grid = new QGridLayout;
    selectTools_ =
        AddFlag(this, QStringLiteral("Выбор инструмента"), "selectTools", flags.selectTools);
    norming_ = AddFlag(this, QStringLiteral("Нормирование"), "norming", flags.norming);
    regimes_ = AddFlag(this, QStringLiteral("Режимы обработки"), "regimes", flags.regimes);
    autoConc_ = AddFlag(this, QStringLiteral("Автоконкретизация"), "autoConc", flags.autoConc);
    grid->addWidget(selectTools_, 0, 0);
    grid->addWidget(norming_, 0, 1);
    grid->addWidget(regimes_, 1, 0);
    grid->addWidget(autoConc_, 1, 1);
    layout->addLayout(grid);
  }

  layout->addLayout(AcceptCancelRow(this));
  connect(pick, &QPushButton::clicked, this, &TPlanNameForm::PickFolder);
  connect(folderEdit_, &QLineEdit::editingFinished, this,
          [this] { SetFolder(folderEdit_->text()); });
  connect(list_, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { EntryChosen(item); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &TPlanNameForm::EntryActivated);

  SetFolder(folder.empty() ? QDir::currentPath() : PathToQ(folder));
  nameEdit_->setFocus();
}

void TPlanNameForm::SetFolder(const QString& folder) {
  QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
  shownFolder_ = dir.absolutePath();
  folderEdit_->setText(QDir::toNativeSeparators(shownFolder_));
  list_->clear();
  auto add = [this](const QString& text, int kind, const QString& path) {
    auto* item = new QListWidgetItem(text, list_);
    item->setData(kKindRole, kind);
    item->setData(kPathRole, path);
  };
  if (!dir.isRoot() && dir.exists())
    add(QStringLiteral("[..]"), kFolderEntry, dir.absoluteFilePath(QStringLiteral("..")));
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  QList<QFileInfo> plans;
  for (const QFileInfo& e : entries) {
    if (e.fileName().endsWith(QStringLiteral(".km3"), Qt::CaseInsensitive))
      plans.append(e);
    else
      add(QStringLiteral("[%1]").arg(e.fileName()), kFolderEntry, e.absoluteFilePath());
  }
  for (const QFileInfo& e : plans) add(e.fileName(), kPlanEntry, e.absoluteFilePath());
}

QStringList TPlanNameForm::ListedEntries() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  return out;
}

void TPlanNameForm::PickFolder() {
  QString picked =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Папка техпроцессов"), shownFolder_);
  if (!picked.isEmpty()) SetFolder(picked);
}

void TPlanNameForm::EntryChosen(QListWidgetItem* item) {
  if (item && item->data(kKindRole).toInt() == kPlanEntry) nameEdit_->setText(item->text());
}

void TPlanNameForm::EntryActivated(QListWidgetItem* item) {
  if (!item) return;
  if (item->data(kKindRole).toInt() == kFolderEntry) {
    SetFolder(item->data(kPathRole).toString());
    return;
  }
  nameEdit_->setText(item->text());
  accept();
}

bool TPlanNameForm::eventFilter(QObject* watched, QEvent* event) {
  // Enter on a folder entry opens it; on a plan it accepts like a double click.
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier && list_->currentItem()) {
      EntryActivated(list_->currentItem());
      return true;
    }
  }
  return TSovForm::eventFilter(watched, event);
}

bool TPlanNameForm::AcceptName() {
  const QString typed = nameEdit_->text();
  if (int code = CheckNewPlanName(FromQ(typed))) {
    CheckError(code);
    nameEdit_->setFocus();
    return false;
  }
  QString folder = folderEdit_->text().trimmed();
  if (folder.isEmpty()) folder = shownFolder_;
  QDir dir(folder);
  QDir::setCurrent(dir.absolutePath());
  const QString full = QDir::cleanPath(dir.absoluteFilePath(typed.trimmed()));
  std::string planFolder, planName;
  if (!SplitPlanPath(PathFromQ(full), planFolder, planName)) {
    CheckError(CheckNewPlanName(std::string()));
    nameEdit_->setFocus();
    return false;
  }
  choice_.folder = planFolder;
  choice_.name = planName;
  if (mode_ == Mode::Create) {
    choice_.flags.selectTools = selectTools_->isChecked();
    choice_.flags.norming = norming_->isChecked();
    choice_.flags.regimes = regimes_->isChecked();
    choice_.flags.autoConc = autoConc_->isChecked();
  }
  return true;
}

void TPlanNameForm::done(int result) {
  if (result == QDialog::Accepted && (!ValidateFields() || !AcceptName())) return;
  TSovForm::done(result);
}

bool RunCreatePlanDialog(QWidget* parent, const std::string& folder, const PlanFlags& flags,
                         PlanNameChoice& choice) {
  TPlanNameForm form(TPlanNameForm::Mode::Create, folder, std::string(), flags, parent);
  if (form.exec() != QDialog::Accepted) return false;
  choice = form.Choice();
  return true;
}

bool RunSavePlanDialog(QWidget* parent, const std::string& folder, const std::string& name,
                       PlanNameChoice& choice) {
  TPlanNameForm form(TPlanNameForm::Mode::SaveAs, folder, name, PlanFlags{}, parent);
  if (form.exec() != QDialog::Accepted) return false;
  choice = form.Choice();
  return true;
}

}  // namespace sovir
