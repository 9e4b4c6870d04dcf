#include "documents/printing.h"

#include "gui/guitext.h"
#include "gui/report_preview.h"

namespace sovir {

PrintJob MakeRouteCardJob(const documents::DocumentsSession& s, const documents::CardOptions& o) {
  PrintJob job;
  job.document =
      o.kind == documents::CardKind::Route ? documents::kRouteCard : documents::kRouteOperationCard;
  job.caption = CatalogueQ(3000 + job.document);
  documents::LaidOut laid = documents::LayOutRouteCard(s, o);
  job.pages = std::move(laid.pages);
  job.error = laid.error;
  job.detail = std::move(laid.detail);
  return job;
}

void ShowPreview(const PrintJob& job, const documents::DocumentsSession& s, QWidget* parent) {
  TPreviewForm preview(job.pages, job.caption, parent);
  preview.SetExportFolder(PathToQ(s.plan.PlanFolder()));
  preview.exec();
}

}  // namespace sovir
