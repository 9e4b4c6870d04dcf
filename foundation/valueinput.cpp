#include "foundation/valueinput.h"

#include <algorithm>
#include <optional>

#include "foundation/tolerance.h"
#include "foundation/values.h"

namespace sovir {
namespace {

constexpr int kListFieldSlack = 3;
constexpr int kDeviationDecimals = 4;

std::optional<double> DeviationOf(const std::string& text) {
  const std::string t = TrimBlanks(text);
  NumberPayload n;
  if (t.empty() || ParseNumber(t, n) != 0) return std::nullopt;
  return NumberToReal(n);
}

}  // namespace

int ListFieldLength(const std::vector<std::string>& entries) {
  size_t longest = 0;
  for (const std::string& e : entries) longest = std::max(longest, e.size());
  return std::min(static_cast<int>(longest) + kListFieldSlack, kValueFieldLength);
}

std::string EntryValue(std::string_view entry) {
  return TrimBlanks(entry.substr(0, entry.find('|')));
}

std::string ValueAnswer(const std::string& typed, char type, bool listed) {
  if (type == 'C' && !listed) return typed;
  const std::string value = EntryValue(typed);
  if (type == 'K')
    if (const std::optional<int64_t> key = KeyFromText(value)) return std::to_string(*key);
  return value;
}

std::string DeviationText(double mm) {
  const std::string text = FormatNumber(RealToNumber(mm), 0, kDeviationDecimals);
  return text == "0" ? std::string() : text;
}

bool LookUpDeviations(const std::string& sizeText, std::string& upper, std::string& lower) {
  double nominal = 0, high = 0, low = 0;
  std::string designation;
  if (!SplitSize(sizeText, nominal, designation) || designation.empty()) return false;
  if (!ToleranceFromDesignation(designation, nominal, high, low)) return false;
  upper = DeviationText(high);
  lower = DeviationText(low);
  return true;
}

bool DeviationsInOrder(const std::string& upper, const std::string& lower) {
  const std::optional<double> high = DeviationOf(upper);
  const std::optional<double> low = DeviationOf(lower);
  return !high || !low || *low < *high;
}

std::string SizeAnswer(const std::string& sizeText, const std::string& upper,
                       const std::string& lower) {
  auto field = [](const std::string& text) {
    const std::string t = TrimBlanks(text);
    return t.empty() ? std::string("0") : t;
  };
  return TrimBlanks(sizeText) + " " + field(upper) + " " + field(lower);
}

}  // namespace sovir
