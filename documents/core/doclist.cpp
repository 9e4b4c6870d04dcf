#include "documents/core/doclist.h"

#include "foundation/cp1251.h"
#include "foundation/values.h"
#include "refdb/concept_codes.h"

namespace sovir::documents {

std::vector<DocListLine> DocListLines(const PlanImage& plan) {
  std::vector<DocListLine> out;
  const std::vector<PlanNode>& nodes = plan.nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != kOperationKind) continue;
    std::string number = FindText(nodes[i].block, concepts::kRegistration);
    if (number.empty() && i + 1 < nodes.size() && nodes[i + 1].kind != kOperationEndKind)
      number = FindText(nodes[i + 1].block, concepts::kRegistration);
    out.push_back({TrimBlanks(number), W("ОК")});
  }
  if (out.empty()) return out;
  const std::string tooling = TrimBlanks(FindText(plan.common, concepts::kToolingListNumber));
  out.push_back({tooling.substr(0, std::min(tooling.size(), kDocListWidth)), W("ВО")});
  if (tooling.size() > kDocListWidth) out.push_back({tooling.substr(kDocListWidth), ""});
  return out;
}

}  // namespace sovir::documents
