#include "documents/core/kitcard.h"

#include <cmath>
#include <cstdio>

#include "foundation/values.h"

namespace sovir::documents {
namespace {

// The kit entry's concepts.
constexpr uint16_t kLineKind = 2060;
constexpr uint16_t kPosition = 1936;
constexpr uint16_t kName = 2061;
constexpr uint16_t kDesignation = 2062;
constexpr uint16_t kOpp = 1948;
constexpr uint16_t kUnit = 2070;
constexpr uint16_t kNormUnit = 1949;
constexpr uint16_t kCount = 1946;
constexpr uint16_t kNorm = 1947;
constexpr uint16_t kRazP = 1937;
constexpr uint16_t kObshP = 1938;
constexpr uint16_t kTaktP = 1939;

// A whole number, blank when missing, 0 or 255.
std::string Whole(const ValueBlock& b, uint16_t code) {
  std::optional<double> v = FindNumber(b, code);
  if (!v) return "";
  const int64_t n = std::llround(*v);
  return n == 0 || n == 255 ? "" : std::to_string(n);
}

// Two decimals, blank when missing or outside (0, below).
std::string TwoDecimals(const ValueBlock& b, uint16_t code, double below = 1e12) {
  std::optional<double> v = FindNumber(b, code);
  if (!v || *v <= 0 || *v >= below) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", *v);
  return buf;
}

std::string Text(const ValueBlock& b, uint16_t code) {
  return TrimBlanks(FindText(b, code));
}

}  // namespace

const std::vector<KitField> kKitFields = {{"St", 1},   {"Ceh", 4},  {"Уч", 2},    {"Рм", 2},
                                          {"Опер", 4}, {"Pos", 5},  {"Naim", 28}, {"Obozn", 21},
                                          {"OPP", 3},  {"Ev", 4},   {"En", 4},    {"KI", 6},
                                          {"NRas", 6}, {"RazP", 6}, {"ObshP", 6}, {"TaktP", 6}};

std::vector<KitLine> KitLines(const PlanImage& plan, const std::vector<RouteOperation>& ops) {
  std::vector<KitLine> out;
  const RouteOperation* op = nullptr;
  size_t next = 0;
  for (const PlanNode& node : plan.nodes) {
    if (node.kind == kOperationKind) op = next < ops.size() ? &ops[next++] : nullptr;
    if (node.kind != kKitEntryKind || !op) continue;
    const ValueBlock& b = node.block;
    KitLine line;
    Variables& f = line.fields;
    f["St"] = Text(b, kLineKind);
    for (const char* place : {"Ceh", "Уч", "Рм", "Опер"}) f[place] = op->fields.at(place);
    f["Pos"] = TwoDecimals(b, kPosition, 99999.9999);
    f["Naim"] = Text(b, kName);
    f["Obozn"] = Text(b, kDesignation);
    f["OPP"] = Whole(b, kOpp);
    f["Ev"] = Text(b, kUnit);
    f["En"] = Whole(b, kNormUnit);
    f["KI"] = Whole(b, kCount);
    f["NRas"] = TwoDecimals(b, kNorm);
    f["RazP"] = Whole(b, kRazP);
    f["ObshP"] = Whole(b, kObshP);
    f["TaktP"] = TwoDecimals(b, kTaktP);
    for (const KitField& k : kKitFields) {
      std::string& text = f[k.name];
      if (text.size() > k.width) text.resize(k.width);
    }
    line.extraLine = !f["RazP"].empty() && !f["ObshP"].empty() && !f["TaktP"].empty();
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace sovir::documents
