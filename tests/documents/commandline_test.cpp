#include "documents/core/commandline.h"

#include <gtest/gtest.h>

namespace sovir::documents {
namespace {

TEST(CommandLine, BatchOptionsAndMistakes) {
  CommandLine c = ParseCommandLine({});
  EXPECT_FALSE(c.batch);
  EXPECT_TRUE(c.error.empty());

  c = ParseCommandLine({"--pdf", "o.pdf", "--doc", "3", "2", "--form", "3", "--xlsx", "--png", "p",
                        "--db", "/db", "/plans/P1"});
  EXPECT_TRUE(c.error.empty()) << c.error;
  EXPECT_TRUE(c.batch);
  EXPECT_EQ(c.pdf, "o.pdf");
  EXPECT_EQ(c.documents, (std::vector<int>{3, 2}));
  EXPECT_EQ(c.form, 3);
  EXPECT_TRUE(c.xlsx);
  EXPECT_EQ(c.pngFolder, "p");
  EXPECT_EQ(c.db, "/db");
  EXPECT_EQ(c.plan, "/plans/P1");

  c = ParseCommandLine({"--pdf", "o.pdf", "--split"});
  EXPECT_TRUE(c.split && c.error.empty()) << c.error;
  EXPECT_FALSE(ParseCommandLine({"--pdf", "o.pdf"}).split);

  c = ParseCommandLine({"--list", "--json"});
  EXPECT_TRUE(c.batch && c.list && c.json && c.error.empty());

  const std::vector<std::vector<std::string>> wrong = {
      {"--pdf"},
      {"--pdf", "o.pdf", "--doc"},
      {"--pdf", "o.pdf", "--doc", "17"},
      {"--pdf", "o.pdf", "--form", "4"},
      {"--pdf", "o.pdf", "A", "B"},
      {"--pdf", "o.pdf", "--colour"},
      {"--list", "--xlsx"},
      {"--list", "--split"},
      {"--split"},
      {"--doc", "2"},  // the desktop program takes no options
      {"/plans/P1"},
  };
  for (const auto& args : wrong)
    EXPECT_FALSE(ParseCommandLine(args).error.empty()) << testing::PrintToString(args);
}

}  // namespace
}  // namespace sovir::documents
