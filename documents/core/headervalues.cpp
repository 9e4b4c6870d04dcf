#include "documents/core/headervalues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "foundation/values.h"
#include "refdb/concept_codes.h"

namespace sovir::documents {
namespace {

namespace c = concepts;

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

std::string Or(std::string text, const std::string& fallback) {
  return text.empty() ? fallback : text;
}

std::string First(const std::string& text, size_t n) {
  return text.substr(0, std::min(n, text.size()));
}

// A number printed by `format` when it is present and `wanted`, else one blank.
template <class Format, class Wanted>
std::string NumberOr(const ValueBlock& b, uint16_t code, Format format, Wanted wanted) {
  std::optional<double> v = FindNumber(b, code);
  return v && wanted(*v) ? format(*v) : " ";
}

std::string Whole(double v) {
  return std::to_string(static_cast<int64_t>(std::llround(v)));
}

std::string ThreeDecimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

std::string SingleBlanks(std::string t) {
  for (size_t at; (at = t.find("  ")) != std::string::npos;) t.erase(at, 1);
  return t;
}

}  // namespace

std::string PrintedDate(const std::string& date) {
  const std::string d = TrimBlanks(date);
  const bool ddmmyyyy = d.size() == 10 && d[2] == '.' && d[5] == '.' && IsDigit(d[0]) &&
                        IsDigit(d[1]) && IsDigit(d[3]) && IsDigit(d[4]) && IsDigit(d[6]) &&
                        IsDigit(d[7]) && IsDigit(d[8]) && IsDigit(d[9]);
  if (ddmmyyyy) return d.substr(3, 3) + d.substr(8, 2);
  return date.size() > 3 ? date.substr(3, 5) : std::string();
}

Variables HeaderValues(const PlanImage& plan, const DocumentSettings& s,
                       const std::string& planName) {
  const ValueBlock& C = plan.common;
  const ValueBlock& D = plan.design;
  const auto notZero = [](double v) { return v != 0; };
  const auto positive = [](double v) { return v > 0; };
  Variables v;
  v["ObDet"] = FindText(C, c::kDesignation);
  v["NaimDet"] = FindText(C, c::kPartName);
  v["NKomDoc"] = PadRight(First(FindText(C, c::kDocumentSetNumber), 17), ' ', 17);
  v["FactoryName"] = Or(FindText(C, c::kEnterpriseName), std::string(12, ' '));
  v["KodFact"] = s.kodFact;
  v["Litera"] = First(FindText(C, c::kLiteral), 3);
  v["MarkaM"] = First(FindText(D, c::kMaterialText), 64);
  v["OsobUsl"] = s.osobUsl;
  v["Kod"] = NumberOr(D, c::kMaterialCode, Whole, notZero);
  v["Ev"] = Or(FindText(C, c::kMassUnit), " ");
  v["Md"] = NumberOr(C, c::kPartMass, UpToThreeDecimals, notZero);
  v["En"] = NumberOr(C, c::kNormUnit, Whole, positive);
  v["NRash"] = NumberOr(C, c::kMaterialNorm, ThreeDecimals, notZero);
  v["Kim"] = NumberOr(C, c::kUtilization, ThreeDecimals, notZero);
  v["KodZag"] = Or(SingleBlanks(FindText(D, c::kBlankProfile)), " ");
  std::string sizes;
  // 1953..1956 name the concepts that hold the blank's sizes.
  for (uint16_t code = 1953; code <= 1956; ++code) {
    std::optional<int64_t> named = FindWhole(D, code);
    if (!named || *named <= 0 || *named > 65535) continue;
    std::optional<double> n = FindNumber(D, static_cast<uint16_t>(*named));
    if (!sizes.empty()) sizes += 'x';
    sizes += n ? UpToThreeDecimals(*n) : "0";
  }
  v["Razmer"] = sizes;
  v["KD"] = NumberOr(C, c::kPartCount, Whole, notZero);
  v["MZ"] = NumberOr(D, c::kBlankMass, UpToThreeDecimals, notZero);
  v["Razrab"] = FindText(C, c::kDevelopedBy);
  v["Prov"] = FindText(C, c::kCheckedRole);
  v["FProv"] = FindText(C, c::kCheckedBy);
  v["Utv"] = FindText(C, c::kApprovedRole);
  v["FUtv"] = FindText(C, c::kApprovedBy);
  v["MExp"] = FindText(C, c::kMetrologyRole);
  v["FMExp"] = FindText(C, c::kMetrologyBy);
  v["NKontr"] = Or(FindText(C, c::kStandardsRole), " ");
  v["FNKontr"] = Or(FindText(C, c::kStandardsBy), " ");
  v["Date"] = PrintedDate(FindText(C, c::kDate));
  v["ModName"] = planName;
  v["RegNMK"] = Or(FindText(C, c::kRouteCardNumber), " ");
  return v;
}

}  // namespace sovir::documents
