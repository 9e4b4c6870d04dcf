// Plan files: the folder of a process plan, its plan file, the part model and
// the working file; creating, opening, saving and saving a plan under another
// name.
//
// A plan named N in the plan folder F is the folder F + N + ".KM3" holding
//   N.KTP  the plan file (kind 50)        N.DET  the part model (kind 51)
//   N.LOG  the design protocol (kind 52)  N.AUT  deleted at every save
//   any other file: sketches and attachments, copied by SavePlanAs.
//
// Plan file (header size 0, record size 1, little-endian):
//   offset size
//    0      2   reserved (kept as read; 0 in a new plan)
//    2      2   0
//    4      2   database type of the database the plan was designed with
//    6      2   database format version, 302
//    8      2   checksum: the sum of bytes 0..7 as unsigned bytes
//   10      ... blocks: a value block (plan/block.h) then its 2-byte checksum
// Block order: the options (kind 0), then every line in list order except
// end lines (255), the kit card entries (60) of a transition right after it.
//
// Part model file: 8 header bytes (a new file: 06 00 00 00 00 00 2D 01),
// their sum in 2 bytes, then one block of kind 5 per surface (designation
// in entry 2067), each followed by its checksum.
//
// The working file is a temporary record file (kind 255) in the system's
// temporary folder, from OpenPlan until the plan is closed: changed line
// blocks and surface blocks are appended to it.
//
// The open plan's file is held in memory as read (its blocks checked then):
// a save copies the unchanged blocks from there and reads only the changed
// copies from the working file, then writes the new file with one write.
//
// Damaged input never crashes: a block checksum that does not match, or a
// block running past the end of its file, is 261 (box and stop); a plan
// file header with a wrong sum is 1101, a part model header 1102.
//
// One plan is open at a time (plan/plan.h, Plan()); not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/recordfile.h"
#include "foundation/values.h"
#include "plan/block.h"

namespace sovir {

struct PlanLine;

constexpr uint8_t kPlanFileKind = 50;
constexpr uint8_t kPartModelFileKind = 51;
constexpr size_t kPlanHeaderSize = 10;
constexpr size_t kBlockChecksumSize = 2;
constexpr uint16_t kSurfaceDesignationCode = 2067;
constexpr size_t kMaxSurfaceDesignation = 10;

// What the shell does while a plan is opened and saved; every hook may be
// empty. `lineRead` sees each line appended to the list while the plan is
// read (end lines too, kit card entries not); `opened` runs once the plan is
// open (common data entry, profile, design stage); `beforeSave` lets an open
// editor apply its pending list changes; `savedAs` runs when the plan
// continues under its new name (profile).
struct PlanOpenHooks {
  std::function<void(PlanLine*)> lineRead;
  std::function<void()> opened;
  std::function<void()> beforeSave;
  std::function<void()> savedAs;
};
void SetPlanOpenHooks(PlanOpenHooks hooks);

// "F + N" from a path naming a plan: the folder part (with its trailing '/')
// and the name; a name ending in ".km3" (any case) loses its extension.
// False when the path has no name.
bool SplitPlanPath(const std::string& path, std::string& folder, std::string& name);
// F + N + ".KM3/" and F + N + ".KM3/" + N + extension.
std::string PlanFolder(const std::string& folder, const std::string& name);
std::string PlanFilePath(const std::string& folder, const std::string& name,
                         const std::string& extension);

// Creates the plan's folder and a new plan file: options of the session,
// an empty kind-10 block and the title block (kind 11) from the enterprise
// settings. False when the user declines or the folder cannot be created.
bool CreatePlanFiles(const std::string& folder, const std::string& name);
// Opens the plan (creating it when its file is missing), builds the line
// list, loads lines 10 and 11 into the concept context, opens the part
// model and creates the working file. True when a plan is open afterwards.
bool OpenPlan(const std::string& folder, const std::string& name, bool fromCommandLine);
// Writes the plan into a new plan file and swaps it in, the part model too
// when it changed; nothing when neither changed.
void SavePlan();
// Writes the plan into F2 + N2 + ".KM3" with its sketches and continues
// there. False when it was not saved.
bool SavePlanAs(const std::string& folder2, const std::string& name2);
// Closes the open plan without saving: lines deleted, the concept context
// emptied, the working file deleted, part model and plan file closed, the
// protocol ended. Also tidies up after an open that failed or stopped.
void ClosePlanFiles();

// One block at `position` (-1: the current position). False at the end of
// the file, or when `expectedKind` (>= 0) differs from the block's kind (the
// file is then positioned back). A wrong checksum or a block cut short by
// the end of the file is 261 (box and stop).
bool ReadBlockAt(RecordFile& f, int64_t position, ValueBlock& out, int expectedKind);
// Writes the block and its checksum at the end of the file and flushes the
// file to the disk; the block's position, or -1 after an error.
int64_t AppendBlock(RecordFile& f, const ValueBlock& b);

// --- The part model ---

struct Surface {
  std::string designation;          // at most 10 characters
  bool inWorkFile = false;          // the current copy is in the working file
  uint32_t position = 0;            // of the current copy
  std::optional<uint32_t> pending;  // copy in the working file since the last commit
  bool created = false;             // added since the last commit: no current copy yet
};

struct PartModelState {
  bool open = false;
  RecordFile file;  // N.DET, exclusive
  uint8_t head[8] = {};
  std::vector<Surface> surfaces;
  bool changed = false;  // committed changes not yet saved
  // The selected surface: its index (-1 a new surface not yet listed), its
  // buffer and whether the buffer was changed.
  bool selected = false;
  int selectedIndex = -1;
  ValueBlock buffer;
  bool bufferChanged = false;
};
const PartModelState& PartModel();

// Opens N.DET of the open plan (created when missing) and lists its
// surfaces. Does nothing when option 7 (automatic concretization) is off.
void OpenPartModel();
void ClosePartModel();
// Selects the surface with exactly that designation; false when none.
bool SelectSurface(const std::string& designation);
// Starts a new surface: entry 2067 := the trimmed designation.
void NewSurface(const std::string& designation);
// Appends a changed buffer to the working file as the surface's pending
// copy; deselects.
void CloseSurface();
void CommitSurfaces();
void RevertSurfaces();
// The selected surface's values; none when nothing is selected.
std::optional<Value> SurfaceValue(uint16_t code);
// Sets a value of the selected surface; false when none is selected or the
// block is full.
bool SetSurfaceValue(uint16_t code, const Value& v);

// --- Plan files as bytes (svdb plan dump, fuzzing) ---

struct FileBlock {
  uint32_t position = 0;
  ValueBlock block;
  bool entriesWhole = true;  // the entries follow one another exactly up to L
};

struct PlanFileImage {
  uint8_t head[8] = {};  // header bytes 0..7
  uint16_t reserved = 0, zero = 0, databaseType = 0, version = 0;
  std::vector<FileBlock> blocks;
};

// Reads a whole plan file (or part model file, whose header fields mean
// nothing here) from bytes. False with a reason in `error` for a wrong
// header sum, a block cut short or a wrong block checksum; the blocks
// before it are in `out`. Never reads outside `file`.
bool ReadPlanBytes(std::span<const uint8_t> file, PlanFileImage& out, std::string& error);

}  // namespace sovir
