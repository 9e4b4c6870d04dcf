// The main editor's line editors without their panels: the fields each line
// gets by norming mode, what they show, what they refuse, and what an
// accepted panel stores in which block.
#include "workstation/core/lineedit_model.h"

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
#include "workstation/core/mainedit_model.h"

namespace sovir::test {
namespace {

using Entries = std::vector<std::pair<uint16_t, Value>>;

class LineEditModelTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/plans/", "P", false));
    op_ = AddLine(kOperationKind, {{80, I(2)},
                                   {81, I(1)},
                                   {714, I(3)},
                                   {1961, I(5)},
                                   {102, I(4110)},
                                   {2040, T("Токарная")},
                                   {2041, T("")},
                                   {82, I(3)},
                                   {271, Value::Real(1.12)},
                                   {279, Value::Real(4.5)}});
    second_ = AddLine(kEquipmentKind, {{2045, T("16К20")}, {2046, T("Станок")}});
    transition_ = AddLine(kTransitionKind, {{2056, T("Точить")},
                                            {103, Value::Long(102)},
                                            {94, Value::Real(60)},
                                            {286, Value::Real(0.2)}});
    regime_ = AddLine(kRegimeKind, {{290, I(1)}, {62, Value::Real(0.3)}, {63, Value::Real(800)}});
    AddLine(kOperationEndKind, {});
    SavePlan();
  }

  static Value T(const char* utf8) { return Value::Text(W(utf8)); }
  static Value I(int32_t v) { return Value::Integer(v); }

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
  // The display line with the code in a main editor built afresh.
  TFullListItem Item(uint8_t code) {
    MainEditModel main;
    main.Build();
    for (const TFullListItem& i : main.Items())
      if (i.code == code) return i;
    ADD_FAILURE() << "no line " << int(code);
    return {};
  }
  static std::vector<std::string> Names(const LineEditModel& m) {
    std::vector<std::string> out;
    for (const LineField& f : m.Fields()) out.push_back(f.name);
    return out;
  }
  static std::vector<std::string> Shown(const LineEditModel& m) {
    std::vector<std::string> out;
    for (const LineField& f : m.Fields()) out.push_back(Cp1251ToUtf8(f.shown));
    return out;
  }
  static std::optional<Value> Entry(PlanLine* line, uint16_t code) {
    ValueBlock b;
    EXPECT_TRUE(ReadLineBlock(line, b));
    return FindEntry(b, code);
  }

  PlanLine *op_ = nullptr, *second_ = nullptr, *transition_ = nullptr, *regime_ = nullptr;
};

TEST_F(LineEditModelTest, PanelsHaveTheirFieldsByNormingMode) {
  LineEditModel m;
  struct Case {
    uint8_t code;
    bool times;
    int mode;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {kCodeOperation, false, 2, {"NcEdit", "NuEdit", "NrmEdit", "ProgEdit"}},
      {kCodeDocument, false, 2, {"ObDokEdit", "RegNEdit"}},
      {kCodeEquipment, false, 2, {"ObCodeEdit", "SogEdit", "VidTEdit", "TvMinEdit", "TvMaxEdit"}},
      {kCodeNorms,
       false,
       1,
       {"CMEdit", "KProfEdit", "RREdit", "UtEdit", "KREdit", "KoidEdit", "EnEdit", "OpEdit",
        "KshtEdit", "TnzEdit", "TshtEdit"}},
      {kCodeNorms,
       false,
       2,
       {"CMEdit", "KProfEdit", "RREdit", "UtEdit", "KREdit", "KoidEdit", "EnEdit", "OpEdit",
        "KshtEdit", "TnzEdit", "TshtEdit", "Add2Edit", "Add3Edit"}},
      {kCodeRegimes,
       false,
       1,
       {"PiEdit", "SizeEdit", "LEdit", "TEdit", "IEdit", "SEdit", "NEdit", "VEdit"}},
      {kCodeRegimes,
       false,
       2,
       {"PiEdit", "SizeEdit", "LEdit", "TEdit", "IEdit", "SEdit", "NEdit", "VEdit", "TvEdit",
        "ToEdit"}},
      {kCodeTransition, true, 2, {"T1Edit", "T2Edit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code) * 10 + c.mode);
    ASSERT_TRUE(m.Open(Item(c.code), c.times, c.mode));
    EXPECT_EQ(Names(m), c.names);
  }
  EXPECT_FALSE(m.Open(Item(kCodeTransition), false, 2));  // an О line's text is another editor's
  ASSERT_TRUE(m.Open(Item(kCodeTransition), true, 1));
  EXPECT_EQ(Cp1251ToUtf8(m.Fields()[1].label), "Тнш");
  EXPECT_EQ(m.Fields()[1].code, 283);
}

TEST_F(LineEditModelTest, ValuesAreShownAsTheLineMeansThem) {
  LineEditModel m;
  ASSERT_TRUE(m.Open(Item(kCodeOperation), false, 2));
  EXPECT_EQ(Shown(m), (std::vector<std::string>{"2", "1", "3", ""}));
  ASSERT_TRUE(m.Accept({"9999", "99", "99", ""}));
  // "No shop" is shown empty, in the panel and on the line.
  ASSERT_TRUE(m.Open(Item(kCodeOperation), false, 2));
  EXPECT_EQ(Shown(m), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(Item(kCodeOperation).text.substr(0, 4), "    ");

  ASSERT_TRUE(m.Open(Item(kCodeNorms), false, 2));
  const std::vector<std::string> shown = Shown(m);
  EXPECT_EQ(shown[2], "3");     // the grade
  EXPECT_EQ(shown[10], "4.5");  // Тшт, to four decimals
  EXPECT_EQ(shown[11], "");     // no То
  ASSERT_TRUE(m.Open(Item(kCodeRegimes), false, 2));
  EXPECT_EQ(Shown(m)[0], "1");
  EXPECT_EQ(Shown(m)[1], "60");  // D of the transition
  EXPECT_EQ(Shown(m)[8], "0.2");
}

TEST_F(LineEditModelTest, AcceptStoresChangedFieldsWhereTheyBelong) {
  LineEditModel m;
  // A cleared workshop stores 0 and the line shows "0000"; only the place
  // leads to the equipment question, and only for an operation with a code.
  ASSERT_TRUE(m.Open(Item(kCodeOperation), false, 2));
  ASSERT_TRUE(m.Accept({"", "1", "3", W("ПР-1")}));
  EXPECT_TRUE(m.PlaceChanged());
  EXPECT_EQ(AsInteger(*Entry(op_, 80)), 0);
  EXPECT_EQ(Item(kCodeOperation).text.substr(0, 4), "0000");
  ASSERT_TRUE(m.Open(Item(kCodeOperation), false, 2));
  ASSERT_TRUE(m.Accept({"0", "1", "3", W("ПР-2")}));
  EXPECT_FALSE(m.PlaceChanged());
  EXPECT_EQ(Cp1251ToUtf8(AsText(*Entry(op_, 2041))), "ПР-2");

  // Р: the regime line's values, but D or B into the transition.
  ASSERT_TRUE(m.Open(Item(kCodeRegimes), false, 2));
  std::vector<std::string> texts = Shown(m);
  texts[1] = "62.5";
  texts[5] = "0.25";
  ASSERT_TRUE(m.Accept(texts));
  EXPECT_TRUE(m.Changed());
  EXPECT_NEAR(NumberToReal(Entry(transition_, 94)->NumberPart()), 62.5, 1e-9);
  EXPECT_NEAR(NumberToReal(Entry(regime_, 62)->NumberPart()), 0.25, 1e-9);
  EXPECT_FALSE(Entry(regime_, 94));
  // Ctrl+F5: an emptied time has no value.
  ASSERT_TRUE(m.Open(Item(kCodeTransition), true, 2));
  ASSERT_TRUE(m.Accept({"", "0.75"}));
  EXPECT_FALSE(Entry(transition_, 286));
  EXPECT_NEAR(NumberToReal(Entry(transition_, 285)->NumberPart()), 0.75, 1e-9);

  // Е: the operation header's values (the second line has none of them).
  ASSERT_TRUE(m.Open(Item(kCodeNorms), false, 2));
  texts = Shown(m);
  texts[2] = "4";
  ASSERT_TRUE(m.Accept(texts));
  EXPECT_EQ(AsInteger(*Entry(op_, 82)), 4);
  EXPECT_FALSE(Entry(second_, 82));

  // Nothing changed: nothing written.
  const uint32_t before = op_->position;
  ASSERT_TRUE(m.Open(Item(kCodeDocument), false, 2));
  ASSERT_TRUE(m.Accept(Shown(m)));
  EXPECT_FALSE(m.Changed());
  EXPECT_EQ(op_->position, before);
}

TEST_F(LineEditModelTest, OutOfRangeTextsAreRefusedAndNothingIsStored) {
  LineEditModel m;
  ASSERT_TRUE(m.Open(Item(kCodeTransition), true, 1));
  EXPECT_FALSE(m.Valid(1, "1000"));  // Тнш above 999.9999
  EXPECT_TRUE(m.Valid(1, "999.9999"));
  EXPECT_TRUE(m.Valid(1, ""));
  EXPECT_FALSE(m.Accept({"0.5", "1000"}));
  EXPECT_NEAR(NumberToReal(Entry(transition_, 286)->NumberPart()), 0.2, 1e-9);

  ASSERT_TRUE(m.Open(Item(kCodeOperation), false, 2));
  EXPECT_FALSE(m.Valid(0, "10000"));
  EXPECT_FALSE(m.Valid(1, "1.5"));
  EXPECT_EQ(m.FirstInvalid({"2", "100", "3", ""}), std::optional<size_t>(1));
}

}  // namespace
}  // namespace sovir::test
