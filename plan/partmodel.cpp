/*
 * Keeps the part model in one process-wide state. Opening reads N.DET whole and lists each
 * surface's designation and block position. Selecting reads one surface's newest copy into the
 * buffer and gives the concept context its surface lookup. Closing appends a changed buffer to the
 * working file as a pending copy, which commit makes current and revert drops. Saving copies each
 * committed block into a new file image and then points the surfaces into it.
 */
#include "plan/partmodel.h"

#include <algorithm>
#include <cstring>

#include "foundation/messages.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/planformat.h"

namespace sovir {
namespace {

constexpr int kPartModelDamaged = 1102;
// Head of a newly created N.DET; the file is then opened and read like any other, so these bytes
// reach pm.head.
constexpr uint8_t kNewPartModelHead[8] = {0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D, 0x01};

// Built on first use and shared by every function here.
PartModelState& PM() {
  static PartModelState state;
  return state;
}

std::optional<Value> SelectedSurfaceValue(uint16_t code) {
  return SurfaceValue(code);
}

// The buffer becomes an empty surface block and the lookup is removed, so FetchConcept stops
// asking the surface once nothing is selected.
void Deselect() {
  PartModelState& pm = PM();
  pm.selected = false;
  pm.selectedIndex = -1;
  pm.bufferChanged = false;
  InitBlock(pm.buffer, kSurfaceKind);
  SetSurfaceLookup(nullptr);
}

// Index -1 marks a new surface that is not listed yet.
void SelectBuffer(int index, bool changed) {
  PartModelState& pm = PM();
  pm.selected = true;
  pm.selectedIndex = index;
  pm.bufferChanged = changed;
  SetSurfaceLookup(&SelectedSurfaceValue);
}

// Entry 2067 cut to 10 characters: a 12-character "ABCDEFGHIJKL" lists as "ABCDEFGHIJ", and a
// missing entry lists as an empty designation.
std::string SurfaceDesignation(const ValueBlock& b) {
  auto v = FindEntry(b, kSurfaceDesignationCode);
  std::string d = v ? AsText(*v) : std::string();
  return d.substr(0, kMaxSurfaceDesignation);
}

}  // namespace

const PartModelState& PartModel() {
  return PM();
}

RecordFile& PartModelFile() {
  return PM().file;
}

void OpenPartModel() {
  PartModelState& pm = PM();
  const PlanState& p = Plan();
  // With automatic concretization off, pm.open stays false, so selecting, creating and saving
  // surfaces all do nothing.
  if (pm.open || !p.options.autoConc) return;
  std::string path = PlanFilePath(p.folder, p.name, ".DET");
  {
    ShareModeScope exclusive(ShareMode::Exclusive);
    OpenRecordFile(pm.file, kPartModelFileKind, path, 1, 0);
    // When the first open fails, its error is taken, a new file is written with the new head, and
    // the open is tried once more.
    if (ErrorPending()) {
      TakeError();
      if (!WriteNewFile(kPartModelFileKind, path, PartModelHeaderBytes(kNewPartModelHead))) return;
      OpenRecordFile(pm.file, kPartModelFileKind, path, 1, 0);
    }
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(pm.file, bytes)) return;
  PlanFileReader reader(bytes);
  if (!reader.HeaderSound()) {
    CheckError(kPartModelDamaged);
    return;
  }
  // Kept so that each save writes the same header head.
  std::memcpy(pm.head, reader.Header().head, 8);
  pm.surfaces.clear();
  BlockView view;
  while (reader.Next(view)) {
    ValueBlock b;
    BlockFromBytes(view.bytes, b);
    Surface s;
    s.designation = SurfaceDesignation(b);
    s.position = view.position;
    pm.surfaces.push_back(std::move(s));
  }
  // A damaged block leaves pm.open false and the surface list partly filled.
  if (reader.Fault() != PlanFileFault::None) {
    ReportDamagedBlock(pm.file.name);
    return;
  }
  pm.open = true;
  pm.changed = false;
  Deselect();
}

void ClosePartModel() {
  PartModelState& pm = PM();
  Deselect();
  if (pm.file.IsOpen() && !ErrorPending()) CloseRecordFile(pm.file);
  pm.surfaces.clear();
  pm.open = false;
  pm.changed = false;
}

bool SelectSurface(const std::string& designation) {
  PartModelState& pm = PM();
  if (!pm.open) return false;
  // The current selection is closed first, so its changed buffer reaches the working file before
  // the buffer is overwritten.
  CloseSurface();
  for (size_t i = 0; i < pm.surfaces.size(); ++i) {
    const Surface& s = pm.surfaces[i];
    if (s.designation != designation) continue;
    // Newest copy first: the pending copy, then a committed copy in the working file, then N.DET.
    bool ok = s.pending      ? ReadBlockAt(Plan().workFile, *s.pending, pm.buffer, -1)
              : s.inWorkFile ? ReadBlockAt(Plan().workFile, s.position, pm.buffer, -1)
                             : ReadBlockAt(pm.file, s.position, pm.buffer, -1);
    if (!ok) {
      Deselect();
      return false;
    }
    SelectBuffer(static_cast<int>(i), false);
    return true;
  }
  return false;
}

void NewSurface(const std::string& designation) {
  PartModelState& pm = PM();
  if (!pm.open) return;
  CloseSurface();
  InitBlock(pm.buffer, kSurfaceKind);
  AddEntry(pm.buffer, kSurfaceDesignationCode, Value::Text(TrimBlanks(designation).substr(0, 255)));
  // A new surface is a change: it is listed when it is closed.
  SelectBuffer(-1, true);
}

void CloseSurface() {
  PartModelState& pm = PM();
  if (!pm.selected) return;
  if (pm.bufferChanged) {
    int64_t position = AppendBlock(Plan().workFile, pm.buffer);
    if (position >= 0) {
      // A new surface is listed only at its first close and marked created; if the append fails,
      // nothing is listed and nothing is pending.
      if (pm.selectedIndex < 0) {
        Surface s;
        s.designation = SurfaceDesignation(pm.buffer);
        s.created = true;
        pm.surfaces.push_back(std::move(s));
        pm.selectedIndex = static_cast<int>(pm.surfaces.size()) - 1;
      }
      pm.surfaces[static_cast<size_t>(pm.selectedIndex)].pending = static_cast<uint32_t>(position);
    }
  }
  Deselect();
}

void CommitSurfaces() {
  PartModelState& pm = PM();
  for (Surface& s : pm.surfaces) {
    // A pending copy becomes current, and the model is marked as needing a save; clearing created
    // keeps the surface through a later revert.
    if (s.pending) {
      s.position = *s.pending;
      s.inWorkFile = true;
      s.pending.reset();
      pm.changed = true;
    }
    s.created = false;
  }
}

void RevertSurfaces() {
  PartModelState& pm = PM();
  // The buffer may hold a copy being dropped: the selection ends unsaved.
  if (pm.selected) Deselect();
  // Surfaces created since the commit vanish; the others fall back to their committed copies.
  std::erase_if(pm.surfaces, [](const Surface& s) { return s.created; });
  for (Surface& s : pm.surfaces) s.pending.reset();
}

std::optional<Value> SurfaceValue(uint16_t code) {
  const PartModelState& pm = PM();
  if (!pm.selected) return std::nullopt;
  return FindEntry(pm.buffer, code);
}

bool SetSurfaceValue(uint16_t code, const Value& v) {
  PartModelState& pm = PM();
  if (!pm.selected || !SetEntry(pm.buffer, code, v)) return false;
  pm.bufferChanged = true;
  return true;
}

// --- saving ---

bool BuildPartModelFile(std::vector<uint8_t>& out, std::vector<int64_t>& positions) {
  PartModelState& pm = PM();
  PlanState& p = Plan();
  std::vector<uint8_t> modelBytes, workBytes;
  if (!ReadWholeFile(pm.file, modelBytes)) return false;
  // The working file is read only when some committed surface has its copy there.
  bool needWork = std::any_of(pm.surfaces.begin(), pm.surfaces.end(),
                              [](const Surface& s) { return !s.created && s.inWorkFile; });
  if (needWork && !ReadWholeFile(p.workFile, workBytes)) return false;
  out = PartModelHeaderBytes(pm.head);
  positions.assign(pm.surfaces.size(), -1);
  for (size_t i = 0; i < pm.surfaces.size(); ++i) {
    const Surface& s = pm.surfaces[i];
    // No committed copy yet, so its position stays -1.
    if (s.created) continue;
    RecordFile& from = s.inWorkFile ? p.workFile : pm.file;
    std::span<const uint8_t> block =
        StoredBlock(s.inWorkFile ? workBytes : modelBytes, s.position, true);
    if (block.empty()) {
      ReportDamagedBlock(from.name);
      return false;
    }
    // Offsets run on from the header: a header of H bytes and a first block of n bytes put the
    // first two surfaces at H and H+n.
    positions[i] = static_cast<int64_t>(out.size());
    out.insert(out.end(), block.begin(), block.end());
  }
  return !ErrorPending();
}

void PointSurfacesAt(const std::vector<int64_t>& positions) {
  PartModelState& pm = PM();
  for (size_t i = 0; i < pm.surfaces.size() && i < positions.size(); ++i) {
    // A surface with -1 keeps its old copy.
    if (positions[i] < 0) continue;
    pm.surfaces[i].inWorkFile = false;
    pm.surfaces[i].position = static_cast<uint32_t>(positions[i]);
  }
  pm.changed = false;
}

}  // namespace sovir
