// The main editor's line editors without their panels: which values of a
// В, Г, Д, Е or Р line (and, with Ctrl+F5, the times of an О line) a panel
// edits, how each is shown, which texts are valid, and storing what the
// engineer changed into the line's blocks.
//
// A panel reads the blocks when it opens and writes nothing until it is
// accepted: Escape leaves the plan as it was. Accepting stores only the
// fields whose text differs from what the panel showed, each into the
// block of the panel's lines that holds the concept already, else into the
// field's own block (the operation header for В, Г and Е; the second line
// for Д; the regime line for Р but for D or B and L, which are the
// transition's; the transition for the times). What follows an accepted
// panel (the equipment question of the В line, the operation's norms after
// a Р or Ctrl+F5 panel, RecomputeOperationNorms) is the caller's, told by
// PlaceChanged and Changed.
//
// UI thread only; the plan must be open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/values.h"
#include "plan/block.h"
#include "workstation/core/displaylines.h"

namespace sovir {

struct PlanLine;

enum class LinePanel {
  Operation,        // В, TEditBForm
  Document,         // Г, TEditGForm
  Equipment,        // Д, TEditDForm
  Norms,            // Е, TEditEForm
  Regimes,          // Р, TEditPForm
  TransitionTimes,  // О with Ctrl+F5, TCF5Form
};

// The display lines "Изменить" opens a panel for: В, Г, Д, Е, Р.
bool LinePanelCode(uint8_t code);

struct LineField {
  enum class Kind { Integer, Real, Text, List };
  std::string name;   // the control's name, "NcEdit"
  std::string label;  // its caption (CP1251)
  uint16_t code = 0;
  Kind kind = Kind::Text;
  double maximum = 0;  // numbers: 0..maximum
  bool emptyAllowed = false;
  bool readOnly = false;            // shown, never stored (the equipment code)
  std::vector<std::string> values;  // a list's entries, "value|comment"
  std::string shown;                // the text the panel opened with
};

class LineEditModel {
 public:
  // The panel for a display line: В, Г, Д, Е, Р, or an О line with
  // `transitionTimes`. False when the line has no such panel or its blocks
  // cannot be read.
  bool Open(const TFullListItem& item, bool transitionTimes, int normingMode);

  LinePanel Panel() const { return panel_; }
  // The panel's read-only text: the operation's number, code and name for
  // В, the equipment for Д; empty for the others.
  const std::string& Caption() const { return caption_; }
  const std::vector<LineField>& Fields() const { return fields_; }
  PlanLine* Operation() const { return operation_; }
  PlanLine* Transition() const { return transition_; }

  // A text the field takes (a text the panel showed is always taken).
  bool Valid(size_t field, const std::string& text) const;
  // The first field whose text is not valid; none when all are.
  std::optional<size_t> FirstInvalid(const std::vector<std::string>& texts) const;
  // Stores every changed field (texts in field order); false, storing
  // nothing, when a text is not valid.
  bool Accept(const std::vector<std::string>& texts);
  // The text shown for the equipment code again, after the equipment
  // selection the field runs.
  void RefreshField(uint16_t code);

  // After Accept: the В panel changed the workshop, section or workplace
  // of an operation that has an operation code (question 3420 follows).
  bool PlaceChanged() const { return placeChanged_; }
  // After Accept: a Р or Ctrl+F5 panel changed a value (the operation's
  // norms are to be computed again).
  bool Changed() const { return changed_; }

 private:
  struct Slot {
    PlanLine* line = nullptr;
    ValueBlock block;
  };
  void Add(LineField field, size_t slot);
  std::string Shown(const LineField& field, const std::optional<Value>& v) const;
  std::optional<Value> Find(uint16_t code, size_t* slot = nullptr) const;

  LinePanel panel_ = LinePanel::Operation;
  std::string caption_;
  std::vector<LineField> fields_;
  std::vector<size_t> home_;  // the slot a field's value goes to when no slot holds it
  std::vector<Slot> slots_;
  PlanLine* operation_ = nullptr;
  PlanLine* transition_ = nullptr;
  bool placeChanged_ = false;
  bool changed_ = false;
};

// Runs what question 3420 asks for: the equipment selection of the
// operation at its new place. When nothing is found the operation's second
// line is cleared. The selection's result (0 nothing, 1 taken, negative a
// failed run).
int SelectEquipmentAtNewPlace(PlanLine* operation);

// The operation's norms from its transitions' times again (after a Р panel
// in norming mode 2 or a Ctrl+F5 panel): the sums, Кшт and Тшт.
void RecomputeOperationNorms(PlanLine* operation);

}  // namespace sovir
