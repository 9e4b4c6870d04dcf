// Transition concretization: the text scanner's markers, value markers with
// allowances, formulas and added concepts, substitutions, the part model's
// surface, and the frames an editor has loaded around the transition.
#include "engine/concretize.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/cp1251.h"
#include "plan/context.h"
#include "plan/partmodel.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/records_operations.h"
#include "refdb/records_tables.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

struct Entry {
  uint16_t code;
  Value value;
};

struct Expected {
  TokenKind kind;
  std::string text;  // UTF-8
};

std::vector<Expected> Markers(const std::string& utf8) {
  const std::string t = W(utf8);
  std::vector<Expected> out;
  for (const TextMarker& m : FindMarkers(t))
    out.push_back({m.kind, Cp1251ToUtf8(t.substr(m.offset, m.length))});
  return out;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.kind == b.kind && a.text == b.text;
}

constexpr TokenKind S = TokenKind::Substitution, V = TokenKind::Value;

TEST(TextScanner, FindsEveryKindOfMarker) {
  const struct {
    const char* text;
    std::vector<Expected> markers;
  } cases[] = {
      {"(25,T3,-K40,!)", {{V, "(25,T3,-K40,!"}}},  // the ")" stays text
      {"(25,X", {{V, "(25"}}},
      {"(25,", {{V, "(25"}}},
      {"(5,F", {{V, "(5"}}},       // an item needs its digits
      {"(5,-T3", {{V, "(5"}}},     // only K is subtracted
      {"(5,!,K3", {{V, "(5,!"}}},  // "!" ends the marker
      {"(5,f2,к3,Т4,t5,k6", {{V, "(5,f2,к3,Т4,t5,k6"}}},
      {"(5,Ф2", {{V, "(5"}}},  // F is Latin only
      {"(T3 (т3 (Т3,K1", {{V, "(T3"}, {V, "(т3"}, {V, "(Т3,K1"}}},
      {"(Tx (F3 (K3 (x (", {}},
      {"(A (a (А (а (AB", {{S, "(A"}, {S, "(a"}, {S, "(А"}, {S, "(а"}, {S, "(A"}}},
      {"М(5011х(5010 на (5012", {{V, "(5011"}, {V, "(5010"}, {V, "(5012"}}},
      {"твёрдость (141...(142 (A", {{V, "(141"}, {V, "(142"}, {S, "(A"}}},
      {"((5 x(A", {{V, "(5"}, {S, "(A"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Markers(c.text), c.markers) << c.text;

  // Tokens cover the text; blanks end a word, "(" starts a new token.
  const std::vector<TextToken> tokens = ScanText("ab  c(5,!)d");
  std::vector<std::pair<TokenKind, size_t>> got;
  for (const TextToken& t : tokens) got.push_back({t.kind, t.length});
  EXPECT_EQ(got, (std::vector<std::pair<TokenKind, size_t>>{{TokenKind::Word, 2},
                                                            {TokenKind::Blanks, 2},
                                                            {TokenKind::Word, 1},
                                                            {V, 4},
                                                            {TokenKind::Word, 2}}));
}

TEST(TextScanner, LaysWordsIntoLinesAndStopsAt255Markers) {
  const std::vector<TextMarker> m = FindMarkers("aaaa (5 bb x(7,!", 8);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(std::tuple(m[0].line, m[0].column, m[0].offset), std::tuple(0, size_t{5}, size_t{5}));
  EXPECT_EQ(std::tuple(m[1].line, m[1].column, m[1].offset), std::tuple(1, size_t{4}, size_t{12}));

  std::string many;
  for (int i = 0; i < 300; ++i) many += "(1 ";
  EXPECT_EQ(FindMarkers(many).size(), kMaxMarkers);
}

constexpr uint16_t kSize = 5001, kLength = 33, kDepth = 40, kNote = 26;

class ConcretizeTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    AddTextConcept(concepts::kTransitionText, 255, 40);
    AddConcept(concepts::kTransitionKey, 'K', 40);
    AddRealConcept(kSize, 0, 1e6, 40, 'O');
    AddRealConcept(kLength, 0, 1e6, 40);
    AddRealConcept(kDepth, 0, 1e6, 40);
    AddTextConcept(kNote, 40, 40);
    for (uint16_t c : {uint16_t{17}, uint16_t{110}, uint16_t{1998}})
      AddRealConcept(c, -1e6, 1e6, 40, 'O');
    for (uint16_t c : {uint16_t{117}, uint16_t{118}, uint16_t{1978}, uint16_t{1979}})
      AddIntConcept(c, 0, 100, 40);
    AddTextConcept(kSurfaceDesignationCode, 10, 40);
    // Allowance table 1 as the demo has it: columns by length, rows by size.
    PrtabHeading h;
    h.key = 1000;
    h.name.text = "T1";
    h.criteriaCount = 2;
    h.additional = {13, 1, kLength};
    h.main = {13, 1, kSize};
    Add(h);
    const std::vector<std::vector<double>> rows = {
        {0, 0, 120, 260}, {30, -0.21, 1.1, 1.2}, {50, -0.25, 1.2, 1.3}};
    int64_t key = h.key;
    for (const auto& r : rows) {
      std::vector<NumberPayload> cells;
      for (double v : r) cells.push_back(RealToNumber(v));
      Add(PrtabRow{++key, cells, {}});
    }
    AddCode(9, {1, 2, 3});  // a formula record too short to be one
    Transition(451, "", W("Вариант: насквозь"));
    Transition(452, "", W("на глубину (40"));
  }

  void Transition(int64_t key, const std::string& text1, const std::string& text2 = {}) {
    PhcontRecord r;
    r.key = key;
    r.text.text = text1;
    r.extraText.text = text2;
    Add(r);
  }

  void Open(bool automatic = false) {
    OpenDatabase();
    Session().options.autoConc = automatic ? 1 : 0;
    ASSERT_TRUE(OpenPlan(dir_ + "/", "P", false));
  }

  // A transition line with its text and key, and values of its own.
  PlanLine* Line(const std::string& utf8, int64_t key = 0, std::vector<Entry> values = {}) {
    ValueBlock b;
    InitBlock(b, kTransitionKind);
    AddEntry(b, concepts::kTransitionKey, Value::Long(key));
    AddEntry(b, concepts::kTransitionText, Value::Text(W(utf8)));
    for (const Entry& e : values) AddEntry(b, e.code, e.value);
    PlanLine* line = NewLine(kTransitionKind, 1, 0);
    AppendLine(line);
    WriteBackLine(line, b);
    return line;
  }
  static std::optional<Value> Written(PlanLine* line, uint16_t code) {
    ValueBlock b;
    EXPECT_TRUE(ReadLineBlock(line, b));
    return FindEntry(b, code);
  }
  static std::string TextOf(PlanLine* line) {
    std::optional<Value> v = Written(line, concepts::kTransitionText);
    return v ? Cp1251ToUtf8(AsText(*v)) : std::string();
  }
  int Inputs() const {
    int n = 0;
    for (const auto& s : dialogs_.shown) n += s.kind == ScriptedDialogs::Shown::Input;
    return n;
  }

  static Entry O(uint16_t code, double nominal, double upper = 0, double lower = 0,
                 const char* designation = "") {
    return {code, Value::Tolerance(RealToNumber(nominal), upper, lower, designation)};
  }
  static Entry R(uint16_t code, double v) { return {code, Value::Real(v)}; }
  static Entry C(uint16_t code, const std::string& utf8) { return {code, Value::Text(W(utf8))}; }
};

TEST_F(ConcretizeTest, ValueMarkersTakeSizesAllowancesAndConcepts) {
  Open();
  const struct {
    const char* text;
    std::vector<Entry> values;
    const char* result;
  } cases[] = {
      // The allowance of the size's row and the length's column, with its tolerance.
      {"Точить (5001,T1 на длину (40)",
       {O(kSize, 45, 0.1, -0.1), R(kLength, 100), R(kDepth, 70)},
       "Точить 46.2[-0.25] на длину 70)"},
      {"Точить (5001,! на (5001",
       {O(kSize, 30, 0.015, 0.002, "k6")},
       "Точить 30[+0.002+0.015] на 30[+0.002+0.015]"},
      {"Припуск (T1", {O(kSize, 20), R(kLength, 200)}, "Припуск 1.2[-0.21]"},
      {"(40,K33 (40,-K33", {R(kDepth, 70), R(kLength, 5)}, "75 65"},
      {"Примечание: (26,T1", {C(kNote, "как есть")}, "Примечание: как есть"},
      // A value that itself looks like a marker is not scanned again.
      {"Размер (26 и (40", {C(kNote, "(5 мм"), R(kDepth, 7)}, "Размер (5 мм и 7"},
  };
  for (const auto& c : cases) {
    dialogs_.answers = {Answer::Yes};
    PlanLine* line = Line(c.text, 0, c.values);
    EXPECT_EQ(ConcretizeTransition(line), kConcretized) << c.text;
    EXPECT_EQ(TextOf(line), c.result);
  }
  EXPECT_EQ(Inputs(), 0);
  EXPECT_EQ(ProtocolErrors(1045), 0);
}

TEST_F(ConcretizeTest, BaseValueAndAllowanceAreStoredWithTheTransition) {
  Open();
  dialogs_.answers = {Answer::Yes};
  PlanLine* line = Line("(5001,T1 (40", 0, {O(kSize, 45), R(kLength, 100), R(kDepth, 3)});
  ASSERT_EQ(ConcretizeTransition(line), kConcretized);
  std::optional<Value> base = Written(line, 110), allowance = Written(line, 17);
  ASSERT_TRUE(base && allowance);
  EXPECT_EQ(base->Letter(), 'O');
  EXPECT_EQ(ValueToText(*base), "45");  // the later marker without T leaves it
  EXPECT_EQ(ValueToText(*allowance), W("1.2[-0.25]"));
}

TEST_F(ConcretizeTest, FailedValuesLeaveTheOldTextAndAreReported) {
  Open();
  const struct {
    const char* text;
    std::vector<std::optional<std::string>> entered;  // 1998 and others
    int result;
    int message;
  } cases[] = {
      {"(5001,F9", {}, kConcretizeValueFailed, 1049},              // a damaged formula
      {"(5001,F77", {}, kConcretizeValueFailed, 1008},             // no formula
      {"(5001,T1", {std::nullopt}, kConcretizeValueFailed, 1045},  // beyond every row, declined
      {"(5001,T7", {std::nullopt}, kConcretizeValueFailed, 1043},  // no table
      {"(5001 (40", {std::nullopt}, kConcretizeCancel, 0},         // 40 asked, declined
  };
  for (const auto& c : cases) {
    dialogs_.values.assign(c.entered.begin(), c.entered.end());
    dialogs_.answers = {Answer::Yes};
    PlanLine* line = Line(c.text, 0, {O(kSize, 80), R(kLength, 100)});
    const int frames = FrameCount();
    const size_t boxes = ErrorBoxCodes().size();
    const int reported = c.message ? ProtocolErrors(c.message) : 0;
    EXPECT_EQ(ConcretizeTransition(line), c.result) << c.text;
    EXPECT_EQ(TextOf(line), c.text);
    if (c.message) {
      EXPECT_GT(ProtocolErrors(c.message), reported) << c.text;
    }
    if (c.result == kConcretizeValueFailed) {
      ASSERT_GT(ErrorBoxCodes().size(), boxes);
      EXPECT_EQ(ErrorBoxCodes().back(), 1170);
    }
    EXPECT_EQ(FrameCount(), frames) << c.text;  // the transition's frame is gone
  }
  EXPECT_EQ(ProtocolErrors(1049), 1);

  // The marker alone: a failed formula is not computed, whatever the base.
  PushContext(kTransitionKind, nullptr);
  ASSERT_TRUE(StoreConcept(kSize, Value::Real(80)));
  ASSERT_TRUE(StoreConcept(kLength, Value::Real(100)));
  Value v;
  bool tolerance = true;
  EXPECT_EQ(ComputeMarker("5001,F9", v, tolerance), 7);
  // An allowance entered by hand when the table has none.
  dialogs_.values = {std::string("2")};
  EXPECT_EQ(ComputeMarker("5001,T1", v, tolerance), 1);
  EXPECT_EQ(ValueToText(v), "82");
  EXPECT_FALSE(FindInContexts(1998));
  EXPECT_EQ(ValueToText(*FindInContexts(110)), "80");
}

TEST_F(ConcretizeTest, SubstitutionsAreChosenAndRecorded) {
  Transition(500, W("Сверлить (A (A#451#452#999*33"));
  Open();
  dialogs_.choices = {1, 0};
  dialogs_.answers = {Answer::Yes};
  // The text copied whole from the record: the appendices do not stay.
  PlanLine* line = Line("Сверлить (A (A#451#452#999*33", 500, {R(kDepth, 12)});
  dialogs_.values = {std::string("150")};  // 33, requested by the record
  ASSERT_EQ(ConcretizeTransition(line), kConcretized);
  EXPECT_EQ(TextOf(line), "Сверлить на глубину 12 Вариант: насквозь");
  EXPECT_EQ(AsInteger(*Written(line, 117)), 2);
  EXPECT_EQ(AsInteger(*Written(line, 118)), 1);
  EXPECT_EQ(ProtocolErrors(1171), 2);  // key 999, once per list
  EXPECT_EQ(ValueToText(*Written(line, kLength)), "150");

  std::string templ;
  ASSERT_TRUE(TransitionTemplate(500, templ));
  EXPECT_EQ(Cp1251ToUtf8(templ), "Сверлить (A (A");

  // Cancelling the choice keeps the old text.
  PlanLine* other = Line("Сверлить (A#451", 0);
  dialogs_.choices = {std::nullopt};
  EXPECT_EQ(ConcretizeTransition(other), kConcretizeCancel);
  EXPECT_EQ(TextOf(other), "Сверлить (A#451");
}

TEST_F(ConcretizeTest, AutomaticConcretizationWorksOnASurfaceOfThePartModel) {
  Open(true);
  NewSurface(W("А"));
  SetSurfaceValue(kSize, Value::Tolerance(RealToNumber(30), 0.015, 0.002, "k6"));
  CloseSurface();
  CommitSurfaces();
  PlanLine* line = Line("Точить (2067 в размер (5001,!", 0);
  dialogs_.values = {std::string(" "), W("А")};  // an empty designation first
  dialogs_.answers = {Answer::Yes};
  ASSERT_EQ(ConcretizeLine(line), kConcretized);
  EXPECT_EQ(TextOf(line), "Точить А в размер 30[+0.002+0.015]");
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1041});
  EXPECT_TRUE(PartModel().selected);

  // Declining the surface ends it all; a new surface is not kept.
  PlanLine* other = Line("Точить (5001", 0);
  RemoveConcept(kSurfaceDesignationCode);
  CloseSurface();
  dialogs_.values = {std::nullopt};
  EXPECT_EQ(ConcretizeLine(other), kConcretizeCancel);
  EXPECT_EQ(TextOf(other), "Точить (5001");
}

TEST_F(ConcretizeTest, AnEditorsFramesStayAroundTheTransition) {
  Open();
  PlanLine* line = Line("Точить (40", 0);
  ASSERT_NE(LoadLineContext(line), kNoFrame);  // the editor's working line
  StoreConceptAt(kDepth, Value::Real(5), kTransitionKind);
  const int frames = FrameCount();

  dialogs_.answers = {Answer::No};
  EXPECT_EQ(ConcretizeTransition(line), kConcretizeCancel);
  EXPECT_EQ(FrameCount(), frames);
  EXPECT_EQ(Cp1251ToUtf8(AsText(*FindInLevel(concepts::kTransitionText, 40))), "Точить (40");

  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(ConcretizeTransition(line), kConcretized);
  EXPECT_EQ(FrameCount(), frames);
  EXPECT_EQ(FrameOfLine(line), TopFrame());
  EXPECT_EQ(Cp1251ToUtf8(AsText(*FindInLevel(concepts::kTransitionText, 40))), "Точить 5");

  // No markers: the editor is told 5 and nothing is shown or asked here.
  const size_t shown = dialogs_.shown.size();
  EXPECT_EQ(ConcretizeTransition(line), kNothingToConcretize);
  EXPECT_EQ(dialogs_.shown.size(), shown);
  EXPECT_EQ(FrameOfLine(line), TopFrame());
}

TEST_F(ConcretizeTest, ALineWithoutMarkersOffersTheDatabaseText) {
  Transition(600, W("Точить (40*33"));
  Open();
  PlanLine* line = Line("Точить 5", 600);
  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(ConcretizeLine(line), kNothingToConcretize);
  int infos = 0, questions = 0;
  for (const auto& s : dialogs_.shown) {
    infos += s.kind == ScriptedDialogs::Shown::Info;
    questions += s.kind == ScriptedDialogs::Shown::Question;
  }
  EXPECT_EQ(std::pair(infos, questions), std::pair(1, 1));
  EXPECT_EQ(TextOf(line), "Точить (40");
}

}  // namespace
}  // namespace sovir::test
