// Blank and material selection: the part's material kind, blank kind and
// grade chosen from MATERIAL (its three dictionaries and the materials), the
// value markers of the material's name filled in, and the choice written
// into the part's common data (context level 10) with the characteristics
// the dictionaries and the material carry. No windows: the selection window
// and the marker window implement MaterialChooserUi; ScriptedMaterialChooser
// answers for runs without windows and for tests.
//
// Texts are CP1251 byte strings. A value marker in a material's name is "("
// directly followed by digits, the digits a concept code up to 65535.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/values.h"
#include "refdb/layout.h"

namespace sovir {

// Messages of the selection.
constexpr int kNoMaterialKinds = 1016;
constexpr int kNoBlankKinds = 1017;
constexpr int kMissingMaterialKind = 1180;
constexpr int kMissingBlankKind = 1181;
constexpr int kMissingGrade = 1182;
constexpr int kNewMaterialText = 3405;
constexpr int kMaterialKindText = 3406;
constexpr int kBlankKindText = 3407;
constexpr int kGradeText = 3408;

// A row of the selection's lists: the code and its text "NNN - name".
struct MaterialListRow {
  int code = 0;
  std::string text;
  bool operator==(const MaterialListRow&) const = default;
};

// The code with `digits` digits (leading zeros), " - " and the name.
std::string MaterialRowText(int code, int digits, std::string_view name);
// The index of the row of `code`; a preselected code the list lacks is
// added at the end with the field's `text`.
size_t EnsureMaterialRow(std::vector<MaterialListRow>& rows, int code, const std::string& text);

// The material kinds (dictionary keys 100..300); 1016 when there is none.
std::vector<MaterialListRow> ListMaterialKinds();
// The blank kinds (301..999) of which at least one material of `kind`
// exists; 1017 (%K the kind) when there is none.
std::vector<MaterialListRow> ListBlankKinds(int kind);
// The materials of the kind and blank kind: grade with four digits, " - "
// and the name up to the first "#".
std::vector<MaterialListRow> ListGrades(int kind, int blank);

// A material's name as lists show it and as it is chosen: up to the first
// "#", all of it without one.
std::string MaterialShownName(std::string_view name);

constexpr size_t kMaxMaterialMarkers = 4;

struct MaterialMarker {
  size_t offset = 0;  // of the "(" in the text given
  size_t length = 0;  // "(" and its digits
  uint16_t code = 0;
};

// The first kMaxMaterialMarkers value markers of `name`, in text order.
std::vector<MaterialMarker> FindMaterialMarkers(std::string_view name);
// Replaces the marker (its "(" and digits) by `value`.
void FillMaterialMarker(std::string& name, const MaterialMarker& marker, std::string_view value);

// What the common-data window shows: its kind field, its blank field and
// its name-and-grade field.
struct ShownMaterial {
  std::string kind, blank, name;
};

struct MarkerValue {
  uint16_t code = 0;
  Value value;
};

struct MaterialChoice {
  int kind = 0, blank = 0, grade = 0;
  std::string name;  // name and grade, markers filled in
  // A listed material: its key and characteristics; 0 for a typed name.
  int64_t key = 0;
  std::vector<CharacteristicEntry> characteristics;
  std::vector<MarkerValue> markers;  // in the order they were entered
  // The window's fields, written when a dictionary lacks a code.
  std::string kindText, blankText, gradeText;
};

// True unless the codes equal the common data's (100, 40, 165) and the name
// the one the common-data window shows.
bool IsNewMaterialChoice(const MaterialChoice& choice, const ShownMaterial& shown);
// Writes the choice into the level-10 frame: a new choice clears the frame
// first and writes the protocol line 3405-3408; a dictionary lacking a code
// writes 1180-1182 to the protocol and the window's text is stored instead.
void WriteMaterialChoice(const MaterialChoice& choice, const ShownMaterial& shown);

// The selection window's three fields.
struct MaterialFields {
  int kind = 0, blank = 0, grade = 0;
  std::string kindText, blankText, gradeText;
};

// The fields as the window opens: codes from the common data (100, 40,
// 165), the texts of the rows of those codes, else the common-data window's
// texts; the grade field shows the common-data window's name.
MaterialFields PreselectMaterial(const ShownMaterial& shown);
// The fields as the window accepts them: a grade text that is one of the
// grade list's rows chooses that material (its record read); any other
// grade text is a typed name, whose grade stays the preselected one only
// when the text is unchanged.
MaterialChoice ResolveMaterialFields(const MaterialFields& fields,
                                     const MaterialFields& preselected);

// One marker's question: the filled text before the marker, the text after
// its digits, the concept with its name, type and value list.
struct MarkerPrompt {
  uint16_t code = 0;
  std::string before, after;
  std::string conceptName;
  char type = 'C';
  std::vector<std::string> valueList;
};
MarkerPrompt PromptOfMarker(const std::string& name, const MaterialMarker& marker);
// The value an accepted marker text gives for its concept (cut at "|" and
// trimmed, read by the concept's type); none when it gives none.
std::optional<Value> MarkerValueOf(uint16_t code, const std::string& text);

class MaterialChooserUi {
 public:
  virtual ~MaterialChooserUi() = default;
  // The selection window opened on `preselected` with the kinds' list; the
  // fields on "Продолжить", none when cancelled.
  virtual std::optional<MaterialFields> PickMaterial(const MaterialFields& preselected,
                                                     const std::vector<MaterialListRow>& kinds) = 0;
  // The marker window; the accepted text, none when cancelled.
  virtual std::optional<std::string> AskMarker(const MarkerPrompt& prompt) = 0;
};

// Fills the name's markers through the UI; false when one was cancelled.
bool FillMaterialMarkers(MaterialChoice& choice, MaterialChooserUi& ui);
// The whole selection; true when something was written.
bool ChooseMaterial(MaterialChooserUi& ui, const ShownMaterial& shown);

// Answers for runs without windows: picks the listed material `key` (kind,
// blank kind and grade rows of the lists) and answers the markers in order
// (none left: cancel). Prompts are kept for tests.
class ScriptedMaterialChooser : public MaterialChooserUi {
 public:
  ScriptedMaterialChooser(int64_t key, std::vector<std::string> markerAnswers);
  std::optional<MaterialFields> PickMaterial(const MaterialFields& preselected,
                                             const std::vector<MaterialListRow>& kinds) override;
  std::optional<std::string> AskMarker(const MarkerPrompt& prompt) override;

  std::vector<MarkerPrompt> prompts;

 private:
  int64_t key_;
  std::deque<std::string> answers_;
};

// The choice of the listed material `key` with the markers answered in
// order; none when the material is not listed or an answer is missing or
// invalid. Nothing is written.
std::optional<MaterialChoice> ChoiceOfMaterial(int64_t key,
                                               const std::vector<std::string>& markerAnswers);

}  // namespace sovir
