// Blank and material selection: the cascading lists, the value markers of a
// material's name, and what a choice writes into the part's common data.
#include "engine/material.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/regimes.h"
#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/context.h"
#include "refdb/concept_codes.h"
#include "refdb/records_equipment.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

// These codes serve both as characteristics and as markers: names below contain "(2001" and
// "(5103".
constexpr uint16_t kWidth = 2001, kThickness = 5103, kDensity = 5105;

// Converts each row's text to UTF-8 so it can be compared with literals.
std::vector<std::string> Texts(const std::vector<MaterialListRow>& rows) {
  std::vector<std::string> out;
  for (const MaterialListRow& r : rows) out.push_back(Cp1251ToUtf8(r.text));
  return out;
}

std::string LevelText(uint16_t code) {
  std::optional<Value> v = FindInLevel(code, kPartDataKind);
  return v ? Cp1251ToUtf8(AsText(*v)) : "<none>";
}

class MaterialTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    // Concept 40 receives the blank kind code, as the check of the value 303 below shows.
    for (uint16_t c : {concepts::kMaterialKindCode, uint16_t{40}, concepts::kGradeCode})
      AddIntConcept(c, 0, 9999, 10);
    // Registered with type K; the full material code is read back with AsLong.
    AddConcept(concepts::kMaterialCode, 'K', 10);
    for (uint16_t c : {concepts::kMaterialText, concepts::kMaterialKind, concepts::kBlankProfile,
                       uint16_t{2018}})
      AddTextConcept(c, 255, 10);
    AddRealConcept(kWidth, 0, 1e4, 10);
    AddRealConcept(kThickness, 0, 1e4, 10);
    AddRealConcept(kDensity, 0, 1e5, 10);
    // Present before a choice so the tests can see a new choice clear it.
    AddIntConcept(7, 0, 100, 10);  // an entry of the common data before a choice

    Material(100, "Сталь углеродистая");
    // Kind 110 has no blank kinds under it, which makes ListBlankKinds(110) report an error.
    Material(110, "Чугун серый");  // a kind without materials
    Material(301, "Прокат круглый");
    Material(303, "Прокат листовой", {{kWidth, Value::Real(1), {}}});
    // Blank kind 310 has no grades, so ListGrades(100, 310) is empty.
    Material(310, "Поковка");  // a blank kind without materials
    Material(2003, "Ст3сп");
    // The listed text stops before "#". The "(2001" marker is asked for, and the density
    // characteristic is written on choice.
    Material(1003032003, "Лист (2001x1000 / Ст3сп#кронштейны", {{kDensity, Value::Real(7.85), {}}});
    // Five markers alternating 5103 and 2001, used to show how many are asked.
    Material(1003012003, "Круг (5103 (2001 (5103 (2001 (5103");
    // Every record is added before the database opens. The part-data context pushed next is the
    // level that choices write into.
    OpenDatabase();
    PushContext(kPartDataKind, nullptr);
  }

  void Material(int64_t key, const std::string& utf8Name,
                std::vector<CharacteristicEntry> characteristics = {}) {
    MaterialRecord r;
    r.key = key;
    r.name.text = W(utf8Name);
    r.characteristics = std::move(characteristics);
    Add(r);
  }

  // The common data after a choice of the sheet with width 2.
  ShownMaterial ChooseSheet() {
    // The single marker of the sheet is answered with "2".
    ScriptedMaterialChooser ui(1003032003, {"2"});
    EXPECT_TRUE(ChooseMaterial(ui, {}));
    // Packs the three texts written by the choice as the shown state, which later calls compare
    // against.
    return {AsText(*FindInLevel(concepts::kMaterialKind, kPartDataKind)),
            AsText(*FindInLevel(concepts::kBlankProfile, kPartDataKind)),
            AsText(*FindInLevel(concepts::kMaterialText, kPartDataKind))};
  }
};

TEST_F(MaterialTest, ListsCascadeByKindAndBlank) {
  EXPECT_EQ(Texts(ListMaterialKinds()),
            (std::vector<std::string>{"100 - Сталь углеродистая", "110 - Чугун серый"}));
  EXPECT_EQ(Texts(ListBlankKinds(100)),
            (std::vector<std::string>{"301 - Прокат круглый", "303 - Прокат листовой"}));
  // The listed grade text ends where the name's "#" begins.
  EXPECT_EQ(Texts(ListGrades(100, 303)),
            (std::vector<std::string>{"2003 - Лист (2001x1000 / Ст3сп"}));
  EXPECT_TRUE(ListGrades(100, 310).empty());
  // The first listing raised no error, so the count of 1 below comes from kind 110 alone.
  EXPECT_EQ(ProtocolErrors(kNoBlankKinds), 0);

  EXPECT_TRUE(ListBlankKinds(110).empty());
  EXPECT_EQ(ProtocolErrors(kNoBlankKinds), 1);
  ASSERT_FALSE(dialogs_.shown.empty());
  EXPECT_EQ(Cp1251ToUtf8(dialogs_.shown.back().text),
            "1017 -- Для вида материалов с кодом 110 нет ни одного вида заготовки");
}

TEST_F(MaterialTest, MarkersAreAskedInTurnAndFilled) {
  // The sheet: Лист and the blank before the field, x1000 after it.
  ScriptedMaterialChooser ui(1003032003, {"2"});
  ASSERT_TRUE(ChooseMaterial(ui, {}));
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0].code, kWidth);
  // before is the name up to the marker. after is the rest with the marker removed and the "#"
  // part dropped.
  EXPECT_EQ(Cp1251ToUtf8(ui.prompts[0].before), "Лист ");
  EXPECT_EQ(Cp1251ToUtf8(ui.prompts[0].after), "x1000 / Ст3сп");
  // The marker is replaced by the entered value.
  EXPECT_EQ(LevelText(concepts::kMaterialText), "Лист 2x1000 / Ст3сп");
  EXPECT_EQ(AsInteger(*FindInLevel(kWidth, kPartDataKind)), 2);

  // Five markers: four asked, each showing the values entered before it.
  std::optional<MaterialChoice> c = ChoiceOfMaterial(1003012003, {"1", "7", "8", "9"});
  ASSERT_TRUE(c);
  EXPECT_EQ(Cp1251ToUtf8(c->name), "Круг 1 7 8 9 (5103");
  ASSERT_EQ(c->markers.size(), 4u);
  EXPECT_EQ(c->markers[1].code, kWidth);
  // Five answers are supplied, but four prompts use only four of them.
  ScriptedMaterialChooser four(1003012003, {"1", "2", "3", "4", "5"});
  ASSERT_TRUE(ChooseMaterial(four, {}));
  ASSERT_EQ(four.prompts.size(), 4u);
  // Each prompt's before text already shows the values entered for the earlier markers.
  EXPECT_EQ(Cp1251ToUtf8(four.prompts[3].before), "Круг 1 2 3 ");

  // Markers of a text: "(" directly followed by digits up to 65535.
  const std::string text = "a(12 (x (65536 ( 3 (0 (65535)";
  std::vector<std::pair<size_t, uint16_t>> found;
  for (const MaterialMarker& m : FindMaterialMarkers(text)) found.push_back({m.offset, m.code});
  EXPECT_EQ(found, (std::vector<std::pair<size_t, uint16_t>>{{1, 12}, {22, 65535}}));
}

TEST_F(MaterialTest, CancelledOrInvalidMarkerWritesNothing) {
  ScriptedMaterialChooser cancelled(1003032003, {});
  // No answer to the one prompt cancels the choice.
  EXPECT_FALSE(ChooseMaterial(cancelled, {}));
  EXPECT_EQ(cancelled.prompts.size(), 1u);
  ScriptedMaterialChooser invalid(1003032003, {"широкий"});  // not a number for R
  EXPECT_FALSE(ChooseMaterial(invalid, {}));
  // Neither the cancel nor the bad number leaves any entry or protocol line, so nothing is written
  // part way.
  EXPECT_EQ(FrameBlock(FindContext(kPartDataKind)).Entries().size(), 0u);
  EXPECT_TRUE(protocol_.empty());
}

TEST_F(MaterialTest, NewChoiceClearsTheCommonDataAndWritesEverything) {
  // Stored first so the choice can be seen to clear it.
  StoreConceptAt(7, Value::Integer(3), kPartDataKind);
  ChooseSheet();
  EXPECT_FALSE(FindInLevel(7, kPartDataKind));
  EXPECT_EQ(AsInteger(*FindInLevel(concepts::kMaterialKindCode, kPartDataKind)), 100);
  EXPECT_EQ(AsInteger(*FindInLevel(40, kPartDataKind)), 303);
  EXPECT_EQ(AsInteger(*FindInLevel(concepts::kGradeCode, kPartDataKind)), 2003);
  EXPECT_EQ(AsLong(*FindInLevel(concepts::kMaterialCode, kPartDataKind)), 1003032003);
  EXPECT_EQ(LevelText(concepts::kMaterialKind), "Сталь углеродистая");
  EXPECT_EQ(LevelText(concepts::kBlankProfile), "Прокат листовой");
  EXPECT_EQ(LevelText(2018), "Ст3сп");
  // Density comes from the grade record's characteristic.
  EXPECT_NEAR(RealOf(*FindInLevel(kDensity, kPartDataKind)), 7.85, 1e-9);
  // The blank kind's characteristic 2001 = 1 gives way to the marker's 2.
  EXPECT_EQ(AsInteger(*FindInLevel(kWidth, kPartDataKind)), 2);
  ASSERT_EQ(protocol_.size(), 1u);
  EXPECT_NE(protocol_[0].find("Выбрана новая заготовка/материал. Вид материала: 100; "
                              "Вид заготовки: 303; Сортамент: 2003"),
            std::string::npos)
      << protocol_[0];
}

TEST_F(MaterialTest, SameChoiceAgainKeepsTheCommonData) {
  const ShownMaterial shown = ChooseSheet();
  // The entry and the protocol are reset after the first choice, so the checks see only the second
  // pass.
  StoreConceptAt(7, Value::Integer(3), kPartDataKind);
  protocol_.clear();

  // The window opens on the common data and is accepted as it stands.
  const MaterialFields pre = PreselectMaterial(shown);
  EXPECT_EQ(Cp1251ToUtf8(pre.kindText), "100 - Сталь углеродистая");
  EXPECT_EQ(Cp1251ToUtf8(pre.blankText), "303 - Прокат листовой");
  EXPECT_EQ(Cp1251ToUtf8(pre.gradeText), "Лист 2x1000 / Ст3сп");
  // Fields resolved unchanged from the preselection give the same choice. Writing it keeps concept
  // 7 and logs nothing.
  MaterialChoice same = ResolveMaterialFields(pre, pre);
  EXPECT_FALSE(IsNewMaterialChoice(same, shown));
  WriteMaterialChoice(same, shown);
  EXPECT_TRUE(FindInLevel(7, kPartDataKind));
  EXPECT_TRUE(protocol_.empty());

  // Choosing the listed sheet again fills its marker anew: a new choice.
  ScriptedMaterialChooser again(1003032003, {"3"});
  ASSERT_TRUE(ChooseMaterial(again, shown));
  EXPECT_FALSE(FindInLevel(7, kPartDataKind));
  EXPECT_EQ(LevelText(concepts::kMaterialText), "Лист 3x1000 / Ст3сп");
}

TEST_F(MaterialTest, CodesMissingFromTheDictionariesTakeTheWindowsTexts) {
  // Codes 150 and 2999 are in no dictionary, while 303 is, so only the kind and grade errors are
  // expected.
  MaterialChoice c;
  c.kind = 150;
  c.blank = 303;
  c.grade = 2999;
  c.name = W("Пруток Б");
  c.kindText = W("150 - Бронза");
  c.blankText = W("303 - Прокат листовой");
  c.gradeText = W("Пруток Б");
  // The kind text loses its "150 - " prefix, and the grade text is used whole. With no combined
  // record, the material code is 0.
  WriteMaterialChoice(c, {});
  EXPECT_EQ(LevelText(concepts::kMaterialKind), "Бронза");
  EXPECT_EQ(LevelText(concepts::kBlankProfile), "Прокат листовой");
  EXPECT_EQ(LevelText(2018), "Пруток Б");
  EXPECT_EQ(ProtocolErrors(kMissingMaterialKind), 1);
  EXPECT_EQ(ProtocolErrors(kMissingBlankKind), 0);
  EXPECT_EQ(ProtocolErrors(kMissingGrade), 1);
  EXPECT_EQ(AsLong(*FindInLevel(concepts::kMaterialCode, kPartDataKind)), 0);

  // A kind code in another dictionary's range is not found there either;
  // code 0 takes the text without a message.
  c.kind = 2003;
  c.grade = 0;
  c.kindText = W("2003 - Ст3сп");
  WriteMaterialChoice(c, {});
  EXPECT_EQ(LevelText(concepts::kMaterialKind), "Ст3сп");
  EXPECT_EQ(ProtocolErrors(kMissingMaterialKind), 2);
  EXPECT_EQ(ProtocolErrors(kMissingGrade), 1);
}

}  // namespace
}  // namespace sovir::test
