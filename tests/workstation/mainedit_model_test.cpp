// The main editor's line list: deleting operations (with and without
// renumbering, kept over save and reopen), transitions and markers with
// their questions, bookmarks, editing a transition's text, the
// operations-and-equipment view, and the enable rules.
#include "workstation/core/mainedit_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/platform.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

using Entries = std::vector<std::pair<uint16_t, Value>>;

Value T(const char* utf8) {
  return Value::Text(W(utf8));
}
Value I(int32_t v) {
  return Value::Integer(v);
}

// At a text column of 30 this text wraps into three О rows. At 200 it fits one row. The wrapping
// tests rely on both counts.
constexpr const char* kLongText =
    "Сверлить отверстие 1 на проход, выдерживая размеры 2 и 3 по чертежу";

// Keeps what the check-box question was asked with.
struct CheckBoxDialogs : ScriptedDialogs {
  std::string label;
  std::optional<bool> startedChecked;
  Answer AskWithCheckBox(const std::string& text, const std::string& checkLabel,
                         bool& checked) override {
    label = checkLabel;
    startedChecked = checked;
    return ScriptedDialogs::AskWithCheckBox(text, checkLabel, checked);
  }
};

// Three operations numbered 5, 10, 15:
//   1: transition (key 100) with two tools and regimes, a sub-operation
//      around a hand-typed transition with a long text;
//   2: a route-level transition (1971 = 1);
//   3: nothing.
class MainEditModelTest : public DesignTest {
 protected:
  // model_ is reset before the base SetUp because StartCase runs TearDown and SetUp again on the
  // same fixture object. Without the reset, the rows of the previous case would stay. The concepts
  // are registered before the database opens, and the plan is saved so that every test starts with
  // modified false.
  void SetUp() override {
    model_ = MainEditModel();
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    AddTextConcept(2056, 254, kTransitionKind);
    AddIntConcept(1961, 0, 9999, kOperationKind);
    OpenDatabase();
    SetDialogs(&asked_);
    ASSERT_TRUE(OpenPlan(Folder(), "P", false));
    Plan().options.firstNumber = 5;
    Plan().options.numberStep = 5;
    Operation(5, "Токарная");
    Add(kTransitionKind, {{2056, T("Подрезать торец")}, {103, I(100)}, {1971, I(0)}});
    Add(kToolKind, {{2059, T("Резец")}, {1980, I(1)}});
    Add(kToolKind, {{2059, T("Штангенциркуль")}, {1980, I(5)}});
    Add(kRegimeKind, {{63, Value::Real(800)}});
    Add(kSubOperationBeginKind, {{2056, T("Субоперация")}});
    Add(kTransitionKind, {{2056, T(kLongText)}, {103, I(0)}});
    Add(kSubOperationEndKind, {});
    Add(kOperationEndKind, {});
    Operation(10, "Фрезерная");
    Add(kTransitionKind, {{2056, T("Фрезеровать паз")}, {103, I(200)}, {1971, I(1)}});
    Add(kOperationEndKind, {});
    Operation(15, "Контрольная");
    Add(kOperationEndKind, {});
    SavePlan();
    ASSERT_FALSE(Plan().modified);
    // The column is set before Build, so the long hand-typed transition is wrapped into three
    // rows, as kAllRows expects.
    model_.SetTextColumn(30);
    model_.Build();
    model_.Show(true, kGeneralEditingHelp);
  }

  std::string Folder() const { return dir_ + "/plans/"; }
  // Each case of a table starts from the three operations.
  void StartCase(bool& first) {
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
  }

  // Appends a line at the plan's end. Operation-end lines carry no block, so they return before
  // one is written. Every other kind gets an initialised block with the given entries, written
  // back to the line.
  PlanLine* Add(uint8_t kind, const Entries& entries) {
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(Plan().last, line);
    if (kind == kOperationEndKind) return line;
    ValueBlock b;
    InitBlock(b, kind);
    for (const auto& [code, v] : entries) AddEntry(b, code, v);
    WriteBackLine(line, b);
    return line;
  }
  // An operation header with its number under 1961 and its name under 2040, followed by an
  // equipment line with 2045.
  void Operation(int32_t number, const char* name) {
    Add(kOperationKind, {{1961, I(number)}, {2040, T(name)}});
    Add(kEquipmentKind, {{2045, T("16К20")}});
  }

  // The codes of the rows, UTF-8 letters ("-" and "S" as they are).
  std::string RowCodes() const {
    std::string codes;
    for (int r = 0; r < model_.RowCount(); ++r)
      codes += std::string(1, static_cast<char>(model_.RowItem(r).code));
    return Cp1251ToUtf8(codes);
  }
  // The n-th row (from 0) with the code.
  int RowOf(const char* utf8Code, int n = 0) const {
    const uint8_t code = static_cast<uint8_t>(W(utf8Code)[0]);
    for (int r = 0; r < model_.RowCount(); ++r)
      if (model_.RowItem(r).code == code && n-- == 0) return r;
    ADD_FAILURE() << "no row " << utf8Code;
    return -1;
  }
  static std::vector<int> Kinds() {
    std::vector<int> kinds;
    for (PlanLine* l = Plan().first; l; l = l->next) kinds.push_back(l->kind);
    return kinds;
  }
  // Operation numbers as the В lines show them and as the blocks hold them.
  std::vector<std::string> ShownNumbers() const {
    std::vector<std::string> out;
    for (const TFullListItem& i : model_.Items())
      if (i.code == kCodeOperation) out.push_back(i.text.substr(13, 4));
    return out;
  }
  // Operation lines whose block cannot be read are skipped. A block without 1961 gives -1.
  static std::vector<int> StoredNumbers() {
    std::vector<int> out;
    for (PlanLine* l = Plan().first; l; l = l->next) {
      ValueBlock b;
      if (l->kind != kOperationKind || !ReadLineBlock(l, b)) continue;
      out.push_back(FindEntry(b, 1961).value_or(I(-1)).IntegerPart());
    }
    return out;
  }

  CheckBoxDialogs asked_;
  MainEditModel model_;
};

// First operation: В Г Д Е, transition О with its Т and Р rows, S opening the sub-operation, the
// long text's three О rows, S closing it, then "-". Second: В Г Д Е, one О, "-". Third: В Г Д Е,
// "-".
const char* kAllRows = "ВГДЕОТРSОООS-ВГДЕО-ВГДЕ-";

TEST_F(MainEditModelTest, TheListHasTheLinesOfTheWholePlanInRouteOrder) {
  EXPECT_EQ(RowCodes(), kAllRows);
  // Numbers are shown zero-padded to four digits.
  EXPECT_EQ(ShownNumbers(), (std::vector<std::string>{"0005", "0010", "0015"}));
  EXPECT_EQ(model_.CurrentRow(), 0);
  // The captions follow the current line and the plan's norming form.
  model_.SetCurrentRow(RowOf("Т"));
  EXPECT_EQ(model_.CurrentLetter(), W("Т"));
  EXPECT_EQ(model_.CurrentHeader(), CatalogueText(3061));
  // The header of an О row carries the transition's key (100 here) and column names that depend on
  // the plan's norming form.
  model_.SetCurrentRow(RowOf("О"));
  EXPECT_EQ(model_.CurrentHeader(),
            W(" Содержание перехода           |Код  100        |Tв           |То            "));
  // Build must run again for the header to follow the changed norming form.
  Plan().normingForm = 1;
  model_.Build();
  EXPECT_EQ(model_.CurrentHeader(),
            W(" Содержание перехода           |Код  100        |Тв           |Тнш           "));
  model_.SetCurrentRow(RowOf("S"));
  // An S row has a space for its letter.
  EXPECT_EQ(model_.CurrentLetter(), " ");
  EXPECT_EQ(model_.CurrentHeader(), CatalogueText(3058));
}

TEST_F(MainEditModelTest,
       DeletingAnOperationAsksWithTheRenumberingBoxAndKeepsNumbersOverReopening) {
  struct Case {
    const char* name;
    int32_t renumber;  // the option before
    Answer answer;
    std::optional<bool> box;  // the box as the user leaves it; none: untouched
    std::vector<std::string> numbers;
    int32_t renumberAfter;
  };
  // In the "refused" case the box is cleared but the option stays 1. A refused question does not
  // take the box's state.
  const Case cases[] = {
      {"renumbering on", 1, Answer::Yes, std::nullopt, {"0005", "0010"}, 1},
      {"box cleared", 1, Answer::Yes, false, {"0005", "0015"}, 0},
      {"box ticked", 0, Answer::Yes, true, {"0005", "0010"}, 1},
      {"refused", 1, Answer::No, false, {"0005", "0010", "0015"}, 1},
  };
  bool firstCase = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(firstCase);
    // Set after StartCase, because SetUp rebuilds the plan with its own options.
    Plan().options.renumber = c.renumber;
    asked_.shown.clear();
    asked_.answers = {c.answer};
    asked_.checks.clear();
    // With no scripted check, the dialog leaves the box as it started, so the option keeps its
    // value.
    if (c.box) asked_.checks.push_back(*c.box);
    // From the second operation's equipment line: the whole operation goes.
    model_.SetCurrentRow(RowOf("Д", 1));
    const DeleteOutcome outcome = model_.DeleteCurrent();

    ASSERT_EQ(asked_.shown.size(), 1u);
    // The question is catalogue text 3098 with "?" appended, and the box label is text 3137.
    EXPECT_EQ(asked_.shown[0].text, CatalogueText(3098) + "?");
    EXPECT_EQ(asked_.label, CatalogueText(3137));
    EXPECT_EQ(asked_.startedChecked, c.renumber != 0);
    EXPECT_EQ(Plan().options.renumber, c.renumberAfter);
    // With renumbering, operation 15 becomes 10. With the box cleared, the numbers keep their gap:
    // 5 and 15.
    EXPECT_EQ(ShownNumbers(), c.numbers);
    if (c.answer != Answer::Yes) {
      EXPECT_EQ(outcome, DeleteOutcome::Refused);
      EXPECT_EQ(RowCodes(), kAllRows);
      EXPECT_FALSE(Plan().modified);
      continue;
    }
    EXPECT_EQ(outcome, DeleteOutcome::Deleted);
    // The second operation's rows В Г Д Е О "-" are gone. The first and third operations' rows
    // stay.
    EXPECT_EQ(RowCodes(), "ВГДЕОТРSОООS-ВГДЕ-");
    EXPECT_EQ(Kinds(),
              (std::vector<int>{10, 11, 20, 30, 40, 50, 50, 70, 41, 40, 42, 255, 20, 30, 255}));
    EXPECT_TRUE(Plan().modified);
    EXPECT_TRUE(Plan().changes.empty());
    // The row at the deleted place: the next operation's first line.
    EXPECT_EQ(model_.CurrentRow(), RowOf("В", 1));
    std::vector<int> stored;
    // The shown numbers must match the numbers stored in the blocks, not just the display.
    for (const std::string& n : c.numbers) stored.push_back(std::stoi(n));
    EXPECT_EQ(StoredNumbers(), stored);

    // Save, close and reopen. A model built from the reopened plan must show the same numbers, and
    // the option must have been stored with the plan.
    SavePlan();
    ClosePlanFiles();
    ASSERT_TRUE(OpenPlan(Folder(), "P", false));
    MainEditModel reopened;
    reopened.Build();
    std::vector<std::string> shown;
    for (const TFullListItem& i : reopened.Items())
      if (i.code == kCodeOperation) shown.push_back(i.text.substr(13, 4));
    EXPECT_EQ(shown, c.numbers);
    EXPECT_EQ(Plan().options.renumber, c.renumberAfter);
  }
}

// Sketch sheets are named after the operation number.
TEST_F(MainEditModelTest, RenumberedOperationsTakeTheirSketchesAlong) {
  const std::string folder = PlanFolder(Folder(), "P");
  auto put = [&](const char* name, const char* text) {
    WriteAll(folder + name, std::vector<uint8_t>(text, text + std::strlen(text)));
  };
  // Deleting operation 10 with renumbering turns 15 into 10. The sheet of 15 must take the name
  // 0010-1.dwg and leave its old name empty.
  put("0010-1.dwg", "of 10");
  put("0015-1.dwg", "of 15");
  Plan().options.renumber = 1;
  asked_.answers = {Answer::Yes};
  model_.SetCurrentRow(RowOf("Д", 1));
  ASSERT_EQ(model_.DeleteCurrent(), DeleteOutcome::Deleted);
  // This check ensures the renumbering happened, so the file checks below test moving the sheets
  // and not a no-op.
  ASSERT_EQ(StoredNumbers(), (std::vector<int>{5, 10}));
  EXPECT_EQ(ReadAll(folder + "0010-1.dwg"), (std::vector<uint8_t>{'o', 'f', ' ', '1', '5'}));
  EXPECT_FALSE(FileExists(folder + "0015-1.dwg"));
  // The deleted operation's sheet is kept aside, out of the list.
  EXPECT_EQ(ReadAll(folder + "~0010-1.dwg"), (std::vector<uint8_t>{'o', 'f', ' ', '1', '0'}));
}

TEST_F(MainEditModelTest, DeletingTransitionsAndMarkersAsksByCode) {
  struct Case {
    const char* name;
    const char* code;
    int ordinal;
    Answer answer;
    int question;  // 0: none
    DeleteOutcome outcome;
    const char* rows;
    const char* current;  // code of the row at the deleted place
  };
  // In the regimes case the whole first transition (О Т Р) goes. A continuation row deletes the
  // whole long text (all three О rows). Deleting the sub-operation's begin row removes only that
  // S, leaving its closing S.
  const Case cases[] = {
      {"regimes row: the whole transition", "Р", 0, Answer::Yes, 3135, DeleteOutcome::Deleted,
       "ВГДЕSОООS-ВГДЕО-ВГДЕ-", "S"},
      {"continuation row of a transition", "О", 2, Answer::Yes, 3135, DeleteOutcome::Deleted,
       "ВГДЕОТРSS-ВГДЕО-ВГДЕ-", "S"},
      {"sub-operation begin", "S", 0, Answer::Yes, 3136, DeleteOutcome::Deleted,
       "ВГДЕОТРОООS-ВГДЕО-ВГДЕ-", "О"},
      {"refused", "О", 0, Answer::No, 3135, DeleteOutcome::Refused, kAllRows, "О"},
      {"tools: the tool selection decides", "Т", 0, Answer::Yes, 0, DeleteOutcome::ToolSelection,
       kAllRows, "Т"},
  };
  bool firstCase = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(firstCase);
    const std::vector<int> kindsBefore = Kinds();
    asked_.shown.clear();
    asked_.answers = {c.answer};
    model_.SetCurrentRow(RowOf(c.code, c.ordinal));
    EXPECT_EQ(model_.DeleteCurrent(), c.outcome);
    if (c.question) {
      ASSERT_EQ(asked_.shown.size(), 1u);
      EXPECT_EQ(asked_.shown[0].text, CatalogueText(c.question) + "?");
    } else {
      EXPECT_TRUE(asked_.shown.empty());
    }
    EXPECT_EQ(RowCodes(), c.rows);
    // After each outcome some row is still current. Its code is the one at the deleted place, or
    // the same row when nothing was deleted.
    ASSERT_NE(model_.CurrentItem(), nullptr);
    EXPECT_EQ(Cp1251ToUtf8(std::string(1, static_cast<char>(model_.CurrentItem()->code))),
              c.current);
    // modified is set only when lines were really deleted.
    EXPECT_EQ(Plan().modified, c.outcome == DeleteOutcome::Deleted);
    if (c.outcome != DeleteOutcome::Deleted) {
      EXPECT_EQ(Kinds(), kindsBefore);
    }
    // The rows agree with the plan as it is now.
    MainEditModel fresh;
    fresh.SetTextColumn(30);
    fresh.Build();
    EXPECT_EQ(fresh.Items().size(), model_.Items().size());
  }
}

TEST_F(MainEditModelTest, NextBookmarkGoesToTheNextMarkWrappingAndStaysOnASingleOne) {
  // With no marks, NextBookmark reports false.
  EXPECT_FALSE(model_.NextBookmark());
  const int third = RowOf("В", 2);
  model_.SetCurrentRow(third);
  // Toggling returns true when it sets a mark and false when it clears one.
  EXPECT_TRUE(model_.ToggleBookmark());
  EXPECT_EQ(model_.BookmarkCount(), 1);

  model_.SetCurrentRow(1);
  EXPECT_TRUE(model_.NextBookmark());
  EXPECT_EQ(model_.CurrentRow(), third);
  EXPECT_FALSE(model_.NextBookmark());  // the only mark is the current line
  EXPECT_EQ(model_.CurrentRow(), third);

  // A second mark before it: found by wrapping to the top.
  model_.SetCurrentRow(2);
  model_.ToggleBookmark();
  model_.SetCurrentRow(third);
  EXPECT_TRUE(model_.NextBookmark());
  EXPECT_EQ(model_.CurrentRow(), 2);
  EXPECT_EQ(model_.BookmarkCount(), 2);

  // The current row is 2, which is marked, so toggling clears it.
  EXPECT_FALSE(model_.ToggleBookmark());
  model_.SetCurrentRow(third);
  model_.ToggleBookmark();
  EXPECT_EQ(model_.BookmarkCount(), 0);
  model_.SetCurrentRow(0);
  // With no marks left, the current row stays where it was.
  EXPECT_FALSE(model_.NextBookmark());
  EXPECT_EQ(model_.CurrentRow(), 0);
}

TEST_F(MainEditModelTest, EditingATransitionTextStoresItAndRebuildsItsLinesInPlace) {
  // The first row of the long hand-typed transition. It is marked so the test can check that the
  // mark survives rewrapping.
  const int first = RowOf("О", 1);
  model_.SetCurrentRow(first);
  model_.ToggleBookmark();
  const int frames = FrameCount();

  // Cancelled: the frame goes, nothing is written.
  EXPECT_EQ(model_.TransitionTextAt(first + 2), W(kLongText));
  EXPECT_EQ(FrameCount(), frames + 1);
  model_.CancelTransitionText();
  EXPECT_EQ(FrameCount(), frames);
  EXPECT_FALSE(Plan().modified);
  // A Т row is not a transition row, so it gives no text.
  EXPECT_FALSE(model_.TransitionTextAt(RowOf("Т")).has_value());

  // Accepted from a continuation row.
  ASSERT_TRUE(model_.TransitionTextAt(first + 1).has_value());
  model_.SetCurrentRow(first + 2);
  // Applied from the second row while the third is current. The short text fits one row, so two
  // rows go. The current row moves to the transition's first row, and the mark stays on it.
  ASSERT_TRUE(model_.ApplyTransitionText(first + 1, W("Зенковать фаску")));
  EXPECT_EQ(FrameCount(), frames);
  EXPECT_TRUE(Plan().modified);
  EXPECT_EQ(RowCodes(), "ВГДЕОТРSОS-ВГДЕО-ВГДЕ-");
  EXPECT_EQ(Cp1251ToUtf8(model_.RowItem(first).text), "Зенковать фаску");
  EXPECT_EQ(model_.RowItem(first).bookmark, 1);
  EXPECT_EQ(model_.CurrentRow(), first);
  ValueBlock b;
  ASSERT_TRUE(ReadLineBlock(model_.RowItem(first).line, b));
  EXPECT_EQ(ValueToText(*FindEntry(b, 2056)), W("Зенковать фаску"));
  // Key 103 stays 0, so the transition remains hand-typed.
  EXPECT_EQ(AsInteger(*FindEntry(b, 103)), 0);

  // Back to the long text, then a wider column: the lines are wrapped again
  // and the first keeps its mark.
  ASSERT_TRUE(model_.ApplyTransitionText(first, W(kLongText)));
  EXPECT_EQ(RowCodes(), kAllRows);
  model_.SetTextColumn(200);
  EXPECT_EQ(RowCodes(), "ВГДЕОТРSОS-ВГДЕО-ВГДЕ-");
  EXPECT_EQ(model_.RowItem(first).bookmark, 1);
  EXPECT_EQ(model_.RowItem(first).text, W(kLongText));
}

// What the other editors do with the list when they change the plan.
TEST_F(MainEditModelTest, EditorsInsertReplaceAndRebuildLinesInPlaceKeepingMarksAndCurrentLine) {
  // The third operation's header. Its previous line is the second operation's end, so the new
  // lines are placed between them.
  model_.SetCurrentRow(RowOf("В", 2));
  PlanLine* third = model_.CurrentItem()->line;
  PlanLine* after = third->prev;  // the second operation's end
  std::vector<PlanLine*> added;
  // Operation 12 gets a header with its number, an empty equipment block and an end line, which
  // carries no block.
  for (uint8_t kind : {kOperationKind, kEquipmentKind, kOperationEndKind}) {
    PlanLine* l = NewLine(kind, 0, 0);
    InsertLineAfter(added.empty() ? after : added.back(), l);
    if (kind == kOperationKind) {
      ValueBlock b;
      InitBlock(b, kind);
      AddEntry(b, 1961, I(12));
      WriteBackLine(l, b);
    } else if (kind == kEquipmentKind) {
      ValueBlock b;
      InitBlock(b, kind);
      WriteBackLine(l, b);
    }
    added.push_back(l);
  }
  // Each new line is inserted at the position the model computes for it, one after another. The
  // current row must stay on the third operation's header.
  for (PlanLine* l : added) model_.InsertLines(l, model_.PositionFor(l));
  EXPECT_EQ(RowCodes(), std::string(kAllRows) + "ВГДЕ-");
  EXPECT_EQ(ShownNumbers(), (std::vector<std::string>{"0005", "0010", "0012", "0015"}));
  EXPECT_EQ(model_.CurrentItem()->line, third);

  // A tool added to the first transition: its Т line is made again, marked.
  model_.SetCurrentRow(RowOf("Т"));
  model_.ToggleBookmark();
  PlanLine* transition = model_.CurrentTransition();
  ASSERT_NE(transition, nullptr);
  PlanLine* tool = NewLine(kToolKind, 0, 0);
  // Inserted after the transition's first tool, so the rebuilt Т text lists the tools in line
  // order: Резец, Патрон, Штангенциркуль.
  InsertLineAfter(transition->next, tool);
  ValueBlock b;
  InitBlock(b, kToolKind);
  AddEntry(b, 2059, T("Патрон"));
  AddEntry(b, 1980, I(2));
  WriteBackLine(tool, b);
  model_.RebuildTransition(tool);
  const TFullListItem& tools = model_.RowItem(RowOf("Т"));
  EXPECT_EQ(Cp1251ToUtf8(tools.text), "Резец; Патрон; Штангенциркуль;");
  EXPECT_EQ(tools.bookmark, 1);
  EXPECT_EQ(model_.CurrentRow(), RowOf("Т"));

  // A regimes block written back: its line replaced in place.
  PlanLine* regimes = model_.RowItem(RowOf("Р")).line;
  InitBlock(b, kRegimeKind);
  AddEntry(b, 63, Value::Real(1000));
  WriteBackLine(regimes, b);
  // ReplaceLines returns 1 for the regimes line here. The value 1000 appears at offset 44 of the
  // rebuilt row.
  EXPECT_EQ(model_.ReplaceLines(regimes), 1);
  EXPECT_EQ(model_.RowItem(RowOf("Р")).text.substr(44, 4), "1000");

  // The new operation's lines taken out again from its В line on.
  const int at = model_.FirstItemOf(added[0]);
  EXPECT_EQ(model_.DeleteLinesFrom(added[0], at), 4);
  EXPECT_EQ(model_.DeleteLinesFrom(added[2], at), 1);
  EXPECT_EQ(RowCodes(), kAllRows);
}

// Everything a display line shows and points at.
using Line = std::tuple<uint8_t, uint8_t, uint8_t, std::string, std::string, std::string,
                        const PlanLine*, const PlanLine*>;
// Every field of a display item, so whole lists can be compared with one equality.
Line Fields(const TFullListItem& i) {
  return {i.code, i.shown, i.bookmark, i.text, i.colourTag, i.values, i.line, i.source};
}
// LinesOf covers all items, hidden ones included. RowsOf covers only the visible rows in row
// order.
std::vector<Line> LinesOf(const MainEditModel& model) {
  std::vector<Line> out;
  for (const TFullListItem& i : model.Items()) out.push_back(Fields(i));
  return out;
}
std::vector<Line> RowsOf(const MainEditModel& model) {
  std::vector<Line> out;
  for (int r = 0; r < model.RowCount(); ++r) out.push_back(Fields(model.RowItem(r)));
  return out;
}

// Inserting the plan's lines one at a time at their computed positions must give the same items
// and rows as Build in one pass.
TEST_F(MainEditModelTest, BuildingInOnePassGivesTheLinesOfInsertingThemLineByLine) {
  MainEditModel byLine;
  byLine.SetTextColumn(30);
  for (PlanLine* l = Plan().first; l; l = l->next) byLine.InsertLines(l, byLine.PositionFor(l));
  EXPECT_EQ(LinesOf(byLine), LinesOf(model_));
  EXPECT_EQ(RowsOf(byLine), RowsOf(model_));

  // Wrapping again at another width gives what building at that width
  // gives; marks stay on their line of the transition while it has that
  // many, the current line likewise or on its first.
  const int longText = RowOf("О", 1);
  model_.SetCurrentRow(longText + 1);
  model_.ToggleBookmark();
  model_.SetCurrentRow(longText + 2);
  PlanLine* transition = model_.CurrentItem()->line;
  struct Case {
    int width;
    int marked;   // the mark's line among the transition's lines; -1 none
    int current;  // the current line's
  };
  // At width 12 the text has at least three rows, so both keep their place. At 200 it has one row:
  // the mark is dropped and the current row moves to the first. Back at 30 the mark does not come
  // back.
  const Case cases[] = {{12, 1, 2}, {200, -1, 0}, {30, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    model_.SetTextColumn(c.width);
    MainEditModel fresh;
    fresh.SetTextColumn(c.width);
    fresh.Build();
    std::vector<Line> expected = LinesOf(fresh);
    const int first = model_.FirstItemOf(transition);
    ASSERT_GE(first, 0);
    // A fresh build has no marks, so the expected mark is set by hand at the transition's row.
    if (c.marked >= 0) std::get<2>(expected[static_cast<size_t>(first + c.marked)]) = 1;
    EXPECT_EQ(LinesOf(model_), expected);
    EXPECT_EQ(RowsOf(model_).size(), static_cast<size_t>(model_.RowCount()));
    EXPECT_EQ(model_.ItemOfRow(model_.CurrentRow()), first + c.current);
    EXPECT_EQ(model_.BookmarkCount(), c.marked >= 0 ? 1 : 0);
  }
}

// One line edited: its rows are made again, every other row stays as it
// was (shifted when the edited line's row count changes), hidden codes too.
TEST_F(MainEditModelTest, RefreshingOneChangedLineChangesOnlyItsRows) {
  struct Case {
    const char* name;
    bool operationsView;
    bool regimes;  // else the long transition's text, shortened to one line
  };
  const Case cases[] = {
      {"regimes", false, true},
      {"transition text", false, false},
      {"transition text, operations and equipment only", true, false},
  };
  bool firstCase = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCase(firstCase);
    // The regimes line has one row. The long transition has three, and its new text fits one, so
    // later items shift up by two.
    const int edited = c.regimes ? RowOf("Р") : RowOf("О", 1);
    PlanLine* line = model_.RowItem(edited).line;
    const int oldCount = c.regimes ? 1 : 3;
    model_.SetCurrentRow(RowOf("В", 2));
    // In the operations-and-equipment view the edited line's rows are hidden. The visible rows
    // must stay exactly as before.
    if (c.operationsView) model_.SetOperationsAndEquipmentView(true);
    const std::vector<Line> before = RowsOf(model_);
    const std::vector<Line> itemsBefore = LinesOf(model_);
    const int itemAt = model_.FirstItemOf(line);

    const PlanLine* current = model_.CurrentItem()->line;

    ValueBlock b;
    ASSERT_TRUE(ReadLineBlock(line, b));
    if (c.regimes)
      SetEntry(b, 63, Value::Real(1000));
    else
      SetEntry(b, 2056, T("Зенковать фаску"));
    WriteBackLine(line, b);
    EXPECT_EQ(model_.ReplaceLines(line), 1);
    const std::vector<Line> items = LinesOf(model_);
    const size_t at = static_cast<size_t>(itemAt);
    const size_t shift = static_cast<size_t>(oldCount - 1);
    ASSERT_EQ(items.size() + shift, itemsBefore.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (i == at) continue;
      // Items before the edited one keep their index. Those after it are compared with the items
      // `shift` places further on in the old list.
      EXPECT_EQ(items[i], itemsBefore[i < at ? i : i + shift]) << i;
    }
    EXPECT_NE(items[at], itemsBefore[at]);
    // The rows are those a full refresh makes.
    std::vector<Line> visible;
    // The expected rows are the items whose codes the model does not hide.
    for (const Line& l : items)
      if (!model_.Hidden(std::get<0>(l))) visible.push_back(l);
    EXPECT_EQ(RowsOf(model_), visible);
    if (c.operationsView) {
      EXPECT_EQ(RowsOf(model_), before);  // the edited line is hidden
    }
    ASSERT_NE(model_.CurrentItem(), nullptr);
    // The current row must still point at the same plan line after the items shifted.
    EXPECT_EQ(model_.CurrentItem()->line, current);
  }
}

// A run that recomputed an operation's norms or equipment names the
// operation's header; its Д and Е rows follow the second line's block.
TEST_F(MainEditModelTest, AnOperationsValuesAreShownAgainFromItsHeader) {
  // The second operation's header. Its next line must be the equipment line that
  // RebuildOperationValues reads.
  PlanLine* header = model_.RowItem(RowOf("В", 1)).line;
  PlanLine* second = header->next;
  ASSERT_EQ(second->kind, kEquipmentKind);
  model_.SetCurrentRow(RowOf("Т"));
  const std::vector<Line> before = LinesOf(model_);
  const std::string normsBefore = model_.RowItem(RowOf("Е", 1)).text;

  ValueBlock b;
  ASSERT_TRUE(ReadLineBlock(second, b));
  SetEntry(b, 279, Value::Real(12.5));
  SetEntry(b, 2045, T("6Р12"));
  WriteBackLine(second, b);
  // RebuildOperationValues is given the header but rebuilds the two items at the equipment line's
  // place, the Д and Е rows. Every other item must stay as it was.
  model_.RebuildOperationValues(header);

  const std::vector<Line> after = LinesOf(model_);
  ASSERT_EQ(after.size(), before.size());
  const int d = model_.FirstItemOf(second);
  for (size_t i = 0; i < after.size(); ++i) {
    if (static_cast<int>(i) != d && static_cast<int>(i) != d + 1) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
  EXPECT_NE(model_.RowItem(RowOf("Д", 1)).text.find(W("6Р12")), std::string::npos);
  const std::string norms = model_.RowItem(RowOf("Е", 1)).text;
  EXPECT_NE(norms, normsBefore);
  EXPECT_NE(norms.find("12.5"), std::string::npos) << Cp1251ToUtf8(norms);
  // The current row stays on the Т row.
  EXPECT_EQ(model_.CurrentItem()->code, static_cast<uint8_t>(W("Т")[0]));
  // An end line or nothing: no operation to show again.
  model_.RebuildOperationValues(nullptr);
  model_.RebuildOperationValues(OperationEnd(header));
  EXPECT_EQ(LinesOf(model_), after);
}

TEST_F(MainEditModelTest, OperationsAndEquipmentViewAndTheRememberedLine) {
  model_.SetOperationsAndEquipmentView(true);
  // Only В and Д rows stay visible: one pair per operation.
  EXPECT_EQ(RowCodes(), "ВДВДВД");
  model_.SetCurrentRow(3);  // the second operation's Д line
  // After Suspend and leaving the view, the current row is that same Д line in the full list.
  model_.Suspend();
  model_.SetOperationsAndEquipmentView(false);
  EXPECT_EQ(RowCodes(), kAllRows);
  EXPECT_EQ(model_.CurrentRow(), RowOf("Д", 1));

  // Showing without the first argument writes one protocol line per call, naming the help text
  // that was passed.
  protocol_.clear();
  model_.Show(false, kOperationsAndEquipmentHelp);
  model_.Show(false, kGeneralEditingHelp);
  ASSERT_EQ(protocol_.size(), 2u);
  EXPECT_NE(protocol_[0].find(Cp1251ToUtf8(CatalogueText(3006))), std::string::npos);
  EXPECT_NE(protocol_[1].find(Cp1251ToUtf8(CatalogueText(3007))), std::string::npos);
}

TEST_F(MainEditModelTest, EnableRulesFollowTheCurrentLineStageAndOptions) {
  struct Case {
    MainEditCommand command;
    const char* code;
    int ordinal;
    bool norming, regimes, stageW;
    bool enabled;
  };
  using C = MainEditCommand;
  const Case cases[] = {
      // Norming a transition: only a picked transition that is not on route level.
      {C::NormPhAction, "О", 0, true, false, false, true},
      {C::NormPhAction, "Т", 0, true, false, false, true},
      {C::NormPhAction, "Р", 0, true, false, false, true},
      {C::NormPhAction, "О", 1, true, false, false, false},  // typed by hand: key 0
      {C::NormPhAction, "О", 4, true, false, false, false},  // route level: 1971 = 1
      {C::NormPhAction, "В", 0, true, false, false, false},
      {C::NormPhAction, "О", 0, false, false, false, false},
      {C::NormPhAction, "О", 0, true, false, true, false},
      {C::NormOpAction, "-", 0, true, false, false, false},
      {C::NormOpAction, "S", 0, true, false, false, true},
      {C::RegPhAutoAction, "Р", 0, false, true, false, true},
      {C::RegPhKorrAction, "Д", 0, false, true, false, false},
      {C::RegAllAutoAction, "Д", 0, false, true, true, false},
      {C::RegContAction, "О", 0, true, true, false, false},
      {C::EditAction, "S", 0, false, false, false, false},
      {C::EditAction, "-", 0, false, false, false, false},
      {C::EditAction, "О", 2, false, false, true, true},
      {C::DelAction, "-", 0, false, false, false, false},
      {C::DelAction, "Е", 0, false, false, true, false},
      {C::CF5Action, "О", 0, false, false, false, true},
      {C::CF5Action, "Т", 0, false, false, false, false},
      {C::InfoAction, "Д", 0, false, false, false, true},
      {C::InfoAction, "Т", 0, false, false, false, false},
      {C::F9Action, "Т", 0, false, false, false, true},
      {C::ConcPhAction, "Р", 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.command) << " on " << c.code << c.ordinal);
    // The options are built afresh for each case, so only the two flags in the table differ from
    // the defaults.
    model_.SetCurrentRow(RowOf(c.code, c.ordinal));
    PlanOptions options;
    options.norming = c.norming;
    options.regimes = c.regimes;
    EXPECT_EQ(MainEditCommandEnabled(c.command, model_, c.stageW, options, false), c.enabled);
  }
  // The last two checks run on a model with no rows. DraftAction is off there, and KmCardAction is
  // on when the last argument is true.
  MainEditModel empty;
  EXPECT_FALSE(MainEditCommandEnabled(C::DraftAction, empty, false, PlanOptions{}, false));
  EXPECT_TRUE(MainEditCommandEnabled(C::KmCardAction, empty, false, PlanOptions{}, true));
}

}  // namespace
}  // namespace sovir::test
