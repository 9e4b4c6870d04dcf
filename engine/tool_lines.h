// Working frames and tool lines of the tool selection, shared by the table
// engine (toolselect.cpp) and the runs and window commands on top of it
// (toolrun.cpp). Internal to engine/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plan/block.h"
#include "plan/context.h"
#include "refdb/records_equipment.h"

namespace sovir {

struct PlanLine;

// A table's heading and rows as a selection walks them.
struct ToolTableRows {
  bool heading = false;
  std::shared_ptr<const std::vector<ToolRecord>> rows;
};
// Read from TOOLS, or from the current cache.
ToolTableRows ReadToolTableRows(int64_t table);

// While one lives, every table's rows are read once: a run over a plan
// walks the same few tables thousands of times, and the tables do not
// change while the workstation holds them open. Caches nest.
class ToolRowsCache {
 public:
  ToolRowsCache();
  ~ToolRowsCache();
  ToolRowsCache(const ToolRowsCache&) = delete;
  ToolRowsCache& operator=(const ToolRowsCache&) = delete;

 private:
  friend ToolTableRows ReadToolTableRows(int64_t table);
  friend const ValueBlock* CachedToolFrame(int64_t key, bool inKit);
  friend void KeepToolFrame(int64_t key, bool inKit, ValueBlock frame);
  friend const std::optional<std::vector<uint8_t>>* CachedProgram(int64_t key);
  ToolRowsCache* outer_;
  std::map<int64_t, ToolTableRows> tables_;
  std::map<std::pair<int64_t, bool>, ValueBlock> frames_;  // (key, in a kit)
  std::map<int64_t, std::optional<std::vector<uint8_t>>> programs_;
};
// The code of CODES program `key` (after its key), read once in the current
// cache's run (an empty optional: no such program); null without a cache.
const std::optional<std::vector<uint8_t>>* CachedProgram(int64_t key);
// A tool's working frame as it was loaded first in the current cache's
// run; none without a cache or before.
const ValueBlock* CachedToolFrame(int64_t key, bool inKit);
void KeepToolFrame(int64_t key, bool inKit, ValueBlock frame);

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
