// The transitions editor without its window: the operation's transition
// menu as a tree with check marks (macro-transitions are sub-levels), the
// operation's content as a list of entries (transitions and sub-operation
// markers) shown as wrapped rows, taking transitions from the menu, typing
// them, markers, editing a text, deleting, dragging, concretizing, and
// applying the list to the plan when the editor closes with the changes
// confirmed.
//
// As in the operations editor nothing reaches the plan before applying:
// each entry has a working line whose block is a copy in the working file,
// and edits write new copies there. Discarding leaves the plan's lines as
// they were and restores the modified flag taken on opening.
//
// Concretization is the engine's, run on an entry's working line with the
// operation's frames beneath it; a caller may put another routine in its
// place (SetConcretizer) answering as the engine does.
//
// Texts are CP1251. One editor at a time, on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plan/block.h"
#include "refdb/records_operations.h"

namespace sovir {

struct PlanLine;
class MainEditModel;
class DesignShell;

// The block of a transition taken from the menu (line kind 40).
ValueBlock MenuTransitionBlock(const PhcontRecord& record);
// The block of a typed transition (key 0) or a sub-operation begin (-1) or
// end (-2) marker; the text at most 255 characters.
ValueBlock TypedTransitionBlock(const std::string& text, int64_t key);
// A sub-operation begin or end marker's block, with its text 3073 or 3074.
ValueBlock SubOperationMarkerBlock(bool begin);

enum class CheckMark { Unchecked, Checked, Partly };

// A node of the transition menu: a sub-level or macro-transition (its
// children), or a transition leaf with its PHCONT key.
struct PhMenuNode {
  std::string caption;
  bool leaf = false;
  int64_t key = 0;
  CheckMark mark = CheckMark::Unchecked;
  std::vector<PhMenuNode> children;
};
// The menu of the operation whose OPERAT key is `operation`: LINK record
// `operation`, sub-levels expanded ("???" when missing; a level inside
// itself is left out).
std::vector<PhMenuNode> BuildTransitionMenu(int64_t operation);
// Gives the node at `path` (child indices from the roots) and its
// descendants the mark; the ancestors follow their children.
void SetMark(std::vector<PhMenuNode>& roots, const std::vector<int>& path, bool checked);

// One transition or marker of the list.
struct TOneSelected {
  PlanLine* source = nullptr;   // the plan line it came from; null when added here
  PlanLine* working = nullptr;  // its line with the block copy in the working file
  bool isNew = false;
  bool modified = false;
  bool marker = false;
};

// The list's entries and those removed since opening.
struct TSelectedControl {
  std::vector<TOneSelected> selected;
  std::vector<TOneSelected> removed;
};

// One row of the list: row 0 the operation start (entry -1), then each
// entry's text over one or more rows.
struct TransRow {
  int entry = -1;
  std::string number;  // the ordinal right-aligned in five; empty on continuation rows
  std::string text;
};

class TransEditModel {
 public:
  using Concretizer = std::function<int(PlanLine* working)>;

  explicit TransEditModel(MainEditModel& mainEditor) : mainEditor_(mainEditor) {}
  TransEditModel(const TransEditModel&) = delete;
  TransEditModel& operator=(const TransEditModel&) = delete;

  void SetConcretizer(Concretizer c) { concretize_ = std::move(c); }
  // Text column width in characters; the rows are wrapped again.
  void SetWrapWidth(int characters);
  int WrapWidth() const { return width_; }

  // Opens on the operation of `at`: false (1040 reported) when the
  // operation has no OPERAT key. The entry of `at` becomes current.
  bool Open(PlanLine* at, bool insert);
  PlanLine* Operation() const { return operation_; }
  std::string Header() const;

  std::vector<PhMenuNode>& Menu() { return menu_; }
  const TSelectedControl& Entries() const { return entries_; }
  const std::vector<TransRow>& Rows() const { return rows_; }
  int Current() const { return current_; }
  // Applies the selection rule (a continuation row selects its entry's
  // first row; down from a first row onto its continuation skips on).
  void SetCurrent(int row);
  int EntryOfRow(int row) const;
  bool InsertMode() const { return insert_; }
  void SetInsertMode(bool insert) { insert_ = insert; }
  bool Changed() const { return changed_; }

  // Takes the leaf at `path` (false and a beep-worthy refusal otherwise).
  bool TakeNode(const std::vector<int>& path);
  bool TakeTransition(int64_t key);
  // Takes every checked leaf in tree order and clears all marks; their count.
  int TakeChecked();
  bool InsertTyped(const std::string& text);
  bool InsertMarker(bool begin);

  // The entry's text for the text dialog; none (1048) for a marker.
  std::optional<std::string> TextOf(int entry) const;
  void SetText(int entry, const std::string& text);
  // Deletes the entry after question 3135.
  bool Delete(int entry);
  bool CanDrop(int draggedRow, int targetRow) const;
  // Moves the dragged row's entry after the target row's entry (row 0: first).
  bool Drop(int draggedRow, int targetRow);

  // Concretization: the entry's answer; all: how many were concretized.
  int ConcretizeEntry(int entry);
  int ConcretizeAll();

  // A close request in the shell's stage: false when it stays open;
  // `applied` tells whether the list went to the plan.
  bool RequestClose(int stage, bool& applied);
  void Apply();
  void Discard();

 private:
  int Concretize(PlanLine* working);
  bool Insert(const ValueBlock& block);
  bool ReadEntry(const TOneSelected& e, ValueBlock& b) const;
  void StoreEntry(TOneSelected& e, const ValueBlock& b);
  void RebuildRows();
  int FirstRowOf(int entry) const;
  bool AskRouteLevel(const ValueBlock& b) const;

  MainEditModel& mainEditor_;
  Concretizer concretize_;
  PlanLine* operation_ = nullptr;
  std::vector<PhMenuNode> menu_;
  TSelectedControl entries_;
  std::vector<TransRow> rows_;
  int current_ = 0;
  int width_ = 60;
  bool insert_ = true;
  bool changed_ = false;
  bool modified_ = false;
};

// Tells the shell the editor has closed, unless the workstation is closing.
void ReportTransitionsEditorClosed(DesignShell& shell, bool applied);

}  // namespace sovir
