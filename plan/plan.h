// The process plan in memory: plan lines with child lists, the plan state,
// and the change log. A line carries only its kind and where its value block
// is; the values stay on disk (plan file or working file) and are brought
// into the concept context when the line is worked on. A changed block is
// never written over its old copy: it is appended to the working file and the
// line points at the new copy, so the plan file stays as it was until the
// plan is saved (plan/planfiles.h).
//
// Plan order: the kind-10 line, the kind-11 line, then per operation: its
// header (20), its second block (30), its transitions (40) each followed by
// its tools (50) and regimes (70), sub-operation markers (41, 42) between
// transitions, and last an end line (255, memory only). Kit card entries
// (60) are in the child list of their transition.
//
// Lines are owned by the plan: a deleted line is unlinked and released, but
// its memory is kept until ClearPlan, so that a change record or an editor
// still naming it never reads freed memory.
//
// One plan is open at a time; the state is process-wide and unlocked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/recordfile.h"
#include "plan/block.h"
#include "plan/session.h"

namespace sovir {

struct PlanLine {
  PlanLine* next = nullptr;
  PlanLine* prev = nullptr;
  PlanLine* firstChild = nullptr;
  uint8_t kind = 0;
  uint8_t moveMark = 0;
  uint8_t inContext = 0;  // 1 while its block is in a frame of the concept context
  uint8_t fileFlag = 0;   // 0 current copy in the plan file, 1 in the working file
  uint32_t position = 0;  // byte offset of the current copy in that file
  bool released = false;  // deleted; kept allocated until ClearPlan
};

// The fields a change record saves and restores.
struct LineFields {
  PlanLine* next = nullptr;
  PlanLine* prev = nullptr;
  PlanLine* firstChild = nullptr;
  uint8_t kind = 0, moveMark = 0, inContext = 0, fileFlag = 0;
  uint32_t position = 0;
};

enum ChangeType : uint8_t { kLineChanged = 0, kLineInserted = 2 };

struct ChangeRecord {
  ChangeType type = kLineChanged;
  PlanLine* line = nullptr;
  LineFields before;
  PlanLine* parent = nullptr;  // kLineInserted into a child list: the parent
};

struct ChangeGroup {
  std::vector<PlanLine*> contextLines;  // lines in the context when opened (at most 10, top first)
  int contextDepth = 0;                 // frames below the lowest frame of those lines
  std::vector<ChangeRecord> records;    // newest last (undone from the back)
};

struct PlanState {
  std::string folder;  // F, ends with '/'
  std::string name;    // N
  uint16_t databaseType = 0;
  uint16_t version = kFormatVersion;
  uint16_t reserved = 0;  // header word 0, kept as read
  PlanOptions options;
  PlanLine* first = nullptr;
  PlanLine* last = nullptr;
  RecordFile planFile;  // N.KTP, exclusive, from OpenPlan to close
  RecordFile workFile;  // temporary, kind 255
  bool modified = false;
  bool open = false;
  // Norming form (concept 1957 of the title block) and the document
  // counters of operation classes 1 to 3, taken when the plan is read.
  int32_t normingForm = 2;
  int32_t documentCounters[4] = {0, 0, 0, 0};

  std::vector<std::unique_ptr<PlanLine>> lines;       // every line allocated
  std::vector<std::unique_ptr<ChangeGroup>> changes;  // the change log, top last
};

PlanState& Plan();

// Lines.
PlanLine* NewLine(uint8_t kind, uint8_t fileFlag, uint32_t position);
void AppendLine(PlanLine* line);
void InsertLineAfter(PlanLine* previous, PlanLine* line);  // previous null: first
PlanLine* UnlinkLine(PlanLine* line);                      // returns the successor
PlanLine* DeleteLine(PlanLine* line);                      // returns the successor
void MoveLineBefore(PlanLine* line, PlanLine* target);     // target null: at the end
void AppendChild(PlanLine* parent, PlanLine* line);
void InsertChildAfter(PlanLine* parent, PlanLine* after, PlanLine* line);
void RemoveChild(PlanLine* parent, PlanLine* line);
void ClearPlan();

// Reads the line's current block copy (checksum checked: 261, box and stop).
// False when it cannot be read (an error is then pending or reported).
bool ReadLineBlock(const PlanLine* line, ValueBlock& block);
// Records type 0, appends the block to the working file, points the line at
// the new copy (file flag 1), sets the modified flag.
void WriteBackLine(PlanLine* line, const ValueBlock& block);

// Change log.
ChangeGroup* BeginChanges();
void RecordChange(ChangeType type, PlanLine* line, PlanLine* parent = nullptr);
void RollBackTo(ChangeGroup* group);
void CommitTo(ChangeGroup* group);

}  // namespace sovir
