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
  std::array<bool, kDocumentCount> enabled{};  // [600 + i - 1] is the integer 1
};

DocumentSettings ReadDocumentSettings(TableHandle& firm);

int ClampFontSize(int size);

// Document i (1..16) name: catalogue text 3000 + i.
std::string DocumentName(int document);

// The enabled documents, in list order (numbers 1..16).
std::vector<int> EnabledDocuments(const DocumentSettings& s);

}  // namespace sovir::documents
