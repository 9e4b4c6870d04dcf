// The concept context: the one process-wide store of concept values while a
// plan is designed. A stack of frames in one fixed area of 30720 bytes (the
// concept pool), allocated once and never grown. Each frame holds the values
// of one plan line (or a working frame of a computation):
//
//   field    bytes  meaning
//   next       4    offset of the frame below (0xFFFFFFFF none)
//   owner      4    the owner line's slot in the owner table (0xFFFFFFFF none)
//   modified   1    1 when a value was set since the frame was pushed
//   level      1    the frame's level (the kind of its line, 253, 254, 255)
//   length     2    bytes of the entries that follow
//   entries  length entries as in a value block (plan/block.h)
//
// From "level" on a frame is laid out as a value block, so a line's block is
// copied into a frame and back without conversion. Frames lie one after the
// other from the start of the pool; inserting or deleting an entry moves the
// frames above it in place.
//
// A value is found by searching the frames from the top down, then the
// surface selected in the part model, and last by asking the user
// (LookUpConcept, through the dialogs interface).
//
// Frames are named by their index on the stack (0 the bottom), stable while
// the frames below stay. Not thread-safe: one computation at a time.
//
// Beside the pool each frame keeps a 256-bit filter of the codes of its
// entries (a bit per hashed code; a set bit may be another code's), so that
// a search passes over the frames that cannot hold a code without walking
// their entries. The filter never misses a code a frame holds.
//
// Computations load lines with LineFrame (below): it does not load a line a
// second time when the editor that started the computation has it on top.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/values.h"
#include "plan/block.h"

namespace sovir {

struct PlanLine;

constexpr size_t kConceptPoolSize = 30 * 1024;
constexpr size_t kFrameHeadSize = 12;
using FrameId = int;
constexpr FrameId kNoFrame = -1;

// Levels the computations use besides the line kinds.
constexpr uint8_t kTableWorkLevel = 254;      // working frame of the table lookups
constexpr uint8_t kTableRemovingLevel = 253;  // that frame while it is removed
constexpr uint8_t kBaseLevel = 255;           // the base frame pushed when a plan opens

// A concept's description as the context needs it (64 most recent cached).
struct ConceptDescription {
  uint16_t code = 0;
  uint8_t homeLevel = 0;  // 0 none
  char type = 0;          // C I K R O
  int32_t minInt = 0, maxInt = 0;
  NumberPayload minNumber, maxNumber;
  uint16_t maxLength = 0;
};
// From the cache or the concepts table; code 65530 has a fixed description.
// A code without a description reports 1000 (box, protocol, stop); a read
// error of the table is left pending (false).
bool DescribeConcept(uint16_t code, ConceptDescription& out);
void ClearDescriptionCache();

// Frames that do not fit report 998 (box, stop). An owner line is marked as
// in the context until its frame is popped or discarded.
FrameId PushContext(uint8_t level, PlanLine* owner);
// Pushes a frame for the line (level = its kind) and copies its block in;
// marks the line as in the context. kNoFrame when the block cannot be read.
// Entries after one whose size does not fit the block are left out. It
// pushes a second frame for a line already loaded; computations use
// LineFrame instead.
FrameId LoadLineContext(PlanLine* line);
// Pushes a frame of `level` for `owner` (may be null) holding the block's
// entries as they stand, without converting them (they were made for their
// concepts: a line's block, a copy of a frame); entries after one whose size
// does not fit the block are left out. Not marked modified.
FrameId PushBlockContext(uint8_t level, const ValueBlock& block, PlanLine* owner);
// The topmost frame whose owner is the line; kNoFrame when none.
FrameId FrameOfLine(const PlanLine* line);
FrameId FindContext(uint8_t level);  // 0: the top frame
FrameId TopFrame();
int FrameCount();
uint8_t FrameLevel(FrameId f);
PlanLine* FrameOwner(FrameId f);
bool FrameModified(FrameId f);
// The frame's level, length and entries as a value block.
ValueBlock FrameBlock(FrameId f);

void PopContext();
void PopToContext(uint8_t level);
void PopLevel(uint8_t level);
void DiscardContexts(uint8_t level, bool sameLevelToo);
// Writes back every modified frame with an owner; the frames stay, no
// longer marked modified.
void SaveAllContexts();
// Empties the stack without touching the owner lines (the plan may already
// be cleared) and clears the default level.
void ResetContexts();
std::vector<PlanLine*> FrameOwners();  // frames with an owner, top first, at most 255

// Stores; false when nothing was stored (no such frame, or stopped).
bool SetValueIn(FrameId f, uint16_t code, const Value& v);
bool StoreConcept(uint16_t code, const Value& v);
bool StoreConceptAt(uint16_t code, const Value& v, uint8_t level);

// Reads.
std::optional<Value> FindInContexts(uint16_t code, FrameId* frame = nullptr);
// FindInContexts into `out` (cleared when no frame holds the code): the
// interpreter's operand path, without an optional's copy.
bool ReadContextValue(uint16_t code, Value& out);
std::optional<Value> FindInLevel(uint16_t code, uint8_t level);
// A value taken from the surface or entered by the user is stored with
// StoreConcept and returned as stored (converted, cut to length).
std::optional<Value> FetchConcept(uint16_t code);
// Asks with message 3009 (or the caller's ValueCaption) and the concept's
// label; a cancelled or aborted dialog, or a text that does not give a value
// of the concept's type, yields none and stores nothing, so the running
// computation stops as it does on any missing value.
std::optional<Value> LookUpConcept(uint16_t code);

void RemoveConcept(uint16_t code);
void RemoveConceptAt(uint16_t code, uint8_t level);
void ClearFrame(uint8_t level);
void SetDefaultLevel(int level);
int DefaultLevel();

// A plan line's frame for a computation, for the scope of the object: the
// way selections and computations load lines. A computation started from
// an editor often works on the line the editor has loaded; a second frame
// of that line would be an older copy, and the editor's frame, popped last,
// would be written back over the computation's result. So:
//
// - when the line's frame is the top frame, that frame is used: nothing is
//   pushed, and the computation's stores go into it;
// - otherwise the line's block is loaded into a new top frame, as
//   LoadLineContext does (a lower frame cannot stand in for it: stores by
//   level and the search from the top would reach the frames above it
//   first). A modified lower frame of the line is written back first, so
//   that the new frame starts from its values.
//
// When the object ends:
// - frames pushed in its scope and still above the line's frame are popped;
// - a frame it found is written back when modified, and stays (no longer
//   marked modified): the editor still has it;
// - a frame it pushed is popped (written back when modified); the line's
//   lower frames then take the line's new block and are no longer marked
//   modified, so that popping them later writes nothing.
// Either way the result reaches the line once, when the object ends, and no
// frame that was there before it began is removed or written back over the
// result. Nothing happens at the end when the frame is gone already (popped
// or discarded in its scope). Objects nest: a computation loads an
// operation, its equipment line, a transition ..., each with its own. A
// computation the user cancels rolls back its change group (plan/plan.h).
class LineFrame {
 public:
  explicit LineFrame(PlanLine* line);
  // A stop while it writes back leaves through it (tests' stops throw).
  ~LineFrame() noexcept(false);
  LineFrame(const LineFrame&) = delete;
  LineFrame& operator=(const LineFrame&) = delete;

  // The line's frame; kNoFrame when its block could not be read (the error
  // is then reported or pending).
  FrameId Frame() const { return frame_; }
  explicit operator bool() const { return frame_ != kNoFrame; }
  bool Pushed() const { return pushed_; }

 private:
  PlanLine* line_ = nullptr;
  FrameId frame_ = kNoFrame;
  bool pushed_ = false;
  std::pair<uint8_t, uint32_t> before_;  // the line's copy when pushed (file flag, position)
};

// Bytes of the pool in use (from the start to the end of the top frame).
size_t PoolBytesInUse();

// The part model's selected surface as the context sees it: FetchConcept
// asks this hook for a value missing from every frame. The plan files set it
// while a surface is selected; none by default.
using SurfaceLookup = std::optional<Value> (*)(uint16_t code);
void SetSurfaceLookup(SurfaceLookup lookup);

}  // namespace sovir
