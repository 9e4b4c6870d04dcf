#include "documents/core/operationvalues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/values.h"
#include "refdb/concept_codes.h"
#include "refdb/records_equipment.h"

namespace sovir::documents {

namespace {

constexpr int kToolKinds = 7;

}  // namespace

void ForEachOperation(
    const PlanImage& plan,
    const std::function<void(size_t node, const ValueBlock& op, const ValueBlock& second)>& visit) {
  static const ValueBlock kNone;
  const std::vector<PlanNode>& nodes = plan.nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != kOperationKind) continue;
    const bool hasSecond = i + 1 < nodes.size() && nodes[i + 1].kind != kOperationEndKind;
    visit(i, nodes[i].block, hasSecond ? nodes[i + 1].block : kNone);
  }
}

std::string First(const std::string& text, size_t n) {
  return text.substr(0, std::min(n, text.size()));
}

std::string Padded(int64_t v, int width) {
  return PadLeft(std::to_string(v), '0', width);
}

std::optional<double> Number(const ValueBlock& op, const ValueBlock& second, uint16_t code) {
  std::optional<double> v = FindNumber(op, code);
  return v ? v : FindNumber(second, code);
}

std::string Text(const ValueBlock& op, const ValueBlock& second, uint16_t code) {
  return Find(op, code) ? FindText(op, code) : FindText(second, code);
}

std::string WholeOrBlank(const ValueBlock& op, const ValueBlock& second, uint16_t code,
                         int64_t none, int width) {
  std::optional<double> v = Number(op, second, code);
  if (!v) return "";
  const int64_t n = std::llround(*v);
  if (n == 0 || n == none) return "";
  return width ? Padded(n, width) : std::to_string(n);
}

std::string Decimals(std::optional<double> v, int decimals, double below) {
  if (!v || *v <= 0 || *v >= below) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, *v);
  return buf;
}

std::string Decimals(const ValueBlock& op, const ValueBlock& second, uint16_t code, int decimals,
                     double below) {
  return Decimals(Number(op, second, code), decimals, below);
}

std::pair<int, int> KindOrder(int kind) {
  return {kind >= 1 && kind <= kToolKinds ? 0 : 1, kind};
}

Tool ReadTool(const ValueBlock& b, const std::vector<Tool>& previous) {
  namespace c = concepts;
  Tool tool;
  tool.designation = TrimBlanks(FindText(b, c::kToolDesignation));
  if (std::optional<int64_t> kind = FindWhole(b, c::kToolKindNumber)) {
    tool.kind = static_cast<int>(*kind);
  } else if (!previous.empty()) {
    tool.kind = previous.back().kind;
  } else {
    std::optional<int64_t> key = FindWhole(b, c::kToolKey);
    tool.kind = key ? ToolKindOfTable(*key / 10000) : 1;
  }
  return tool;
}

std::vector<std::string> ToolGroups(const std::vector<Tool>& unsorted) {
  std::vector<Tool> tools = unsorted;
  std::stable_sort(tools.begin(), tools.end(), [](const Tool& a, const Tool& b) {
    return KindOrder(a.kind) < KindOrder(b.kind);
  });
  std::vector<std::string> groups;
  for (size_t k = 0; k < tools.size();) {
    std::string text;
    size_t e = k;
    for (; e < tools.size() && tools[e].kind == tools[k].kind; ++e)
      text += (text.empty() ? "" : " ") + tools[e].designation + ";";
    groups.push_back(std::move(text));
    k = e;
  }
  return groups;
}

}  // namespace sovir::documents
