/*
 * The material choice of a part. It lists material kinds, blank kinds and grades from the
 * session's material table, lets a MaterialChooserUi pick them, and resolves the picked fields
 * into a MaterialChoice. It then asks for a value for each "(code" marker in the grade's name and
 * writes the result into the part-data frame. PreselectMaterial prefills the fields from the codes
 * already stored at the level. ResolveMaterialFields takes a grade from the table only when its
 * row text matches exactly; otherwise the typed text becomes the name. WriteMaterialChoice clears
 * the frame only for a new choice, so confirming the same material keeps what is already stored.
 */
#include "engine/material.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "foundation/messages.h"
#include "foundation/tolerance.h"
#include "foundation/validators.h"
#include "plan/block.h"
#include "plan/concept_validator.h"
#include "plan/context.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"
#include "refdb/lookups.h"

namespace sovir {
namespace {

constexpr uint16_t kBlankKindCode = 40;  // "Код вида заготовки"
constexpr uint16_t kGradeName = 2018;    // the grade's name
constexpr int64_t kKindFactor = 10000000, kBlankFactor = 10000;

TableHandle& MaterialTable() {
  return Session().tables.material;
}

// Packs kind, blank and grade. For example, kind 101, blank 305 and grade 2001 give 1010000000 +
// 3050000 + 2001 = 1013052001. The grade takes the low four digits (0..9999), and the blank the
// next three.
int64_t MaterialKey(int kind, int blank, int grade) {
  return int64_t{kind} * kKindFactor + int64_t{blank} * kBlankFactor + grade;
}

// A dictionary entry, only when the code lies in its dictionary's range: a
// kind code must not find a grade's record.
std::optional<MaterialRecord> DictionaryEntry(int code, int first, int last) {
  if (code < first || code > last) return std::nullopt;
  return ReadExact<MaterialRecord>(MaterialTable(), code);
}

// True when any record lies between grade 0 and grade 9999 under this kind and blank.
bool HasMaterials(int kind, int blank) {
  const int64_t from = MaterialKey(kind, blank, 0);
  return !ReadKeyRange(MaterialTable(), from, from + 9999).empty();
}

// Lists only the blank kinds that have at least one material under `kind`. `report` decides
// whether an empty list raises kNoBlankKinds with the kind as the current key; the preselection
// passes false so that it stays silent.
std::vector<MaterialListRow> BlankRows(int kind, bool report) {
  std::vector<MaterialListRow> rows;
  for (const MaterialRecord& r :
       ReadMaterialDictionary(MaterialTable(), MaterialDictionary::BlankCodes)) {
    const int blank = static_cast<int>(r.key);
    if (HasMaterials(kind, blank)) rows.push_back({blank, MaterialRowText(blank, 3, r.name.text)});
  }
  if (rows.empty() && report) {
    Msg().currentKey = kind;
    CheckError(kNoBlankKinds);
  }
  return rows;
}

const MaterialListRow* RowOf(const std::vector<MaterialListRow>& rows, int code) {
  for (const MaterialListRow& r : rows)
    if (r.code == code) return &r;
  return nullptr;
}

// Gives 0 when the concept is not in the level; callers treat values below 1 as no choice.
int LevelInteger(uint16_t code) {
  std::optional<Value> v = FindInLevel(code, kPartDataKind);
  return v ? AsInteger(*v) : 0;
}

// A field's text as a name: a row's "NNN - " taken off, so that a name
// written back and shown again does not gather codes.
std::string FieldName(const std::string& text, int code, int digits) {
  // With code 5 and 3 digits the prefix is "005 - ", so "005 - Steel" becomes "Steel". Code 0
  // leaves the text as it is.
  const std::string prefix = MaterialRowText(code, digits, "");
  if (code != 0 && text.starts_with(prefix)) return text.substr(prefix.size());
  return text;
}

void Store(uint16_t code, const Value& v) {
  StoreConceptAt(code, v, kPartDataKind);
}

void StoreCharacteristics(const std::vector<CharacteristicEntry>& entries) {
  for (const CharacteristicEntry& c : entries) Store(c.conceptCode, c.value);
}

// One dictionary's name concept: the entry's name (unless an old choice
// shows it already) with its characteristics for a new choice, else the
// message and the window's text.
void WriteDictionaryName(int code, int first, int last, int digits, uint16_t nameCode, int message,
                         const std::string& fieldText, const std::string& shownName, bool isNew) {
  // Code 0 skips the lookup. An entry is found only when the code lies in [first, last] and has a
  // record.
  if (std::optional<MaterialRecord> r =
          code != 0 ? DictionaryEntry(code, first, last) : std::nullopt) {
    if (isNew || r->name.text != shownName) Store(nameCode, Value::Text(r->name.text));
    if (isNew) StoreCharacteristics(r->characteristics);
    return;
  }
  // A nonzero code with no entry is reported, and the window's text is stored in place of the
  // dictionary name.
  if (code != 0) {
    Msg().currentKey = code;
    CheckError(message);
  }
  Store(nameCode, Value::Text(FieldName(fieldText, code, digits)));
}

// A list entry reads "value|comment": the value goes into the name.
std::string MarkerText(const std::string& answer) {
  // "St3|hot rolled" gives "St3". With no '|', find returns npos and the whole answer is kept.
  return TrimBlanks(std::string_view(answer).substr(0, answer.find('|')));
}

void WriteNewChoiceLine(const MaterialChoice& c) {
  TSovirApp* app = DesignApp();
  // Without a design application no protocol line is written.
  if (!app) return;
  app->WriteProtocol(0, CatalogueText(kNewMaterialText) + CatalogueText(kMaterialKindText) +
                            std::to_string(c.kind) + "; " + CatalogueText(kBlankKindText) +
                            std::to_string(c.blank) + "; " + CatalogueText(kGradeText) +
                            std::to_string(c.grade));
}

}  // namespace

std::string MaterialRowText(int code, int digits, std::string_view name) {
  char buffer[16];
  // "%0*d" zero-pads the code to `digits` width: code 7 with 4 digits gives "0007 - name". Sixteen
  // bytes hold any int.
  std::snprintf(buffer, sizeof buffer, "%0*d", digits, code);
  return std::string(buffer) + " - " + std::string(name);
}

size_t EnsureMaterialRow(std::vector<MaterialListRow>& rows, int code, const std::string& text) {
  // Returns the index of the row with this code; a code already present is never added twice.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].code == code) return i;
  rows.push_back({code, text});
  return rows.size() - 1;
}

std::vector<MaterialListRow> ListMaterialKinds() {
  std::vector<MaterialListRow> rows;
  for (const MaterialRecord& r : ReadMaterialDictionary(MaterialTable(), MaterialDictionary::Kinds))
    rows.push_back(
        {static_cast<int>(r.key), MaterialRowText(static_cast<int>(r.key), 3, r.name.text)});
  // The error is raised, but the empty list is still returned; ChooseMaterial then stops.
  if (rows.empty()) CheckError(kNoMaterialKinds);
  return rows;
}

std::vector<MaterialListRow> ListBlankKinds(int kind) {
  return BlankRows(kind, true);
}

std::vector<MaterialListRow> ListGrades(int kind, int blank) {
  std::vector<MaterialListRow> rows;
  const int64_t from = MaterialKey(kind, blank, 0);
  for (const MaterialRecord& r : ReadRange<MaterialRecord>(MaterialTable(), from, from + 9999)) {
    // The grade is the low four digits of the record's key.
    const int grade = static_cast<int>(r.key % kBlankFactor);
    rows.push_back({grade, MaterialRowText(grade, 4, MaterialShownName(r.name.text))});
  }
  return rows;
}

std::string MaterialShownName(std::string_view name) {
  // Keeps the text up to the first '#', or all of it when there is none.
  return std::string(name.substr(0, name.find('#')));
}

std::vector<MaterialMarker> FindMaterialMarkers(std::string_view name) {
  std::vector<MaterialMarker> markers;
  auto digit = [&](size_t i) { return i < name.size() && name[i] >= '0' && name[i] <= '9'; };
  // Stops after kMaxMaterialMarkers markers. A marker is '(' followed directly by digits; the
  // closing parenthesis is not part of it.
  for (size_t i = 0; i < name.size() && markers.size() < kMaxMaterialMarkers; ++i) {
    if (name[i] != '(' || !digit(i + 1)) continue;
    size_t end = i + 1;
    int64_t code = 0;
    // The clamp at 65536 keeps a long run of digits from overflowing and makes it fail the range
    // test below.
    for (; digit(end); ++end) code = std::min<int64_t>(code * 10 + (name[end] - '0'), 65536);
    // Only codes 1..65535 count: "(0" is skipped. "St (2040)" gives offset 3, length 5, code 2040.
    if (code >= 1 && code <= 65535) markers.push_back({i, end - i, static_cast<uint16_t>(code)});
    // Scanning resumes after the digits, so they are not examined again.
    i = end - 1;
  }
  return markers;
}

void FillMaterialMarker(std::string& name, const MaterialMarker& marker, std::string_view value) {
  name.replace(marker.offset, marker.length, value);
}

bool IsNewMaterialChoice(const MaterialChoice& choice, const ShownMaterial& shown) {
  // A choice is new when any code differs from the level's stored codes, or when the name differs
  // from the shown name.
  return choice.kind != LevelInteger(concepts::kMaterialKindCode) ||
         choice.blank != LevelInteger(kBlankKindCode) ||
         choice.grade != LevelInteger(concepts::kGradeCode) || choice.name != shown.name;
}

void WriteMaterialChoice(const MaterialChoice& c, const ShownMaterial& shown) {
  const bool isNew = IsNewMaterialChoice(c, shown);
  if (isNew) {
    // The frame is cleared only for a new choice, and the codes, key and full name are stored
    // first.
    ClearFrame(kPartDataKind);
    Store(concepts::kMaterialKindCode, Value::Integer(c.kind));
    Store(kBlankKindCode, Value::Integer(c.blank));
    Store(concepts::kGradeCode, Value::Integer(c.grade));
    Store(concepts::kMaterialCode, Value::Long(c.key));
    Store(concepts::kMaterialText, Value::Text(c.name));
  }
  // Read after any clearing, so for a new choice this is usually absent; the grade's name is then
  // stored because isNew holds.
  std::optional<Value> gradeName = FindInLevel(kGradeName, kPartDataKind);
  // Each dictionary has its own code range and width: kinds 100..300 (3 digits), blanks 301..999
  // (3 digits), grades 2000..9999 (4 digits).
  WriteDictionaryName(c.kind, 100, 300, 3, concepts::kMaterialKind, kMissingMaterialKind,
                      c.kindText, shown.kind, isNew);
  WriteDictionaryName(c.blank, 301, 999, 3, concepts::kBlankProfile, kMissingBlankKind, c.blankText,
                      shown.blank, isNew);
  WriteDictionaryName(c.grade, 2000, 9999, 4, kGradeName, kMissingGrade, c.gradeText,
                      gradeName ? AsText(*gradeName) : std::string(), isNew);
  if (isNew) {
    StoreCharacteristics(c.characteristics);
    WriteNewChoiceLine(c);
  }
  // Marker values are stored on every choice and last, so for a shared concept code they are the
  // values written last.
  for (const MarkerValue& m : c.markers) Store(m.code, m.value);
}

MaterialFields PreselectMaterial(const ShownMaterial& shown) {
  MaterialFields f;
  f.kind = LevelInteger(concepts::kMaterialKindCode);
  f.blank = LevelInteger(kBlankKindCode);
  f.grade = LevelInteger(concepts::kGradeCode);
  // The kind text comes from the dictionary when there is an entry, otherwise from the shown kind.
  // The blank row is looked up only under a known kind.
  if (f.kind >= 1) {
    std::optional<MaterialRecord> r = DictionaryEntry(f.kind, 100, 300);
    f.kindText = MaterialRowText(f.kind, 3, r ? r->name.text : shown.kind);
    if (f.blank >= 1) {
      const std::vector<MaterialListRow> blanks = BlankRows(f.kind, false);
      const MaterialListRow* row = RowOf(blanks, f.blank);
      f.blankText = row ? row->text : MaterialRowText(f.blank, 3, shown.blank);
    }
  } else {
    f.kind = 0;
    f.kindText = shown.kind;
  }
  // A blank code below 1 is reset to 0 and shown with the window's text.
  if (f.blank < 1) {
    f.blank = 0;
    f.blankText = shown.blank;
  }
  // The grade field starts as the shown name rather than a formatted row, so ResolveMaterialFields
  // does not match it to a record.
  f.gradeText = shown.name;
  return f;
}

MaterialChoice ResolveMaterialFields(const MaterialFields& fields,
                                     const MaterialFields& preselected) {
  MaterialChoice c;
  c.kind = fields.kind;
  c.blank = fields.blank;
  c.kindText = fields.kindText;
  c.blankText = fields.blankText;
  c.gradeText = fields.gradeText;
  // A grade is taken from the table only when its code is 0..9999 and its formatted row equals the
  // field's text exactly. For example, grade 2001 named "St3#a" must read "2001 - St3".
  if (fields.grade >= 0 && fields.grade <= 9999) {
    std::optional<MaterialRecord> r = ReadMaterial(MaterialTable(), c.kind, c.blank, fields.grade);
    if (r &&
        MaterialRowText(fields.grade, 4, MaterialShownName(r->name.text)) == fields.gradeText) {
      c.grade = fields.grade;
      c.name = MaterialShownName(r->name.text);
      c.key = r->key;
      c.characteristics = r->characteristics;
      return c;
    }
  }
  // For free text, the preselected grade code survives only when the text is unchanged; otherwise
  // it becomes 0.
  c.grade = fields.gradeText == preselected.gradeText ? preselected.grade : 0;
  c.name = fields.gradeText;
  return c;
}

MarkerPrompt PromptOfMarker(const std::string& name, const MaterialMarker& marker) {
  MarkerPrompt p;
  p.code = marker.code;
  // The prompt shows the name split around the marker.
  p.before = name.substr(0, marker.offset);
  p.after = name.substr(marker.offset + marker.length);
  TableHandle& consept = Session().tables.consept;
  p.conceptName = ConceptName(consept, marker.code);
  // The type and value list are filled only when the concept has a record.
  if (std::optional<ConseptRecord> r = ReadConcept(consept, marker.code)) {
    p.type = r->type;
    if (auto list = ReadValueList(Session().tables.consval, *r))
      for (const ValueListEntry& e : *list) p.valueList.push_back(e.text);
  }
  return p;
}

std::optional<Value> MarkerValueOf(uint16_t code, const std::string& text) {
  // A concept without a record is taken as text: asking for its
  // description would stop the program over a name in the table.
  std::optional<ConseptRecord> r = ReadConcept(Session().tables.consept, code);
  // With no record the type is 'C' and no validator runs.
  const char type = r ? r->type : 'C';
  if (r) {
    std::unique_ptr<TValidator> check = ValidatorForConcept(code);
    // The validator sees the whole answer, including any "|comment".
    if (check && !check->IsValid(text)) return std::nullopt;
  }
  const std::string value = MarkerText(text);
  Value v;
  if (type == 'C') return Value::Text(value);
  // For type 'O' a size form is tried first, then the ordinary typed parse.
  if ((type == 'O' && SizeValueFromText(value, v)) || ParseTypedValue(value, type, v)) return v;
  return std::nullopt;
}

bool FillMaterialMarkers(MaterialChoice& choice, MaterialChooserUi& ui) {
  // Markers are found in the name as chosen; a value put in is not scanned.
  ptrdiff_t shift = 0;
  for (MaterialMarker m : FindMaterialMarkers(choice.name)) {
    m.offset = static_cast<size_t>(static_cast<ptrdiff_t>(m.offset) + shift);
    std::optional<std::string> answer = ui.AskMarker(PromptOfMarker(choice.name, m));
    // No answer or an invalid value abandons the whole choice; the caller discards the partly
    // filled name.
    if (!answer) return false;
    std::optional<Value> v = MarkerValueOf(m.code, *answer);
    if (!v) return false;
    const std::string text = MarkerText(*answer);
    FillMaterialMarker(choice.name, m, text);
    shift += static_cast<ptrdiff_t>(text.size()) - static_cast<ptrdiff_t>(m.length);
    choice.markers.push_back({m.code, *v});
  }
  return true;
}

// Nothing is written unless every step succeeds: listing, picking, resolving and filling the
// markers.
bool ChooseMaterial(MaterialChooserUi& ui, const ShownMaterial& shown) {
  const std::vector<MaterialListRow> kinds = ListMaterialKinds();
  if (kinds.empty()) return false;
  const MaterialFields preselected = PreselectMaterial(shown);
  std::optional<MaterialFields> fields = ui.PickMaterial(preselected, kinds);
  if (!fields) return false;
  MaterialChoice choice = ResolveMaterialFields(*fields, preselected);
  if (!FillMaterialMarkers(choice, ui)) return false;
  WriteMaterialChoice(choice, shown);
  return true;
}

ScriptedMaterialChooser::ScriptedMaterialChooser(int64_t key,
                                                 std::vector<std::string> markerAnswers)
    : key_(key), answers_(markerAnswers.begin(), markerAnswers.end()) {}

std::optional<MaterialFields> ScriptedMaterialChooser::PickMaterial(
    const MaterialFields&, const std::vector<MaterialListRow>& kinds) {
  MaterialFields f;
  // Unpacks the key as MaterialKey packs it: 1013052001 gives kind 101, blank 305, grade 2001.
  f.kind = static_cast<int>(key_ / kKindFactor);
  f.blank = static_cast<int>(key_ / kBlankFactor % 1000);
  f.grade = static_cast<int>(key_ % kBlankFactor);
  const MaterialListRow* kind = RowOf(kinds, f.kind);
  if (!kind) return std::nullopt;
  // This listing reports an error when the kind has no blank kinds.
  const std::vector<MaterialListRow> blanks = ListBlankKinds(f.kind);
  const MaterialListRow* blank = RowOf(blanks, f.blank);
  if (!blank) return std::nullopt;
  const std::vector<MaterialListRow> grades = ListGrades(f.kind, f.blank);
  const MaterialListRow* grade = RowOf(grades, f.grade);
  if (!grade) return std::nullopt;
  f.kindText = kind->text;
  f.blankText = blank->text;
  f.gradeText = grade->text;
  return f;
}

std::optional<std::string> ScriptedMaterialChooser::AskMarker(const MarkerPrompt& prompt) {
  prompts.push_back(prompt);
  // Every prompt is recorded; answers are used in order, and running out gives no answer.
  if (answers_.empty()) return std::nullopt;
  std::string a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

std::optional<MaterialChoice> ChoiceOfMaterial(int64_t key,
                                               const std::vector<std::string>& markerAnswers) {
  ScriptedMaterialChooser ui(key, markerAnswers);
  // The scripted chooser ignores the preselection, so empty fields are passed; the choice is
  // returned without being written.
  std::optional<MaterialFields> fields = ui.PickMaterial({}, ListMaterialKinds());
  if (!fields) return std::nullopt;
  MaterialChoice choice = ResolveMaterialFields(*fields, MaterialFields{});
  if (!FillMaterialMarkers(choice, ui)) return std::nullopt;
  return choice;
}

}  // namespace sovir
