// The documents program's enterprise settings: the answers of the
// questionnaire FIRM it reads at start, and the documents list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/table.h"
#include "refdb/opening.h"

namespace sovir::documents {

constexpr int kDocumentCount = 16;
constexpr int kRouteCard = 2;           // "Маршрутная карта"
constexpr int kRouteOperationCard = 3;  // "Маршрутно-операционная карта"
constexpr int kMinFontSize = 10, kMaxFontSize = 14;

// An operation-code range of the operation card's classes, bounds included.
struct CodeRange {
  bool set = false;  // the lower bound is a number
  int64_t from = 0, to = 0;
  bool Contains(int64_t code) const { return set && code >= from && code <= to; }
};

// A range from its two answers: the first holds "lower,upper" or the lower
// bound alone, the upper bound then coming from the second. An upper bound
// that is not a number equals the lower one.
CodeRange ParseCodeRange(const std::string& first, const std::string& second);

struct DocumentSettings {
  std::string kodFact = std::string(16, ' ');  // [1]
  std::string osobUsl = std::string(68, ' ');  // [42..45] joined, 17 blanks each by default
  int fontSize = 10;                           // [184], kept within 10..14
  bool cuttingLines = false;                   // [187]
  bool separators = false;      // [189] "Строки-разделители" starts checked
  int operationCardLayout = 0;  // [186]
  // Operation-code ranges of the operation classes [310, 311, 315..318],
  // read by the workstation's own reader.
  EnterpriseSettings enterprise;
  // The operation card's inspection [315, 316] and fitter's [317, 318] codes.
  CodeRange inspection, fitter;
  std::array<bool, kDocumentCount> enabled{};  // [600 + i - 1] is the integer 1
};

DocumentSettings ReadDocumentSettings(TableHandle& firm);

int ClampFontSize(int size);

// Document i (1..16) name: catalogue text 3000 + i.
std::string DocumentName(int document);

// The enabled documents, in list order (numbers 1..16).
std::vector<int> EnabledDocuments(const DocumentSettings& s);

}  // namespace sovir::documents
