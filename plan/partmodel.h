// The part model: the named surfaces of the part, each a block of kind 5 in
// N.DET (plan/planformat.h) holding its designation (entry 2067) and its
// concept values. Open from OpenPlan until the plan is closed when option 7
// (automatic concretization) is on.
//
// One surface can be selected; its block is then held in a buffer, and the
// concept context reads missing values from it (FetchConcept). A changed
// buffer goes to the working file as the surface's pending copy when it is
// closed; CommitSurfaces makes the pending copies current, RevertSurfaces
// drops them. The next save writes the committed copies into a new N.DET.
//
// One plan is open at a time; not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/recordfile.h"
#include "foundation/values.h"
#include "plan/block.h"

namespace sovir {

constexpr uint16_t kSurfaceDesignationCode = 2067;
constexpr size_t kMaxSurfaceDesignation = 10;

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
// A wrong header sum is 1102, a damaged block 261 (box and stop).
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

// --- Saving (SavePlan, SavePlanAs) ---

// The part model's new file: its header as read and every surface's
// committed copy; `positions` the surfaces' places in it (-1 for a surface
// with no committed copy yet). False after an error.
bool BuildPartModelFile(std::vector<uint8_t>& out, std::vector<int64_t>& positions);
// The new file is the part model's file now: the surfaces point into it.
void PointSurfacesAt(const std::vector<int64_t>& positions);
// N.DET, for the save to replace or reopen.
RecordFile& PartModelFile();

}  // namespace sovir
