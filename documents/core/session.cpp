#include "documents/core/session.h"

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"

namespace sovir::documents {

void OpenDatabase(DocumentsSession& s) {
  s.tempFolder = TempFolder();
  OpenDocumentTables(s.dbPath, *s.tables);
  if (ErrorPending()) return;
  s.settings = ReadDocumentSettings(s.tables->firm);
  s.fontSize = s.settings.fontSize;
}

int LoadPlan(DocumentsSession& s) {
  if (s.plan.name.empty()) return kNoPlanChosen;
  const int code = LoadPlanFile(s.plan.PlanFile(), s.image);
  if (code != 0) {
    Msg().currentFile = s.plan.PlanFile();
    return code == kNotAPlanFile || code == kDamagedBlock ? code : kCannotOpenPlan;
  }
  s.header = HeaderValues(s.image, s.settings, Utf8ToCp1251(s.plan.name));
  s.operations = ReadRouteOperations(s.image);
  return 0;
}

std::string PlanLine(const DocumentsSession& s) {
  return " " + Utf8ToCp1251(s.plan.name) + "   " + s.header.at("ObDet") + "   " +
         s.header.at("NaimDet");
}

}  // namespace sovir::documents
