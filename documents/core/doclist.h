// The lines of the list of process documents ("Ведомость технологических
// документов"): the operation card of every operation, then the tooling
// list once. Texts are CP1251.
#pragma once

#include <string>
#include <vector>

#include "documents/core/planimage.h"

namespace sovir::documents {

struct DocListLine {
  std::string designation;  // the registration number, or its continuation
  std::string code;         // "ОК", "ВО"; empty on a continuation line
};

// Characters of a designation on one line of the list.
constexpr size_t kDocListWidth = 29;

// Each operation's registration number (concept 2049 of its block, else of
// the block after it) with "ОК"; then the tooling list's number (2011 of
// the common data) with "ВО", cut after 29 characters and continued on the
// next line. The tooling list serves the whole plan: it is listed once.
std::vector<DocListLine> DocListLines(const PlanImage& plan);

}  // namespace sovir::documents
