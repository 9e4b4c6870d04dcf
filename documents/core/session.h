// What the documents program holds from its start to its end: the
// database folder and the plan, the questionnaire's settings, the plan read
// once into memory with its header values and operations, the report font.
//
// Start-up order: OpenDatabase (FIRM, CONSEPT, CONSVAL; one that cannot be
// opened is 1502, box and stop), then LoadPlan (300 for an empty plan name,
// the plan file's codes otherwise). Not thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "documents/core/headervalues.h"
#include "documents/core/planimage.h"
#include "documents/core/routecard.h"
#include "documents/core/settings.h"
#include "refdb/opening.h"

namespace sovir::documents {

constexpr int kNoPlanChosen = 300;  // "Техпроцесс не выбран!"

struct DocumentsSession {
  std::string dbPath;      // a prefix of table file names
  PlanLocation plan;       // empty name: no plan chosen
  std::string tempFolder;  // the system's, where exports are made
  // firm, consept and consval are open; copies of a session share them.
  std::shared_ptr<WorkstationTables> tables = std::make_shared<WorkstationTables>();
  DocumentSettings settings;
  PlanImage image;
  Variables header;
  std::vector<RouteOperation> operations;
  std::string fontName = "Times New Roman";
  int fontSize = 10;
};

// Opens the tables and reads the settings.
void OpenDatabase(DocumentsSession& s);
// Reads the plan named in `s.plan`, its header values and operations; 0 or
// the code to report (%F is set to the plan file for a failed opening).
int LoadPlan(DocumentsSession& s);
// The plan's name as the documents list shows it: " " + plan name + "   "
// + designation + "   " + part name.
std::string PlanLine(const DocumentsSession& s);

}  // namespace sovir::documents
