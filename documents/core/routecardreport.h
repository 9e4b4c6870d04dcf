// The route cards laid out through the report layer: the template of the
// chosen form, the header values as its variables, the card's bands as its
// lines, the empty numbered lines to the end of the last sheet. The preview,
// the printer and the batch exports all show this page model.
#pragma once

#include <string>

#include "documents/core/routecard.h"
#include "documents/core/session.h"
#include "documents/report/formtemplate.h"
#include "documents/report/pagemodel.h"

namespace sovir::documents {

// The name of the route cards' template of a form (1, 2, 3).
std::string RouteCardTemplate(int form);
// What the route cards supply to their templates.
report::Supplies RouteCardSupplies();

struct LaidOut {
  report::Document pages;
  int error = 0;       // a template or layout error (report/formtemplate.h, layout.h)
  std::string detail;  // UTF-8
};

// On the compiled-in template of the chosen form.
LaidOut LayOutRouteCard(const DocumentsSession& s, const CardOptions& o);
// On a template of the program's (tests).
LaidOut LayOutRouteCard(const DocumentsSession& s, const CardOptions& o, report::FormTemplate form);

// The options of a card printed without its dialog: form 1, the separators
// as the questionnaire starts them, nothing checked, tools with their
// transitions.
CardOptions DefaultCardOptions(const DocumentsSession& s, int document);

}  // namespace sovir::documents
