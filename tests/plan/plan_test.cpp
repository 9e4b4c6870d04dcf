// The plan model: line lists and the change log, on a plan opened from disk
// (lines 10 and 11 in the concept context, changes in the working file).
#include "plan/plan.h"

#include "plan/context.h"
#include "plan/planfiles.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

constexpr uint16_t kIdCode = 1;  // tags each test block

ValueBlock Block(uint8_t kind, int32_t id) {
  ValueBlock b;
  InitBlock(b, kind);
  AddEntry(b, kIdCode, Value::Integer(id));
  return b;
}

class PlanModelTest : public DesignTest {
 protected:
  void OpenNewPlan() {
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/", "P", false));
    ASSERT_EQ(Kinds(), (std::vector<int>{10, 11}));
    title_ = Plan().first->next;
  }
  // A new line after `after`, its block written back.
  static PlanLine* Add(PlanLine* after, uint8_t kind, int32_t id) {
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(after, line);
    WriteBackLine(line, Block(kind, id));
    return line;
  }
  static std::vector<int> Kinds() {
    std::vector<int> kinds;
    for (PlanLine* l = Plan().first; l; l = l->next) kinds.push_back(l->kind);
    return kinds;
  }
  static std::optional<int32_t> Id(const ValueBlock& b) {
    auto v = FindEntry(b, kIdCode);
    return v ? std::optional<int32_t>(v->IntegerPart()) : std::nullopt;
  }
  static std::optional<int32_t> LineId(const PlanLine* line) {
    ValueBlock b;
    EXPECT_TRUE(ReadLineBlock(line, b));
    return Id(b);
  }
  static std::optional<int32_t> ContextId(uint8_t level) {
    auto v = FindInLevel(kIdCode, level);
    return v ? std::optional<int32_t>(v->IntegerPart()) : std::nullopt;
  }

  PlanLine* title_ = nullptr;
};

TEST_F(PlanModelTest, WritingBackTwiceKeepsBothCopiesAndEachGroupRollsBackItsOwn) {
  OpenNewPlan();
  const uint32_t original = title_->position;
  ChangeGroup* outer = BeginChanges();
  WriteBackLine(title_, Block(kTitleKind, 1));
  const uint32_t firstCopy = title_->position;
  ChangeGroup* inner = BeginChanges();
  WriteBackLine(title_, Block(kTitleKind, 2));
  EXPECT_EQ(title_->fileFlag, 1);
  EXPECT_NE(title_->position, firstCopy);
  EXPECT_TRUE(Plan().modified);
  ValueBlock b;
  ASSERT_TRUE(ReadBlockAt(Plan().workFile, firstCopy, b, kTitleKind));
  EXPECT_EQ(Id(b), 1);
  EXPECT_EQ(LineId(title_), 2);

  // The rollback also reloads the context from the restored copies.
  RollBackTo(inner);
  EXPECT_EQ(title_->fileFlag, 1);
  EXPECT_EQ(title_->position, firstCopy);
  EXPECT_EQ(ContextId(kTitleKind), 1);
  EXPECT_EQ(Plan().changes.size(), 1u);

  RollBackTo(outer);
  EXPECT_EQ(title_->fileFlag, 0);
  EXPECT_EQ(title_->position, original);
  EXPECT_EQ(ContextId(kTitleKind), std::nullopt);
  EXPECT_TRUE(Plan().changes.empty());
  EXPECT_EQ(title_->inContext, 1);
}

TEST_F(PlanModelTest, RollingBackInsertionsLeavesTheLinesUnlinkedWithTheirOldFields) {
  OpenNewPlan();
  ChangeGroup* g = BeginChanges();
  PlanLine* op = NewLine(kOperationKind, 0, 0);
  InsertLineAfter(title_, op);
  WriteBackLine(op, Block(kOperationKind, 7));
  PlanLine* transition = Add(op, kTransitionKind, 8);
  PlanLine* kit = NewLine(kKitEntryKind, 0, 0);
  AppendChild(transition, kit);
  PlanLine* end = NewLine(kOperationEndKind, 0, 0);
  InsertLineAfter(transition, end);
  MoveLineBefore(end, nullptr);
  ASSERT_EQ(Kinds(), (std::vector<int>{10, 11, 20, 40, 255}));

  RollBackTo(g);
  EXPECT_EQ(Kinds(), (std::vector<int>{10, 11}));
  EXPECT_EQ(Plan().last, title_);
  for (PlanLine* l : {op, transition, end, kit}) {
    EXPECT_EQ(l->next, nullptr);
    EXPECT_EQ(l->prev, nullptr);
    EXPECT_EQ(l->fileFlag, 0);  // as before the write-back
    EXPECT_EQ(l->position, 0u);
  }
  EXPECT_EQ(transition->firstChild, nullptr);
}

TEST_F(PlanModelTest, RollBackDropsFramesAboveTheGroupsLinesWithoutWritingThem) {
  AddIntConcept(500, 0, 1000, kPartDataKind);
  OpenNewPlan();
  PlanLine* part = Plan().first;
  ChangeGroup* g = BeginChanges();
  ASSERT_TRUE(StoreConceptAt(500, Value::Integer(42), kPartDataKind));
  BeginChanges();  // writes the modified frame back: recorded in g
  EXPECT_EQ(part->fileFlag, 1);
  PushContext(kOperationKind, nullptr);

  RollBackTo(g);
  EXPECT_EQ(part->fileFlag, 0);
  EXPECT_EQ(FindInLevel(500, kPartDataKind), std::nullopt);
  ASSERT_EQ(FrameCount(), 3);
  EXPECT_EQ(FrameLevel(0), kBaseLevel);
  EXPECT_EQ(FrameOwner(1), part);
  EXPECT_EQ(FrameOwner(2), title_);
  EXPECT_FALSE(FrameModified(1));
}

TEST_F(PlanModelTest, CommitKeepsTheChangesAndDropsTheGroupWithThoseAbove) {
  OpenNewPlan();
  ChangeGroup* outer = BeginChanges();
  ChangeGroup* inner = BeginChanges();
  WriteBackLine(title_, Block(kTitleKind, 5));
  const uint32_t copy = title_->position;
  CommitTo(inner);
  ASSERT_EQ(Plan().changes.size(), 1u);
  // The committed records are gone: rolling back the outer group has
  // nothing of them to undo.
  RollBackTo(outer);
  EXPECT_EQ(title_->fileFlag, 1);
  EXPECT_EQ(title_->position, copy);
  EXPECT_EQ(LineId(title_), 5);
}

TEST_F(PlanModelTest, DeletingAnOperationHeaderLeavesItsOtherLines) {
  OpenNewPlan();
  PlanLine* op = Add(title_, kOperationKind, 1);
  PlanLine* equipment = Add(op, kEquipmentKind, 2);
  PlanLine* transition = Add(equipment, kTransitionKind, 3);
  AppendChild(transition, NewLine(kKitEntryKind, 0, 0));
  InsertLineAfter(transition, NewLine(kOperationEndKind, 0, 0));

  EXPECT_EQ(DeleteLine(op), equipment);
  EXPECT_TRUE(op->released);
  EXPECT_EQ(Kinds(), (std::vector<int>{10, 11, 30, 40, 255}));
  EXPECT_EQ(equipment->prev, title_);

  // Deleting a transition takes its kit card entries with it.
  PlanLine* kit = transition->firstChild;
  DeleteLine(transition);
  EXPECT_TRUE(kit->released);
  EXPECT_EQ(Kinds(), (std::vector<int>{10, 11, 30, 255}));
}

TEST(PlanBlockTest, AddEntryWithCodeZeroLeavesTheBlockUnchanged) {
  ValueBlock b = Block(kOperationKind, 3);
  const std::vector<uint8_t> before = b.bytes;
  EXPECT_TRUE(AddEntry(b, 0, Value::Integer(9)));
  EXPECT_EQ(b.bytes, before);
}

}  // namespace
}  // namespace sovir::test
