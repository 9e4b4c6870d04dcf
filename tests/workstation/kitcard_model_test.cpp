// The kit card's model: the tree from the entries' depths, hand-typed and
// database entries, the automatic selection, norms and their rescaling,
// writing the panel and deleting.
#include "workstation/core/kitcard_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "plan/block.h"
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

class ScriptedMenu : public KitMenu {
 public:
  std::optional<int> ChooseRow(const std::string& title,
                               const std::vector<KitMenuRow>& rows) override {
    titles.push_back(Cp1251ToUtf8(title));
    std::vector<std::string> names;
    for (const KitMenuRow& r : rows) names.push_back(Cp1251ToUtf8(r.name));
    shown.push_back(names);
    if (answers.empty()) return std::nullopt;
    std::optional<int> a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<std::optional<int>> answers;
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> shown;
};

// Operation "Токарная" with transition 102 (two KMLINK records, both the
// component node 10) and a transition without links. The kit database:
// component 2 (a key, formula 7, norm 1) as a top-level node, the group
// "СОЖ" of emulsion and rag (rag first by its order), a node of a missing
// component, and the kit "Комплект" of emulsion and rag.
class KitCardModelTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    for (uint16_t code : {2060, 2061, 2062, 2069, 2070, 2040, 2056})
      AddTextConcept(code, code == 2060 ? 1 : 255);
    AddConcept(1950, 'K');
    AddConcept(103, 'K');
    for (uint16_t code : {1949, 1948, 1937, 1938, 1946}) AddIntConcept(code, 0, 99999);
    for (uint16_t code : {1947, 1936, 1939}) AddRealConcept(code, 0, 999999);
    AddComponent(1, "М", "Эмульсия", 0, 0.3);
    AddComponent(2, "К", "Шпонка 8х7х32", 7, 1.0);
    AddComponent(3, "М", "Ветошь", 0, 0.05);
    AddNode(10, 0, 2, 0, 2, "");
    AddNode(11, 0, 0, 1, 1, "СОЖ");
    AddNode(12, 11, 1, 0, 2, "");
    AddNode(13, 11, 3, 0, 1, "");
    AddNode(14, 0, 99, 0, 3, "");
    AddNode(15, 0, 0, 0, 4, "Комплект");
    AddNode(16, 15, 1, 0, 1, "");
    AddNode(17, 15, 3, 0, 2, "");
    AddLink(10200000, 10, 0, 0.00000005);
    AddLink(10200001, 10, 0, 0.5);
    AddProgram(31, "!f\nЗАПОМНИТЬ 2.5\n");
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/plans/", "P", false));
    AddLine(kOperationKind, {{2040, T("Токарная")}});
    AddLine(kEquipmentKind, {});
    transition_ =
        AddLine(kTransitionKind, {{2056, T("Точить поверхность")}, {103, Value::Long(102)}});
    other_ = AddLine(kTransitionKind, {{2056, T("Снять деталь")}, {103, Value::Long(4)}});
    AddLine(kOperationEndKind, {});
  }

  void AddComponent(int64_t key, const char* letter, const char* name, int32_t formula,
                    double norm) {
    KompmatRecord r;
    r.key = key;
    r.kind = W(letter)[0];
    r.formula = formula;
    r.norm = DoubleToReal48(norm);
    r.name.text = W(name);
    r.unit.text = W("кг");
    Add(r);
  }
  void AddNode(int64_t key, int64_t parent, int64_t component, uint8_t group, uint16_t order,
               const char* name) {
    KmstructRecord r;
    r.key = key;
    r.parent = parent;
    r.component = component;
    r.group = group;
    r.order = order;
    r.name = W(name);
    Add(r);
  }
  void AddLink(int64_t key, int64_t kit, int32_t formula, double norm) {
    KmlinkRecord r;
    r.key = key;
    r.kit = kit;
    r.formula = formula;
    r.norm = DoubleToReal48(norm);
    Add(r);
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
  // An entry line at `depth` appended to the transition's child list.
  PlanLine* AddEntryLine(int depth, const char* name, const char* letter = "М",
                         std::optional<double> norm = std::nullopt) {
    PlanLine* line = NewLine(kKitEntryKind, 0, 0);
    AppendChild(transition_, line);
    ValueBlock b;
    InitBlock(b, kKitEntryKind);
    AddEntry(b, 65530, I(depth));
    AddEntry(b, 2060, T(letter));
    AddEntry(b, 2061, T(name));
    if (norm) AddEntry(b, 1947, Value::Real(*norm));
    WriteBackLine(line, b);
    return line;
  }

  std::vector<PlanLine*> Children() const {
    std::vector<PlanLine*> out;
    for (PlanLine* c = transition_->firstChild; c; c = c->next) out.push_back(c);
    return out;
  }
  static std::optional<Value> Entry(PlanLine* line, uint16_t code) {
    ValueBlock b;
    EXPECT_TRUE(ReadLineBlock(line, b));
    return FindEntry(b, code);
  }
  static std::string Text(PlanLine* line, uint16_t code) {
    std::optional<Value> v = Entry(line, code);
    return v ? Cp1251ToUtf8(AsText(*v)) : "<none>";
  }
  static double Norm(PlanLine* line) {
    std::optional<Value> v = Entry(line, 1947);
    return v ? NumberToReal(v->NumberPart()) : -1;
  }
  // The tree under the transition as "level name" lines.
  std::vector<std::string> Tree() {
    std::vector<std::string> out;
    std::function<void(const KitNode&)> walk = [&](const KitNode& n) {
      out.push_back(std::to_string(n.level) + " " + Cp1251ToUtf8(n.text));
      for (const auto& c : n.children) walk(*c);
    };
    walk(*Transition());
    return out;
  }
  KitNode* Transition() { return model_.NodeOfLine(transition_); }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& s : dialogs_.shown)
      if (s.kind == ScriptedDialogs::Shown::Error) out.push_back(Cp1251ToUtf8(s.text));
    return out;
  }

  KitCardModel model_;
  ScriptedMenu menu_;
  PlanLine* transition_ = nullptr;
  PlanLine* other_ = nullptr;
};

TEST_F(KitCardModelTest, BrokenDepthsAreReportedWithoutStoppingAndStillShown) {
  AddEntryLine(1, "А");  // first entry below depth 0
  AddEntryLine(0, "Б");
  AddEntryLine(2, "В");  // two levels deeper than the entry before
  AddEntryLine(1, "Г");
  AddEntryLine(0, "Д");
  model_.Build();  // a stop would throw StopCalled
  EXPECT_EQ(Tree(),
            (std::vector<std::string>{"1 Точить поверхность", "2 А", "2 Б", "3 В", "3 Г", "2 Д"}));
  EXPECT_EQ(Errors(), (std::vector<std::string>{"1143 -- Системная ошибка. Код: 32",
                                                "1143 -- Системная ошибка. Код: 32"}));
  EXPECT_EQ(Cp1251ToUtf8(KitCardModel::OperationText(Transition())), "Токарная");
}

TEST_F(KitCardModelTest, TypedEntryGoesBeforeTheSelectedEntryAtItsLevel) {
  PlanLine* a = AddEntryLine(0, "А");
  PlanLine* b = AddEntryLine(1, "Б");
  PlanLine* c = AddEntryLine(1, "В");
  model_.Build();
  model_.Select(model_.NodeOfLine(c));
  KitNode* added = model_.NewTyped(false);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(model_.Selected(), added);
  EXPECT_EQ(Tree(),
            (std::vector<std::string>{"1 Точить поверхность", "2 А", "3 Б", "3 Новый", "3 В"}));
  const std::vector<PlanLine*> lines = Children();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], a);
  EXPECT_EQ(lines[1], b);
  EXPECT_EQ(lines[3], c);
  EXPECT_EQ(AsInteger(*Entry(lines[2], 65530)), 1);
  EXPECT_EQ(Text(lines[2], 2060), "М");
  EXPECT_FALSE(added->component);

  // On a transition the new component goes last, at depth 0.
  model_.Select(Transition());
  KitNode* last = model_.NewTyped(true);
  ASSERT_EQ(Children().size(), 5u);
  EXPECT_EQ(Children()[4], last->line);
  EXPECT_EQ(AsInteger(*Entry(last->line, 65530)), 0);
  EXPECT_TRUE(last->component);
}

TEST_F(KitCardModelTest, ChosenComponentKeepsItsOwnFormulaAndNorm) {
  model_.Build();
  model_.Select(Transition());
  menu_.answers = {2, 1};  // the missing component's row first: refused
  model_.NewFromDatabase(menu_);
  model_.NewFromDatabase(menu_);
  ASSERT_EQ(menu_.titles.size(), 2u);
  EXPECT_EQ(menu_.titles[0], "Для перехода: Точить поверхность");
  EXPECT_EQ(menu_.shown[0],
            (std::vector<std::string>{"СОЖ", "Шпонка 8х7х32", "????????????", "Комплект"}));
  EXPECT_EQ(Errors()[0], "1142 -- Не найдена запись с ключом 99 в файле KMKOMPMAT");
  const std::vector<PlanLine*> lines = Children();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Text(lines[0], 2061), "Шпонка 8х7х32");
  EXPECT_EQ(AsInteger(*Entry(lines[0], 1946)), 7);
  EXPECT_DOUBLE_EQ(Norm(lines[0]), 1.0);
  EXPECT_EQ(AsInteger(*Entry(lines[0], 65530)), 0);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"1 Точить поверхность", "2 Шпонка 8х7х32"}));
  EXPECT_TRUE(Transition()->children[0]->component);
}

TEST_F(KitCardModelTest, GroupOpensASecondMenuAndAKitAddsItsParts) {
  model_.Build();
  model_.Select(Transition());
  menu_.answers = {0, 1, 3};
  model_.NewFromDatabase(menu_);  // the group, then its emulsion
  model_.NewFromDatabase(menu_);  // the kit: all its parts
  ASSERT_EQ(menu_.titles.size(), 3u);
  EXPECT_EQ(menu_.titles[1], "Для комплектующей/материала: Точить поверхность");
  EXPECT_EQ(menu_.shown[1], (std::vector<std::string>{"Ветошь", "Эмульсия"}));
  EXPECT_EQ(Tree(), (std::vector<std::string>{"1 Точить поверхность", "2 Эмульсия", "2 Эмульсия",
                                              "2 Ветошь"}));
}

TEST_F(KitCardModelTest, AutomaticSelectionTakesFixedNormsAndAddsEveryTime) {
  model_.Build();
  model_.Select(Transition());
  model_.AutoSelect(KitScope::Transition, menu_);
  model_.AutoSelect(KitScope::Transition, menu_);
  const std::vector<PlanLine*> lines = Children();
  ASSERT_EQ(lines.size(), 4u);
  // 0.00000005 is below what a fixed norm can be: the component's own.
  EXPECT_DOUBLE_EQ(Norm(lines[0]), 1.0);
  EXPECT_NEAR(Norm(lines[1]), 0.5, 1e-9);
  EXPECT_EQ(AsInteger(*Entry(lines[1], 1946)), 7);
  EXPECT_NEAR(Norm(lines[3]), 0.5, 1e-9);
  EXPECT_TRUE(Errors().empty());

  // A transition without links, and the whole plan: 1140 for it.
  model_.Select(model_.NodeOfLine(other_));
  model_.AutoSelect(KitScope::Transition, menu_);
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "1140 -- Автовыбор комплектующих/материалов для этого перехода невозможен"}));
  AutoSelectKits(nullptr, KitScope::Plan, menu_);
  EXPECT_EQ(Children().size(), 6u);
  EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(KitCardModelTest, RescaleKeepsTheChildrensProportions) {
  struct Case {
    std::vector<std::optional<double>> norms;
    double parent;
    std::vector<double> expected;  // -1: no norm
  };
  const Case cases[] = {
      {{2.0, 3.0, std::nullopt}, 10, {4, 6, -1}},
      {{0.0, 0.0000001}, 10, {0, 0.0000001}},  // sum below 1e-6: left alone
  };
  for (const Case& c : cases) {
    for (PlanLine* l : Children()) RemoveChild(transition_, l);
    AddEntryLine(0, "Смесь");
    std::vector<PlanLine*> children;
    for (const auto& n : c.norms) children.push_back(AddEntryLine(1, "Часть", "М", n));
    model_.Build();
    model_.Rescale(Transition()->children[0].get(), c.parent);
    for (size_t i = 0; i < children.size(); ++i)
      EXPECT_NEAR(Norm(children[i]), c.expected[i], 1e-6) << i;
  }
}

TEST_F(KitCardModelTest, NormOfAMaterialWithPartsIsCheckedBeforeAnythingIsStored) {
  PlanLine* mix = AddEntryLine(0, "Смесь", "М", 5.0);
  PlanLine* p1 = AddEntryLine(1, "Часть 1", "М", 2.0);
  PlanLine* p2 = AddEntryLine(1, "Часть 2", "М", 3.0);
  model_.Build();
  KitNode* node = model_.NodeOfLine(mix);

  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(model_.NormFieldLeft(node, "abc"), NormExit::Refused);
  EXPECT_DOUBLE_EQ(Norm(mix), 5.0);
  EXPECT_DOUBLE_EQ(Norm(p1), 2.0);

  dialogs_.answers = {Answer::No};
  EXPECT_EQ(model_.NormFieldLeft(node, "10"), NormExit::Declined);
  EXPECT_DOUBLE_EQ(Norm(p2), 3.0);

  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(model_.NormFieldLeft(node, "10"), NormExit::Stored);
  EXPECT_DOUBLE_EQ(Norm(mix), 10.0);
  EXPECT_NEAR(Norm(p1), 4.0, 1e-9);
  EXPECT_NEAR(Norm(p2), 6.0, 1e-9);

  // A part without parts of its own is not asked about.
  const size_t asked = dialogs_.shown.size();
  EXPECT_EQ(model_.NormFieldLeft(model_.NodeOfLine(p1), "1"), NormExit::NotAsked);
  EXPECT_EQ(dialogs_.shown.size(), asked);
}

TEST_F(KitCardModelTest, CalculatedNormIsStoredAndRescalesTheParts) {
  PlanLine* mix = AddEntryLine(0, "Смесь", "М", 5.0);
  PlanLine* p1 = AddEntryLine(1, "Часть 1", "М", 2.0);
  PlanLine* p2 = AddEntryLine(1, "Часть 2", "М", 3.0);
  model_.Build();
  KitNode* node = model_.NodeOfLine(mix);
  EXPECT_EQ(model_.CalcNorm(node), std::nullopt);  // no formula yet

  ValueBlock b;
  ASSERT_TRUE(ReadLineBlock(mix, b));
  SetEntry(b, 1946, I(31));
  WriteBackLine(mix, b);
  dialogs_.answers = {Answer::No};
  EXPECT_EQ(model_.CalcNorm(node), std::nullopt);
  EXPECT_DOUBLE_EQ(Norm(mix), 5.0);

  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(model_.CalcNorm(node), "2.5");
  EXPECT_DOUBLE_EQ(Norm(mix), 2.5);
  EXPECT_NEAR(Norm(p1), 1.0, 1e-9);
  EXPECT_NEAR(Norm(p2), 1.5, 1e-9);
}

TEST_F(KitCardModelTest, DeletingAnEntryTakesItsSubEntries) {
  PlanLine* a = AddEntryLine(0, "А");
  AddEntryLine(1, "Б");
  AddEntryLine(2, "В");
  PlanLine* d = AddEntryLine(0, "Г");
  model_.Build();
  model_.Select(model_.NodeOfLine(a));
  model_.Delete(model_.Selected());
  EXPECT_EQ(Children(), (std::vector<PlanLine*>{d}));
  EXPECT_EQ(Tree(), (std::vector<std::string>{"1 Точить поверхность", "2 Г"}));
  EXPECT_EQ(model_.Selected(), nullptr);
  EXPECT_TRUE(Plan().modified);
}

TEST_F(KitCardModelTest, WriteStoresTheFieldsAndKeepsANameThatWasEmptied) {
  PlanLine* a = AddEntryLine(0, "Ветошь");
  model_.Build();
  KitNode* node = model_.NodeOfLine(a);
  KitPanel panel = model_.PanelTexts(node);
  EXPECT_EQ(Cp1251ToUtf8(panel[0]), "Ветошь");

  panel[5] = "x";  // batch volume: not an integer
  EXPECT_EQ(model_.Write(node, panel), 5);
  EXPECT_EQ(Text(a, 1948), "<none>");

  panel[0] = " ";
  panel[1] = W("ГОСТ 4643-75");
  panel[5] = "50";
  panel[6] = "0.05";
  panel[3] = "123456789012";
  EXPECT_EQ(model_.Write(node, panel), -1);
  EXPECT_EQ(Text(a, 2061), "Ветошь");
  EXPECT_EQ(Cp1251ToUtf8(node->text), "Ветошь");
  EXPECT_EQ(Text(a, 2062), "ГОСТ 4643-75");
  EXPECT_EQ(AsInteger(*Entry(a, 1948)), 50);
  EXPECT_EQ(AsLong(*Entry(a, 1950)), 123456789012);
  EXPECT_NEAR(Norm(a), 0.05, 1e-9);

  // An emptied field removes its concept.
  panel[1].clear();
  panel[0] = W("Ветошь белая");
  EXPECT_EQ(model_.Write(node, panel), -1);
  EXPECT_EQ(Text(a, 2062), "<none>");
  EXPECT_EQ(Cp1251ToUtf8(node->text), "Ветошь белая");
  EXPECT_EQ(model_.PanelTexts(node)[6], "0.05");
}

}  // namespace
}  // namespace sovir::test
