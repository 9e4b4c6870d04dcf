// The template loader: every compiled-in template loads against what its
// document supplies, and the refusals name what is wrong.
#include <gtest/gtest.h>

#include <string>

#include "documents/report/formtemplate.h"
#include "tests/report/report_fixture.h"

namespace sovir::report {
namespace {

using testing::kSmallForm;
using testing::SmallSupplies;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Template, SmallFormLoads) {
  TemplateResult r = LoadTemplate(kSmallForm, SmallSupplies());
  ASSERT_EQ(r.error, kTemplateOk) << r.detail;
  const FormTemplate& f = *r.form;
  EXPECT_EQ(f.pitch, 100);
  EXPECT_EQ(f.size, 100);
  EXPECT_EQ(f.first.body.firstNumber, 3);
  EXPECT_EQ(f.next.body.firstNumber, 1);
  EXPECT_EQ(f.blocks.at("head").texts[0].text, "\xcb\xe8\xf1\xf2");  // "Лист" in CP1251
  EXPECT_FALSE(f.blocks.at("head").fromStandard);
  EXPECT_TRUE(f.blocks.at("tail").fromStandard);
  EXPECT_FALSE(f.lines.at("sep").numbered);
}

TEST(Template, Refusals) {
  struct Case {
    const char* what;
    std::string from, to;
    int error;
    const char* detail;  // a piece of the detail
  };
  const Case cases[] = {
      {"frame off the page", "[[0, 0, 1000, 200]]", "[[0, 0, 1001, 200]]", kTemplateOffPage,
       "blocks.head"},
      {"text below the page", "[540, 10, 450, 80]", "[540, 950, 450, 80]", kTemplateOffPage,
       "Title off the page"},
      {"cell past the body", R"("x": 100, "width": 900)", R"("x": 100, "width": 901)",
       kTemplateOffPage, "lines.A"},
      {"frame of negative width", "[[0, 0, 1000, 200]]", "[[500, 0, -100, 200]]", kTemplateOffPage,
       "a frame off the page"},
      {"frame in the margin", R"("height": 1000})", R"("height": 1000, "margins": [20, 0, 0, 0]})",
       kTemplateOffPage, "a frame off the page"},
      {"margins past the page", R"("height": 1000})",
       R"("height": 1000, "margins": [600, 0, 500, 0]})", kTemplateSyntax, "negative margins"},
      {"body past the page", R"("top": 100, "bottom": 900)", R"("top": 100, "bottom": 1100)",
       kTemplateOffPage, "sheets.next.body"},
      {"overlapping cells", R"("x": 100, "width": 900)", R"("x": 90, "width": 900)",
       kTemplateOverlap, "NomP overlaps Name"},
      {"overlapping texts", "[430, 10, 100, 80]", "[400, 10, 100, 80]", kTemplateOverlap,
       "Sheet overlaps Sheets"},
      {"unknown line field", R"("field": "Name")", R"("field": "Nme")", kTemplateUnknownName,
       "field Nme is not supplied"},
      {"unknown variable", R"("field": "Title")", R"("field": "Titel")", kTemplateUnknownName,
       "variable Titel"},
      {"unknown block", R"(["tail"], "body")", R"(["tale"], "body")", kTemplateUnknownName,
       "no block tale"},
      {"misspelt member", R"("rules": [100])", R"("rule": [100])", kTemplateSyntax,
       "unknown member \"rule\""},
      {"origin unmarked", R"("from": "standard")", R"("from": "guess")", kTemplateSyntax,
       "tail.from"},
      {"bad alignment", R"("align": "center"})", R"("align": "middle"})", kTemplateSyntax, "align"},
      {"text and field", R"("field": "Sheets")", R"("field": "Sheets", "text": "x")",
       kTemplateSyntax, "either"},
      {"not JSON", R"("pitch": 100,)", R"("pitch": 100,,)", kTemplateSyntax, "line"},
  };
  for (const Case& c : cases) {
    TemplateResult r = LoadTemplate(Replaced(kSmallForm, c.from, c.to), SmallSupplies());
    EXPECT_EQ(r.error, c.error) << c.what << ": " << r.detail;
    EXPECT_NE(r.detail.find(c.detail), std::string::npos) << c.what << ": " << r.detail;
    EXPECT_FALSE(r.form.has_value()) << c.what;
  }
}

TEST(Template, NumberFieldNeedsNoSupply) {
  // The number is the layout's own; on an unnumbered line it is a field
  // like any other and must be supplied.
  EXPECT_EQ(LoadTemplate(kSmallForm, SmallSupplies()).error, kTemplateOk);
  std::string text = Replaced(
      kSmallForm, R"("sep": {"from": "estimate", "numbered": false, "cells": [])",
      R"("sep": {"from": "estimate", "numbered": false, "cells": [{"x": 0, "width": 100, "field": "NomP"}])");
  EXPECT_EQ(LoadTemplate(text, SmallSupplies()).error, kTemplateUnknownName);
}

TEST(Template, BuiltinTemplatesLoad) {
  ASSERT_FALSE(TemplateNames().empty());
  for (const std::string& name : TemplateNames()) {
    // The operation cards' and the labour summary's templates are loaded
    // with their own supplies in the documents tests.
    if (name.rfind("oper-", 0) == 0 || name == "labour") continue;
    TemplateResult r = LoadBuiltinTemplate(name, testing::AllDocumentsSupplies());
    ASSERT_EQ(r.error, kTemplateOk) << name << ": " << r.detail;
    // Whole lines fill each body, so the last line ends on the footer.
    for (const Body* b : {&r.form->first.body, &r.form->next.body})
      EXPECT_EQ((b->bottom - b->top) % r.form->pitch, 0) << name;
  }
  EXPECT_EQ(LoadBuiltinTemplate("no-such-form", {}).error, kTemplateNotFound);
}

}  // namespace
}  // namespace sovir::report
