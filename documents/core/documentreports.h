// The title page, the reserve document 10, the kit card, the tooling list,
// the list of documents and the change register laid out through the
// report layer, as the route cards are (routecardreport.h): the template of
// the chosen form, the header values as its variables, the document's lines
// numbered per sheet, empty lines to the end of the last sheet.
#pragma once

#include <string>
#include <vector>

#include "documents/core/changeregister.h"
#include "documents/core/routecardreport.h"
#include "documents/report/layout.h"

namespace sovir::documents {

constexpr int kTitlePage = 1;
constexpr int kToolingList = 5;
constexpr int kKitCard = 7;
constexpr int kChangeRegister = 8;
constexpr int kDocumentList = 9;
constexpr int kReserveTitle = 10;

// Whether the document is laid out here.
bool IsSheetDocument(int document);
// The captions of its forms in the dialog's order (UTF-8); form n of the
// options is caption n.
std::vector<std::string> FormCaptions(int document);
// Whether it has lines (and so the choice "Строки-разделители").
bool HasLines(int document);
// The compiled-in template of a document's form.
std::string DocumentTemplate(int document, int form);
// What these documents supply to their templates.
report::Supplies DocumentSupplies();

struct DocumentOptions {
  int document = kTitlePage;
  int form = 1;  // 1 or 2, as FormCaptions lists them
  bool separators = false;
  // Questionnaire answers: 18, the change register's number; 46, the
  // designation of the document set on the list of documents (CP1251).
  std::string registerNumber = " ";
  std::string setDesignation = " ";
  // The reserve document's "Главный технолог:" entry (CP1251).
  std::string chiefTechnologist;
  // The change register's rows (read from its file by the program).
  std::vector<RegisterRow> registerRows;
};

// The options a document starts with: form 1, the separators as the
// questionnaire says, answers 18 and 46 when the questionnaire is open, and
// the change register's rows from its file (a damaged register prints what
// was read of it).
DocumentOptions DefaultDocumentOptions(const DocumentsSession& s, int document);

// The document's values besides the header: RegNMK of the lists, the form's
// caption and number.
report::Values DocumentVariables(const DocumentsSession& s, const DocumentOptions& o);

LaidOut LayOutDocument(const DocumentsSession& s, const DocumentOptions& o);
// On a template of the program's (tests).
LaidOut LayOutDocument(const DocumentsSession& s, const DocumentOptions& o,
                       const report::FormTemplate& form);

}  // namespace sovir::documents
