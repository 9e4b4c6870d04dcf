#include "documents/core/textbreak.h"

#include <gtest/gtest.h>

#include "foundation/cp1251.h"

namespace sovir::documents {
namespace {

struct Case {
  const char* text;
  size_t width;
  std::vector<const char*> lines;
};

TEST(BreakText, BreaksAtBlanksAndBeforeMarks) {
  const Case cases[] = {
      {"", 10, {}},
      {"Точить торец", 20, {"Точить торец"}},
      // Blanks are where lines break; a run of blanks joins as one.
      {"Точить   торец начисто", 12, {"Точить торец", "начисто"}},
      // Before "!", "(", "," and "-" a word ends without a blank.
      {"размер 45-0,25", 9, {"размер 45", "-0,25"}},
      {"ГОСТ 14034-74", 10, {"ГОСТ 14034", "-74"}},
      {"аааа,бббб", 6, {"аааа", ",бббб"}},
      {"Внимание!Стоп", 9, {"Внимание", "!Стоп"}},
      {"Зенковать(фаска)", 10, {"Зенковать", "(фаска)"}},
      // A reference stays whole, with or without the hyphen, letter К or А.
      {"Точить пов. (12,14-К3) начисто", 15, {"Точить пов.", "(12,14-К3)", "начисто"}},
      {"пов.(12,14-К3", 10, {"пов.", "(12,14-К3"}},
      {"пов.(7А12", 6, {"пов.", "(7А12"}},
      // Not a reference: breaks before its comma and hyphen.
      {"(12,14-Б3", 5, {"(12", ",14", "-Б3"}},
      // A word longer than the width is cut at the width.
      {"ДМЗ.711141.001.СБ", 6, {"ДМЗ.71", "1141.0", "01.СБ"}},
      {"a 1234567", 3, {"a", "123", "456", "7"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const char* l : c.lines) want.push_back(W(l));
    std::vector<std::string> got = BreakText(W(c.text), c.width);
    std::vector<std::string> shown;
    for (const std::string& l : got) shown.push_back(Cp1251ToUtf8(l));
    EXPECT_EQ(got, want) << c.text << " / " << c.width << ": " << testing::PrintToString(shown);
  }
}

TEST(BreakText, EveryLineFitsAndNothingIsLost) {
  const std::string text =
      W("Точить наружную поверхность предварительно, выдерживая размер 46.5[-0.25] на длину 70 "
        "(1,2,3-К12) и (4А5)");
  for (size_t width = 1; width <= 40; ++width) {
    std::string joined;
    for (const std::string& l : BreakText(text, width)) {
      EXPECT_LE(l.size(), width);
      EXPECT_FALSE(l.empty());
      joined += l;
    }
    std::string bare;
    for (char c : text)
      if (c != ' ') bare += c;
    std::string joinedBare;
    for (char c : joined)
      if (c != ' ') joinedBare += c;
    EXPECT_EQ(joinedBare, bare) << width;
  }
}

}  // namespace
}  // namespace sovir::documents
