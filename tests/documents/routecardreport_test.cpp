// The route cards laid out on a small form of the cards' line kinds: which
// lines land on which sheet under which number, separators, the empty lines
// that fill the last sheet.
#include "documents/core/routecardreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "documents/report/formtemplate.h"
#include "tests/documents/plan_fixture.h"

namespace sovir::documents {
namespace {

using namespace test;

// Six rows of 10 mm on the first sheet (numbered from 3), eight on the next.
const char* kSmallCard = R"({
  "name": "small card",
  "page": {"width": 2970, "height": 2100},
  "size": 10,
  "pitch": 100,
  "number": {"field": "NomP", "digits": 2},
  "blocks": {
    "head": {"from": "estimate", "texts": [{"box": [10, 10, 600, 80], "field": "ObDet"},
                                           {"box": [700, 10, 200, 80], "field": "NN"}]},
    "headB": {"from": "estimate", "texts": [{"box": [700, 10, 200, 80], "field": "NN"}]}
  },
  "sheets": {
    "first": {"blocks": ["head"],
              "body": {"left": 0, "right": 2970, "top": 200, "bottom": 800, "firstNumber": 3}},
    "next": {"blocks": ["headB"], "body": {"left": 0, "right": 2970, "top": 200, "bottom": 1000}}
  },
  "lines": {
    "А": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"},
                                        {"x": 100, "width": 200, "field": "Опер"},
                                        {"x": 300, "width": 2600, "field": "OD", "fit": "exact"}]},
    "Б": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"},
                                        {"x": 100, "width": 1000, "field": "Код_оборудования"}]},
    "В": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"},
                                        {"x": 100, "width": 200, "field": "Опер"}]},
    "Г": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"}]},
    "Док": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"},
                                         {"x": 100, "width": 2800, "field": "ObDoc"}]},
    "О": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"},
                                        {"x": 100, "width": 100, "field": "AB"},
                                        {"x": 200, "width": 2700, "field": "PPP"}]},
    "Т": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"},
                                        {"x": 100, "width": 100, "field": "AB"},
                                        {"x": 200, "width": 2700, "field": "PPP"}]},
    "@": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"},
                                        {"x": 100, "width": 100, "text": "О"},
                                        {"x": 200, "width": 2700, "field": "PP"}]},
    "Пусто": {"from": "estimate", "cells": [{"x": 0, "width": 100, "field": "NomP"}]},
    "Разд": {"from": "estimate", "numbered": false, "cells": []}
  }
})";

report::FormTemplate SmallCard() {
  report::TemplateResult r = report::LoadTemplate(kSmallCard, RouteCardSupplies());
  EXPECT_EQ(r.error, report::kTemplateOk) << r.detail;
  return r.form ? *r.form : report::FormTemplate{};
}

// The body rows of a page, top to bottom, the texts of a row joined by "|".
std::vector<std::string> Rows(const report::Page& page) {
  std::map<int, std::vector<const report::TextItem*>> rows;
  for (const report::TextItem& t : page.texts)
    if (t.box.y >= 200) rows[t.box.y].push_back(&t);
  std::vector<std::string> out;
  for (auto& [y, texts] : rows) {
    std::sort(texts.begin(), texts.end(), [](auto* a, auto* b) { return a->box.x < b->box.x; });
    std::string row;
    for (const report::TextItem* t : texts) row += (row.empty() ? "" : "|") + Cp1251ToUtf8(t->text);
    out.push_back(row);
  }
  return out;
}

std::string HeadText(const report::Page& page, int x) {
  for (const report::TextItem& t : page.texts)
    if (t.box.y < 200 && t.box.x == x) return Cp1251ToUtf8(t.text);
  return "<none>";
}

DocumentsSession TwoOperations() {
  PlanBytes p;
  p.Title({}, {{2006, T("ДМЗ.1")}})
      .Operation({{1961, I(5)}}, {{2045, T("85-01")}})
      .Transition("Отрезать")
      .Tool("Пила", 5)
      .Operation({{1961, I(10)}, {2043, Value::Text(std::string(70, 'D'))}}, {{2045, T("16-01")}})
      .Transition("Контроль ОТК", {{1971, I(1)}})
      .Transition("Точить")
      .Tool("Скоба", 7)
      .Tool("Резец", 5);
  DocumentsSession s;
  EXPECT_EQ(LoadPlanBytes(p.bytes(), s.image), 0);
  s.header = HeaderValues(s.image, s.settings, "P");
  s.operations = ReadRouteOperations(s.image);
  return s;
}

TEST(RouteCardLayout, SheetsNumbersAndFiller) {
  const DocumentsSession s = TwoOperations();
  CardOptions o;
  LaidOut card = LayOutRouteCard(s, o, SmallCard());
  ASSERT_EQ(card.error, 0) << card.detail;
  ASSERT_EQ(card.pages.pages.size(), 2u);
  // The route-level transition before its operation; the operation's line,
  // document line and equipment line do not fit the two rows left and start
  // the next sheet together at 01; empty lines fill it to its end.
  const std::string d60(60, 'D'), d10(10, 'D');
  EXPECT_EQ(Rows(card.pages.pages[0]),
            (std::vector<std::string>{"03|0005", "04|85-01      ", "05", "06|О|Контроль ОТК"}));
  EXPECT_EQ(Rows(card.pages.pages[1]),
            (std::vector<std::string>{"01|0010|" + d60, "02|" + d10, "03|16-01      ", "04", "05",
                                      "06", "07", "08"}));
  EXPECT_EQ(HeadText(card.pages.pages[0], 10), "ДМЗ.1");
  EXPECT_EQ(HeadText(card.pages.pages[0], 700), "1 ");
  EXPECT_EQ(HeadText(card.pages.pages[1], 700), "1Б");
}

TEST(RouteCardLayout, CheckedOperationWithSeparatorsOnFormThree) {
  const DocumentsSession s = TwoOperations();
  CardOptions o{.kind = CardKind::RouteOperation, .form = 3, .separators = true, .checked = {1}};
  LaidOut card = LayOutRouteCard(s, o, SmallCard());
  ASSERT_EQ(card.error, 0) << card.detail;
  ASSERT_GE(card.pages.pages.size(), 2u);
  // Only the checked operation, its route-level transition first, on form
  // 3's lines В and Г (its 70-character designation fits form 3's
  // operation line), a separator after each numbered line: three numbered
  // lines on the first sheet's six rows.
  EXPECT_EQ(Rows(card.pages.pages[0]),
            (std::vector<std::string>{"03|О|Контроль ОТК", "04|0010", "05"}));
  EXPECT_EQ(Rows(card.pages.pages[1]).at(0), "01|О|Точить");
  EXPECT_EQ(Rows(card.pages.pages[1]).at(1), "02|Т|Резец;");
  EXPECT_EQ(Rows(card.pages.pages[1]).at(2), "03|Т|Скоба;");
  EXPECT_EQ(Rows(card.pages.pages[1]).at(3), "04");  // the closing line
  EXPECT_EQ(HeadText(card.pages.pages[0], 700), "3 ");
}

}  // namespace
}  // namespace sovir::documents
