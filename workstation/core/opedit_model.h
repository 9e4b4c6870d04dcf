// The operations editor without its window: the operations menu as a tree,
// the list of the plan's operations the engineer edits (row 0 the route
// start), taking operations from the menu into it, editing one operation,
// renumbering, deleting, and applying the list to the plan when the editor
// closes with the changes confirmed.
//
// Nothing reaches the plan's lines before the list is applied: a taken or
// edited operation's block is appended to the working file and only the row
// points at it, so that discarding the changes leaves the plan as it was
// (the document counters and the modified flag are restored from the
// snapshot taken on opening). The only mark left on plan lines while the
// editor is open is the moved mark of an existing operation whose row moved;
// applying or discarding clears it.
//
// Applying also keeps the main editor's line list (MainEditModel) in step:
// the display lines of new, moved, replaced and removed operations.
//
// The new operation's block and its registration number are built here for
// every caller (the demo plans too). Texts are CP1251. One editor at a time,
// on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/validators.h"
#include "plan/block.h"
#include "refdb/records_operations.h"

namespace sovir {

struct PlanLine;
class MainEditModel;
class DesignShell;

// The block of an operation taken from the menu (line kind 20): place from
// the enterprise's placement list or the design context, the enterprise's
// answers, the operation's texts, a new registration number.
ValueBlock NewOperationBlock(const OperatRecord& operation, int32_t number);
// The next registration number of a document of the operation's class: the
// class's template (title data) with its last five characters the class's
// counter, raised by one; empty (and no counter raised) without a template.
std::string NextRegistrationNumber(int32_t operationCode);

// The row string of an operation block and its split into the list's five
// columns ("Цех", "Уч.", "РМ", "Опер", "Код,  Наименование операции").
std::string OperationRowString(const ValueBlock& block, int32_t number);
std::array<std::string, 5> SplitRowString(const std::string& row);

// A node of the operations menu: a level (its name, children) or an
// operation (caption "(code)name", its OPERAT key).
struct OpMenuNode {
  std::string caption;
  bool leaf = false;
  int64_t operation = 0;
  std::vector<OpMenuNode> children;
};
// The menu from LINK's root level 1000000: 1053 without it; a missing level
// (1052) or operation (1051) is reported and left out.
std::vector<OpMenuNode> BuildOperationsMenu();

// The operation number field: an integer 0..9999 that is the row's own
// number or the number of no row of the list.
class TNumOpValidator : public TIntValidator {
 public:
  TNumOpValidator(std::vector<int32_t> used, int32_t own);
  bool IsValid(const std::string& text) const override;

 private:
  std::vector<int32_t> used_;
  int32_t own_;
};

// One row of the list.
struct OpEditRow {
  PlanLine* line = nullptr;  // the operation's line; null when taken in this editor
  uint8_t fileFlag = 0;      // where the row's block lies: 1 the working file
  uint32_t position = 0;
  bool fromMenu = false;  // filled from the menu in this editor (new or replacing)
  bool rewrite = false;   // block or number changed: the line is rewritten on apply
  int32_t number = 0;
  std::array<std::string, 5> columns;
};

// What the one-line dialog shows and gives back.
struct OneOpFields {
  int32_t code = 0;
  int32_t workshop = 0, section = 0, workplace = 0, number = 0;
  std::string name;
};

class OpEditModel {
 public:
  // `mainEditor` is the main editor's line list, kept in step when the
  // list is applied.
  explicit OpEditModel(MainEditModel& mainEditor) : mainEditor_(mainEditor) {}
  ~OpEditModel();
  OpEditModel(const OpEditModel&) = delete;
  OpEditModel& operator=(const OpEditModel&) = delete;

  // Opens OPERAT (when closed), writes the protocol heading, fills the
  // list from the plan with the row of `at` current (else row 0), takes
  // the snapshot and builds the menu.
  void Open(PlanLine* at, bool insert);
  const std::vector<OpMenuNode>& Menu() const { return menu_; }
  const std::vector<OpEditRow>& Rows() const { return rows_; }
  int Current() const { return current_; }
  void SetCurrent(int row);
  bool InsertMode() const { return insert_; }
  void SetInsertMode(bool insert) { insert_ = insert; }
  bool Changed() const { return changed_; }

  // The number an operation taken now would get; none (1050 reported)
  // when it does not fit before the next row.
  std::optional<int32_t> NumberForTaking();
  // Takes the menu's operation into the list (after the current row, or
  // in its place); false when nothing was taken.
  bool Take(int64_t operation);

  OneOpFields FieldsOf(int row) const;
  // The dialog's number field validator for the row.
  TNumOpValidator NumberValidator(int row) const;
  // Accepts the one-line dialog on the row; false when nothing changed.
  bool AcceptEdit(int row, const OneOpFields& fields);
  void Renumber();
  // Deletes the row after question 3098; false when not deleted.
  bool Delete(int row);

  // The numbering step field: 1056 and false unless a positive integer
  // (the plan's step is then unchanged).
  bool SetStep(const std::string& text);
  int32_t Step() const;
  void SetAutoRenumber(bool on);
  bool AutoRenumber() const;

  // A close request in the shell's stage: false when the editor stays
  // open. `changed` is set to whether the list was applied.
  bool RequestClose(int stage, bool& changed);
  // Applies the list to the plan (when changed) and takes a new snapshot.
  void Apply();
  // Discards the changes: counters and modified flag as in the snapshot.
  void Discard();
  // Closes OPERAT when it was opened here.
  void Close();

 private:
  void Fill(PlanLine* at);
  bool ReadRowBlock(const OpEditRow& row, ValueBlock& block) const;
  void StoreRowBlock(OpEditRow& row, const ValueBlock& block);
  void RefreshTexts(OpEditRow& row);
  void TakeSnapshot();
  void ClearMoveMarks();
  void ApplyRows();

  MainEditModel& mainEditor_;
  std::vector<OpMenuNode> menu_;
  std::vector<OpEditRow> rows_;
  int current_ = 0;
  bool insert_ = true;
  bool changed_ = false;
  bool openedOperat_ = false;
  int32_t counters_[4] = {};
  bool modified_ = false;
  std::vector<PlanLine*> moved_;  // lines given the moved mark here
};

// Tells the shell the editor has closed (1038), unless the workstation is
// closing.
void ReportOperationsEditorClosed(DesignShell& shell, bool changed);

}  // namespace sovir
