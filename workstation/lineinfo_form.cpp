/*
 * Builds the read-only text dialogs shown for one plan line. TLineInfoForm lays out an optional
 * title label, a fixed-width text box that does not wrap and holds the given lines, and a default
 * close button that rejects the dialog. TObInfForm and TPhInfForm only supply the caption, title
 * and lines, and set their own object names. TObInfForm's public constructor first turns the
 * operation into an EquipmentInfo and passes it to its private constructor, so the title and lines
 * both come from that one call.
 */
#include "workstation/lineinfo_form.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/guitext.h"

namespace sovir {

TLineInfoForm::TLineInfoForm(const QString& caption, const std::string& title,
                             const std::vector<std::string>& lines, QWidget* parent)
    : TSovForm(parent) {
  setWindowTitle(caption);
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  // An empty title adds no label, which leaves the text box as the first widget; TPhInfForm always
  // passes an empty title.
  if (!title.empty()) {
    auto* label = new QLabel(ToQ(title), this);
    label->setObjectName(QStringLiteral("titleLabel"));
    layout->addWidget(label);
  }
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("infoText"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QStringList texts;
  for (const std::string& line : lines) texts << ToQ(line);
  // The lines are joined with no trailing newline, so three lines give two separators, and an
  // empty vector leaves the box empty.
  text_->setPlainText(texts.join(QLatin1Char('\n')));
  layout->addWidget(text_);
  // Rejecting on click gives the same result as Esc.
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &TLineInfoForm::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close);
  layout->addLayout(row);
  resize(620, 420);
}

TObInfForm::TObInfForm(const PlanLine* operation, QWidget* parent)
    : TObInfForm(EquipmentInfoOf(operation), parent) {}

TObInfForm::TObInfForm(const EquipmentInfo& info, QWidget* parent)
    : TLineInfoForm(QStringLiteral("Информация по оборудованию"), info.title, info.lines, parent) {
  setObjectName(QStringLiteral("ObInfForm"));
}

TPhInfForm::TPhInfForm(const PlanLine* transition, QWidget* parent)
    : TLineInfoForm(QStringLiteral("Информация о переходе"), std::string(),
                    TransitionInfoOf(transition), parent) {
  setObjectName(QStringLiteral("PhInfForm"));
}

}  // namespace sovir
