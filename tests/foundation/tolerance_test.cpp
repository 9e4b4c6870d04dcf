// The tolerance table: tabulated limit deviations across fields, grades and
// the three interval sets, the sizes each field covers, the designation's
// forms (Cyrillic letters, skipped characters, c/cd, js, "(j"), and the
// splitting of a size text into nominal and designation.
#include "foundation/tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/cp1251.h"

namespace sovir::test {
namespace {

// Deviations compared in micrometres (half micrometres occur: js5).
long Micro2(double mm) {
  return std::lround(mm * 2000);
}

struct Known {
  const char* designation;  // UTF-8
  double nominal;
  double upper, lower;  // um
};

TEST(Tolerance, TabulatedDeviations) {
  const std::vector<Known> cases = {
      // H7 over the intervals of set A up to 500 mm, then beyond
      {"H7", 2, 10, 0},
      {"H7", 5, 12, 0},
      {"H7", 8, 15, 0},
      {"H7", 15, 18, 0},
      {"H7", 25, 21, 0},
      {"H7", 40, 25, 0},
      {"H7", 60, 30, 0},
      {"H7", 100, 35, 0},
      {"H7", 150, 40, 0},
      {"H7", 200, 46, 0},
      {"H7", 300, 52, 0},
      {"H7", 350, 57, 0},
      {"H7", 450, 63, 0},
      {"H7", 600, 70, 0},
      {"H7", 3000, 210, 0},
      {"H7", 4000, 260, 0},
      {"H7", 10000, 600, 0},
      // interval bounds belong to the interval below them
      {"H7", 1, 10, 0},
      {"H7", 3, 10, 0},
      {"H7", 3.001, 12, 0},
      {"H7", 500, 63, 0},
      {"H7", 500.5, 70, 0},
      // shafts a..h, js, k..z
      {"a11", 2, -270, -330},
      {"a11", 35, -310, -470},
      {"b11", 35, -170, -330},
      {"c11", 35, -120, -280},
      {"c11", 45, -130, -290},
      {"c8", 25, -110, -143},
      {"d9", 25, -65, -117},
      {"d11", 3000, -520, -1870},
      {"e8", 40, -50, -89},
      {"f7", 25, -20, -41},
      {"f7", 600, -76, -146},
      {"g6", 40, -9, -25},
      {"h6", 25, 0, -13},
      {"h6", 5000, 0, -200},
      {"js4", 2, 1.5, -1.5},
      {"js5", 25, 4.5, -4.5},
      {"js6", 15, 5.5, -5.5},
      {"js7", 40, 12, -12},
      {"k6", 5, 9, 1},
      {"k6", 15, 12, 1},
      {"k6", 600, 44, 0},
      {"m6", 25, 21, 8},
      {"n6", 40, 33, 17},
      {"p6", 60, 51, 32},
      {"p6", 600, 122, 78},
      {"r6", 60, 60, 41},
      {"r6", 70, 62, 43},
      {"r6", 530, 194, 150},
      {"s6", 35, 59, 43},
      {"s6", 45, 59, 43},
      {"s6", 60, 72, 53},
      {"t6", 530, 444, 400},
      {"u7", 20, 62, 41},
      {"u7", 530, 670, 600},
      {"x8", 12, 67, 40},
      {"x8", 16, 72, 45},
      {"z8", 2, 40, 26},
      // j by its own table
      {"(j5", 25, 5, -4},
      {"(j6", 25, 9, -4},
      {"(j7", 25, 13, -8},
      {"(j6", 450, 20, -20},
      {"(J6", 25, 8, -5},
      {"(J8", 25, 20, -13},
      // holes A..H, JS, and K..U with the special rule up to 500 mm
      {"A11", 2, 330, 270},
      {"B11", 35, 330, 170},
      {"D10", 25, 149, 65},
      {"E9", 25, 92, 40},
      {"E7", 600, 215, 145},
      {"F8", 25, 53, 20},
      {"G7", 25, 28, 7},
      {"H11", 25, 130, 0},
      {"Js7", 25, 10, -10},
      {"Js8", 15, 13, -13},
      {"K7", 2, 0, -10},
      {"K7", 25, 6, -15},
      {"K6", 300, 5, -27},
      {"K8", 450, 29, -68},
      {"K7", 600, 0, -70},
      {"M7", 25, 0, -21},
      {"M6", 300, -9, -41},
      {"M8", 5, 2, -16},
      {"M7", 600, -26, -96},
      {"N7", 2, -4, -14},
      {"N7", 25, -7, -28},
      {"N8", 5, -2, -20},
      {"N7", 600, -44, -114},
      {"P7", 25, -14, -35},
      {"P6", 25, -18, -31},
      {"P7", 600, -78, -148},
      {"R7", 60, -30, -60},
      {"R7", 70, -32, -62},
      {"S7", 25, -27, -48},
      {"T7", 35, -39, -64},
      {"U8", 20, -41, -74},
      {"U8", 28, -48, -81},
      // T over 18 to 30 mm has only the values of 24 to 30 mm
      {"T7", 20, -33, -54},
  };
  for (const Known& c : cases) {
    double upper = 1, lower = 1;
    ASSERT_TRUE(ToleranceFromDesignation(W(c.designation), c.nominal, upper, lower))
        << c.designation << " " << c.nominal;
    EXPECT_EQ(Micro2(upper), std::lround(2 * c.upper)) << c.designation << " " << c.nominal;
    EXPECT_EQ(Micro2(lower), std::lround(2 * c.lower)) << c.designation << " " << c.nominal;
  }
  double upper = 0, lower = 1;
  ASSERT_TRUE(ToleranceFromDesignation("H7", 25, upper, lower));
  EXPECT_DOUBLE_EQ(upper, 0.021);
  EXPECT_DOUBLE_EQ(lower, 0.0);
}

// The fits of a key's slots: N9, P9 and JS9 in the shaft, D10 in the hub.
TEST(Tolerance, KeySlotFields) {
  const std::vector<Known> cases = {
      {"P9", 10, -15, -51},   {"N9", 10, 0, -36},     {"JS9", 10, 18, -18},  {"Js9", 10, 18, -18},
      {"D10", 10, 98, 40},    {"N9", 2, -4, -29},     {"P9", 2, -6, -31},    {"N9", 25, 0, -52},
      {"P9", 25, -22, -74},   {"JS9", 15, 21, -21},   {"N9", 450, 0, -155},  {"P9", 450, -68, -223},
      {"N9", 600, -44, -219}, {"P9", 600, -78, -253}, {"JS9", 600, 87, -87}, {"D10", 600, 540, 260},
  };
  for (const Known& c : cases) {
    double upper = 1, lower = 1;
    ASSERT_TRUE(ToleranceFromDesignation(c.designation, c.nominal, upper, lower))
        << c.designation << " " << c.nominal;
    EXPECT_EQ(Micro2(upper), std::lround(2 * c.upper)) << c.designation << " " << c.nominal;
    EXPECT_EQ(Micro2(lower), std::lround(2 * c.lower)) << c.designation << " " << c.nominal;
  }
  Value v;
  ASSERT_TRUE(SizeValueFromText("10P9", v));
  EXPECT_NEAR(v.UpperDeviation(), -0.015, 1e-9);
  EXPECT_NEAR(v.LowerDeviation(), -0.051, 1e-9);
  EXPECT_EQ(v.Designation(), "P9");
}

struct Lookup {
  const char* designation;  // UTF-8
  double nominal;
  bool known;
};

TEST(Tolerance, DesignationsAndCoverage) {
  const std::vector<Lookup> cases = {
      // the designation's forms
      {"H 7", 25, true},
      {"H07", 25, true},
      {"H7 ", 25, false},
      {"H7a", 25, false},
      {"H", 25, false},
      {"7", 25, false},
      {"", 25, false},
      {"X7", 25, false},
      {"j6", 25, false},
      {"J6", 25, false},
      {"jS6", 25, false},
      {"(k6", 25, false},
      {"cd8", 25, false},
      {"cx8", 25, true},
      {"H99999999999", 25, false},
      // nominals outside 1..10000
      {"H7", 0.5, false},
      {"H7", 0.999, false},
      {"H7", 12000, false},
      {"H7", -25, false},
      // grades and sizes a field does not cover
      {"H13", 25, false},
      {"H4", 500, true},
      {"H4", 501, false},
      {"h12", 3150, true},
      {"h12", 3151, false},
      {"g7", 400, false},
      {"g7", 600, true},
      {"T7", 18, false},
      {"T7", 18.5, true},
      {"t6", 24, false},
      {"t6", 25, true},
      {"M8", 3, false},
      {"M8", 4, true},
      {"m7", 3, false},
      {"E7", 500, false},
      {"E7", 501, true},
      {"c10", 3150, false},
      {"c10", 3200, true},
      {"c11", 10000, true},
      {"cd11", 500, false},
      {"cd11", 501, true},
      {"cd10", 3200, true},
      {"u6", 500, false},
      {"u6", 501, true},
      {"v7", 500, false},
      {"v7", 600, true},
      {"v7", 3200, false},
      {"p7", 500, false},
      {"p7", 10000, true},
      {"F9", 3150, true},
      {"F9", 3151, false},
      {"D11", 3151, false},
      {"x8", 501, false},
      {"A11", 500, true},
      {"A11", 501, false},
      {"B12", 40, true},
      {"G5", 600, false},
      {"(J6", 500, true},
      {"(J6", 501, false},
      {"(J7", 25, false},
      {"js4", 501, false},
      {"Js6", 3150, true},
      {"Js6", 3151, false},
      {"JS9", 3150, true},
      {"P9", 3151, false},
  };
  for (const Lookup& c : cases) {
    double upper = 1, lower = 1;
    EXPECT_EQ(ToleranceFromDesignation(W(c.designation), c.nominal, upper, lower), c.known)
        << "\"" << c.designation << "\" " << c.nominal;
    if (!c.known) {
      EXPECT_EQ(upper, 0.0) << c.designation;
      EXPECT_EQ(lower, 0.0) << c.designation;
    }
  }
}

TEST(Tolerance, CyrillicLettersNameTheLatinFields) {
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"Н7", "H7"},   {"м6", "m6"},   {"е8", "e8"}, {"с11", "c11"}, {"сd11", "cd11"},
      {"а11", "a11"}, {"р6", "p6"},   {"х8", "x8"}, {"К7", "K7"},   {"М7", "M7"},
      {"Е9", "E9"},   {"А11", "A11"}, {"Р7", "P7"}, {"В11", "B11"}, {"Т7", "T7"}};
  for (const auto& [cyrillic, latin] : pairs) {
    for (double nominal : {25.0, 35.0, 450.0, 700.0}) {
      double u1 = 0, l1 = 0, u2 = 0, l2 = 0;
      const bool known = ToleranceFromDesignation(latin, nominal, u1, l1);
      EXPECT_EQ(ToleranceFromDesignation(W(cyrillic), nominal, u2, l2), known) << latin;
      EXPECT_EQ(u1, u2) << latin << " " << nominal;
      EXPECT_EQ(l1, l2) << latin << " " << nominal;
    }
  }
  // Only those letters: a Cyrillic "к" (lower case) is no field.
  double upper = 0, lower = 0;
  EXPECT_FALSE(ToleranceFromDesignation(W("к6"), 25, upper, lower));
}

// Every field of a grade has the grade's tolerance (the width of H of that
// grade; js and JS of grades 7 to 11 with an odd IT one micrometre less) and
// lies where its letter puts it.
TEST(Tolerance, EveryFieldHasItsGradesToleranceAtEverySize) {
  const std::vector<std::pair<std::string, std::vector<int>>> fields = {
      {"H", {4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"h", {4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"G", {5, 6, 7}},
      {"g", {4, 5, 6, 7}},
      {"K", {5, 6, 7, 8}},
      {"k", {4, 5, 6, 7}},
      {"M", {5, 6, 7, 8}},
      {"m", {4, 5, 6, 7}},
      {"N", {5, 6, 7, 8, 9}},
      {"n", {4, 5, 6, 7}},
      {"F", {7, 8, 9}},
      {"f", {6, 7, 8, 9}},
      {"E", {7, 8, 9}},
      {"e", {7, 8, 9}},
      {"D", {8, 9, 10, 11}},
      {"d", {8, 9, 10, 11}},
      {"P", {6, 7, 9}},
      {"p", {5, 6, 7}},
      {"Js", {5, 6, 7, 8, 9}},
      {"js", {4, 5, 6, 7}},
      {"(J", {6, 8}},
      {"(j", {5, 6, 7}},
      {"A", {11}},
      {"a", {11}},
      {"B", {11, 12}},
      {"b", {11, 12}},
      {"c", {8, 10, 11}},
      {"cd", {10, 11}},
      {"R", {7}},
      {"S", {7}},
      {"T", {7}},
      {"U", {8}},
      {"r", {5, 6, 7}},
      {"s", {5, 6, 7}},
      {"t", {6, 7, 8}},
      {"u", {6, 7, 8}},
      {"v", {7, 8}},
      {"x", {8}},
      {"z", {8}}};
  // The bounds of the finest interval set and a size inside each interval.
  const double bounds[] = {3,    6,    10,   14,   18,   24,   30,   40,   50,   65,   80,
                           100,  120,  140,  160,  180,  200,  225,  250,  280,  315,  355,
                           400,  450,  500,  560,  630,  710,  800,  900,  1000, 1120, 1250,
                           1400, 1600, 1800, 2000, 2240, 2500, 2800, 3150, 3550, 4000, 4500,
                           5000, 5600, 6300, 7100, 8000, 9000, 10000};
  std::vector<double> sizes = {1};
  double previous = 1;
  for (double b : bounds) {
    sizes.push_back((previous + b) / 2);
    sizes.push_back(b);
    previous = b;
  }
  for (const auto& [field, grades] : fields) {
    for (int grade : grades) {
      const std::string name = field + std::to_string(grade);
      int known = 0;
      for (double size : sizes) {
        double upper = 0, lower = 0, itUpper = 0, itLower = 0;
        if (!ToleranceFromDesignation(name, size, upper, lower)) continue;
        ++known;
        ASSERT_TRUE(ToleranceFromDesignation("H" + std::to_string(grade), size, itUpper, itLower))
            << name << " " << size;
        const long width = Micro2(upper) - Micro2(lower);
        const long it = Micro2(itUpper);
        if (field == "js" || field == "Js") {
          EXPECT_EQ(Micro2(upper), -Micro2(lower)) << name << " " << size;
          const bool rounded = grade >= 7 && grade <= 11 && it % 4 == 2;
          EXPECT_EQ(width, rounded ? it - 2 : it) << name << " " << size;
        } else {
          EXPECT_EQ(width, it) << name << " " << size;
        }
        const char letter = field[0];
        if (letter >= 'a' && letter <= 'h') {
          EXPECT_LE(upper, 0) << name << " " << size;
        } else if (letter >= 'k' && letter <= 'z') {
          EXPECT_GE(lower, 0) << name << " " << size;
        } else if (letter >= 'A' && letter <= 'H') {
          EXPECT_GE(lower, 0) << name << " " << size;
        } else if (letter >= 'P' && letter <= 'U') {
          EXPECT_LT(upper, 0) << name << " " << size;
        }
      }
      EXPECT_GT(known, 0) << name;
    }
  }
}

struct Split {
  const char* text;  // UTF-8
  bool number;
  double nominal;
  const char* designation;
};

TEST(Tolerance, SplittingASizeText) {
  const std::vector<Split> cases = {
      {"25H7", true, 25, "H7"}, {" 25h6 ", true, 25, "h6"}, {"25 H7", true, 25, " H7"},
      {"1 1/2", true, 1.5, ""}, {"40", true, 40, ""},       {"2.5(j6", true, 2.5, "(j6"},
      {"50e8", true, 50, "e8"}, {"2.5E9", true, 2.5, "E9"}, {"-3h6", true, -3, "h6"},
      {"25Н7", true, 25, "Н7"}, {"H7", false, 0, ""},       {"+H7", false, 0, ""},
      {"", false, 0, ""},       {"e8", false, 0, ""},
  };
  for (const Split& c : cases) {
    double nominal = -1;
    std::string designation = "x";
    EXPECT_EQ(SplitSize(W(c.text), nominal, designation), c.number) << c.text;
    if (!c.number) continue;
    EXPECT_DOUBLE_EQ(nominal, c.nominal) << c.text;
    EXPECT_EQ(designation, W(c.designation)) << c.text;
  }
}

}  // namespace
}  // namespace sovir::test
