#include "documents/titleform.h"

#include <QAction>
#include <QDate>
#include <QMenuBar>
#include <QUrl>

#include "documents/documentsform.h"
#include "documents/printing.h"
#include "documents/sheetdocumentform.h"
#include "gui/guitext.h"
#include "gui/helpform.h"
#include "gui/plandialogs.h"
#include "gui/qtdialogs.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

QString DocumentsCaption(const documents::DocumentsSession& session) {
  QString caption = U("Выходные документы");
  if (documents::PlanHeldByAnother(session.plan.PlanFile()))
    caption +=
        U(" — техпроцесс открыт для проектирования, печатается последнее сохранённое состояние");
  return caption;
}

TTitleForm::TTitleForm(documents::DocumentsSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session) {
  setObjectName("TitleForm");
  setWindowTitle(CatalogueQ(9999) + " " + QDate::currentDate().toString("dd.MM.yyyy."));
  QMenu* plan = menuBar()->addMenu(U("&Техпроцесс"));
  QAction* open = plan->addAction(U("&Открыть ТП"), this, &TTitleForm::OpenPlan);
  open->setObjectName("OpenPlan");
  QAction* exit = plan->addAction(U("&Выход"), this, [] { EndApplication(); });
  exit->setObjectName("Exit");
  exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  QMenu* service = menuBar()->addMenu(U("&Сервис"));
  // The preview's "Печатать" chooses the printer and the pages each time,
  // and the forms fix their own page: there is nothing to set up here.
  QAction* printerSetup = service->addAction(U("Настройка &принтера"));
  printerSetup->setObjectName("PrinterSetup");
  QAction* pageSetup = service->addAction(U("Настройка п&ечати"));
  pageSetup->setObjectName("PageSetup");
  for (QAction* a : {printerSetup, pageSetup}) a->setEnabled(false);
  QMenu* help = menuBar()->addMenu(U("&Помощь"));
  help->addAction(U("&Содержание"), QKeySequence(Qt::Key_F1), this, [this] { ShowHelp(); });
}

TTitleForm::~TTitleForm() = default;

void TTitleForm::ShowDocuments() {
  if (!documents_) {
    documents_ = new TDocumentsForm(session_, this);
    connect(documents_, &TDocumentsForm::RunDocument, this, [this](int n) { RunDocument(n); });
    connect(documents_, &QDialog::rejected, this, [] { EndApplication(); });
  }
  documents_->Refresh();
  documents_->setWindowTitle(DocumentsCaption(session_));
  documents_->show();
  documents_->raise();
  documents_->activateWindow();
}

void TTitleForm::OpenPlan() {
  std::string folder = session_.plan.folder, name;
  if (!ChoosePlan(folder, name, this)) return;
  const documents::PlanLocation previous = session_.plan;
  session_.plan = {folder, name};
  if (const int code = documents::LoadPlan(session_)) {
    ShowErrorBox(code);
    session_.plan = previous;
    documents::LoadPlan(session_);
  }
  ShowDocuments();
}

bool TTitleForm::RunDocument(int document) {
  if (documents::IsSheetDocument(document))
    return RunSheetDocument(session_, document, this, [this](const QString& a) { ShowHelp(a); });
  if (!TDocumentsForm::Printable(document)) return false;
  if (session_.operations.empty()) CurrentDialogs().InfoBox(CatalogueText(3019));
  std::optional<PrintJob> job = RunDocumentDialog(
      session_, document, this, [this](const QString& anchor) { ShowHelp(anchor); });
  if (!job) return false;
  if (job->error != 0) {
    CurrentDialogs().ErrorBox(W("Ошибка шаблона документа ") + std::to_string(job->error) + " " +
                              Utf8ToCp1251(job->detail));
    return false;
  }
  ShowPreview(*job, session_, this);
  return true;
}

void TTitleForm::ShowHelp(const QString& anchor) {
  if (!help_) help_ = new THelpForm(QUrl("qrc:/help/svprn.html"), U("Помощь"), this);
  help_->ShowAt(anchor);
}

}  // namespace sovir
