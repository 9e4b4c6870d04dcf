// The common data editor without its window: the check of a field's text,
// storing and clearing a field in its block, what leaving a changed field
// computes (КИМ, the blank mass and the material norm by the material's
// formulas), the blank's sizes, and the selection run on entering the
// material kind field.
#include "workstation/core/comdata_model.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "refdb/records_concepts.h"
#include "resources/catalogues.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

class ComDataModelTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    for (uint16_t code : {73, 74, 75, 260, 31, 33}) AddRealConcept(code, 0, 99999);
    for (uint16_t code : {76, 100, 165, 40, 85, 1952, 1953, 1954, 1955, 1956})
      AddIntConcept(code, 0, 99999);
    AddIntConcept(140, 1, 5).list = 2;  // strict (strictness 0) list 1, 2
    AddTextConcept(2000, 80);
    AddTextConcept(2029, 10);
    AddTextConcept(2032, 20).list = 2;  // HB, HRC
    AddIntConcept(1957, 1, 2);
    ConseptRecord& key = AddConcept(251, 'K');
    key.minLong = 1;
    key.maxLong = 999999999;
    int n = 0;
    for (const char* hardness : {"HB", "HRC"}) {
      ConsvalRecord kind;
      kind.key = 140000 + n;
      kind.value = Value::Integer(n + 1);
      kind.comment = W(hardness);
      Add(kind);
      ConsvalRecord text;
      text.key = 2032000 + n++;
      text.value = Value::Text(W(hardness));
      Add(text);
    }
    // Mass = @31 * @33 * 0.01; norm = 1.25 * mass.
    AddProgram(201, "!Масса\nЗАПОМНИТЬ @31\n#1 * @33\n#2 * 0.01\n");
    AddProgram(202, "!Норма\nЗАПОМНИТЬ @74\n#1 * 1.25\n");
    OpenDatabase(0);
    ASSERT_TRUE(OpenPlan(dir_ + "/plans/", "P", false));
  }

  static void Set(uint16_t code, const Value& v) {
    RemoveConcept(code);
    ASSERT_TRUE(StoreConceptAt(code, v, CommonFieldKind(code)));
  }
  static double Real(uint16_t code) {
    std::optional<Value> v = FindInContexts(code);
    return v ? NumberToReal(v->NumberPart()) : -1;
  }
  // The blank of a material with formulas: kind 1, grade 2001, blank 3,
  // sizes in concepts 31 and 33.
  void Blank() {
    Set(100, Value::Integer(1));
    Set(165, Value::Integer(2001));
    Set(40, Value::Integer(3));
    Set(1953, Value::Integer(31));
    Set(1954, Value::Integer(33));
    Set(31, Value::Real(40));
    Set(33, Value::Real(50));
    Set(85, Value::Integer(201));
    Set(1952, Value::Integer(202));
  }
  int Shown(const std::string& utf8) const {
    int n = 0;
    // A box reads "<number> -- <text>".
    for (const auto& s : dialogs_.shown) n += s.text.ends_with(" -- " + W(utf8.c_str()));
    return n;
  }
};

TEST_F(ComDataModelTest, ValidatorFollowsTheConcept) {
  struct Case {
    uint16_t code;
    const char* text;
    bool valid;
  } cases[] = {
      {2029, "31.12.2024", true},
      {2029, "32.01.2024", false},
      {2029, "1.1.2024", false},
      {2029, "01/01/2024", false},
      {2029, "", true},
      {2029, "00.10.2024", false},
      {2029, "10.13.2024", false},
      {2000, "01/01/2024", true},  // no date mark
      {2032, "HB", true},
      {2032, " HRC ", true},
      {2032, "HV", false},
      {2032, "", true},
      {140, "1", true},
      {140, " 2| HRC", true},
      {140, "1| что угодно", true},
      {140, "3", false},
      {140, "x", false},
      {73, "2.5", true},
      {73, "-1", false},
      {73, "  ", true},
      {76, "2", true},
      {76, "2.5", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TConseptValidator(c.code, CommonFieldKind(c.code)).IsValid(W(c.text)), c.valid)
        << c.code << " '" << c.text << "'";
}

TEST_F(ComDataModelTest, StoringAndClearingAField) {
  ASSERT_TRUE(StoreCommonField(2000, W("Завод  ")));
  EXPECT_EQ(FindInLevel(2000, kTitleKind)->TextPart(), W("Завод"));
  ASSERT_TRUE(StoreCommonField(100, "7"));
  EXPECT_EQ(FindInLevel(100, kPartDataKind)->IntegerPart(), 7);
  EXPECT_FALSE(FindInLevel(100, kTitleKind));
  // A list entry stores its value without the comment.
  ASSERT_TRUE(StoreCommonField(140, W("  2| HRC")));
  EXPECT_EQ(FindInLevel(140, kPartDataKind)->IntegerPart(), 2);
  // A key is rounded.
  ASSERT_TRUE(StoreCommonField(251, "1234.6"));
  EXPECT_EQ(FindInLevel(251, kPartDataKind)->LongPart(), 1235);

  // An invalid text stores nothing and says 262.
  EXPECT_FALSE(StoreCommonField(100, "x"));
  EXPECT_EQ(FindInLevel(100, kPartDataKind)->IntegerPart(), 7);
  EXPECT_EQ(Shown("Неверный формат числа или недопустимое значение"), 1);

  // Clearing removes the value from the block.
  ASSERT_TRUE(StoreCommonField(100, " "));
  EXPECT_FALSE(FindInContexts(100));
  ASSERT_TRUE(StoreCommonField(2000, ""));
  EXPECT_FALSE(FindInContexts(2000));
}

TEST_F(ComDataModelTest, UtilizationCoefficient) {
  Set(74, Value::Real(2.5));
  Set(73, Value::Real(2.0));
  Set(76, Value::Integer(1));
  EXPECT_DOUBLE_EQ(ComputeUtilization(), 0.8);
  EXPECT_NEAR(Real(260), 0.8, 1e-9);
  EXPECT_EQ(Shown("КИМ не может быть больше 1.0"), 0);

  // Leaving the count field changed computes it again: above 1 it is
  // reported and stored all the same.
  ComDataModel m;
  m.Enter(76, "1");
  EXPECT_TRUE(m.Leave(76, "2"));
  EXPECT_NEAR(Real(260), 1.6, 1e-9);
  EXPECT_EQ(Shown("КИМ не может быть больше 1.0"), 1);

  // A blank mass of (nearly) nothing gives 0.
  Set(74, Value::Real(0.000001));
  EXPECT_EQ(ComputeUtilization(), 0);
}

TEST_F(ComDataModelTest, BlankMassAndNormByTheMaterialsFormulas) {
  Blank();
  Set(73, Value::Real(16));
  Set(76, Value::Integer(1));
  Set(74, Value::Real(25));
  ComDataModel m;

  // A blank mass typed as non-zero only computes the coefficient.
  m.Enter(74, "25");
  ASSERT_TRUE(m.Leave(74, "32"));
  EXPECT_NEAR(Real(74), 32, 1e-9);
  EXPECT_NEAR(Real(260), 0.5, 1e-9);

  // Typed as 0 it is computed by formula 201: 40 * 50 * 0.01 = 20.
  m.Enter(74, "32");
  ASSERT_TRUE(m.Leave(74, "0"));
  EXPECT_NEAR(Real(74), 20, 1e-9);
  EXPECT_TRUE(FindInLevel(74, kPartDataKind));
  EXPECT_NEAR(Real(260), 0.8, 1e-9);

  // The norm by formula 202: 1.25 * 20.
  ASSERT_TRUE(ComputeMaterialNorm());
  EXPECT_NEAR(Real(75), 25, 1e-9);
  EXPECT_TRUE(FindInLevel(75, kTitleKind));

  // A changed part mass computes the blank mass (and the coefficient).
  Set(33, Value::Real(100));
  m.Enter(73, "16");
  ASSERT_TRUE(m.Leave(73, "30"));
  EXPECT_NEAR(Real(74), 40, 1e-9);
  EXPECT_NEAR(Real(260), 0.75, 1e-9);

  // Without a grade there is nothing to compute with: 1022, mass kept.
  RemoveConcept(165);
  EXPECT_FALSE(ComputeBlankMass());
  EXPECT_EQ(Shown("Отсутствуют данные для расчета массы заготовки"), 1);
  EXPECT_NEAR(Real(74), 40, 1e-9);

  // Without a formula number nothing happens at all.
  RemoveConcept(85);
  dialogs_.shown.clear();
  EXPECT_FALSE(ComputeBlankMass());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(ComDataModelTest, MissingFormulasNameTheBlankThenTheFormula) {
  Blank();
  Set(85, Value::Integer(299));
  Set(1952, Value::Integer(298));
  EXPECT_FALSE(ComputeBlankMass());
  EXPECT_EQ(Shown("Для расчёта массы заготовки вида 3 не сформирована формула 299"), 1);
  EXPECT_FALSE(ComputeMaterialNorm());
  EXPECT_EQ(
      Shown("Для расчёта нормы пархода материала заготовки вида 3 не сформирована формула 298"), 1);
  EXPECT_FALSE(FindInContexts(74));
  EXPECT_FALSE(FindInContexts(75));
}

// A field the editor did not fill (a database of another type) shows a text
// other than the plan's value: leaving it unchanged must not store that.
TEST_F(ComDataModelTest, OnlyAChangedTextIsStored) {
  Set(2000, Value::Text(W("Завод")));
  Set(73, Value::Real(2));
  ComDataModel m;
  m.Enter(2000, "");
  EXPECT_FALSE(m.Leave(2000, ""));
  EXPECT_EQ(FindInContexts(2000)->TextPart(), W("Завод"));
  m.Enter(73, "");
  EXPECT_FALSE(m.Leave(73, ""));
  EXPECT_NEAR(Real(73), 2, 1e-9);

  EXPECT_TRUE(m.Leave(2000, W("Цех 2")));
  EXPECT_EQ(FindInContexts(2000)->TextPart(), W("Цех 2"));
  // The changed text is the new reference: leaving it again stores nothing.
  RemoveConcept(2000);
  EXPECT_FALSE(m.Leave(2000, W("Цех 2")));
  EXPECT_FALSE(FindInContexts(2000));
  // A field never entered is never stored.
  EXPECT_FALSE(m.Leave(2032, "HB"));
  EXPECT_FALSE(FindInContexts(2032));
}

TEST_F(ComDataModelTest, BlankSizes) {
  std::vector<uint16_t> sizes;
  EXPECT_EQ(BlankSizeConcepts(sizes), 1020);
  EXPECT_EQ(Shown("Не определен код заготовки"), 1);
  Set(40, Value::Integer(3));
  Set(1953, Value::Integer(31));
  EXPECT_EQ(BlankSizeConcepts(sizes), 1021);
  EXPECT_EQ(Shown("Не определены коды понятий геометрических размеров заготовки"), 1);
  Set(1954, Value::Integer(33));
  Set(1955, Value::Integer(73));
  ASSERT_EQ(BlankSizeConcepts(sizes), 0);
  EXPECT_EQ(sizes, (std::vector<uint16_t>{31, 33, 73}));
  Set(31, Value::Real(40.5));
  EXPECT_EQ(BlankSizesText(), "40.500x0x0");
  Set(33, Value::Real(120));
  Set(73, Value::Real(2.25));
  EXPECT_EQ(BlankSizesText(), "40.500x120.000x2.250");
}

// Cancelling the selection returns the focus to the field: that is no new
// entry, and the selection does not open again.
TEST_F(ComDataModelTest, TheSelectionRunsOncePerEntryOfTheKindField) {
  ComDataModel m;
  EXPECT_TRUE(m.KindFieldEntered());
  EXPECT_FALSE(m.KindFieldEntered());
  m.KindFieldLeft();
  EXPECT_TRUE(m.KindFieldEntered());
  m.KindFieldLeft();
  Set(100, Value::Integer(1));
  EXPECT_FALSE(m.KindFieldEntered());
}

TEST_F(ComDataModelTest, NormingModeFallsBackToTheQuestionnaire) {
  EXPECT_EQ(CommonNormingMode(), Session().db.settings.normingMode);
  Set(1957, Value::Integer(1));
  EXPECT_EQ(CommonNormingMode(), 1);
}

}  // namespace
}  // namespace sovir::test
