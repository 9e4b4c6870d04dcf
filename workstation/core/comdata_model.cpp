/*
 * Stores the common data editor's field texts as concept values in the design context and derives
 * the blank's computed values from them. A field's text is checked by TConseptValidator and stored
 * by StoreCommonField, which removes the concept from the design-data and common-data blocks
 * before storing it in the block its field is bound to. ComDataModel::Leave calls this only when
 * the text differs from the one recorded by Enter, and then starts ComputeBlankMass,
 * ComputeUtilization or ComputeMaterialNorm as the changed concept requires. Computed values go
 * through StoreComputed, converted where possible to the concept's described type. Values are read
 * through FindInContexts, so these functions need an open plan.
 */
#include "workstation/core/comdata_model.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/formula.h"
#include "engine/substitutions.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/tolerance.h"
#include "plan/block.h"
#include "plan/concept_validator.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"

namespace sovir {

namespace {

namespace c = concepts;

// Message numbers passed to CheckError; kNormCaption and kMassCaption are catalogue texts that
// serve as the caption while a formula is evaluated.
constexpr int kInvalidValue = 262;
constexpr int kNoBlankCode = 1020;
constexpr int kNoSizeConcepts = 1021;
constexpr int kNoMassInputs = 1022;
constexpr int kUtilizationAboveOne = 1023;
constexpr int kNoMassFormula = 1024;
constexpr int kNoNormFormula = 1025;
constexpr int kNormCaption = 3013;
constexpr int kMassCaption = 3014;

// Concepts of the blank known to this editor only.
constexpr uint16_t kBlankCode = 40;
// The values of these two concepts are formula numbers: each is rounded by WholeOf and passed to
// EvaluateFormula, and 0 means the formula is not defined.
constexpr uint16_t kMassFormula = 85;
constexpr uint16_t kNormFormula = 1952;
// Each size slot's value is itself a concept code. The first two slots must name one for
// BlankSizeConcepts to succeed, and kFirstSize also gates the mass formula.
constexpr uint16_t kFirstSize = 1953;
constexpr uint16_t kSizeConcepts[] = {1953, 1954, 1955, 1956};

// The longest text stored for a type 'C' concept; a longer text is cut, not refused.
constexpr size_t kMaxText = 255;

using P = ComDataPage;
using S = ComDataShape;

// Built once on the first call. A concept may be bound on the part or design page and again on the
// assembly page; CommonFieldKind takes only the non-assembly binding.
const std::vector<ComDataField>& Table() {
  static const std::vector<ComDataField> fields = {
      {"NaimPredEnter", c::kEnterpriseName, 11, "Наименование предприятия", P::Part},
      {"NumZakEnter", 2031, 11, "Номер заказа", P::Part},
      {"RazrEnter", c::kDevelopedBy, 11, "Разраб.", P::Part},
      {"ProvPmtEnter", c::kCheckedRole, 11, "", P::Part, S::Edit, "Провер."},
      {"ProvEnter", c::kCheckedBy, 11, "", P::Part},
      {"UtvPmtEnter", c::kApprovedRole, 11, "", P::Part, S::Edit, "Утв."},
      {"UtvEnter", c::kApprovedBy, 11, "", P::Part},
      {"MExpPmtEnter", c::kMetrologyRole, 11, "", P::Part, S::Edit, "М.эксп."},
      {"MExpEnter", c::kMetrologyBy, 11, "", P::Part},
      {"NKontrPmtEnter", c::kStandardsRole, 11, "", P::Part, S::Edit, "Н.контр."},
      {"NKontrEnter", c::kStandardsBy, 11, "", P::Part},
      {"DateEnter", c::kDate, 11, "Дата", P::Part},
      {"ObDetEnter", c::kDesignation, 11, "Обозначение детали", P::Part},
      {"NaimDetEnter", c::kPartName, 11, "Наименование детали", P::Part},
      {"KodVidMatEnter", c::kMaterialKindCode, 10, "", P::Part},
      {"VidMatEnter", c::kMaterialKind, 10, "Вид материала", P::Part},
      {"VidZagEnter", c::kBlankProfile, 10, "Профиль, вид заготовки", P::Part},
      {"NmAndMarkaEnter", c::kMaterialText, 10, "Сортамент, наименование и марка материала",
       P::Part},
      {"RazmEnter", 0, 10, "Размеры заготовки", P::Part, S::Sizes},
      {"KodMatEnter", c::kMaterialCode, 10, "Код материала", P::Part},
      {"MDEnter", c::kPartMass, 11, "Масса детали", P::Part},
      {"MZagEnter", c::kBlankMass, 10, "Масса заготовки", P::Part},
      {"LiteraEnter", c::kLiteral, 11, "Литера", P::Part},
      {"OPEnter", c::kBatchSize, 11, "ОП", P::Part},
      {"KolDetEnter", c::kPartCount, 11, "Кол. деталей", P::Part},
      {"EVEnter", c::kMassUnit, 11, "Ев", P::Part},
      {"ENEnter", c::kNormUnit, 11, "Ен", P::Part},
      {"NRashEnter", c::kMaterialNorm, 11, "Норма расхода", P::Part},
      {"KimEnter", c::kUtilization, 11, "Ким", P::Part},
      {"NCEnter", c::kWorkshop, 11, "Цех", P::Part},
      {"NUEnter", c::kSection, 11, "Уч.", P::Part},
      {"NRMEnter", c::kWorkplace, 11, "Рм.", P::Part},
      {"MaxLenEnter", 33, 11, "Максимальная длина детали", P::Part},
      {"MaxDSDEnter", 31, 11, "Макс. диаметр, ширина детали", P::Part},
      {"DopEnter", c::kSpecialInstructions, 11, "Особые указания", P::Part, S::MultiLine},

      {"VidHardEnter", c::kHardnessKind, 10, "Твёрдость материала заготовки", P::Design, S::List},
      {"LHardEnter", c::kHardnessFrom, 10, "от", P::Design},
      {"HHardEnter", c::kHardnessTo, 10, "до", P::Design},
      {"KonstrEnter", 2032, 11, "констр.", P::Design},
      {"TechnEnter", 2033, 11, "технол.", P::Design},
      {"RegNormEnter", c::kNormMode, 11, "Режим нормирования", P::Design, S::List},
      {"KNormEnter", c::kNormCoefficient, 11, "Поправочный коэф. норм.", P::Design},
      {"RegNKDEnter", c::kDocumentSetNumber, 11, "Регистрационный № комплекта документов",
       P::Design},
      {"RegNVTDEnter", c::kDocumentListNumber, 11, "Регистрационный №  ведомости тех. документов",
       P::Design},
      {"RegNMKEnter", c::kRouteCardNumber, 11, "Регистрационный № маршрутной карты", P::Design},
      {"RegNOKEnter", c::kOperationCardNumber, 11, "Регистрационный № операционной карты",
       P::Design},
      {"RegNVOEnter", c::kToolingListNumber, 11, "Регистрационный № ведомости оснастки", P::Design},
      {"RegNKKEnter", c::kControlCardNumber, 11, "Регистрационный № карты контроля", P::Design},
      {"RegNKEEnter", c::kSketchCardNumber, 11, "Регистрационный № карты эскизов", P::Design},
      {"RegNKSEnter", c::kFitterCardNumber, 11, "Регистрационный № карты слесарных работ",
       P::Design},
      {"RegNTTPEnter", c::kPartsListTtpNumber, 11, "Регистрационный № ведомости деталей к ТТП",
       P::Design},

      // The assembly unit: the same concepts, other controls.
      {"SbNaimPredEnter", c::kEnterpriseName, 11, "Наименование предприятия", P::Assembly},
      {"SbNumZakEnter", 2031, 11, "Номер заказа", P::Assembly},
      {"SbRazrEnter", c::kDevelopedBy, 11, "Разраб.", P::Assembly},
      {"SbProvPmtEnter", c::kCheckedRole, 11, "", P::Assembly, S::Edit, "Провер."},
      {"SbProvEnter", c::kCheckedBy, 11, "", P::Assembly},
      {"SbUtvPmtEnter", c::kApprovedRole, 11, "", P::Assembly, S::Edit, "Утв."},
      {"SbUtvEnter", c::kApprovedBy, 11, "", P::Assembly},
      {"SbMExpPmtEnter", c::kMetrologyRole, 11, "", P::Assembly, S::Edit, "М.эксп."},
      {"SbMExpEnter", c::kMetrologyBy, 11, "", P::Assembly},
      {"SbNKontrPmtEnter", c::kStandardsRole, 11, "", P::Assembly, S::Edit, "Н.контр."},
      {"SbNKontrEnter", c::kStandardsBy, 11, "", P::Assembly},
      {"SbDateEnter", c::kDate, 11, "Дата", P::Assembly},
      {"SbObEnter", c::kDesignation, 11, "Обозначение", P::Assembly},
      {"SbNaimEnter", c::kPartName, 11, "Наименование", P::Assembly},
      {"SbLiteraEnter", c::kLiteral, 11, "Литера", P::Assembly},
      {"SbMassEnter", c::kPartMass, 11, "Масса", P::Assembly},
      {"SbRazmEnter", 0, 10, "Габаритные размеры", P::Assembly, S::Sizes},
      {"SbKolEnter", c::kPartCount, 11, "КИ", P::Assembly},
      {"SbNCEnter", c::kWorkshop, 11, "Цех", P::Assembly},
      {"SbNUEnter", c::kSection, 11, "Уч.", P::Assembly},
      {"SbNRMEnter", c::kWorkplace, 11, "Рм.", P::Assembly},
      {"SbRegNKDEnter", c::kDocumentSetNumber, 11, "Регистрационный № комплекта документов",
       P::Assembly},
      {"SbRegNMKEnter", c::kRouteCardNumber, 11, "Регистрационный № маршрутной карты", P::Assembly},
      {"SbRegNOKEnter", c::kOperationCardNumber, 11, "Регистрационный № операционной карты",
       P::Assembly},
      {"SbRegNKEEnter", c::kSketchCardNumber, 11, "Регистрационный № карты эскизов", P::Assembly},
      {"SbRegNVOEnter", c::kToolingListNumber, 11, "Регистрационный № ведомости оснастки",
       P::Assembly},
      {"SbRegNKomplEnter", c::kKitCardNumber, 11, "Комплектовочная карта", P::Assembly},
      {"SbRegNTTPEnter", c::kPartsListTtpNumber, 11, "Регистрационный № ведомости деталей к ТТП",
       P::Assembly},
      {"SbRegNTOEnter", c::kPartsListToNumber, 11, "Ведомость деталей к ТО", P::Assembly},
  };
  return fields;
}

std::optional<Value> Find(uint16_t code) {
  return FindInContexts(code);
}

double RealOf(uint16_t code) {
  const std::optional<Value> v = Find(code);
  if (!v) return 0;
  switch (v->Letter()) {
    case 'R':
    case 'O':
      return NumberToReal(v->NumberPart());
    case 'I':
      return v->IntegerPart();
    case 'K':
      return static_cast<double>(v->LongPart());
    default:
      return 0;
  }
}

int64_t WholeOf(uint16_t code) {
  // Rounds to the nearest whole number with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return std::llround(RealOf(code));
}

// The concept's description; false, reporting nothing, for a concept the
// database does not describe (a lookup of the context would stop on it).
bool Describe(uint16_t code, ConceptDescription& d) {
  DesignSession& s = Session();
  const bool found =
      s.databaseOpen && ReadConcept(s.tables.consept, code) && DescribeConcept(code, d) && d.type;
  // Consumes whatever error the lookups raised, so an undescribed concept is not reported.
  TakeError();
  return found;
}

char TypeOf(uint16_t code, char fallback) {
  ConceptDescription d;
  return Describe(code, d) ? d.type : fallback;
}

// Stores a computed value in the concept's own type into the field's block.
void StoreComputed(uint16_t code, const Value& v) {
  Value typed = v;
  const char type = TypeOf(code, 'R');
  // When the conversion to the described type fails, the value is stored in its own type; a
  // concept without a description is taken as R.
  if (v.Letter() != type && !ConvertValue(v, type, typed)) typed = v;
  // Both blocks are cleared first, so of these two, the concept is left only in the block that
  // CommonFieldKind picks.
  RemoveConceptAt(code, kPartDataKind);
  RemoveConceptAt(code, kTitleKind);
  StoreConceptAt(code, typed, CommonFieldKind(code));
}

// Formula `number` under the caption; 0 with the result, else
// EvaluateFormula's result (-2 no such formula).
int Evaluate(int32_t number, int caption, Value& out) {
  // The caption object lives until the function returns and so spans the evaluation; no
  // substitutions are passed.
  ValueCaption captioned(CatalogueText(caption));
  SubstitutionList none;
  return EvaluateFormula(number, out, none);
}

// 1024 and 1025 read "... вида %I ... формула %W": the blank code first.
void ReportMissingFormula(int message, int32_t formula) {
  // The message parameters must be set before CheckError reads them: the blank code, rounded,
  // first and the formula number second.
  Msg().intParam = static_cast<int32_t>(WholeOf(kBlankCode));
  Msg().intParam2 = formula;
  CheckError(message);
}

}  // namespace

const std::vector<ComDataField>& ComDataFields() {
  return Table();
}

uint8_t CommonFieldKind(uint16_t code) {
  // The first binding outside the assembly page wins, so kBlankMass gives 10 and kPartMass gives
  // 11. The size slots 1953..1956 are not in the table and go to the design block, and any other
  // concept goes to 11.
  for (const ComDataField& f : Table())
    if (f.code == code && f.page != P::Assembly) return f.kind;
  // The sizes and the computed values of the blank are design data.
  for (uint16_t s : kSizeConcepts)
    if (s == code) return kPartDataKind;
  return kTitleKind;
}

bool ValidDate(std::string_view text) {
  // Only indexes 2 and 5 are checked for dots, and the year is all the text from index 6, which is
  // at least one character given the 7-character minimum. A day of 31 passes in any month.
  if (text.size() < 7 || text[2] != '.' || text[5] != '.') return false;
  int32_t day = 0, month = 0, year = 0;
  return ParseInteger(text.substr(0, 2), day) && day >= 1 && day <= 31 &&
         ParseInteger(text.substr(3, 2), month) && month >= 1 && month <= 12 &&
         ParseInteger(text.substr(6), year) && year > 0;
}

TConseptValidator::TConseptValidator(uint16_t code, uint8_t blockKind)
    : code_(code), kind_(blockKind), dateMark_(code == c::kDate) {
  // A concept the database does not describe is typed as free text.
  ConceptDescription d;
  if (Describe(code, d)) {
    type_ = d.type;
    rule_ = ValidatorForConcept(code);
    TakeError();
  }
}

bool TConseptValidator::IsValid(const std::string& text) const {
  const std::string t = TrimBlanks(text);
  // A blank text always passes, so a field can be cleared.
  if (t.empty()) return true;
  // ValidDate applies only to a text concept without its own rule; a described date concept with a
  // rule uses that rule.
  if (type_ == 'C' && dateMark_ && !rule_) return ValidDate(t);
  return !rule_ || rule_->IsValid(t);
}

bool FillsCommonData() {
  return Session().db.type == 0;
}

std::string CommonFieldText(uint16_t code) {
  const std::optional<Value> v = Find(code);
  if (!v) return {};
  // A text value keeps its leading spaces and loses its trailing ones; other types are formatted,
  // then trimmed on both sides.
  return v->Letter() == 'C' ? TrimTrailing(v->TextPart(), ' ') : TrimBlanks(ValueToText(*v));
}

std::vector<std::string> CommonFieldList(uint16_t code) {
  DesignSession& s = Session();
  std::vector<std::string> out;
  // The list is empty for a closed database, an unknown concept or a concept without a value list,
  // and TakeError consumes the lookup's error in those cases.
  if (!s.databaseOpen) return out;
  if (std::optional<ConseptRecord> r = ReadConcept(s.tables.consept, code))
    if (auto list = ReadValueList(s.tables.consval, *r))
      for (const ValueListEntry& e : *list) out.push_back(TrimBlanks(e.text));
  TakeError();
  return out;
}

bool StoreCommonField(uint16_t code, const std::string& text, uint8_t kind) {
  if (kind == 0) kind = CommonFieldKind(code);
  const TConseptValidator validator(code, kind);
  if (!validator.IsValid(text)) {
    CheckError(kInvalidValue);
    return false;
  }
  std::string t = TrimBlanks(text);
  // A list entry stores its value, not its comment.
  const bool listed = !t.empty() && !CommonFieldList(code).empty();
  // With a value list, "A | comment" is stored as "A". A text without '|' stays whole, because
  // find returns npos and substr then takes all of it.
  if (listed) t = TrimBlanks(t.substr(0, t.find('|')));
  Value v;
  if (!t.empty()) {
    bool parsed = false;
    switch (validator.Type()) {
      case 'C':
        // Free text keeps its leading spaces and is cut only at the end, unlike a list value,
        // which is trimmed; both are cut at 255 characters.
        v = Value::Text((listed ? t : TrimTrailing(text, ' ')).substr(0, kMaxText));
        parsed = true;
        break;
      case 'K':
        if (std::optional<int64_t> key = KeyFromText(t)) {
          v = Value::Long(*key);
          parsed = true;
        }
        break;
      case 'O':
        // Size notation is tried first, then an ordinary number of type O.
        parsed = SizeValueFromText(t, v) || ParseTypedValue(t, 'O', v);
        break;
      default:
        parsed = ParseTypedValue(t, validator.Type(), v);
    }
    // An unparseable text stores nothing, and the concept keeps its old value.
    if (!parsed) {
      CheckError(kInvalidValue);
      return false;
    }
  }
  // The old value is removed only after parsing succeeds. An empty text stops here, leaving the
  // concept without a value and returning true.
  RemoveConceptAt(code, kPartDataKind);
  RemoveConceptAt(code, kTitleKind);
  return t.empty() || StoreConceptAt(code, v, kind);
}

double ComputeUtilization() {
  const double blank = RealOf(c::kBlankMass);
  const double part = RealOf(c::kPartMass);
  const double count = RealOf(c::kPartCount);
  double k = 0;
  // A blank mass below 0.00001 or a part mass below 0.001 in magnitude gives 0. Example: part mass
  // 2.0, count 3 and blank mass 8.0 give 0.75; a blank mass of 5.0 gives 1.2, reports 1023 and is
  // still stored.
  if (std::fabs(blank) >= 0.00001 && std::fabs(part) >= 0.001) k = part * count / blank;
  if (k > 1) CheckError(kUtilizationAboveOne);
  StoreComputed(c::kUtilization, Value::Real(k));
  return k;
}

bool ComputeBlankMass() {
  const int32_t formula = static_cast<int32_t>(WholeOf(kMassFormula));
  // Without a formula number nothing is attempted and no message is given.
  if (formula == 0) return false;
  // Each input is read as a number, so a text or absent value counts as 0 and stops with 1022.
  for (uint16_t code : {c::kMaterialKindCode, c::kGradeCode, kBlankCode, kFirstSize}) {
    if (RealOf(code) == 0) {
      CheckError(kNoMassInputs);
      return false;
    }
  }
  Value mass;
  const int r = Evaluate(formula, kMassCaption, mass);
  // Only -2 gets a message here; any other non-zero result returns false without a message from
  // this function.
  if (r == -2) ReportMissingFormula(kNoMassFormula, formula);
  if (r != 0) return false;
  StoreComputed(c::kBlankMass, mass);
  // The coefficient divides by the blank mass, so it is computed again.
  ComputeUtilization();
  return true;
}

bool ComputeMaterialNorm() {
  const int32_t formula = static_cast<int32_t>(WholeOf(kNormFormula));
  if (formula == 0) return false;
  Value norm;
  const int r = Evaluate(formula, kNormCaption, norm);
  if (r == -2) ReportMissingFormula(kNoNormFormula, formula);
  if (r != 0) return false;
  StoreComputed(c::kMaterialNorm, norm);
  return true;
}

int BlankSizeConcepts(std::vector<uint16_t>& out) {
  out.clear();
  // The blank code is checked first; without it the size slots are not read.
  if (WholeOf(kBlankCode) == 0) {
    CheckError(kNoBlankCode);
    return kNoBlankCode;
  }
  // Slots 1953 and 1954 must name a code in 1..65535, while 1955 and 1956 are skipped when they do
  // not. The output keeps slot order: slot values 12, 14, 0, 0 give {12, 14}.
  for (uint16_t s : kSizeConcepts) {
    const int64_t code = WholeOf(s);
    if (code > 0 && code <= 65535) {
      out.push_back(static_cast<uint16_t>(code));
    } else if (s == 1953 || s == 1954) {
      out.clear();
      CheckError(kNoSizeConcepts);
      return kNoSizeConcepts;
    }
  }
  return 0;
}

std::string BlankSizesText() {
  std::string text;
  for (uint16_t s : kSizeConcepts) {
    const int64_t code = WholeOf(s);
    // The same slot rule as BlankSizeConcepts, without messages. Example: slots naming sizes of 40
    // and 12.5 give "40.000x12.500", and a named size without a value or equal to zero shows as
    // "0".
    if (code <= 0 || code > 65535) continue;
    const std::optional<Value> v = Find(static_cast<uint16_t>(code));
    std::string size = "0";
    if (const double x = RealOf(static_cast<uint16_t>(code)); v && x != 0) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.3f", x);
      size = buffer;
    }
    if (!text.empty()) text += 'x';
    text += size;
  }
  return text;
}

int32_t CommonNormingMode() {
  // Presence is tested, not value, so a stored 0 wins over the setting.
  if (Find(c::kNormMode)) return static_cast<int32_t>(WholeOf(c::kNormMode));
  return Session().db.settings.normingMode;
}

// --- the editor's state ---

void ComDataModel::Enter(uint16_t code, const std::string& text) {
  // A new entry overwrites the text from any earlier entry.
  entered_[code] = text;
}

std::optional<std::string> ComDataModel::EntryText(uint16_t code) const {
  auto it = entered_.find(code);
  if (it == entered_.end()) return std::nullopt;
  return it->second;
}

bool ComDataModel::Leave(uint16_t code, const std::string& text) {
  auto it = entered_.find(code);
  // Only a text the engineer changed is stored: a field the editor did not
  // fill (another database type) must not overwrite the plan's value.
  if (it == entered_.end() || it->second == text) return false;
  // A failed store keeps the entry text, so leaving again with the same text retries the store.
  if (!StoreCommonField(code, text)) return false;
  it->second = text;
  switch (code) {
    case c::kPartMass:
      ComputeBlankMass();
      break;
    case c::kBlankMass:
      // A blank mass of 0, including an emptied field because an absent value reads as 0, asks for
      // the formula. Otherwise the entered mass is kept, and only the coefficient follows.
      if (RealOf(c::kBlankMass) == 0)
        ComputeBlankMass();
      else
        ComputeUtilization();
      break;
    case c::kMaterialNorm:
      ComputeMaterialNorm();
      break;
    // Editing the coefficient itself recomputes it, which overwrites the typed value.
    case c::kUtilization:
    case c::kPartCount:
      ComputeUtilization();
      break;
    default:
      break;
  }
  return true;
}

bool ComDataModel::KindFieldEntered() {
  // Returns true at most once until KindFieldLeft resets the flag, and never while the material
  // kind code has a value.
  if (kindSelectionRun_ || Find(c::kMaterialKindCode)) return false;
  kindSelectionRun_ = true;
  return true;
}

}  // namespace sovir
