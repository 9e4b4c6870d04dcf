#include "documents/core/settings.h"

#include <algorithm>

#include "foundation/messages.h"
#include "foundation/values.h"

namespace sovir::documents {

int ClampFontSize(int size) {
  return std::clamp(size, kMinFontSize, kMaxFontSize);
}

CodeRange ParseCodeRange(const std::string& first, const std::string& second) {
  CodeRange r;
  const size_t comma = first.find(',');
  const std::string lower = TrimBlanks(first.substr(0, comma));
  const std::string upper =
      TrimBlanks(comma == std::string::npos ? second : first.substr(comma + 1));
  int64_t from = 0, to = 0;
  if (!ParseInteger(lower, from)) return r;
  r.set = true;
  r.from = from;
  r.to = ParseInteger(upper, to) ? to : from;
  return r;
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
  s.inspection = ParseCodeRange(ReadSettingText(firm, 315, ""), ReadSettingText(firm, 316, ""));
  s.fitter = ParseCodeRange(ReadSettingText(firm, 317, ""), ReadSettingText(firm, 318, ""));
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
