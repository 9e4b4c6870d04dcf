#include "documents/core/toolinglist.h"

#include <algorithm>
#include <set>

#include "documents/core/textbreak.h"

namespace sovir::documents {

ToolingEntry SplitDesignation(const std::string& text) {
  const size_t open = text.find('_');
  const size_t close = open == std::string::npos ? open : text.find('_', open + 1);
  if (close == std::string::npos) return {text, ""};
  return {text.substr(0, open) + text.substr(close + 1), text.substr(open + 1, close - open - 1)};
}

std::vector<ToolingEntry> OperationTooling(const RouteOperation& op) {
  std::vector<ToolingEntry> out;
  std::set<std::string> seen;
  for (const Transition& t : op.transitions)
    for (const Tool& tool : t.tools) {
      const std::string text = tool.designation + ";";
      if (seen.insert(text).second) out.push_back(SplitDesignation(text));
    }
  return out;
}

std::vector<ToolingLine> ToolingLines(const std::vector<RouteOperation>& ops, size_t nameWidth,
                                      size_t codeWidth) {
  std::vector<ToolingLine> out;
  for (const RouteOperation& op : ops) {
    const size_t start = out.size();
    for (const ToolingEntry& e : OperationTooling(op)) {
      const std::vector<std::string> names = BreakText(e.name, nameWidth);
      const std::vector<std::string> codes = BreakText(e.code, codeWidth);
      const size_t rows = std::max<size_t>({names.size(), codes.size(), 1});
      for (size_t r = 0; r < rows; ++r)
        out.push_back(
            {false, "", r < names.size() ? names[r] : "", r < codes.size() ? codes[r] : ""});
    }
    // An operation without tools keeps its place with an empty line.
    if (out.size() == start) {
      out.emplace_back();
      continue;
    }
    out[start].first = true;
    out[start].operation = op.fields.at("Опер");
  }
  return out;
}

}  // namespace sovir::documents
