#include "workstation/core/lineedit_model.h"

#include <cmath>
#include <memory>

#include "engine/equipment.h"
#include "engine/norms.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/validators.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"
#include "refdb/lookups.h"

namespace sovir {
namespace {

namespace c = concepts;
using Kind = LineField::Kind;

constexpr size_t kMaxText = 255;

// How a field shows its value: a number that means "none" leaves it empty.
struct ShowRule {
  uint16_t code;
  double lowest, highest;  // shown only within [lowest, highest]
  int decimals;            // reals: -1 the value's own text form
};

constexpr ShowRule kShowRules[] = {
    {c::kWorkshop, 0, 9998, -1},          {c::kSection, 0, 98, -1},
    {c::kWorkplace, 0, 98, -1},           {c::kShift, 1, 254, -1},
    {c::kWorkingConditions, 1, 9998, -1}, {c::kPieceCoefficient, -1e300, 999999.998, -1},
    {c::kToolNumber, 1, 999, -1},         {c::kPasses, 1, 99, -1},
};

// Times: four decimals within (0.0001, 99999.9999).
bool IsTime(uint16_t code) {
  switch (code) {
    case c::kOperationSetupTime:
    case c::kPieceTimeTotal:
    case c::kOperationMainTime:
    case c::kOperationAuxTime:
    case c::kAuxiliaryTime:
    case c::kMainTime:
    case c::kPieceTime:
      return true;
    default:
      return false;
  }
}

std::string W(const char* utf8) {
  return Utf8ToCp1251(utf8);
}

LineField Field(const char* name, const char* label, uint16_t code, Kind kind, double maximum = 0,
                bool emptyAllowed = false) {
  LineField f;
  f.name = name;
  f.label = W(label);
  f.code = code;
  f.kind = kind;
  f.maximum = maximum;
  f.emptyAllowed = emptyAllowed;
  return f;
}

std::vector<std::string> ValueListOf(uint16_t code) {
  DesignSession& s = Session();
  if (!s.databaseOpen) return {};
  std::optional<ConseptRecord> record = ReadConcept(s.tables.consept, code);
  if (!record) return {};
  std::optional<std::vector<ValueListEntry>> list = ReadValueList(s.tables.consval, *record);
  std::vector<std::string> out;
  if (list)
    for (const ValueListEntry& e : *list) out.push_back(e.text);
  return out;
}

// The type a changed field stores: the value's own when it has one, a
// list's from its concept, otherwise by the field's kind.
char TypeOf(const LineField& f, const std::optional<Value>& old) {
  if (old) return old->Letter();
  if (f.kind == Kind::List) {
    ConceptDescription d;
    if (DescribeConcept(f.code, d) && d.type) return d.type;
    TakeError();
  }
  return f.kind == Kind::Integer ? 'I' : f.kind == Kind::Real || f.kind == Kind::List ? 'R' : 'C';
}

}  // namespace

bool LinePanelCode(uint8_t code) {
  return code == kCodeOperation || code == kCodeDocument || code == kCodeEquipment ||
         code == kCodeNorms || code == kCodeRegimes;
}

std::optional<Value> LineEditModel::Find(uint16_t code, size_t* slot) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (std::optional<Value> v = FindEntry(slots_[i].block, code)) {
      if (slot) *slot = i;
      return v;
    }
  return std::nullopt;
}

std::string LineEditModel::Shown(const LineField& field, const std::optional<Value>& v) const {
  if (!v) return {};
  if (field.kind == Kind::Text) return TrimTrailing(ValueToText(*v), ' ');
  if (field.kind == Kind::List) {
    // The list writes numbers with five decimals; show the entry's value.
    const char t = v->Letter();
    const std::string wanted =
        TrimBlanks(t == 'R' || t == 'O' ? FormatNumber(v->NumberPart(), 0, 5) : ValueToText(*v));
    for (const std::string& e : field.values)
      if (TrimBlanks(e.substr(0, e.find('|'))) == wanted) return e;
    return wanted;
  }
  const char t = v->Letter();
  const double x = t == 'R' || t == 'O' ? NumberToReal(v->NumberPart())
                   : t == 'K'           ? static_cast<double>(AsLong(*v))
                                        : static_cast<double>(AsInteger(*v));
  for (const ShowRule& r : kShowRules)
    if (r.code == field.code && (x < r.lowest || x > r.highest)) return {};
  if (IsTime(field.code)) {
    if (!(x > 0.0001 && x < 99999.9999)) return {};
    return TrimBlanks(FormatNumber(v->NumberPart(), 0, 4));
  }
  if (field.kind == Kind::Integer) return std::to_string(static_cast<int64_t>(std::llround(x)));
  if (t == 'R' || t == 'O') return TrimBlanks(FormatNumber(v->NumberPart(), 0, 5));
  return TrimBlanks(ValueToText(*v));
}

void LineEditModel::Add(LineField field, size_t slot) {
  field.shown = Shown(field, Find(field.code));
  fields_.push_back(std::move(field));
  home_.push_back(slot);
}

bool LineEditModel::Open(const TFullListItem& item, bool transitionTimes, int normingMode) {
  fields_.clear();
  home_.clear();
  slots_.clear();
  caption_.clear();
  operation_ = transition_ = nullptr;
  placeChanged_ = changed_ = false;
  if (!item.line) return false;
  const bool mode2 = normingMode != 1;
  auto slot = [this](PlanLine* line) {
    Slot s;
    s.line = line;
    if (!line || !ReadLineBlock(line, s.block)) return false;
    slots_.push_back(std::move(s));
    return true;
  };

  if (transitionTimes) {
    if (item.line->kind != kTransitionKind || !slot(item.line)) return false;
    panel_ = LinePanel::TransitionTimes;
    transition_ = item.line;
    operation_ = OperationOf(item.line);
    Add(Field("T1Edit", "Тв", c::kAuxiliaryTime, Kind::Real, 999.9999, true), 0);
    // The second time's label is the column's, from the transition header.
    Add(Field("T2Edit", mode2 ? "То" : "Тнш", mode2 ? c::kMainTime : c::kPieceTime, Kind::Real,
              999.9999, true),
        0);
    return true;
  }

  switch (item.code) {
    case kCodeOperation:
    case kCodeDocument: {
      if (item.line->kind != kOperationKind || !slot(item.line)) return false;
      operation_ = item.line;
      if (item.code == kCodeOperation) {
        panel_ = LinePanel::Operation;
        caption_ = item.text.size() > 13 ? item.text.substr(13, 36) : std::string();
        Add(Field("NcEdit", "Цех", c::kWorkshop, Kind::Integer, 9999, true), 0);
        Add(Field("NuEdit", "Уч.", c::kSection, Kind::Integer, 99, true), 0);
        Add(Field("NrmEdit", "Рм.", c::kWorkplace, Kind::Integer, 99, true), 0);
        Add(Field("ProgEdit", "Программа", c::kOperationProgram, Kind::Text), 0);
      } else {
        panel_ = LinePanel::Document;
        Add(Field("ObDokEdit", "Документ", c::kOperationDocument, Kind::Text), 0);
        Add(Field("RegNEdit", "Рег. номер", c::kRegistration, Kind::Text), 0);
      }
      return true;
    }
    case kCodeEquipment:
    case kCodeNorms: {
      // The second line first: the display takes a value from it before
      // the header.
      PlanLine* second = item.source;
      operation_ = OperationOf(item.source ? item.source : item.line);
      if (!second || second->kind != kEquipmentKind || !slot(second) || !slot(operation_))
        return false;
      if (item.code == kCodeEquipment) {
        panel_ = LinePanel::Equipment;
        caption_ = item.text;
        LineField code = Field("ObCodeEdit", "Код", c::kEquipmentCode, Kind::Text);
        code.readOnly = true;
        Add(code, 0);
        Add(Field("SogEdit", "СОЖ", c::kCoolant, Kind::Text), 0);
        LineField kind = Field("VidTEdit", "Твёрдость", c::kHardnessKind, Kind::List);
        kind.values = ValueListOf(c::kHardnessKind);
        Add(kind, 0);
        Add(Field("TvMinEdit", "от", c::kHardnessFrom, Kind::Real, 999.9, true), 0);
        Add(Field("TvMaxEdit", "до", c::kHardnessTo, Kind::Real, 999.9, true), 0);
      } else {
        panel_ = LinePanel::Norms;
        Add(Field("CMEdit", "См", c::kShift, Kind::Integer, 255, true), 1);
        Add(Field("KProfEdit", "Проф", c::kProfession, Kind::Text), 1);
        Add(Field("RREdit", "Разр", c::kGrade, Kind::Integer, 255), 1);
        Add(Field("UtEdit", "Ут", c::kWorkingConditions, Kind::Integer, 9999), 1);
        Add(Field("KREdit", "Кр", c::kWorkers, Kind::Integer, 255), 1);
        Add(Field("KoidEdit", "Коид", c::kPartsAtOnce, Kind::Integer, 255), 1);
        Add(Field("EnEdit", "Ен", c::kNormUnit, Kind::Integer, 9999), 1);
        Add(Field("OpEdit", "Оп", c::kBatchSize, Kind::Integer, 9999), 1);
        Add(Field("KshtEdit", "Кшт", c::kPieceCoefficient, Kind::Real, 999999.999), 1);
        Add(Field("TnzEdit", "Тпз", c::kOperationSetupTime, Kind::Real, 99999.9999), 1);
        Add(Field("TshtEdit", "Тшт", c::kPieceTimeTotal, Kind::Real, 99999.9999), 1);
        if (mode2) {
          Add(Field("Add2Edit", "То", c::kOperationMainTime, Kind::Real, 99999.9999), 1);
          Add(Field("Add3Edit", "Тв", c::kOperationAuxTime, Kind::Real, 99999.9999), 1);
        }
      }
      return true;
    }
    case kCodeRegimes: {
      PlanLine* regime = item.line;
      transition_ = TransitionOf(regime);
      if (regime->kind != kRegimeKind || !transition_ || !slot(regime) || !slot(transition_))
        return false;
      operation_ = OperationOf(transition_);
      panel_ = LinePanel::Regimes;
      Add(Field("PiEdit", "ПИ", c::kToolNumber, Kind::Integer, 999), 0);
      Add(Field("SizeEdit", "D или B", c::kDiameter, Kind::Real, 9999.99), 1);
      Add(Field("LEdit", "L", c::kLength, Kind::Real, 99999.99), 1);
      Add(Field("TEdit", "t", c::kDepth, Kind::Real, 999.99), 0);
      Add(Field("IEdit", "i", c::kPasses, Kind::Integer, 99), 0);
      Add(Field("SEdit", "S", c::kFeed, Kind::Real, 9999.999), 0);
      Add(Field("NEdit", "n", c::kSpeed, Kind::Real, 9999.99), 0);
      Add(Field("VEdit", "V", c::kVelocity, Kind::Real, 9999.99), 0);
      if (mode2) {
        Add(Field("TvEdit", "Тв", c::kAuxiliaryTime, Kind::Real, 999.9999), 1);
        Add(Field("ToEdit", "То", c::kMainTime, Kind::Real, 99.9999), 1);
      }
      return true;
    }
    default:
      return false;
  }
}

bool LineEditModel::Valid(size_t field, const std::string& text) const {
  if (field >= fields_.size()) return false;
  const LineField& f = fields_[field];
  if (f.readOnly || TrimBlanks(text) == TrimBlanks(f.shown)) return true;
  switch (f.kind) {
    case Kind::Text:
      return text.size() <= kMaxText;
    case Kind::Integer:
      return TIntValidator(0, static_cast<int32_t>(f.maximum), f.emptyAllowed).IsValid(text);
    case Kind::Real:
      return TDualValidator(0, f.maximum, f.emptyAllowed).IsValid(text);
    case Kind::List:
      return TrimBlanks(text).empty() || TStringListValidator(f.values).IsValid(text);
  }
  return false;
}

std::optional<size_t> LineEditModel::FirstInvalid(const std::vector<std::string>& texts) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (!Valid(i, i < texts.size() ? texts[i] : fields_[i].shown)) return i;
  return std::nullopt;
}

bool LineEditModel::Accept(const std::vector<std::string>& texts) {
  if (FirstInvalid(texts)) return false;
  std::vector<bool> dirty(slots_.size(), false);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const LineField& f = fields_[i];
    const std::string text = i < texts.size() ? texts[i] : f.shown;
    if (f.readOnly || TrimBlanks(text) == TrimBlanks(f.shown)) continue;
    size_t where = home_[i];
    const std::optional<Value> old = Find(f.code, &where);
    ValueBlock& b = slots_[where].block;
    std::string t = f.kind == Kind::Text ? text.substr(0, kMaxText) : TrimBlanks(text);
    if (f.kind == Kind::List) t = TrimBlanks(t.substr(0, t.find('|')));
    if (t.empty() && f.kind == Kind::Integer) {
      t = "0";  // an integer field left empty stores 0 (workshop "0000")
    } else if (t.empty() && f.kind != Kind::Text) {
      DeleteEntry(b, f.code);  // an emptied time or hardness has no value
      dirty[where] = true;
      continue;
    }
    Value v;
    if (!ParseTypedValue(t, TypeOf(f, old), v)) return false;
    if (!SetEntry(b, f.code, v)) return false;
    dirty[where] = true;
    if (f.code == c::kWorkshop || f.code == c::kSection || f.code == c::kWorkplace)
      placeChanged_ = true;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!dirty[i]) continue;
    // Through the line's frame when the context holds it, so that a frame
    // popped later does not write an older copy over the change.
    if (FrameOfLine(slots_[i].line) != kNoFrame) {
      LineFrame frame(slots_[i].line);
      for (const LineField& f : fields_) {
        if (f.readOnly) continue;
        if (std::optional<Value> v = FindEntry(slots_[i].block, f.code))
          SetValueIn(frame.Frame(), f.code, *v);
        else
          RemoveConceptAt(f.code, slots_[i].line->kind);
      }
    } else {
      WriteBackLine(slots_[i].line, slots_[i].block);
    }
    changed_ = true;
  }
  if (placeChanged_) {
    std::optional<Value> code = FindEntry(slots_[0].block, c::kOperationCode);
    placeChanged_ = panel_ == LinePanel::Operation && code && AsInteger(*code) != 65535;
  }
  return true;
}

void LineEditModel::RefreshField(uint16_t code) {
  for (Slot& s : slots_) ReadLineBlock(s.line, s.block);
  for (LineField& f : fields_)
    if (f.code == code) f.shown = Shown(f, Find(code));
}

int SelectEquipmentAtNewPlace(PlanLine* operation) {
  if (!operation || operation->kind != kOperationKind) return 0;
  EquipmentTables tables;
  LineFrame header(operation);
  if (!header) return -1;
  std::unique_ptr<LineFrame> second;
  if (operation->next && operation->next->kind == kEquipmentKind)
    second = std::make_unique<LineFrame>(operation->next);
  auto place = [](uint16_t code) -> uint16_t {
    std::optional<Value> v = FindInLevel(code, kOperationKind);
    const int32_t n = v ? AsInteger(*v) : 0;
    return n > 0 && n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
  };
  std::optional<Value> code = FindInLevel(c::kOperationCode, kOperationKind);
  const int h =
      SearchEquipment(code ? AsInteger(*code) : 0,
                      {place(c::kWorkshop), place(c::kSection), place(c::kWorkplace)}, nullptr);
  if (h == 0 && second) ClearFrame(kEquipmentKind);
  return h;
}

}  // namespace sovir

namespace sovir {

void RecomputeOperationNorms(PlanLine* operation) {
  if (!operation || operation->kind != kOperationKind) return;
  LineFrame header(operation);
  if (!header) return;
  std::unique_ptr<LineFrame> second;
  if (operation->next && operation->next->kind == kEquipmentKind)
    second = std::make_unique<LineFrame>(operation->next);
  ComputeOperationNorms(SumOperationTimes());
}

}  // namespace sovir
