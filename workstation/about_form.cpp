#include "workstation/about_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/guitext.h"

namespace sovir {

namespace {
constexpr int kBuildText = 9996;
constexpr int kVersionText = 9997;
constexpr int kProductText = 9998;
}  // namespace

QString TAboutForm::SystemLine() {
  return QStringLiteral("САПР ТП \"%1\" для Windows").arg(CatalogueQ(kProductText));
}

QString TAboutForm::VersionLine() {
  return CatalogueQ(kVersionText) + QStringLiteral(" 1.2");
}

QString TAboutForm::BuildLine() {
  return CatalogueQ(kBuildText) + QStringLiteral(" 70");
}

TAboutForm::TAboutForm(QWidget* parent) : TSovForm(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("О программе"));
  SetCloseOnEscape(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(8);
  auto addLine = [&](const QString& text, const char* name, bool bold) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    if (bold) {
      QFont f = label->font();
      f.setBold(true);
      f.setPointSizeF(f.pointSizeF() * 1.3);
      label->setFont(f);
    }
    layout->addWidget(label);
  };
  addLine(SystemLine(), "systemLabel", true);
  layout->addSpacing(6);
  addLine(VersionLine(), "versionLabel", false);
  addLine(BuildLine(), "buildLabel", false);
  layout->addSpacing(10);

  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("CANCEL"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close);
  row->addStretch();
  layout->addLayout(row);
  SetFixedGeometry(true);
}

}  // namespace sovir
