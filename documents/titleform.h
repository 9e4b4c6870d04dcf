// svprn's top window TTitleForm: a strip across the screen with the menus
// "Техпроцесс" ("Открыть ТП", "Выход" Alt+X) and "Сервис" ("Настройка
// принтера", "Настройка печати", shown disabled), captioned with the product banner and
// today's date. It owns the documents list window and runs the documents.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "documents/core/session.h"

namespace sovir {

class TDocumentsForm;
class THelpForm;

class TTitleForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TTitleForm(documents::DocumentsSession& session, QWidget* parent = nullptr);
  ~TTitleForm() override;

  // Shows the documents list for the session's plan.
  void ShowDocuments();
  TDocumentsForm* Documents() const { return documents_; }

  // Runs a document: its dialog, then the preview. False when the dialog
  // was cancelled or the document has nothing to print.
  bool RunDocument(int document);

 public slots:
  void OpenPlan();
  // The help page at a section ("routecard"; empty: its contents).
  void ShowHelp(const QString& anchor = QString());

 private:
  documents::DocumentsSession& session_;
  TDocumentsForm* documents_ = nullptr;
  QPointer<THelpForm> help_;
};

// The caption of the documents list: "Выходные документы", and when a
// workstation has the plan open, that the last saved state is printed.
QString DocumentsCaption(const documents::DocumentsSession& session);

}  // namespace sovir
