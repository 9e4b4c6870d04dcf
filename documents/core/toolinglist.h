// The lines of the tooling list ("Ведомость оснастки"): for each operation
// its tools' designations, each distinct text once in the order met, with
// the name and the code (a standard or catalogue number written between two
// "_") in columns of their own. Texts are CP1251.
#pragma once

#include <string>
#include <vector>

#include "documents/core/routecard.h"

namespace sovir::documents {

// A designation split for its two columns: "Резец_ГОСТ 18880-73_;" is the
// name "Резец;" and the code "ГОСТ 18880-73". Without two "_" it is all name.
struct ToolingEntry {
  std::string name, code;
};
ToolingEntry SplitDesignation(const std::string& text);

// The operation's tools: each designation with its ";", every distinct text
// once, in the order the transitions hold them.
std::vector<ToolingEntry> OperationTooling(const RouteOperation& op);

// One printed line: the first line of an operation carries its number
// (`first`), the others continue its list. An operation without tools has
// one line with empty columns.
struct ToolingLine {
  bool first = false;
  std::string operation;  // "Опер" of the first line
  std::string name, code;
};
// The lines of all operations, the columns broken at `nameWidth` and
// `codeWidth` characters; a tool's lines end together before the next tool.
std::vector<ToolingLine> ToolingLines(const std::vector<RouteOperation>& ops, size_t nameWidth,
                                      size_t codeWidth);

}  // namespace sovir::documents
