// Validators of input fields: pure functions of a field's text (CP1251), so
// that every rule is tested without a window. The gui layer runs them when a
// field is left and when a window is accepted (gui/).
//
// Common rule (all but TDeflectValidator): only the part before the first
// "|" is checked (list entries read "value|comment"), trimmed of blanks;
// with allow-empty a blank text is valid (TKeyValidator has no such flag: a
// blank text is not a number).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/values.h"

namespace sovir {

class TValidator {
 public:
  virtual ~TValidator() = default;
  virtual bool IsValid(const std::string& text) const = 0;
};

// An integer between the limits (both included); a maximum below the
// minimum drops the range check.
class TIntValidator : public TValidator {
 public:
  TIntValidator(int32_t minimum, int32_t maximum, bool allowEmpty = false);
  bool IsValid(const std::string& text) const override;

 private:
  int32_t min_, max_;
  bool allowEmpty_;
};

// The whole key a text (already cut and trimmed) gives: a decimal integer
// exactly, else a number as ParseNumber reads it, rounded; none when it is
// neither or does not fit 64 bits.
std::optional<int64_t> KeyFromText(std::string_view text);

// A number rounded to a 64-bit integer between the limits; a minimum above
// the maximum drops the range check.
class TKeyValidator : public TValidator {
 public:
  TKeyValidator(int64_t minimum, int64_t maximum);
  bool IsValid(const std::string& text) const override;

 private:
  int64_t min_, max_;
};

// A number as ParseNumber reads it (a real or a fraction) between the
// limits; a maximum below the minimum drops the range check.
class TDualValidator : public TValidator {
 public:
  TDualValidator(double minimum, double maximum, bool allowEmpty = false);
  TDualValidator(const Value& minimum, const Value& maximum, bool allowEmpty = false);
  bool IsValid(const std::string& text) const override;

 protected:
  bool InRange(double v) const;
  double min_, max_;
  bool allowEmpty_;
};

// One of the list's entries: the text and each entry are cut at the first
// delimiter and trimmed before they are compared. An empty list accepts
// nothing.
class TStringListValidator : public TValidator {
 public:
  TStringListValidator(std::vector<std::string> entries, char delimiter = '|');
  bool IsValid(const std::string& text) const override;

 private:
  std::vector<std::string> entries_;
  char delimiter_;
};

// A size: a nominal between the limits, optionally followed directly by a
// tolerance designation the tolerance table knows for that nominal ("25H7",
// foundation/tolerance.h; split by SplitSize). The text is only trimmed: no
// "|" cut, no allow-empty. Like the others, a maximum below the minimum drops
// the range check. A designation the table has no values for at that size
// is refused, so an accepted size always carries its deviations.
class TDeflectValidator : public TDualValidator {
 public:
  TDeflectValidator(double minimum, double maximum);
  bool IsValid(const std::string& text) const override;
};

}  // namespace sovir
