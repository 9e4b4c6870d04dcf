#include "foundation/validators.h"

#include <cmath>
#include <utility>

#include "foundation/tolerance.h"

namespace sovir {
namespace {

// The part of a field's text a validator looks at: up to the first
// delimiter, trimmed of blanks.
std::string CheckedPart(const std::string& text, char delimiter = '|') {
  return TrimBlanks(std::string_view(text).substr(0, text.find(delimiter)));
}

double ValueAsReal(const Value& v) {
  Value number;
  if (!ConvertValue(v, 'R', number)) return 0;
  return NumberToReal(number.NumberPart());
}

}  // namespace

TIntValidator::TIntValidator(int32_t minimum, int32_t maximum, bool allowEmpty)
    : min_(minimum), max_(maximum), allowEmpty_(allowEmpty) {}

bool TIntValidator::IsValid(const std::string& text) const {
  const std::string part = CheckedPart(text);
  if (part.empty()) return allowEmpty_;
  int32_t v = 0;
  if (!ParseInteger(part, v)) return false;
  return max_ < min_ || (v >= min_ && v <= max_);
}

TKeyValidator::TKeyValidator(int64_t minimum, int64_t maximum) : min_(minimum), max_(maximum) {}

std::optional<int64_t> KeyFromText(std::string_view text) {
  int64_t v = 0;
  // Whole keys are read exactly; a double keeps only 53 bits of them.
  if (ParseInteger(text, v)) return v;
  NumberPayload n;
  if (text.empty() || ParseNumber(text, n) != 0) return std::nullopt;
  const double x = std::round(NumberToReal(n));
  // 2^63 itself does not fit; below it every double is a whole int64.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(x);
}

bool TKeyValidator::IsValid(const std::string& text) const {
  const std::optional<int64_t> v = KeyFromText(CheckedPart(text));
  if (!v) return false;
  return min_ > max_ || (*v >= min_ && *v <= max_);
}

// Texts are read into the six-byte real of a number value; the limits are
// kept the same way, so that a text equal to a limit is within it.
TDualValidator::TDualValidator(double minimum, double maximum, bool allowEmpty)
    : min_(NumberToReal(RealToNumber(minimum))),
      max_(NumberToReal(RealToNumber(maximum))),
      allowEmpty_(allowEmpty) {}

TDualValidator::TDualValidator(const Value& minimum, const Value& maximum, bool allowEmpty)
    : TDualValidator(ValueAsReal(minimum), ValueAsReal(maximum), allowEmpty) {}

bool TDualValidator::InRange(double v) const {
  return max_ < min_ || (v >= min_ && v <= max_);
}

bool TDualValidator::IsValid(const std::string& text) const {
  const std::string part = CheckedPart(text);
  if (part.empty()) return allowEmpty_;
  NumberPayload n;
  if (ParseNumber(part, n) != 0) return false;
  return InRange(NumberToReal(n));
}

TStringListValidator::TStringListValidator(std::vector<std::string> entries, char delimiter)
    : entries_(std::move(entries)), delimiter_(delimiter) {}

bool TStringListValidator::IsValid(const std::string& text) const {
  const std::string part = CheckedPart(text, delimiter_);
  for (const std::string& entry : entries_) {
    if (CheckedPart(entry, delimiter_) == part) return true;
  }
  return false;
}

TDeflectValidator::TDeflectValidator(double minimum, double maximum)
    : TDualValidator(minimum, maximum, false) {}

bool TDeflectValidator::IsValid(const std::string& text) const {
  double nominal = 0;
  std::string designation;
  if (!SplitSize(text, nominal, designation)) return false;
  if (!InRange(nominal)) return false;
  if (designation.empty()) return true;
  double upper = 0;
  double lower = 0;
  return ToleranceFromDesignation(designation, nominal, upper, lower);
}

}  // namespace sovir
