/*
 * Renders a program's instructions as text in three forms: verbal words and numbered listing
 * lines, both naming concepts through an optional ConceptLookup, and TEXTFUN lines of 20-character
 * columns in compact operand text. Each form has a function for one instruction and a loop that
 * maps a whole program in instruction order. The keyword table supplies the verbal word, the
 * description or the full text. An opcode the table lacks gives an empty verbal or TEXTFUN line,
 * or only the number in a listing.
 */
#include "engine/program_forms.h"

#include "foundation/cp1251.h"
#include "refdb/programs.h"

namespace sovir {
namespace {

constexpr int kColumn = 20;

bool IsConcept(const Operand& op) {
  // Both concept operand kinds are written the same way in every form.
  return op.kind == OperandKind::ConceptValue || op.kind == OperandKind::Concept;
}

std::string LineResultWords(const Operand& op) {
  return W("Результат строки  ") + std::to_string(op.number);
}

// An operand in the verbal form.
std::string Verbal(const Operand& op, const ConceptLookup& concepts) {
  if (IsConcept(op)) {
    const int code = static_cast<int>(op.number);
    // Example: code 12 named "Диаметр" gives "(12) Диаметр"; without a name lookup it gives "(12)
    // " with a trailing blank.
    return "(" + std::to_string(code) + ") " + (concepts.name ? concepts.name(code) : "");
  }
  if (op.kind == OperandKind::LineResult) return LineResultWords(op);
  return CompactOperandText(op);
}

// An operand in the listing form.
std::string Listed(const Operand& op, const ConceptLookup& concepts) {
  if (IsConcept(op)) {
    const int code = static_cast<int>(op.number);
    std::string name = concepts.name ? concepts.name(code) : std::string();
    // An unknown name falls back to the compact "@" + code.
    return name.empty() ? CompactOperandText(op) : name;
  }
  if (op.kind == OperandKind::LineResult) return LineResultWords(op);
  return CompactOperandText(op);
}

}  // namespace

std::string CompactOperandText(const Operand& op) {
  switch (op.kind) {
    case OperandKind::LineResult:
      return "#" + std::to_string(op.number);
    case OperandKind::ConceptValue:
    case OperandKind::Concept:
      return "@" + std::to_string(op.number);
    case OperandKind::Constant:
      return ValueToText(op.value);
    case OperandKind::Code:
    case OperandKind::Key:
      return std::to_string(op.number);
    // Any other operand kind gives an empty text.
    default:
      return std::string();
  }
}

std::string VerbalLine(const Instruction& in, const ConceptLookup& concepts) {
  const Keyword* k = FindKeyword(in.opcode);
  if (!k) return std::string();
  const std::string& word = k->verbal;
  if (in.opcode == Op::Optimize)  // the choice is ordered by a concept or by a formula
    return word + (IsConcept(in.second) ? W(" ПО ПОНЯТИЮ ") : W(" ПО ФОРМУЛЕ ")) +
           Verbal(in.second, concepts);
  // ReplaceFormula places its first operand after the keyword, joined to the second by " НА ".
  if (in.opcode == Op::ReplaceFormula)
    return word + " " + Verbal(in.first, concepts) + W(" НА ") + Verbal(in.second, concepts);
  std::string line;
  // An absent operand is left out together with its separating blank.
  if (in.first.Present()) line = Verbal(in.first, concepts) + " ";
  line += word;
  if (in.second.Present()) line += " " + Verbal(in.second, concepts);
  return line;
}

std::vector<std::string> VerbalLines(const Program& p, const ConceptLookup& concepts) {
  std::vector<std::string> lines;
  lines.reserve(p.lines.size());
  for (const Instruction& in : p.lines) lines.push_back(VerbalLine(in, concepts));
  return lines;
}

std::string ListingLine(int number, const Instruction& in, const ConceptLookup& concepts) {
  const Keyword* k = FindKeyword(in.opcode);
  std::string line = std::to_string(number) + ".  ";
  // An unknown keyword still returns the number prefix.
  if (!k) return line;
  if (in.first.Present()) line += Listed(in.first, concepts) + "  ";
  line += k->description;
  if (in.second.Present()) {
    std::optional<std::string> entry;
    // The value-list entry is sought only when the first operand is a concept, the second a
    // constant and a valueEntry lookup is given; without an entry the plain operand is shown.
    if (IsConcept(in.first) && in.second.kind == OperandKind::Constant && concepts.valueEntry)
      entry = concepts.valueEntry(static_cast<int>(in.first.number), in.second.value);
    line += "  " + (entry ? *entry : Listed(in.second, concepts));
  }
  return line;
}

std::vector<std::string> ListingLines(const Program& p, const ConceptLookup& concepts) {
  std::vector<std::string> lines;
  lines.reserve(p.lines.size());
  for (size_t i = 0; i < p.lines.size(); ++i)
    lines.push_back(ListingLine(static_cast<int>(i) + 1, p.lines[i], concepts));
  return lines;
}

std::string TextfunLine(const Instruction& in) {
  const Keyword* k = FindKeyword(in.opcode);
  if (!k) return std::string();
  // Example: first operand "@12" padded to 20 characters, the keyword's text padded to 20, then
  // the second operand unpadded.
  std::string line = in.first.Present() ? PadRight(CompactOperandText(in.first), ' ', kColumn)
                                        : std::string(kColumn, ' ');
  line += PadRight(k->text, ' ', kColumn);
  if (in.second.Present()) line += CompactOperandText(in.second);
  return line;
}

std::string TextfunText(std::string_view name, const Program& p) {
  std::vector<std::string> lines;
  lines.reserve(p.lines.size());
  for (const Instruction& in : p.lines) lines.push_back(TextfunLine(in));
  return MakeProgramText(name, lines);
}

}  // namespace sovir
