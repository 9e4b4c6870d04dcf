// The operation card laid out through the report layer: each chosen
// operation on sheets of its own, on the template of its card kind and
// form, numbered from 1 on its first sheet. Each operation is one layout,
// so the sheet number and count its sheets print ("Sheet", "Sheets") are
// the operation's own, counted as the lines are placed.
#pragma once

#include <functional>
#include <string>

#include "documents/core/opcard.h"
#include "documents/core/routecardreport.h"
#include "documents/core/session.h"

namespace sovir::documents {

// The template of a card kind on a form (1, 2, 3).
std::string OperationCardTemplate(OperationCardKind kind, int form);
// What the operation card supplies to its templates.
report::Supplies OperationCardSupplies();

// The options of the card printed without its dialog: form 1, the
// separators as the questionnaire starts them, both special cards asked
// for, nothing checked.
OperationCardOptions DefaultOperationCardOptions(const DocumentsSession& s);

// A template by name; the compiled-in ones unless a test gives its own.
using TemplateLoader = std::function<report::TemplateResult(const std::string& name)>;

LaidOut LayOutOperationCard(const DocumentsSession& s, const OperationCardOptions& o);
LaidOut LayOutOperationCard(const DocumentsSession& s, const OperationCardOptions& o,
                            const TemplateLoader& load);

}  // namespace sovir::documents
