// The common data editor without its window: which field of which page is
// bound to which concept and block, the check of a field's text against its
// concept (TConseptValidator), storing a field's value into the design
// context when the field is left, and the computations of the blank that
// some fields start (utilization coefficient, blank mass, material norm,
// the blank's sizes).
//
// The values live in the plan's design-data block (kind 10) and common-data
// block (kind 11), which are in the context (level = kind) while a plan is
// open; the blocks reach the plan file when the context is written back.
// Everything here works without a window, so that a scripted run can store
// fields and compute the blank as the editor does.
//
// UI thread only (the context is process-wide); the plan must be open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/validators.h"
#include "foundation/values.h"

namespace sovir {

enum class ComDataPage { Part, Design, Assembly };
enum class ComDataShape { Edit, List, MultiLine, Sizes };

// One entry field of the editor.
struct ComDataField {
  const char* name;   // the control's object name, "NaimPredEnter"
  uint16_t code;      // its concept; 0 for the sizes field
  uint8_t kind;       // the block its value goes to: 10 or 11
  const char* label;  // its caption (UTF-8); empty when the field has none of its own
  ComDataPage page;
  ComDataShape shape = ComDataShape::Edit;
  const char* initial = "";  // the text shown when the editor does not fill it
};

// Every field of the three pages, page by page in the order they are shown.
const std::vector<ComDataField>& ComDataFields();
// The block a concept's field stores into: its binding on the part pages,
// else the common-data block (11).
uint8_t CommonFieldKind(uint16_t code);

// dd.mm.yyyy: day 1..31, month 1..12, a year above 0, dots at 3 and 6.
bool ValidDate(std::string_view text);

// The check of a bound field, built from the concept's description. After
// trimming: an empty text is valid; a closed value list takes one of its
// entries or the part of one before "|"; a date (concept 2029) must read
// dd.mm.yyyy, other texts are free; I, K, R and O take numbers within the
// concept's limits (a key rounded). A field whose concept has no
// description is checked as free text.
class TConseptValidator : public TValidator {
 public:
  TConseptValidator(uint16_t code, uint8_t blockKind);
  bool IsValid(const std::string& text) const override;

  uint16_t Code() const { return code_; }
  uint8_t BlockKind() const { return kind_; }
  char Type() const { return type_; }
  bool DateMark() const { return dateMark_; }

 private:
  uint16_t code_;
  uint8_t kind_;
  char type_ = 'C';
  bool dateMark_ = false;
  std::unique_ptr<TValidator> rule_;  // list or limits; none for free text
};

// The editor fills its fields from the context only for database type 0.
bool FillsCommonData();
// A concept's value as its field shows it; empty when it has none.
std::string CommonFieldText(uint16_t code);
// The value list entries of a drop-down field ("value|comment").
std::vector<std::string> CommonFieldList(uint16_t code);

// Stores a field's text as the concept's value: checked (262 when it is not
// valid, nothing stored), converted to the concept's type (text at most 255
// characters, keys rounded), the previous value removed from the design
// context and the new one stored into the field's block. An empty text
// only removes. `kind` 0: the block of the concept's field (CommonFieldKind);
// the size dialog stores the blank's sizes as design data (10). False when
// nothing could be stored.
bool StoreCommonField(uint16_t code, const std::string& text, uint8_t kind = 0);

// КИМ = part mass (73) × count (76) / blank mass (74); 0 when a mass is
// (nearly) 0. Stored as concept 260; above 1 message 1023, stored all the
// same. Returns the coefficient.
double ComputeUtilization();
// The blank mass by the material's formula (concept 85): message 1022 when
// the material kind, grade, blank code or first size is 0, 1024 when the
// formula is missing. The result is stored as 74 and the coefficient is
// computed again. False when nothing was stored (also without a formula).
bool ComputeBlankMass();
// The material norm by formula 1952, stored as 75; 1025 when the formula
// is missing. False when nothing was stored.
bool ComputeMaterialNorm();

// The size concepts of the blank (1953 and 1954, and 1955, 1956 when they
// name one). 0, or the message reported: 1020 without a blank code (40),
// 1021 without the two first size concepts.
int BlankSizeConcepts(std::vector<uint16_t>& out);
// The blank's sizes joined by "x", each with three decimals, "0" for a
// size without value; empty when the sizes are not defined.
std::string BlankSizesText();

// The norming mode of the plan: concept 1957, else the questionnaire's
// default (answer 77).
int32_t CommonNormingMode();

// The editor's state between entering and leaving its fields.
class ComDataModel {
 public:
  // A field got the focus from another field: its text now is the one a
  // change is measured against.
  void Enter(uint16_t code, const std::string& text);
  // A field is left with `text`: stored only when it differs from the text
  // it had on entry (true then); what the change starts follows: part mass
  // -> blank mass; blank mass -> the formula when the new mass is 0, else
  // the coefficient; material norm -> the norm's formula; coefficient or
  // count -> the coefficient. The caller then shows 74, 75 and 260 again.
  bool Leave(uint16_t code, const std::string& text);
  // The text a field had on entry (none when it was not entered).
  std::optional<std::string> EntryText(uint16_t code) const;

  // The material kind field is entered: true when the blank selection is
  // to run, once per entry, while concept 100 has no value. A focus that
  // comes back to the field after the selection's window is no new entry.
  bool KindFieldEntered();
  // The field is left for another field: the next entry may run it again.
  void KindFieldLeft() { kindSelectionRun_ = false; }

 private:
  std::map<uint16_t, std::string> entered_;
  bool kindSelectionRun_ = false;
};

}  // namespace sovir
