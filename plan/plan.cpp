#include "plan/plan.h"

#include <algorithm>

#include "plan/context.h"
#include "plan/planformat.h"

namespace sovir {
namespace {

constexpr size_t kMaxGroupLines = 10;

LineFields FieldsOf(const PlanLine& l) {
  return {l.next, l.prev, l.firstChild, l.kind, l.moveMark, l.inContext, l.fileFlag, l.position};
}

// Links `line` between `prev` and `next` of the plan's list (either null at
// an end).
void LinkBetween(PlanLine* prev, PlanLine* line, PlanLine* next) {
  PlanState& p = Plan();
  line->prev = prev;
  line->next = next;
  if (prev)
    prev->next = line;
  else
    p.first = line;
  if (next)
    next->prev = line;
  else
    p.last = line;
}

bool InList(const PlanLine* line) {
  return line->prev != nullptr || Plan().first == line;
}

bool InChildList(const PlanLine* parent, const PlanLine* line) {
  return line->prev != nullptr || parent->firstChild == line;
}

void UndoGroup(ChangeGroup& g) {
  for (auto r = g.records.rbegin(); r != g.records.rend(); ++r) {
    PlanLine* line = r->line;
    if (r->type == kLineChanged) {
      // The block's place and what it says about the line. The links are
      // left as they are: a write-back never moves a line, and a link saved
      // before a later unrecorded deletion would point at a line no longer
      // in the list. Whether the line is in the context is the context's
      // business; the rollback rebuilds the context afterwards.
      line->kind = r->before.kind;
      line->moveMark = r->before.moveMark;
      line->fileFlag = r->before.fileFlag;
      line->position = r->before.position;
    } else if (r->parent) {
      if (InChildList(r->parent, line)) RemoveChild(r->parent, line);
    } else if (InList(line)) {
      UnlinkLine(line);
    }
  }
  g.records.clear();
}

ptrdiff_t GroupIndex(const ChangeGroup* group) {
  auto& changes = Plan().changes;
  for (size_t i = 0; i < changes.size(); ++i)
    if (changes[i].get() == group) return static_cast<ptrdiff_t>(i);
  return -1;
}

}  // namespace

PlanState& Plan() {
  static PlanState state;
  return state;
}

PlanLine* NewLine(uint8_t kind, uint8_t fileFlag, uint32_t position) {
  auto line = std::make_unique<PlanLine>();
  line->kind = kind;
  line->fileFlag = fileFlag;
  line->position = position;
  PlanLine* raw = line.get();
  Plan().lines.push_back(std::move(line));
  return raw;
}

void AppendLine(PlanLine* line) {
  LinkBetween(Plan().last, line, nullptr);
}

void InsertLineAfter(PlanLine* previous, PlanLine* line) {
  RecordChange(kLineInserted, line);
  LinkBetween(previous, line, previous ? previous->next : Plan().first);
}

PlanLine* UnlinkLine(PlanLine* line) {
  PlanState& p = Plan();
  PlanLine* next = line->next;
  if (line->prev)
    line->prev->next = next;
  else if (p.first == line)
    p.first = next;
  if (next)
    next->prev = line->prev;
  else if (p.last == line)
    p.last = line->prev;
  line->next = line->prev = nullptr;
  return next;
}

PlanLine* DeleteLine(PlanLine* line) {
  PlanLine* next = UnlinkLine(line);
  for (PlanLine* c = line->firstChild; c;) {
    PlanLine* n = c->next;
    c->next = c->prev = nullptr;
    c->released = true;
    c = n;
  }
  line->firstChild = nullptr;
  line->released = true;
  return next;
}

void MoveLineBefore(PlanLine* line, PlanLine* target) {
  if (line == target) return;
  UnlinkLine(line);
  RecordChange(kLineInserted, line);
  LinkBetween(target ? target->prev : Plan().last, line, target);
}

void AppendChild(PlanLine* parent, PlanLine* line) {
  PlanLine* last = parent->firstChild;
  while (last && last->next) last = last->next;
  InsertChildAfter(parent, last, line);
}

void InsertChildAfter(PlanLine* parent, PlanLine* after, PlanLine* line) {
  RecordChange(kLineInserted, line, parent);
  PlanLine* next = after ? after->next : parent->firstChild;
  line->prev = after;
  line->next = next;
  if (after)
    after->next = line;
  else
    parent->firstChild = line;
  if (next) next->prev = line;
}

void RemoveChild(PlanLine* parent, PlanLine* line) {
  if (line->prev)
    line->prev->next = line->next;
  else if (parent->firstChild == line)
    parent->firstChild = line->next;
  if (line->next) line->next->prev = line->prev;
  line->next = line->prev = nullptr;
}

void ClearPlan() {
  PlanState& p = Plan();
  p.changes.clear();
  p.first = p.last = nullptr;
  p.lines.clear();
}

bool ReadLineBlock(const PlanLine* line, ValueBlock& block) {
  if (!line || line->kind == kOperationEndKind) return false;
  PlanState& p = Plan();
  RecordFile& f = line->fileFlag ? p.workFile : p.planFile;
  return ReadBlockAt(f, line->position, block, -1);
}

void WriteBackLine(PlanLine* line, const ValueBlock& block) {
  RecordChange(kLineChanged, line);
  int64_t position = AppendBlock(Plan().workFile, block);
  if (position < 0) return;
  line->fileFlag = 1;
  line->position = static_cast<uint32_t>(position);
  Plan().modified = true;
}

ChangeGroup* BeginChanges() {
  SaveAllContexts();
  auto g = std::make_unique<ChangeGroup>();
  g->contextDepth = FrameCount();
  for (FrameId f = TopFrame(); f >= 0 && g->contextLines.size() < kMaxGroupLines; --f) {
    if (PlanLine* owner = FrameOwner(f)) {
      g->contextLines.push_back(owner);
      g->contextDepth = f;
    }
  }
  ChangeGroup* raw = g.get();
  Plan().changes.push_back(std::move(g));
  return raw;
}

void RecordChange(ChangeType type, PlanLine* line, PlanLine* parent) {
  auto& changes = Plan().changes;
  if (changes.empty() || !line) return;
  changes.back()->records.push_back({type, line, FieldsOf(*line), parent});
}

void RollBackTo(ChangeGroup* group) {
  ptrdiff_t index = GroupIndex(group);
  if (index < 0) return;
  auto& changes = Plan().changes;
  for (ptrdiff_t i = static_cast<ptrdiff_t>(changes.size()) - 1; i >= index; --i)
    UndoGroup(*changes[static_cast<size_t>(i)]);
  std::vector<PlanLine*> lines = std::move(group->contextLines);
  int depth = group->contextDepth;
  changes.erase(changes.begin() + index, changes.end());

  // The frames from the lowest one the group listed upwards may hold values
  // of the undone changes: drop them without writing back, and load the
  // listed lines again from their restored copies, bottom first. The frames
  // below (the base frame, and lines beyond the ten listed) stay.
  while (FrameCount() > depth) DiscardContexts(FrameLevel(TopFrame()), false);
  for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
    if ((*l)->released) continue;
    if (LoadLineContext(*l) == kNoFrame) break;
  }
}

void CommitTo(ChangeGroup* group) {
  ptrdiff_t index = GroupIndex(group);
  if (index < 0) return;
  auto& changes = Plan().changes;
  changes.erase(changes.begin() + index, changes.end());
}

}  // namespace sovir
