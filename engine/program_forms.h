// The written forms of a program the system shows, one line per instruction:
//
// - verbal: the workstation's view of a tool's selection condition, in words
//   ("(12) Диаметр БОЛЬШЕ 10"); concepts as "(" code ") " and their name;
// - listing: the administrator's numbered lines ("3.  Диаметр  больше  10"):
//   the keyword's description, concepts by name, a constant compared with a
//   concept shown as the matching entry of the concept's value list;
// - TEXTFUN lines: the readable copy stored beside the code, in 20-character
//   columns: operand 1 (or 20 blanks), the keyword's full text padded to 20,
//   operand 2; operands in compact text ("#" line, "@" concept code,
//   constants in their text form, codes and keys in decimal).
//
// Instructions without a word of their own in the verbal form (they do not
// occur in tool programs) use their keyword, laid out like the others. A
// concept whose name the lookup does not know is written "@" + code in the
// listing. The tail of a program is not a line and is not shown.
//
// Texts are CP1251. Stateless.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/language.h"

namespace sovir {

// What the forms need to know of concepts; either part may be left empty.
struct ConceptLookup {
  // The name from the concept's description; empty when unknown.
  std::function<std::string(int code)> name;
  // The entry of the concept's value list that matches the value, if any.
  std::function<std::optional<std::string>(int code, const Value& value)> valueEntry;
};

std::string VerbalLine(const Instruction& in, const ConceptLookup& concepts = {});
std::vector<std::string> VerbalLines(const Program& p, const ConceptLookup& concepts = {});

// `number` is the line number, from 1.
std::string ListingLine(int number, const Instruction& in, const ConceptLookup& concepts = {});
std::vector<std::string> ListingLines(const Program& p, const ConceptLookup& concepts = {});

std::string CompactOperandText(const Operand& op);
std::string TextfunLine(const Instruction& in);
// The whole TEXTFUN text: "!" + name, then the lines, each ended by a zero.
std::string TextfunText(std::string_view name, const Program& p);

}  // namespace sovir
