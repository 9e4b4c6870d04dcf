// Reading an operation's printed values from its blocks, shared by the
// cards that print operations: a value is looked up in the operation's
// block, then in its second (equipment) block; numbers out of the printable
// range print blank. Texts are CP1251.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "documents/core/planimage.h"

namespace sovir::documents {

struct Tool {
  int kind = 1;  // 1..7; another number sorts after 7
  std::string designation;
};

// Calls `visit` for each operation of the plan in route order with the index
// of its node, its block and its second block (empty when it has none).
void ForEachOperation(
    const PlanImage& plan,
    const std::function<void(size_t node, const ValueBlock& op, const ValueBlock& second)>& visit);

// The first n characters of a text.
std::string First(const std::string& text, size_t n);
// A whole number zero-padded to `width` digits.
std::string Padded(int64_t v, int width);

// The value from the operation's block, else its second block.
std::optional<double> Number(const ValueBlock& op, const ValueBlock& second, uint16_t code);
std::string Text(const ValueBlock& op, const ValueBlock& second, uint16_t code);
// A whole number, blank when missing, 0 or `none`; zero-padded to `width`
// when that is not 0.
std::string WholeOrBlank(const ValueBlock& op, const ValueBlock& second, uint16_t code,
                         int64_t none, int width = 0);
// A number with `decimals` decimals when greater than 0 and below `below`,
// else blank.
std::string Decimals(std::optional<double> v, int decimals, double below);
std::string Decimals(const ValueBlock& op, const ValueBlock& second, uint16_t code, int decimals,
                     double below);

// A tool line of a transition. Its kind is its concept 1980, else the kind
// of the tool before it in the same transition (`previous`), else the kind of
// its table (the tool key's table number), else 1.
Tool ReadTool(const ValueBlock& b, const std::vector<Tool>& previous);

// The transition's tools grouped by kind, kinds 1..7 in order and any other
// after them: one text per kind, each tool "designation;", joined with
// blanks.
std::vector<std::string> ToolGroups(const std::vector<Tool>& tools);

// The sort key of a tool kind: 1..7 first, any other number after them.
std::pair<int, int> KindOrder(int kind);

}  // namespace sovir::documents
