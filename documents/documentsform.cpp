#include "documents/documentsform.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "documents/core/documentreports.h"
#include "documents/core/labour.h"
#include "documents/core/opcardreport.h"
#include "documents/core/settings.h"
#include "documents/opcardform.h"
#include "documents/routecardform.h"
#include "documents/sheetdocumentform.h"
#include "gui/guitext.h"
#include "gui/qtdialogs.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

constexpr int kDocumentRole = Qt::UserRole;

}  // namespace

TDocumentsForm::TDocumentsForm(documents::DocumentsSession& session, QWidget* parent)
    : TSovForm(parent), session_(session) {
  setObjectName("DocumentsForm");
  setWindowFlags(Qt::Window);
  auto* layout = new QVBoxLayout(this);
  auto* banner = new QLabel(CatalogueQ(9999), this);
  banner->setAlignment(Qt::AlignCenter);
  QFont big = banner->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 3);
  banner->setFont(big);
  layout->addWidget(banner);

  auto* group = new QGroupBox(U(" Выходные документы "), this);
  auto* groupLayout = new QVBoxLayout(group);
  planLine_ = new QLabel(group);
  planLine_->setObjectName("planLine");
  groupLayout->addWidget(planLine_);
  list_ = new QListWidget(group);
  list_->setObjectName("documentList");
  groupLayout->addWidget(list_);
  labour_ = new QCheckBox(CatalogueQ(3000 + documents::kLabourSummary), group);
  labour_->setObjectName("CBLabour");
  groupLayout->addWidget(labour_);
  layout->addWidget(group);
  connect(list_, &QListWidget::itemActivated, this, [this] { RunSelected(); });
  connect(labour_, &QCheckBox::toggled, this, [this] { Refresh(); });

  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(U("ОК"), this);
  ok->setObjectName("OK");
  ok->setDefault(true);
  auto* font = new QPushButton(U("Шрифт"), this);
  font->setObjectName("FontButton");
  font->setAutoDefault(false);
  auto* cancel = new QPushButton(U("Отмена"), this);
  cancel->setObjectName("CANCEL");
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, [this] { RunSelected(); });
  connect(font, &QPushButton::clicked, this, [this] { ChooseFont(); });
  connect(cancel, &QPushButton::clicked, this, [] { EndApplication(); });
  row->addWidget(ok);
  row->addWidget(font);
  row->addWidget(cancel);
  layout->addLayout(row);
  resize(520, 420);
  Refresh();
}

bool TDocumentsForm::Printable(int document) {
  return document == documents::kRouteCard || document == documents::kRouteOperationCard ||
         document == documents::kOperationCard || document == documents::kLabourSummary ||
         documents::IsSheetDocument(document);
}

std::vector<int> ListedDocuments(const documents::DocumentSettings& s, bool labour) {
  std::vector<int> list = documents::EnabledDocuments(s);
  if (labour && !s.enabled[documents::kLabourSummary - 1]) {
    auto at =
        std::find_if(list.begin(), list.end(), [](int n) { return n > documents::kLabourSummary; });
    list.insert(at, documents::kLabourSummary);
  }
  return list;
}

namespace {

PrintJob JobOf(int document, documents::LaidOut laid) {
  PrintJob job;
  job.document = document;
  job.caption = CatalogueQ(3000 + document);
  job.pages = std::move(laid.pages);
  job.error = laid.error;
  job.detail = std::move(laid.detail);
  return job;
}

}  // namespace

PrintJob MakeDocumentJob(const documents::DocumentsSession& s, int document, int form) {
  if (documents::IsSheetDocument(document)) {
    documents::DocumentOptions o = documents::DefaultDocumentOptions(s, document);
    if (form <= static_cast<int>(documents::FormCaptions(document).size())) o.form = form;
    return MakeSheetDocumentJob(s, o);
  }
  switch (document) {
    case documents::kOperationCard: {
      documents::OperationCardOptions o = documents::DefaultOperationCardOptions(s);
      o.form = form;
      return JobOf(document, documents::LayOutOperationCard(s, o));
    }
    case documents::kLabourSummary:
      return JobOf(document, documents::LayOutLabourSummary(s));
    default: {
      documents::CardOptions o = documents::DefaultCardOptions(s, document);
      o.form = form;
      return MakeRouteCardJob(s, o);
    }
  }
}

std::optional<PrintJob> RunDocumentDialog(const documents::DocumentsSession& s, int document,
                                          QWidget* parent,
                                          const std::function<void(const QString&)>& help) {
  switch (document) {
    case documents::kOperationCard: {
      TOperationCardForm dialog(documents::ReadCardOperations(s.image), s.settings.separators,
                                parent);
      QObject::connect(&dialog, &TOperationCardForm::HelpRequested, parent,
                       [help] { help("opcard"); });
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return JobOf(document, documents::LayOutOperationCard(s, dialog.Options()));
    }
    case documents::kLabourSummary:
      return JobOf(document, documents::LayOutLabourSummary(s));
    default: {
      const documents::CardKind kind = document == documents::kRouteCard
                                           ? documents::CardKind::Route
                                           : documents::CardKind::RouteOperation;
      TRouteCardForm dialog(kind, s.operations, s.settings.separators, parent);
      QObject::connect(&dialog, &TRouteCardForm::HelpRequested, parent,
                       [help] { help("routecard"); });
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return MakeRouteCardJob(s, dialog.Options());
    }
  }
}

void TDocumentsForm::Refresh() {
  setWindowTitle(U("Выходные документы"));
  planLine_->setText(ToQ(documents::PlanLine(session_)));
  list_->clear();
  for (int n : ListedDocuments(session_.settings, labour_->isChecked())) {
    auto* item = new QListWidgetItem(QStringLiteral("  ") + CatalogueQ(3000 + n), list_);
    item->setData(kDocumentRole, n);
    // Documents of later work are listed as the enterprise enabled them,
    // but cannot be run yet.
    if (!Printable(n)) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
  }
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->flags() & Qt::ItemIsEnabled) {
      list_->setCurrentRow(i);
      break;
    }
}

void TDocumentsForm::RunSelected() {
  QListWidgetItem* item = list_->currentItem();
  if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
  emit RunDocument(item->data(kDocumentRole).toInt());
}

void TDocumentsForm::SetFont(const QString& family, int size) {
  session_.fontName = FromQ(family);
  session_.fontSize = documents::ClampFontSize(size);
}

void TDocumentsForm::ChooseFont() {
  bool ok = false;
  const QFont chosen =
      QFontDialog::getFont(&ok, QFont(ToQ(session_.fontName), session_.fontSize), this, U("Шрифт"));
  if (ok) SetFont(chosen.family(), chosen.pointSize());
}

}  // namespace sovir
