#include "documents/sheetdocumentform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "documents/core/settings.h"
#include "documents/registerform.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "gui/guitext.h"

namespace sovir {
namespace {

QString U(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

}  // namespace

TSheetDocumentForm::TSheetDocumentForm(const documents::DocumentOptions& start, QWidget* parent)
    : TSovForm(parent), start_(start) {
  setObjectName("SheetDocumentForm");
  setWindowTitle(U("САПР  ТП  СОВИР"));
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(ToQ(documents::DocumentName(start.document)), this);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  title->setFont(big);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);

  const std::vector<std::string> captions = documents::FormCaptions(start.document);
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* b = new QRadioButton(U(captions[i]), this);
    b->setObjectName(QString("GOST%1").arg(i + 1));
    b->setChecked(static_cast<int>(i + 1) == start.form);
    forms_.push_back(b);
    layout->addWidget(b);
  }
  if (documents::HasLines(start.document)) {
    separators_ = new QCheckBox(U("Строки-разделители"), this);
    separators_->setObjectName("CBSepar");
    separators_->setChecked(start.separators);
    layout->addWidget(separators_);
  }
  if (start.document == documents::kReserveTitle) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("Главный технолог:"), this));
    chief_ = new QLineEdit(ToQ(start.chiefTechnologist), this);
    chief_->setObjectName("ChiefTechnologist");
    row->addWidget(chief_);
    layout->addLayout(row);
  }

  auto* row = new QHBoxLayout;
  if (start.document == documents::kChangeRegister) {
    auto* edit = new QPushButton(U("Редактировать"), this);
    edit->setObjectName("Edit");
    edit->setAutoDefault(false);
    connect(edit, &QPushButton::clicked, this, &TSheetDocumentForm::EditRequested);
    row->addWidget(edit);
  }
  row->addStretch();
  auto* run = new QPushButton(U("Выполнить"), this);
  run->setObjectName("OK");
  run->setDefault(true);
  auto* cancel = new QPushButton(U("Отмена"), this);
  cancel->setObjectName("CANCEL");
  connect(run, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(run);
  row->addWidget(cancel);
  layout->addLayout(row);
}

documents::DocumentOptions TSheetDocumentForm::Options() const {
  documents::DocumentOptions o = start_;
  for (size_t i = 0; i < forms_.size(); ++i)
    if (forms_[i]->isChecked()) o.form = static_cast<int>(i + 1);
  o.separators = separators_ && separators_->isChecked();
  if (chief_) o.chiefTechnologist = FromQ(chief_->text());
  return o;
}

void TSheetDocumentForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    emit HelpRequested();
    return;
  }
  TSovForm::keyPressEvent(event);
}

PrintJob MakeSheetDocumentJob(const documents::DocumentsSession& s,
                              const documents::DocumentOptions& o) {
  PrintJob job;
  job.document = o.document;
  job.caption = CatalogueQ(3000 + o.document);
  documents::LaidOut laid = documents::LayOutDocument(s, o);
  job.pages = std::move(laid.pages);
  job.error = laid.error;
  job.detail = std::move(laid.detail);
  return job;
}

bool RunSheetDocument(const documents::DocumentsSession& s, int document, QWidget* parent,
                      const std::function<void(const QString&)>& help) {
  const bool byOperations = document == documents::kKitCard ||
                            document == documents::kToolingList ||
                            document == documents::kDocumentList;
  if (byOperations && s.operations.empty()) CurrentDialogs().InfoBox(CatalogueText(3019));
  TSheetDocumentForm dialog(documents::DefaultDocumentOptions(s, document), parent);
  QObject::connect(&dialog, &TSheetDocumentForm::HelpRequested, parent,
                   [help] { help(QString()); });  // the help has no page of these yet
  const std::string registerPath = documents::RegisterPath(s.plan);
  QObject::connect(&dialog, &TSheetDocumentForm::EditRequested, &dialog, [&dialog, registerPath] {
    TRegisterForm editor(&dialog);
    editor.Open(registerPath);
    editor.exec();
  });
  if (dialog.exec() != QDialog::Accepted) return false;
  documents::DocumentOptions o = dialog.Options();
  // The editor may have changed the register since the dialog started.
  if (document == documents::kChangeRegister)
    o.registerRows = documents::DefaultDocumentOptions(s, document).registerRows;
  PrintJob job = MakeSheetDocumentJob(s, o);
  if (job.error != 0) {
    CurrentDialogs().ErrorBox(W("Ошибка шаблона документа ") + std::to_string(job.error) + " " +
                              Utf8ToCp1251(job.detail));
    return false;
  }
  ShowPreview(job, s, parent);
  return true;
}

}  // namespace sovir
