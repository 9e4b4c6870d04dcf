#include "integrator/integrator_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/helpform.h"
#include "gui/plandialogs.h"
#include "integrator/profiles_form.h"
#include "integrator/settings_form.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QPushButton* SmallButton(const char* caption, const char* name, const char* hint, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->setToolTip(QString::fromUtf8(hint));
  b->setAutoDefault(false);
  b->setMinimumWidth(36);
  b->setMaximumWidth(44);
  return b;
}

TSovButton* BigButton(const char* caption, const char* name, QWidget* parent) {
  auto* b = new TSovButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setMinimumHeight(44);
  return b;
}

const char* const kWorkstation = "svpw";
const char* const kAdministrator = "svadm";
const char* const kDocuments = "svprn";

}  // namespace

TIntegratorForm::TIntegratorForm(const QString& programDir, QWidget* parent)
    : TSovForm(parent),
      programDir_(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir),
      starter_([](const QString& program, const QStringList& arguments, const QString& folder) {
        return QProcess::startDetached(program, arguments, folder);
      }) {
  setObjectName("IntegratorForm");
  setWindowTitle(U("СОВИР-интегратор"));
  // A main window: it is not a dialog to be closed by Escape or Enter.
  setWindowFlags(Qt::Window);
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));

  // Profile.
  auto* profileLabel = new QLabel(U("Профиль:"), this);
  profileCombo_ = new TSovComboBox(this);
  profileCombo_->setObjectName("profileCombo");
  profileLabel->setBuddy(profileCombo_);
  auto* profilesButton = SmallButton("+/-", "profilesButton", "Добавить/удалить профиль", this);

  // Database and plan.
  auto* dbLabel = new QLabel(U("База данных:"), this);
  dbEdit_ = new QLineEdit(this);
  dbEdit_->setObjectName("dbEdit");
  dbLabel->setBuddy(dbEdit_);
  auto* dbButton = SmallButton("...", "dbButton", "Выбрать базу данных", this);

  auto* planLabel = new QLabel(U("Технологический процесс:"), this);
  planEdit_ = new QLineEdit(this);
  planEdit_->setObjectName("planEdit");
  planLabel->setBuddy(planEdit_);
  auto* planButton = SmallButton("...", "planButton", "Выбрать техпроцесс", this);

  auto* partLabel = new QLabel(U("Обозначение и наименование детали:"), this);
  partEdit_ = new QLineEdit(this);
  partEdit_->setObjectName("partEdit");
  partEdit_->setReadOnly(true);
  partEdit_->setFocusPolicy(Qt::ClickFocus);
  QPalette readOnly = partEdit_->palette();
  readOnly.setColor(QPalette::Base, palette().color(QPalette::Window));
  partEdit_->setPalette(readOnly);
  partLabel->setBuddy(partEdit_);

  auto* fieldGrid = new QGridLayout;
  fieldGrid->addWidget(profileLabel, 0, 0);
  fieldGrid->addWidget(profileCombo_, 0, 1);
  fieldGrid->addWidget(profilesButton, 0, 2);
  fieldGrid->addWidget(dbLabel, 1, 0);
  fieldGrid->addWidget(dbEdit_, 1, 1);
  fieldGrid->addWidget(dbButton, 1, 2);
  fieldGrid->addWidget(planLabel, 2, 0);
  fieldGrid->addWidget(planEdit_, 2, 1);
  fieldGrid->addWidget(planButton, 2, 2);
  fieldGrid->addWidget(partLabel, 3, 0, 1, 3);
  fieldGrid->addWidget(partEdit_, 4, 0, 1, 3);
  fieldGrid->setColumnStretch(1, 1);

  // Options.
  auto* options = new QGroupBox(U("Параметры проектирования"), this);
  options->setObjectName("optionsBox");
  auto check = [options](const char* caption, const char* name) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), options);
    c->setObjectName(name);
    return c;
  };
  toolsCheck_ = check("Выбор инструмента", "toolsCheck");
  normingCheck_ = check("Нормирование", "normingCheck");
  regimesCheck_ = check("Режимы обработки", "regimesCheck");
  concCheck_ = check("Автоконкретизация", "concCheck");
  auto* optionGrid = new QGridLayout(options);
  optionGrid->addWidget(toolsCheck_, 0, 0);
  optionGrid->addWidget(normingCheck_, 0, 1);
  optionGrid->addWidget(regimesCheck_, 1, 0);
  optionGrid->addWidget(concCheck_, 1, 1);
  auto* settingsButton = new QPushButton(U("Дополнительные настройки"), options);
  settingsButton->setObjectName("settingsButton");
  settingsButton->setAutoDefault(false);
  optionGrid->addWidget(settingsButton, 2, 0, 1, 2, Qt::AlignLeft);

  // Programs.
  workstationButton_ = BigButton("Проектирование технологии", "workstationButton", this);
  adminButton_ = BigButton("Администратор Базы Данных", "adminButton", this);
  printButton_ = BigButton("Печать выходных форм", "printButton", this);
  auto* programs = new QHBoxLayout;
  programs->addWidget(workstationButton_);
  programs->addWidget(adminButton_);
  programs->addWidget(printButton_);

  auto* helpButton = new QPushButton(U("Справка"), this);
  helpButton->setObjectName("helpButton");
  helpButton->setAutoDefault(false);
  auto* exitButton = new QPushButton(U("Выход"), this);
  exitButton->setObjectName("exitButton");
  exitButton->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(helpButton);
  bottom->addStretch();
  bottom->addWidget(exitButton);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fieldGrid);
  layout->addWidget(options);
  layout->addLayout(programs);
  layout->addWidget(line);
  layout->addLayout(bottom);
  resize(560, sizeHint().height());

  connect(planEdit_, &QLineEdit::editingFinished, this, [this] { PlanFieldLeft(); });
  connect(dbEdit_, &QLineEdit::editingFinished, this, [this] { DatabaseFieldLeft(); });
  connect(planButton, &QPushButton::clicked, this, [this] { ChoosePlanClicked(); });
  connect(dbButton, &QPushButton::clicked, this, [this] { ChooseDatabaseClicked(); });
  connect(profileCombo_, &QComboBox::activated, this, [this](int index) { ProfileChosen(index); });
  connect(profilesButton, &QPushButton::clicked, this, [this] { ShowProfilesWindow(); });
  connect(settingsButton, &QPushButton::clicked, this, [this] { ShowSettingsWindow(); });
  connect(workstationButton_, &QPushButton::clicked, this, [this] { StartWorkstation(); });
  connect(adminButton_, &QPushButton::clicked, this, [this] { StartAdministrator(); });
  connect(printButton_, &QPushButton::clicked, this, [this] { StartDocuments(); });
  connect(helpButton, &QPushButton::clicked, this, [this] { ShowHelp(); });
  connect(exitButton, &QPushButton::clicked, this, [this] { close(); });

  UpdateStartButtons();
  LoadProfiles();
}

TIntegratorForm::~TIntegratorForm() = default;

QString TIntegratorForm::ProgramPath(const QString& name) const {
  return QDir(programDir_).filePath(name);
}

void TIntegratorForm::UpdateStartButtons() {
  const std::pair<QPushButton*, const char*> buttons[] = {{workstationButton_, kWorkstation},
                                                          {adminButton_, kAdministrator},
                                                          {printButton_, kDocuments}};
  for (const auto& [button, program] : buttons) {
    const QFileInfo file(ProgramPath(program));
    button->setEnabled(file.isFile() && file.isExecutable());
  }
}

// --- the window and the profile -------------------------------------------------

void TIntegratorForm::FillProfileList() {
  const QSignalBlocker block(profileCombo_);
  profileCombo_->clear();
  const QString current = ToQ(CurrentProfileName());
  for (const ProfileEntry& p : ListProfiles())
    profileCombo_->addItem(ToQ(p.profName), ToQ(p.keyName));
  profileCombo_->setCurrentIndex(current.isEmpty() ? -1 : profileCombo_->findData(current));
}

void TIntegratorForm::FieldsToWindow() {
  planEdit_->setText(ToQ(fields_.tpPath));
  dbEdit_->setText(ToQ(fields_.dbPath));
  partEdit_->setText(ToQ(fields_.partText));
  partEdit_->setCursorPosition(0);
  toolsCheck_->setChecked(fields_.tools);
  normingCheck_->setChecked(fields_.norming);
  regimesCheck_->setChecked(fields_.regimes);
  concCheck_->setChecked(fields_.concretization);
  appliedPlanText_ = planEdit_->text();
  appliedDbText_ = dbEdit_->text();
}

void TIntegratorForm::WindowToFields() {
  fields_.dbPath = FromQ(dbEdit_->text());
  fields_.tpPath = FromQ(planEdit_->text());
  fields_.tools = toolsCheck_->isChecked();
  fields_.norming = normingCheck_->isChecked();
  fields_.regimes = regimesCheck_->isChecked();
  fields_.concretization = concCheck_->isChecked();
}

void TIntegratorForm::LoadProfiles() {
  if (busy_) return;
  busy_ = true;
  FillProfileList();
  // A value missing from the profile is written from what the field shows.
  WindowToFields();
  LoadCurrentProfile(fields_);
  FieldsToWindow();
  busy_ = false;
}

void TIntegratorForm::SaveProfile() {
  if (busy_) return;
  WindowToFields();
  SaveCurrentProfile(fields_);
}

void TIntegratorForm::changeEvent(QEvent* event) {
  TSovForm::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || busy_) return;
  if (isActiveWindow()) {
    if (reloadOnActivate_) {
      reloadOnActivate_ = false;
      LoadProfiles();
    }
  } else if (!QApplication::activeWindow()) {
    // Another program has the focus now and may read the profile.
    SaveProfile();
    reloadOnActivate_ = true;
  }
}

void TIntegratorForm::closeEvent(QCloseEvent* event) {
  SaveProfile();
  if (help_) help_->close();
  TSovForm::closeEvent(event);
}

void TIntegratorForm::PlanFieldLeft(bool chosen) {
  // Leaving the field unchanged keeps the options the user set; a plan
  // chosen in the dialog is read again even when it is the same one.
  if (busy_ || (!chosen && planEdit_->text() == appliedPlanText_)) return;
  busy_ = true;
  WindowToFields();
  SetPlanPath(fields_, fields_.tpPath);
  FieldsToWindow();
  busy_ = false;
}

void TIntegratorForm::DatabaseFieldLeft() {
  if (busy_) return;
  const std::string path = NormalizeDbPath(FromQ(dbEdit_->text()));
  dbEdit_->setText(ToQ(path));
  fields_.dbPath = path;
  if (dbEdit_->text() == appliedDbText_) return;
  appliedDbText_ = dbEdit_->text();
  WriteProfileValue(OpenCurrentProfileKey(), "DBPath", std::string_view(path));
}

void TIntegratorForm::ChoosePlanClicked() {
  std::string folder = fields_.planFolder;
  if (folder.empty()) folder = SplitPlanPath(Cp1251ToUtf8(fields_.tpPath)).folder;
  std::string name;
  if (!ChoosePlan(folder, name, this)) return;
  planEdit_->setText(PathToQ(folder + name));
  PlanFieldLeft(true);
}

void TIntegratorForm::ChooseDatabaseClicked() {
  const QString current = dbEdit_->text().trimmed();
  const QString start = QFileInfo(current).isDir() ? current : QDir::currentPath();
  const QString chosen =
      QFileDialog::getExistingDirectory(this, U("Выберите папку, содержащую базу данных"), start);
  if (chosen.isEmpty()) return;
  dbEdit_->setText(QDir(chosen).absolutePath() + '/');
  DatabaseFieldLeft();
}

void TIntegratorForm::ProfileChosen(int index) {
  const std::string key = FromQ(profileCombo_->itemData(index).toString());
  if (index < 0 || key == CurrentProfileName()) return;
  busy_ = true;
  WindowToFields();
  SaveCurrentProfile(fields_);
  MakeProfileCurrent(key);
  LoadCurrentProfile(fields_);
  FieldsToWindow();
  busy_ = false;
}

// --- commands -------------------------------------------------------------------

void TIntegratorForm::Start(const QString& program, const QStringList& arguments) {
  // The started program reads the profile at once: it must hold the window.
  SaveProfile();
  if (!starter_(program, arguments, programDir_))
    CurrentDialogs().ErrorBox(W("Невозможно запустить программу ") + FromQ(program));
}

void TIntegratorForm::StartWorkstation() {
  WindowToFields();
  QStringList arguments;
  for (const std::string& a : WorkstationArguments(fields_)) arguments << PathToQ(a);
  Start(ProgramPath(kWorkstation), arguments);
}

void TIntegratorForm::StartAdministrator() {
  Start(ProgramPath(kAdministrator), {});
}

void TIntegratorForm::StartDocuments() {
  Start(ProgramPath(kDocuments), {});
}

void TIntegratorForm::ShowProfilesWindow() {
  TProfilesForm form(this);
  connect(&form, &TProfilesForm::ProfilesChanged, this, [this] { FillProfileList(); });
  form.exec();
  FillProfileList();
}

void TIntegratorForm::ShowSettingsWindow() {
  TSettingsForm form(this);
  form.exec();
}

void TIntegratorForm::ShowHelp() {
  if (!help_) help_ = new THelpForm(QUrl("qrc:/help/svint.html"), U("Справка"), this);
  help_->show();
  help_->raise();
  help_->activateWindow();
}

}  // namespace sovir
