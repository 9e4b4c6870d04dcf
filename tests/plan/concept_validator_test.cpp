// The validator a concept's value field gets: by the concept's type and
// limits, a strict value list before the type, none for text, and the
// missing description reported like every lookup.
#include "plan/concept_validator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "refdb/concepts.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

constexpr uint16_t kCount = 201;         // I 1..100
constexpr uint16_t kKey = 202;           // K 10..20
constexpr uint16_t kLength = 203;        // R 0.5..2.5
constexpr uint16_t kSize = 204;          // O 1..100
constexpr uint16_t kName = 205;          // C
constexpr uint16_t kStrict = 206;        // I 1..100, strict list 10, 20
constexpr uint16_t kOffered = 207;       // I 1..100, list 10, 20 only offered
constexpr uint16_t kStrictNoList = 208;  // I 1..100, strict, list mark without records
constexpr uint16_t kStrictText = 209;    // C, strict list
constexpr uint16_t kUnknown = 4321;

class ConceptValidatorTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    AddIntConcept(kCount, 1, 100);
    ConseptRecord& key = AddConcept(kKey, 'K');
    key.minLong = 10;
    key.maxLong = 20;
    AddRealConcept(kLength, 0.5, 2.5);
    AddRealConcept(kSize, 1, 100, 0, 'O');
    AddTextConcept(kName, 40);
    WithList(AddIntConcept(kStrict, 1, 100), 0);
    WithList(AddIntConcept(kOffered, 1, 100), 1);
    AddIntConcept(kStrictNoList, 1, 100).list = 2;
    WithList(AddTextConcept(kStrictText, 40), 0);
    for (uint16_t code : {kStrict, kOffered}) {
      AddEntry(code, 0, Value::Integer(10), "десять");
      AddEntry(code, 1, Value::Integer(20), "двадцать");
    }
    AddEntry(kStrictText, 0, Value::Text(W("Сталь 45")), "");
    OpenDatabase();
  }

  static void WithList(ConseptRecord& r, uint8_t strictness) {
    r.list = 2;
    r.strictness = strictness;
  }

  void AddEntry(uint16_t code, int position, const Value& v, const std::string& comment) {
    ConsvalRecord r;
    r.key = int64_t{code} * 1000 + position;
    r.value = v;
    if (!comment.empty()) r.comment = W(comment);
    Add(r);
  }
};

struct Case {
  uint16_t code;
  std::string text;  // UTF-8
  bool valid;
};

TEST_F(ConceptValidatorTest, ChosenByListAndType) {
  const std::vector<Case> cases = {
      {kCount, "1", true},
      {kCount, "100", true},
      {kCount, "0", false},
      {kCount, "7.5", false},
      {kCount, "", false},
      {kKey, "15", true},
      {kKey, "20.4", true},
      {kKey, "20.6", false},
      {kLength, "1 1/2", true},
      {kLength, "3", false},
      {kSize, "25H7", true},
      {kSize, "25j6", false},
      {kSize, "200", false},
      {kSize, "40", true},
      {kStrict, "20", true},
      {kStrict, "20 | двадцать", true},
      {kStrict, "15", false},
      {kOffered, "15", true},
      {kOffered, "101", false},
      {kStrictNoList, "15", true},
      {kStrictText, "Сталь 45", true},
      {kStrictText, "Сталь 40", false},
      {kTechnicalConcept, "0", true},
      {kTechnicalConcept, "-1", false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<TValidator> v = ValidatorForConcept(c.code);
    ASSERT_NE(v, nullptr) << c.code;
    EXPECT_EQ(v->IsValid(W(c.text)), c.valid) << c.code << " \"" << c.text << "\"";
  }
  EXPECT_TRUE(ErrorBoxCodes().empty());
}

TEST_F(ConceptValidatorTest, TextWithoutStrictListHasNone) {
  EXPECT_EQ(ValidatorForConcept(kName), nullptr);
  EXPECT_TRUE(ErrorBoxCodes().empty());
}

TEST_F(ConceptValidatorTest, ACodeWithoutDescriptionIsReported) {
  EXPECT_THROW(ValidatorForConcept(kUnknown), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1000});
}

}  // namespace
}  // namespace sovir::test
