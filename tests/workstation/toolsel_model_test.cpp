// The tool selection window's model: the tree of a transition's tools by
// kind with its kits, the header texts, the selection kept over a rebuild,
// and when each command is enabled.
#include "workstation/core/toolsel_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "resources/catalogues.h"
#include "tests/plan/design_fixture.h"
#include "workstation/core/displaylines.h"
#include "workstation/core/mainedit_model.h"

namespace sovir::test {
namespace {

using Entries = std::vector<std::pair<uint16_t, Value>>;

Value T(const char* utf8) {
  return Value::Text(W(utf8));
}
Value I(int32_t v) {
  return Value::Integer(v);
}
Value K(int64_t v) {
  return Value::Long(v);
}

// Operation 10 "Токарная" with one transition whose cutting tools are a
// cutter and kit 2 of table 4053 (two taps), and two measuring tools, the
// second without a kind; its regime line after them.
class ToolSelModelTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/plans/", "P", false));
    op_ = AddLine(kOperationKind, {{1961, I(10)}, {2040, T("Токарная")}});
    AddLine(kEquipmentKind, {});
    transition_ = AddLine(kTransitionKind,
                          {{2056, T("Точить поверхность 1")}, {103, K(100)}, {1973, K(40539002)}});
    cutter_ = AddTool(40510001, "Резец 2102-0055", 5, 0);
    tap1_ = AddTool(40530006, "Метчик М12 № 1", 5, 1);
    tap2_ = AddTool(40530007, "Метчик М12 № 2", 5, 1);
    caliper_ = AddTool(70010001, "ШЦ-I-125-0,1", 7, 0);
    typed_ = AddLine(kToolKind, {{2059, T("Шаблон")}});
    AddLine(kRegimeKind, {});
    AddLine(kOperationEndKind, {});
  }

  PlanLine* AddTool(int64_t key, const char* name, int kind, int kit) {
    return AddLine(
        kToolKind,
        {{770, K(key)}, {2059, T(name)}, {108, Value::Real(0)}, {1980, I(kind)}, {1981, I(kit)}});
  }
  PlanLine* AddLine(uint8_t kind, const Entries& entries) {
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(Plan().last, line);
    if (kind == kOperationEndKind) return line;
    ValueBlock b;
    InitBlock(b, kind);
    for (const auto& [code, v] : entries) AddEntry(b, code, v);
    WriteBackLine(line, b);
    return line;
  }

  // The tree as "caption" lines, children indented by two blanks.
  static void Dump(const std::vector<ToolNode>& nodes, std::string indent,
                   std::vector<std::string>& out) {
    for (const ToolNode& n : nodes) {
      out.push_back(indent + Cp1251ToUtf8(n.caption));
      Dump(n.children, indent + "  ", out);
    }
  }

  MainEditModel main_;
  ToolSelModel model_{&main_};
  PlanLine *op_ = nullptr, *transition_ = nullptr;
  PlanLine *cutter_ = nullptr, *tap1_ = nullptr, *tap2_ = nullptr, *caliper_ = nullptr,
           *typed_ = nullptr;
};

TEST_F(ToolSelModelTest, ToolsByKindWithTheKitUnderItsNumber) {
  ASSERT_TRUE(model_.Open(caliper_));
  EXPECT_EQ(model_.Transition(), transition_);
  EXPECT_EQ(model_.Operation(), op_);
  EXPECT_EQ(Cp1251ToUtf8(model_.OperationText()), "0010  Токарная");
  EXPECT_EQ(Cp1251ToUtf8(model_.TransitionText()), "Точить поверхность 1");

  std::vector<std::string> tree;
  Dump(model_.Tree(), "", tree);
  const std::vector<std::string> expected = {
      "Стапели",
      "Приспособления",
      "Вспомогательный",
      "Слесарно-монтажный",
      "Режущий",
      "  Резец 2102-0055",
      "  >>> Набор №2",
      "    Метчик М12 № 1",
      "    Метчик М12 № 2",
      "Специальный",
      "Измерительный",
      "  ШЦ-I-125-0,1",
      "  Шаблон",  // no kind of its own: with the tool before it
  };
  ASSERT_EQ(tree, expected);
  const ToolNode& kit = model_.Tree()[4].children[1];
  EXPECT_EQ(kit.type, ToolNode::Type::Kit);
  EXPECT_EQ(kit.children[1].line, tap2_);
  EXPECT_EQ(kit.children[1].key, 40530007);
  EXPECT_EQ(kit.children[1].kit, 2);
  EXPECT_EQ(model_.Tree()[6].children[1].line, typed_);
  EXPECT_EQ(model_.Tree()[6].children[1].key, 0);

  // Opened on a tool line, that tool is selected.
  EXPECT_EQ(model_.SelectedPath(), (std::vector<int>{6, 0}));
  EXPECT_EQ(model_.SelectedKind(), 7);
}

TEST_F(ToolSelModelTest, KitsWithoutATableKitAreNumberedInOrder) {
  // The table key names the table only: the kit is the transition's first.
  ValueBlock b;
  ASSERT_TRUE(ReadLineBlock(transition_, b));
  SetEntry(b, 1973, K(4053));
  WriteBackLine(transition_, b);
  ASSERT_TRUE(model_.Open(transition_));
  ASSERT_EQ(model_.Tree()[4].children.size(), 2u);
  EXPECT_EQ(Cp1251ToUtf8(model_.Tree()[4].children[1].caption), ">>> Набор №1");
  EXPECT_EQ(model_.SelectedPath(), (std::vector<int>{0}));
}

TEST_F(ToolSelModelTest, RebuildKeepsTheSelectedToolElseItsKind) {
  ASSERT_TRUE(model_.Open(tap2_));
  ASSERT_EQ(model_.SelectedPath(), (std::vector<int>{4, 1, 1}));
  // The first tap goes: the second moves up within the kit.
  DeleteLine(tap1_);
  model_.Rebuild();
  ASSERT_EQ(model_.SelectedPath(), (std::vector<int>{4, 1, 0}));
  EXPECT_EQ(model_.Selected()->line, tap2_);
  // The selected tool goes: its kind stays selected.
  DeleteLine(tap2_);
  model_.Rebuild();
  EXPECT_EQ(model_.SelectedPath(), (std::vector<int>{4}));
}

// Deleting from a kit node or one of its tools takes the whole kit, after
// the question; the main editor's Т line follows at once.
TEST_F(ToolSelModelTest, DeletingAKitTakesItsToolsAndTheMainEditorFollows) {
  main_.Build();
  auto toolsText = [this] {
    std::string text;
    for (const TFullListItem& item : main_.Items())
      if (item.code == kCodeTools) text += Cp1251ToUtf8(item.text);
    return text;
  };
  ASSERT_NE(toolsText().find("Метчик"), std::string::npos);
  ASSERT_TRUE(model_.Open(transition_));
  model_.Select({4, 1});  // the kit
  dialogs_.answers = {Answer::No};
  EXPECT_FALSE(model_.DeleteSelected());
  EXPECT_FALSE(model_.Changed());
  EXPECT_EQ(transition_->next->next, tap1_);

  dialogs_.answers = {Answer::Yes};
  EXPECT_TRUE(model_.DeleteSelected());
  EXPECT_TRUE(model_.Changed());
  EXPECT_EQ(cutter_->next, caliper_);
  EXPECT_EQ(toolsText().find("Метчик"), std::string::npos);
  EXPECT_NE(toolsText().find("Резец"), std::string::npos);
  model_.Rebuild();
  EXPECT_EQ(model_.Tree()[4].children.size(), 1u);
  EXPECT_EQ(model_.SelectedPath(), (std::vector<int>{4}));

  // A single tool goes without a question.
  model_.Select({6, 0});
  EXPECT_TRUE(model_.DeleteSelected());
  EXPECT_EQ(cutter_->next, typed_);
}

TEST_F(ToolSelModelTest, AKindWithoutATableSaysSo) {
  ASSERT_TRUE(model_.Open(transition_));
  model_.Select({4});
  EXPECT_TRUE(model_.KindHasTable());
  model_.Select({0});  // no stands table
  EXPECT_FALSE(model_.KindHasTable());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_NE(Cp1251ToUtf8(dialogs_.shown[0].text).find("Не определена таблица инструмента"),
            std::string::npos);
}

TEST_F(ToolSelModelTest, CommandsNeedTheirKindOfNode) {
  ToolNode kind, kit, tool;
  kit.type = ToolNode::Type::Kit;
  tool.type = ToolNode::Type::Tool;
  const ToolNode* none = nullptr;
  struct Case {
    ToolCommand command;
    bool onNone, onKind, onKit, onTool;
  };
  const Case cases[] = {
      {ToolCommand::AutoTable, false, true, true, true},
      {ToolCommand::AutoTransition, true, true, true, true},
      {ToolCommand::AutoOperation, true, true, true, true},
      {ToolCommand::AutoAll, true, true, true, true},
      {ToolCommand::AllSuitable, false, true, true, true},
      {ToolCommand::FromList, false, true, true, true},
      {ToolCommand::ChangeTable, false, true, true, true},
      {ToolCommand::NewTool, false, true, true, true},
      {ToolCommand::Delete, false, false, true, true},
      {ToolCommand::Slide, false, false, false, true},
      {ToolCommand::Info, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    EXPECT_EQ(ToolCommandEnabled(c.command, none), c.onNone);
    EXPECT_EQ(ToolCommandEnabled(c.command, &kind), c.onKind);
    EXPECT_EQ(ToolCommandEnabled(c.command, &kit), c.onKit);
    EXPECT_EQ(ToolCommandEnabled(c.command, &tool), c.onTool);
  }
}

TEST_F(ToolSelModelTest, OpensOnlyOnATransitionsLines) {
  EXPECT_FALSE(model_.Open(op_));
  EXPECT_FALSE(model_.Open(nullptr));
  ASSERT_TRUE(model_.Open(transition_));
  // The window's heading went to the protocol.
  ASSERT_FALSE(protocol_.empty());
  EXPECT_NE(protocol_.back().find("инструмент"), std::string::npos) << protocol_.back();
}

}  // namespace
}  // namespace sovir::test
