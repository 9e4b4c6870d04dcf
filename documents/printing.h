// A document run for the preview and the batch: the laid-out pages with the
// document's name.
#pragma once

#include <QString>
#include <string>

#include "documents/core/routecardreport.h"

class QWidget;

namespace sovir {

struct PrintJob {
  int document = 0;  // 1..16
  QString caption;   // the document's name
  report::Document pages;
  int error = 0;  // a template or layout error
  std::string detail;
};

PrintJob MakeRouteCardJob(const documents::DocumentsSession& s, const documents::CardOptions& o);

// Shows the job in the preview window (modal); exports start in the plan's
// folder.
void ShowPreview(const PrintJob& job, const documents::DocumentsSession& s, QWidget* parent);

}  // namespace sovir
