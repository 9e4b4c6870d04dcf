// What the concept value dialog computes, without its window: the length of
// its fields, the answer it gives for what was typed or chosen, and the
// deviation fields of a size (type O).
//
// A size is answered as its text followed by its upper and lower deviation
// in millimetres, each after a blank ("10P9 -0.015 -0.051", "40 0.1 0"), so
// that deviations typed over the table's reach the context, which reads the
// answer with SizeValueFromText (foundation/tolerance.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/tolerance.h"
#include "foundation/validators.h"

namespace sovir {

// The value field's maximum length, and the deviation fields'.
constexpr int kValueFieldLength = 65;
constexpr int kDeviationFieldLength = 15;

// A value list field takes its longest entry and three more characters, at
// most kValueFieldLength.
int ListFieldLength(const std::vector<std::string>& entries);

// The value of a list entry or of a typed text: the part before the first
// "|", trimmed.
std::string EntryValue(std::string_view entry);

// The answer for the text of the value field as the core reads a value of
// the type (ParseTypedValue): the comment of a list entry cut off, a key
// rounded to the whole number the validators accept it as; a text value as
// typed unless it was chosen from a list (`listed`).
std::string ValueAnswer(const std::string& typed, char type, bool listed);

// A deviation as its field shows it: four decimals without trailing zeros,
// blank for zero.
std::string DeviationText(double mm);

// The deviation texts for a size text typed so far ("25H7": "0.021" and
// blank). False, with `upper` and `lower` untouched, while the text has no
// designation the tolerance table knows for its nominal.
bool LookUpDeviations(const std::string& sizeText, std::string& upper, std::string& lower);

// A deviation field: blank, or a number within plus or minus
// kDeviationLimit.
class TDefValidator : public TDualValidator {
 public:
  TDefValidator() : TDualValidator(-kDeviationLimit, kDeviationLimit, true) {}
};

// False when both deviation texts are numbers and the lower one is not below
// the upper one. A blank text (or one that is not a number, which its own
// validator refuses) does not take part.
bool DeviationsInOrder(const std::string& upper, const std::string& lower);

// The answer of a size: its text, then the two deviations (a blank field
// counts as 0).
std::string SizeAnswer(const std::string& sizeText, const std::string& upper,
                       const std::string& lower);

}  // namespace sovir
