#include "documents/documentsform.h"

#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "documents/core/documentreports.h"
#include "documents/core/settings.h"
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
  layout->addWidget(group);
  connect(list_, &QListWidget::itemActivated, this, [this] { RunSelected(); });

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
         documents::IsSheetDocument(document);
}

void TDocumentsForm::Refresh() {
  setWindowTitle(U("Выходные документы"));
  planLine_->setText(ToQ(documents::PlanLine(session_)));
  list_->clear();
  for (int n : documents::EnabledDocuments(session_.settings)) {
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
