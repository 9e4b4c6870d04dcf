#include "documents/core/settings.h"

#include <algorithm>

#include "foundation/messages.h"

namespace sovir::documents {

int ClampFontSize(int size) {
  return std::clamp(size, kMinFontSize, kMaxFontSize);
}

DocumentSettings ReadDocumentSettings(TableHandle& firm) {
  DocumentSettings s;
  const std::string blanks17(17, ' ');
  s.kodFact = ReadSettingText(firm, 1, s.kodFact);
  s.osobUsl.clear();
  for (int key = 42; key <= 45; ++key) s.osobUsl += ReadSettingText(firm, key, blanks17);
  s.fontSize = ClampFontSize(ReadSettingInt(firm, 184, s.fontSize));
  s.cuttingLines = ReadSettingInt(firm, 187, 0) == 1;
  s.separators = ReadSettingInt(firm, 189, 0) == 1;
  s.operationCardLayout = ReadSettingInt(firm, 186, 0);
  s.enterprise = ReadEnterpriseSettings(firm);
  for (int i = 1; i <= kDocumentCount; ++i)
    s.enabled[static_cast<size_t>(i - 1)] = ReadSettingInt(firm, 600 + i - 1, 0) == 1;
  return s;
}

std::string DocumentName(int document) {
  return CatalogueText(3000 + document);
}

std::vector<int> EnabledDocuments(const DocumentSettings& s) {
  std::vector<int> list;
  for (int i = 1; i <= kDocumentCount; ++i)
    if (s.enabled[static_cast<size_t>(i - 1)]) list.push_back(i);
  return list;
}

}  // namespace sovir::documents
