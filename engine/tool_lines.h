// Working frames and tool lines of the tool selection, shared by the table
// engine (toolselect.cpp) and the runs and window commands on top of it
// (toolrun.cpp). Internal to engine/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/block.h"
#include "plan/context.h"
#include "refdb/records_equipment.h"

namespace sovir {

struct PlanLine;

// What applying a selection did.
struct ToolTaking {
  std::vector<std::string> tools;  // "key designation" of each tool line made
  bool equipment = false;          // a "@" tool replaced the operation's equipment
  bool kitText = false;            // a "$" text went into the transition
};

// Puts the record's tool line entries into frame `f` (inside a kit: 1981 = 1).
bool LoadToolFrame(FrameId f, const ToolRecord& record, bool inKit);
// The working frames from frame `base` up, as blocks, bottom first.
std::vector<ValueBlock> WorkFrames(int base);
bool PushWorkFrame(const ValueBlock& block);
// Pops every frame above the lowest `base` frames.
void DropWorkFrames(int base);
// Applies the working frames from `base` up to the transition in the
// context, bottom first, then drops them. True when anything was taken.
bool ApplyWorkFrames(int base, ToolTaking* taking);
// SelectForTable, telling what it took.
int SelectForTableTaking(int64_t key, int kind, ToolTaking* taking);

// The transition's last tool line, or the transition when it has none: a
// new tool line goes after it, before the regime lines.
PlanLine* LastToolLine(PlanLine* transition);

}  // namespace sovir
