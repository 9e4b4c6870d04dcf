#include "plan/context.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/recordfile.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

constexpr uint16_t kCount = 101;        // I, 0..100
constexpr uint16_t kLength = 102;       // R
constexpr uint16_t kShort = 103;        // C, at most 5 characters
constexpr uint16_t kOpNumber = 104;     // I, home level 20
constexpr uint16_t kLong = 105;         // K
constexpr uint16_t kSize = 106;         // O, 0..10
constexpr uint16_t kText = 107;         // C, at most 254 characters
constexpr uint16_t kSpindle = 108;      // I, home level 30
constexpr uint16_t kUnknown = 4321;     // no description
constexpr uint16_t kFirstCached = 500;  // 500..564: I concepts for the cache

class ContextTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    AddIntConcept(kCount, 0, 100);
    AddRealConcept(kLength, -1e6, 1e6);
    AddTextConcept(kShort, 5);
    AddIntConcept(kOpNumber, 0, 1000, kOperationKind);
    AddConcept(kLong, 'K');
    AddRealConcept(kSize, 0, 10, 0, 'O');
    AddTextConcept(kText, 254);
    AddIntConcept(kSpindle, 0, 1000, kEquipmentKind);
    for (uint16_t c = kFirstCached; c <= kFirstCached + 64; ++c) AddConcept(c, 'I');
    OpenDatabase();
  }
  void TearDown() override {
    SetSurfaceLookup(nullptr);
    DesignTest::TearDown();
  }

  // A plan line of the kind whose block, in the working file, holds the values.
  PlanLine* LineWith(uint8_t kind, const std::vector<std::pair<uint16_t, Value>>& values) {
    if (!Plan().workFile.IsOpen()) CreateTempRecordFile(Plan().workFile, dir_, 1, 0);
    ValueBlock b;
    InitBlock(b, kind);
    for (auto& [code, v] : values) EXPECT_TRUE(AddEntry(b, code, v));
    int64_t at = AppendBlock(Plan().workFile, b);
    EXPECT_GE(at, 0);
    PlanLine* line = NewLine(kind, 1, static_cast<uint32_t>(at));
    AppendLine(line);
    return line;
  }
  static std::optional<Value> ValueOfLine(const PlanLine* line, uint16_t code) {
    ValueBlock b;
    EXPECT_TRUE(ReadLineBlock(line, b));
    return FindEntry(b, code);
  }
  static FrameId Push(uint8_t level) { return PushContext(level, nullptr); }
  static size_t FrameSize(FrameId f) { return kFrameHeadSize + FrameBlock(f).Length(); }
};

void ExpectValue(const std::optional<Value>& got, const Value& want) {
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(SameValue(*got, want)) << ValueToText(*got) << " / " << ValueToText(want);
}

TEST_F(ContextTest, StoringTheSameValueAgainLeavesTheFrameUnmodified) {
  PlanLine* line = LineWith(kTransitionKind, {{kCount, Value::Integer(5)}});
  const uint32_t stored = line->position;
  ASSERT_NE(LoadLineContext(line), kNoFrame);
  EXPECT_EQ(line->inContext, 1);
  ExpectValue(FindInLevel(kCount, kTransitionKind), Value::Integer(5));
  Plan().modified = false;

  EXPECT_TRUE(StoreConcept(kCount, Value::Integer(5)));
  EXPECT_FALSE(FrameModified(TopFrame()));
  PopContext();
  EXPECT_EQ(line->position, stored);  // nothing written back
  EXPECT_EQ(line->inContext, 0);
  EXPECT_FALSE(Plan().modified);

  ASSERT_NE(LoadLineContext(line), kNoFrame);
  EXPECT_TRUE(StoreConcept(kCount, Value::Integer(6)));
  EXPECT_TRUE(FrameModified(TopFrame()));
  PopContext();
  EXPECT_NE(line->position, stored);
  ExpectValue(ValueOfLine(line, kCount), Value::Integer(6));
}

TEST_F(ContextTest, StoresInPartWideFramesMarkThePlanChanged) {
  const struct {
    uint8_t level;
    bool changed;
  } cases[] = {
      {kPartDataKind, true}, {kTitleKind, true}, {kOperationKind, false}, {kTableWorkLevel, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.level);
    ResetContexts();
    Plan().modified = false;
    Push(c.level);
    EXPECT_TRUE(StoreConcept(kCount, Value::Integer(1)));
    EXPECT_EQ(Plan().modified, c.changed);
  }
}

TEST_F(ContextTest, ChangingAnEntrysSizeInALowerFrameMovesTheFramesAbove) {
  const FrameId bottom = Push(kPartDataKind);
  StoreConcept(kText, Value::Text("a10"));
  StoreConcept(kCount, Value::Integer(10));
  Push(kOperationKind);
  StoreConcept(kText, Value::Text("a20"));
  Push(kTransitionKind);
  StoreConcept(kText, Value::Text("a40"));
  StoreConcept(kCount, Value::Integer(40));
  const ValueBlock middle = FrameBlock(1), top = FrameBlock(2);
  const size_t used = PoolBytesInUse();

  for (const std::string text : {"a much longer text", "x", "a10"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(StoreConceptAt(kText, Value::Text(text), kPartDataKind));
    EXPECT_EQ(PoolBytesInUse(), used + text.size() - 3);
    EXPECT_EQ(FrameBlock(1).bytes, middle.bytes);
    EXPECT_EQ(FrameBlock(2).bytes, top.bytes);
    // The entry went to the end of its frame's block.
    std::optional<BlockEntry> first = NextEntry(FrameBlock(bottom), nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, kCount);
    ExpectValue(FindInLevel(kText, kPartDataKind), Value::Text(text));
    ExpectValue(FindInLevel(kText, kOperationKind), Value::Text("a20"));
    ExpectValue(FindInContexts(kCount), Value::Integer(40));
  }
  // The frames still chain: popping down to the bottom reports nothing.
  PopToContext(kPartDataKind);
  EXPECT_EQ(FrameCount(), 1);
  EXPECT_TRUE(ErrorBoxCodes().empty());
}

TEST_F(ContextTest, RemovalsCloseTheGapAndMarkTheFrame) {
  Push(kPartDataKind);
  StoreConcept(kText, Value::Text("below"));
  StoreConcept(kCount, Value::Integer(1));
  Push(kTransitionKind);
  StoreConcept(kText, Value::Text("above"));
  StoreConcept(kCount, Value::Integer(2));
  const ValueBlock top = FrameBlock(1);

  RemoveConceptAt(kText, kPartDataKind);
  EXPECT_FALSE(FindInLevel(kText, kPartDataKind));
  EXPECT_EQ(FrameBlock(1).bytes, top.bytes);
  RemoveConcept(kCount);  // the topmost entry only
  ExpectValue(FindInContexts(kCount), Value::Integer(1));
  ExpectValue(FindInContexts(kText), Value::Text("above"));

  ClearFrame(kTransitionKind);
  EXPECT_EQ(FrameBlock(1).Length(), 0);
  EXPECT_TRUE(FrameModified(1));
  EXPECT_EQ(PoolBytesInUse(), FrameSize(0) + kFrameHeadSize);
}

TEST_F(ContextTest, ValuesAreConvertedToTheConceptsTypeAndCheckedAgainstItsLimits) {
  const struct {
    uint16_t code;
    Value given, stored;
    int outOfLimits;
  } cases[] = {
      {kShort, Value::Text("abcdefgh"), Value::Text("abcde"), 0},
      {kShort, Value::Text("abc"), Value::Text("abc"), 0},
      {kCount, Value::Integer(150), Value::Integer(150), 1},
      {kCount, Value::Integer(-1), Value::Integer(-1), 1},
      {kCount, Value::Integer(100), Value::Integer(100), 0},
      {kCount, Value::Real(42), Value::Integer(42), 0},
      {kCount, Value::Text("7"), Value::Integer(0), 0},  // no conversion: zero payload
      {kLength, Value::Integer(7), Value::Real(7), 0},
      {kLong, Value::Integer(-3), Value::Long(-3), 0},
      {kSize, Value::Real(12.5), Value::Tolerance(RealToNumber(12.5), 0, 0), 1},
      {kSize, Value::Real(2.5), Value::Tolerance(RealToNumber(2.5), 0, 0), 0},
  };
  Push(kTransitionKind);
  for (auto& c : cases) {
    SCOPED_TRACE(ValueToText(c.given) + " as " + std::to_string(c.code));
    const int before = ProtocolErrors(1013);
    EXPECT_TRUE(StoreConcept(c.code, c.given));
    ExpectValue(FindInContexts(c.code), c.stored);
    EXPECT_EQ(ProtocolErrors(1013) - before, c.outOfLimits);
  }
  const std::string& line = protocol_.front();
  EXPECT_NE(line.find("150"), std::string::npos) << line;
  EXPECT_NE(line.find("101"), std::string::npos) << line;
  EXPECT_TRUE(ErrorBoxCodes().empty());
}

TEST_F(ContextTest, StoreChoosesTheHomeLevelThenTheDefaultLevelThenTheTop) {
  // Frames 0..4: levels 10, 20, 40, 20, 50.
  const struct {
    uint16_t code;
    int defaultLevel;
    FrameId frame;
  } cases[] = {
      {kOpNumber, 0, 3},   // the topmost frame of the home level
      {kOpNumber, 10, 3},  // the home level wins over the default
      {kSpindle, 10, 0},   // no frame of the home level: the default level
      {kSpindle, 0, 4},    // neither: the top
      {kCount, 10, 0},     // no home level
      {kCount, 70, 4},     // default level not on the stack
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " default " + std::to_string(c.defaultLevel));
    ResetContexts();
    for (uint8_t level :
         {kPartDataKind, kOperationKind, kTransitionKind, kOperationKind, kToolKind})
      Push(level);
    SetDefaultLevel(c.defaultLevel);
    EXPECT_TRUE(StoreConcept(c.code, Value::Integer(7)));
    FrameId found = kNoFrame;
    EXPECT_TRUE(FindInContexts(c.code, &found));
    EXPECT_EQ(found, c.frame);
  }
  EXPECT_FALSE(StoreConceptAt(kCount, Value::Integer(1), kRegimeKind));
  SetDefaultLevel(-5);
  EXPECT_EQ(DefaultLevel(), 0);
  ResetContexts();
  EXPECT_FALSE(StoreConcept(kCount, Value::Integer(1)));  // no frame at all
}

TEST_F(ContextTest, AFullPoolStopsWithNothingHalfMade) {
  enum Action { kNewEntry, kGrowEntry, kPushFrame };
  const struct {
    size_t left;  // bytes free before the action
    Action action;
    size_t bytes;  // the action needs this many more bytes
    bool stops;
  } cases[] = {
      {20, kNewEntry, 20, false}, {20, kNewEntry, 21, true},   {20, kGrowEntry, 20, false},
      {20, kGrowEntry, 21, true}, {12, kPushFrame, 12, false}, {11, kPushFrame, 12, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " free, " + std::to_string(c.action) + ", " +
                 std::to_string(c.bytes));
    ResetContexts();
    // The bottom frame holds one text; empty frames above fill the pool up
    // to the bytes left.
    const size_t fill = kConceptPoolSize - c.left - kFrameHeadSize - kEntryHeadSize - 2;
    const std::string start(fill % kFrameHeadSize, 's');
    Push(kPartDataKind);
    StoreConcept(kText, Value::Text(start));
    for (size_t i = 0; i < fill / kFrameHeadSize; ++i) Push(kToolKind);
    ASSERT_EQ(PoolBytesInUse(), kConceptPoolSize - c.left);
    const ValueBlock bottom = FrameBlock(0);
    const int frames = FrameCount();
    const size_t boxes = ErrorBoxCodes().size();

    auto act = [&] {
      switch (c.action) {
        case kNewEntry:
          StoreConceptAt(kText, Value::Text(std::string(c.bytes - kEntryHeadSize - 2, 'n')),
                         kToolKind);
          break;
        case kGrowEntry:
          StoreConceptAt(kText, Value::Text(start + std::string(c.bytes, 'g')), kPartDataKind);
          break;
        case kPushFrame:
          Push(kRegimeKind);
          break;
      }
    };
    if (c.stops) {
      EXPECT_THROW(act(), StopCalled);
      EXPECT_EQ(TakeError(), 998);
      ASSERT_EQ(ErrorBoxCodes().size(), boxes + 1);
      EXPECT_EQ(ErrorBoxCodes().back(), 998);
      EXPECT_EQ(PoolBytesInUse(), kConceptPoolSize - c.left);
      EXPECT_EQ(FrameCount(), frames);
      EXPECT_EQ(FrameBlock(0).bytes, bottom.bytes);
      EXPECT_EQ(FrameBlock(TopFrame()).Length(), 0);
    } else {
      act();
      EXPECT_EQ(PoolBytesInUse(), kConceptPoolSize);
      EXPECT_EQ(ErrorBoxCodes().size(), boxes);
    }
  }
}

TEST_F(ContextTest, ACodeWithoutDescriptionStops) {
  Push(kTransitionKind);
  EXPECT_THROW(StoreConcept(kUnknown, Value::Integer(1)), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{1000});
  ASSERT_EQ(ProtocolErrors(1000), 1);
  EXPECT_NE(protocol_.back().find("4321"), std::string::npos) << protocol_.back();
  EXPECT_EQ(FrameBlock(0).Length(), 0);
}

TEST_F(ContextTest, DescriptionsAreCachedMostRecentFirst) {
  ConceptDescription d;
  ASSERT_TRUE(DescribeConcept(kOpNumber, d));
  EXPECT_EQ(d.type, 'I');
  EXPECT_EQ(d.homeLevel, kOperationKind);
  EXPECT_EQ(d.maxInt, 1000);
  ASSERT_TRUE(DescribeConcept(kShort, d));
  EXPECT_EQ(d.maxLength, 5);

  ClearDescriptionCache();
  for (uint16_t c = kFirstCached; c < kFirstCached + 64; ++c) ASSERT_TRUE(DescribeConcept(c, d));
  ASSERT_TRUE(DescribeConcept(kFirstCached, d));       // a hit: now the most recent
  ASSERT_TRUE(DescribeConcept(kFirstCached + 64, d));  // drops the oldest, 501
  CloseSessionDatabase();

  for (uint16_t c : {kFirstCached, static_cast<uint16_t>(kFirstCached + 2),
                     static_cast<uint16_t>(kFirstCached + 64), static_cast<uint16_t>(65530)}) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(DescribeConcept(c, d));
    EXPECT_EQ(d.code, c);
    EXPECT_EQ(d.type, 'I');
  }
  EXPECT_EQ(d.minInt, 0);  // 65530's fixed limits
  EXPECT_EQ(d.maxInt, 2147483647);
  EXPECT_FALSE(DescribeConcept(kFirstCached + 1, d));  // read from the closed table
  EXPECT_TRUE(ErrorPending());
  TakeError();
}

int surfaceReads = 0;
std::optional<Value> Surface(uint16_t code) {
  ++surfaceReads;
  if (code == kLength) return Value::Real(2.5);
  return std::nullopt;
}

TEST_F(ContextTest, AValueOnlyInTheSurfaceIsCopiedIntoTheContext) {
  surfaceReads = 0;
  SetSurfaceLookup(Surface);
  Push(kPartDataKind);
  Push(kTransitionKind);
  ExpectValue(FetchConcept(kLength), Value::Real(2.5));
  EXPECT_EQ(surfaceReads, 1);
  FrameId where = kNoFrame;
  EXPECT_TRUE(FindInContexts(kLength, &where));
  EXPECT_EQ(where, 1);
  ExpectValue(LookUpConcept(kLength), Value::Real(2.5));
  EXPECT_EQ(surfaceReads, 1);
  EXPECT_FALSE(FetchConcept(kCount));
  EXPECT_EQ(surfaceReads, 2);
  EXPECT_FALSE(FindInContexts(kCount));
  EXPECT_TRUE(dialogs_.shown.empty());  // FetchConcept never asks
}

TEST_F(ContextTest, LookUpConceptAsksForAMissingValueAndStoresIt) {
  const struct {
    uint16_t code;
    std::optional<std::string> answer;
    std::optional<Value> stored;
  } cases[] = {
      {kCount, "42", Value::Integer(42)},
      {kLength, " 2.5 ", Value::Real(2.5)},
      {kSize, "1/2", Value::Tolerance(NumberPayload::Fraction(1, 2), 0, 0)},
      {kSize, "25H7", Value::Tolerance(RealToNumber(25), 0.021, 0, "H7")},
      {kSize, "25H13", std::nullopt},  // no such field
      {kSize, "10P9", Value::Tolerance(RealToNumber(10), -0.015, -0.051, "P9")},
      // the value dialog's answer: deviations typed over the table's
      {kSize, "25H7 0.03 -0.01", Value::Tolerance(RealToNumber(25), 0.03, -0.01, "H7")},
      {kSize, "40 0.1 0", Value::Tolerance(RealToNumber(40), 0.1, 0)},
      {kSize, "40 12 0", std::nullopt},           // beyond 9.9999 mm
      {kShort, "abcdefg", Value::Text("abcde")},  // cut as every store is
      {kCount, std::nullopt, std::nullopt},       // cancelled
      {kCount, "4x", std::nullopt},               // not an integer
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.answer.value_or("(cancel)"));
    ResetContexts();
    Push(kTransitionKind);
    dialogs_.values = {c.answer};
    dialogs_.shown.clear();
    std::optional<Value> got = LookUpConcept(c.code);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, ScriptedDialogs::Shown::Input);
    EXPECT_EQ(Cp1251ToUtf8(dialogs_.shown[0].text), "Введите значение понятия (" +
                                                        std::to_string(c.code) + ") Понятие " +
                                                        std::to_string(c.code));
    EXPECT_EQ(got.has_value(), c.stored.has_value());
    EXPECT_EQ(FindInContexts(c.code).has_value(), c.stored.has_value());
    if (!c.stored) continue;
    ExpectValue(got, *c.stored);
    ExpectValue(FindInContexts(c.code), *c.stored);
    // Once stored it is not asked again.
    ExpectValue(LookUpConcept(c.code), *c.stored);
    EXPECT_EQ(dialogs_.shown.size(), 1u);
  }
}

TEST_F(ContextTest, ACallersCaptionHoldsForItsScope) {
  Push(kTransitionKind);
  auto asked = [this](uint16_t code) {
    dialogs_.shown.clear();
    LookUpConcept(code);  // cancelled: nothing left to answer
    return dialogs_.shown.empty() ? std::string() : Cp1251ToUtf8(dialogs_.shown[0].text);
  };
  {
    ValueCaption mass(W("Расчёт массы заготовки"));
    EXPECT_EQ(asked(kCount), "Расчёт массы заготовки (" + std::to_string(kCount) + ") Понятие " +
                                 std::to_string(kCount));
  }
  EXPECT_EQ(asked(kCount).rfind("Введите значение понятия (", 0), 0u);
}

TEST_F(ContextTest, PoppingWritesBackModifiedFramesAndDiscardingDropsThem) {
  // Frames: 10, 20, 40, 40 (top), each owning a line and each modified.
  enum Op { kPopTop, kPopTo20, kPopLevel40, kDiscard40, kDiscard40AndBelow, kDiscard20, kPopTo30 };
  const struct {
    Op op;
    int framesLeft;
    bool writes;  // the removed frames are written back
  } cases[] = {
      {kPopTop, 3, true},
      {kPopTo20, 2, true},
      {kPopLevel40, 2, true},
      {kDiscard40, 3, false},
      {kDiscard40AndBelow, 2, false},
      {kDiscard20, 1, false},
      {kPopTo30, 4, false},
  };
  const uint8_t kinds[] = {kPartDataKind, kOperationKind, kTransitionKind, kTransitionKind};
  for (auto& c : cases) {
    SCOPED_TRACE(c.op);
    ResetContexts();
    std::vector<PlanLine*> lines;
    std::vector<uint32_t> positions;
    for (uint8_t kind : kinds) {
      lines.push_back(LineWith(kind, {{kCount, Value::Integer(kind)}}));
      positions.push_back(lines.back()->position);
      const FrameId f = LoadLineContext(lines.back());
      ASSERT_NE(f, kNoFrame);
      EXPECT_TRUE(SetValueIn(f, kText, Value::Text("changed")));
    }
    EXPECT_EQ(FrameOwners(), (std::vector<PlanLine*>{lines[3], lines[2], lines[1], lines[0]}));
    switch (c.op) {
      case kPopTop:
        PopContext();
        break;
      case kPopTo20:
        PopToContext(kOperationKind);
        break;
      case kPopLevel40:
        PopLevel(kTransitionKind);
        break;
      case kDiscard40:
        DiscardContexts(kTransitionKind, false);
        break;
      case kDiscard40AndBelow:
        DiscardContexts(kTransitionKind, true);
        break;
      case kDiscard20:
        DiscardContexts(kOperationKind, true);
        break;
      case kPopTo30:
        PopToContext(kEquipmentKind);
        break;
    }
    ASSERT_EQ(FrameCount(), c.framesLeft);
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      const bool kept = static_cast<int>(i) < c.framesLeft;
      EXPECT_EQ(lines[i]->inContext, kept ? 1 : 0);
      EXPECT_EQ(lines[i]->position != positions[i], !kept && c.writes);
      if (!kept && c.writes) ExpectValue(ValueOfLine(lines[i], kText), Value::Text("changed"));
    }
    EXPECT_TRUE(ErrorBoxCodes().empty());
  }
}

TEST_F(ContextTest, SaveAllContextsWritesEveryModifiedFrameOnce) {
  PlanLine* changed = LineWith(kPartDataKind, {{kCount, Value::Integer(1)}});
  PlanLine* unchanged = LineWith(kOperationKind, {{kCount, Value::Integer(2)}});
  LoadLineContext(changed);
  LoadLineContext(unchanged);
  Push(kTableWorkLevel);  // no owner: nothing to write
  StoreConceptAt(kCount, Value::Integer(5), kPartDataKind);
  StoreConceptAt(kCount, Value::Integer(6), kTableWorkLevel);
  const uint32_t before = unchanged->position;

  SaveAllContexts();
  EXPECT_EQ(FrameCount(), 3);
  ExpectValue(ValueOfLine(changed, kCount), Value::Integer(5));
  EXPECT_EQ(unchanged->position, before);
  EXPECT_FALSE(FrameModified(0));
  const uint32_t saved = changed->position;
  PopLevel(kPartDataKind);
  EXPECT_EQ(FrameCount(), 0);
  EXPECT_EQ(changed->position, saved);  // already written
}

// An engine started from an editor loads the editor's line through LineFrame,
// stores its result and ends; then the editor pops its frames.
TEST_F(ContextTest, AComputationOnALineAnEditorHasLoadedWritesItsResultOnce) {
  const struct {
    const char* what;
    bool editorLoaded;   // the editor has the operation loaded
    bool editorAbove;    // ... and its equipment line above it
    bool editorChanged;  // ... and changed the operation's frame before
    bool pushed;         // the engine gets a frame of its own
    int appends;         // blocks of the operation written while the engine runs
  } cases[] = {
      {"editor's frame on top", true, false, false, false, 1},
      {"editor's frame on top, changed", true, false, true, false, 1},
      {"editor's frame below another", true, true, false, true, 1},
      {"editor's frame below another, changed", true, true, true, true, 2},
      {"not loaded", false, false, false, true, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetContexts();
    PlanLine* op = LineWith(kOperationKind, {{kOpNumber, Value::Integer(10)}});
    PlanLine* equipment = LineWith(kEquipmentKind, {{kSpindle, Value::Integer(1)}});
    Push(kBaseLevel);
    FrameId editor = kNoFrame;
    if (c.editorLoaded) editor = LoadLineContext(op);
    if (c.editorAbove) LoadLineContext(equipment);
    if (c.editorChanged) SetValueIn(editor, kText, Value::Text("editor"));
    const int depth = FrameCount();
    const uint64_t mark = Plan().workFile.size;

    {
      LineFrame engine(op);
      ASSERT_TRUE(engine);
      EXPECT_EQ(engine.Pushed(), c.pushed);
      EXPECT_EQ(engine.Frame(), c.pushed ? depth : editor);
      EXPECT_TRUE(StoreConcept(kOpNumber, Value::Integer(77)));
      FrameId stored = kNoFrame;
      FindInContexts(kOpNumber, &stored);
      EXPECT_EQ(stored, engine.Frame());
    }
    EXPECT_EQ(FrameCount(), depth);
    EXPECT_EQ(op->inContext, c.editorLoaded ? 1 : 0);
    int appended = 0;
    ValueBlock b;
    for (uint64_t at = mark; ReadBlockAt(Plan().workFile, static_cast<int64_t>(at), b, -1);
         at += b.Size() + kBlockChecksumSize)
      ++appended;
    EXPECT_EQ(appended, c.appends);
    if (c.editorLoaded) {
      // The editor sees the result, and has nothing left to write.
      ExpectValue(FindInLevel(kOpNumber, kOperationKind), Value::Integer(77));
      EXPECT_FALSE(FrameModified(editor));
    }

    const uint64_t end = Plan().workFile.size;
    PopToContext(kBaseLevel);
    EXPECT_EQ(Plan().workFile.size, end);
    EXPECT_EQ(op->inContext, 0);
    ExpectValue(ValueOfLine(op, kOpNumber), Value::Integer(77));
    EXPECT_EQ(ValueOfLine(op, kText).has_value(), c.editorChanged);
    EXPECT_TRUE(ErrorBoxCodes().empty());
  }
}

TEST_F(ContextTest, ALineFrameEndsOnlyWhatBeganInItsScope) {
  PlanLine* op = LineWith(kOperationKind, {});
  PlanLine* transition = LineWith(kTransitionKind, {});
  Push(kBaseLevel);

  // Frames its work pushed and left are popped with it, written back when
  // modified.
  {
    LineFrame engine(op);
    ASSERT_TRUE(engine.Pushed());
    LoadLineContext(transition);
    StoreConceptAt(kCount, Value::Integer(3), kTransitionKind);
    Push(kTableWorkLevel);
  }
  EXPECT_EQ(FrameCount(), 1);
  EXPECT_EQ(transition->inContext, 0);
  ExpectValue(ValueOfLine(transition, kCount), Value::Integer(3));

  // Its frame discarded by its work: the end leaves the stack alone.
  const uint32_t position = op->position;
  {
    LineFrame engine(op);
    EXPECT_TRUE(StoreConcept(kOpNumber, Value::Integer(5)));
    DiscardContexts(kOperationKind, false);
    Push(kToolKind);
  }
  EXPECT_EQ(FrameCount(), 2);
  EXPECT_EQ(FrameLevel(1), kToolKind);
  EXPECT_EQ(op->position, position);
  EXPECT_EQ(op->inContext, 0);

  EXPECT_FALSE(LineFrame(nullptr));
  EXPECT_EQ(FrameCount(), 2);
}

// The frames' code filters against a plain model of the stack, through
// every change that adds or removes entries or frames: a stale filter
// hides a value a frame holds. Codes 500..564 share filter bits.
TEST_F(ContextTest, SearchesFindWhatTheFramesHoldThroughEveryChange) {
  struct Frame {
    uint8_t level;
    std::map<uint16_t, int32_t> values;
  };
  std::vector<Frame> model;
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto code = [&] { return static_cast<uint16_t>(kFirstCached + pick(65)); };
  const uint8_t levels[] = {kPartDataKind, kOperationKind, kTransitionKind, kTableWorkLevel};
  auto topmost = [&](uint8_t level) {
    for (int f = static_cast<int>(model.size()) - 1; f >= 0; --f)
      if (model[static_cast<size_t>(f)].level == level) return f;
    return -1;
  };

  for (int step = 0; step < 3000; ++step) {
    const int what = model.empty() ? 0 : pick(7);
    if (what == 0 && model.size() < 12) {  // a frame, empty or from a block
      const uint8_t level = levels[pick(4)];
      Frame frame{level, {}};
      ValueBlock b;
      InitBlock(b, level);
      for (int n = pick(2) * pick(10); n > 0; --n) {
        const uint16_t c = code();
        if (frame.values.emplace(c, n).second) AddEntry(b, c, Value::Integer(n));
      }
      ASSERT_NE(PushBlockContext(level, b, nullptr), kNoFrame);
      model.push_back(frame);
    } else if (what == 1) {
      PopContext();
      model.pop_back();
    } else if (what == 2) {
      const uint16_t c = code();
      RemoveConcept(c);
      for (auto f = model.rbegin(); f != model.rend(); ++f)
        if (f->values.erase(c)) break;
    } else if (what == 3) {
      const uint8_t level = levels[pick(4)];
      ClearFrame(level);
      if (const int f = topmost(level); f >= 0) model[static_cast<size_t>(f)].values.clear();
    } else {  // a value set in any frame, new or replacing one
      const int f = pick(static_cast<int>(model.size()));
      const uint16_t c = code();
      const int32_t v = pick(100);
      ASSERT_TRUE(SetValueIn(f, c, Value::Integer(v)));
      model[static_cast<size_t>(f)].values[c] = v;
    }
    ASSERT_EQ(FrameCount(), static_cast<int>(model.size()));
    for (uint16_t c = kFirstCached; c <= kFirstCached + 64; ++c) {
      FrameId expected = kNoFrame;
      for (int f = static_cast<int>(model.size()) - 1; f >= 0 && expected == kNoFrame; --f)
        if (model[static_cast<size_t>(f)].values.count(c)) expected = f;
      FrameId found = kNoFrame;
      const std::optional<Value> v = FindInContexts(c, &found);
      ASSERT_EQ(found, expected) << "step " << step << ", code " << c;
      if (expected != kNoFrame) {
        ASSERT_EQ(v->IntegerPart(), model[static_cast<size_t>(expected)].values[c]);
      }
    }
  }
}

}  // namespace
}  // namespace sovir::test
