#include "integrator/settings_form.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/profile.h"
#include "gui/guitext.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

TSettingsForm::TSettingsForm(QWidget* parent) : TSovForm(parent) {
  setObjectName("SettingsForm");
  setWindowTitle(U("Дополнительные настройки системы"));
  SetCloseOnEscape(true);

  auto field = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMinimumWidth(320);
    return e;
  };
  viewEdit_ = field("draftViewEdit");
  templateEdit_ = field("draftTemplateEdit");
  extensionEdit_ = field("draftExtensionEdit");
  workEdit_ = field("draftWorkEdit");

  auto* templateButton = new QPushButton("...", this);
  templateButton->setObjectName("draftTemplateButton");
  templateButton->setFixedWidth(32);
  templateButton->setAutoDefault(false);
  auto* workButton = new QPushButton("...", this);
  workButton->setObjectName("draftWorkButton");
  workButton->setFixedWidth(32);
  workButton->setAutoDefault(false);

  auto* grid = new QGridLayout;
  auto row = [&](int r, const char* caption, QLineEdit* edit, QPushButton* button) {
    auto* label = new QLabel(U(caption), this);
    label->setBuddy(edit);
    grid->addWidget(label, r, 0);
    grid->addWidget(edit, r, 1);
    if (button) grid->addWidget(button, r, 2);
  };
  row(0, "Командная строка  просмотра эскиза:", viewEdit_, nullptr);
  row(1, "Шаблон создания нового эскиза:", templateEdit_, templateButton);
  row(2, "Тип (расширение) файла эскиза:", extensionEdit_, nullptr);
  row(3, "Рабочая папка для программы эскизов:", workEdit_, workButton);

  auto* buttons = AcceptCancelRow(this, U("Принять"), U("Отмена"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);

  connect(templateButton, &QPushButton::clicked, this, [this] {
    const QString start = QFileInfo(templateEdit_->text()).absolutePath();
    QString file = QFileDialog::getOpenFileName(this, U("Выбор файла шаблона  для эскиза"), start,
                                                U("(все файлы) (*)"));
    if (!file.isEmpty()) templateEdit_->setText(file);
  });
  connect(workButton, &QPushButton::clicked, this, [this] {
    QString folder = QFileDialog::getExistingDirectory(
        this, U("Рабочая папка для программы эскизов"), workEdit_->text());
    if (!folder.isEmpty()) workEdit_->setText(folder);
  });

  const SketchSettings s = ReadSketchSettings();
  viewEdit_->setText(ToQ(s.draftView));
  templateEdit_->setText(ToQ(s.draftTemplate));
  extensionEdit_->setText(ToQ(s.draftExtension));
  workEdit_->setText(ToQ(s.draftWork));
}

void TSettingsForm::done(int result) {
  if (result == QDialog::Accepted) {
    if (!ValidateFields()) return;
    const std::string values[4][2] = {{"DraftView", FromQ(viewEdit_->text())},
                                      {"DraftTemplate", FromQ(templateEdit_->text())},
                                      {"DraftExtension", FromQ(extensionEdit_->text())},
                                      {"DraftWork", FromQ(workEdit_->text())}};
    // One write for the four, so no program reads half of them.
    UpdateRegistry([&](Registry& r) {
      for (const auto& v : values) r.Write(kOptionsKey, v[0], RegValue::OfText(v[1]));
    });
  }
  TSovForm::done(result);
}

}  // namespace sovir
