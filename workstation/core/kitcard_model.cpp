#include "workstation/core/kitcard_model.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/formula.h"
#include "engine/substitutions.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/validators.h"
#include "plan/block.h"
#include "plan/concept_validator.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"
#include "workstation/core/shell.h"

namespace sovir {

const std::array<KitField, 12> kKitFields = {{
    {kitcard::kName, 'C', "Наименование:"},
    {kitcard::kDesignation, 'C', "Обозначение:"},
    {kitcard::kNote, 'C', "Примечание:"},
    {kitcard::kClassifier, 'K', "Код по классификатору:"},
    {kitcard::kNormUnit, 'I', "Единица нормирования:"},
    {kitcard::kBatch, 'I', "ОПП:"},
    {kitcard::kNorm, 'R', "Норма расхода:"},
    {kitcard::kUnit, 'C', "Единица величины:"},
    {kitcard::kPosition, 'R', "Позиция:"},
    {kitcard::kSingleFeed, 'I', "Разовая подача:"},
    {kitcard::kTotalFeed, 'I', "Общая подача:"},
    {kitcard::kFeedCycle, 'R', "Такт подачи:"},
}};

namespace {

constexpr int kNoKitLinks = 1140;  // "Автовыбор ... для этого перехода невозможен"
constexpr int kNoKitNode = 1141;       // %K the KMSTRUCT key
constexpr int kNoKitComponent = 1142;  // %K the KOMPMAT key
constexpr int kKitListBroken = 1143;  // "Системная ошибка. Код: %I", without stopping
constexpr int kNewEntryName = 3404;       // "Новый"
constexpr int kMenuForTransition = 3409;  // "Для перехода: "
constexpr int kMenuForEntry = 3410;  // "Для комплектующей/материала: "
constexpr int kRescaleQuestion = 3413;
constexpr int kBrokenListCode = 32;
constexpr size_t kMaxText = 255;
// Kit trees are data an administrator edits: a node that is its own
// ancestor must not recurse for ever.
constexpr int kMaxKitNesting = 32;
constexpr double kMinFixedNorm = 1e-7;
constexpr double kMinNormSum = 1e-6;

std::string Text(int number) {
  return ExpandPlaceholders(CatalogueText(number));
}

const std::string& ComponentLetter() {
  static const std::string k = W("К");
  return k;
}
const std::string& MaterialLetter() {
  static const std::string m = W("М");
  return m;
}

std::string Cut(std::string_view text) {
  std::string s = TrimBlanks(text);
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

std::string BlockText(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  return v ? AsText(*v) : std::string();
}

int32_t BlockDepth(const PlanLine* line) {
  ValueBlock b;
  if (!ReadLineBlock(line, b)) return 0;
  std::optional<Value> v = FindEntry(b, kitcard::kDepth);
  return v ? AsInteger(*v) : 0;
}

std::optional<double> BlockNumber(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  if (!v) return std::nullopt;
  Value r;
  if (!ConvertValue(*v, 'R', r)) return std::nullopt;
  return NumberToReal(r.NumberPart());
}

// A field's text as the panel shows it: norms keep their small digits.
std::string FieldText(const Value& v) {
  if (v.Letter() == 'R') return FormatNumber(v.NumberPart(), 0, 6);
  return ValueToText(v);
}

void SortBySiblingOrder(std::vector<KmstructRecord>& records) {
  std::stable_sort(
      records.begin(), records.end(),
      [](const KmstructRecord& a, const KmstructRecord& b) { return a.order < b.order; });
}

std::vector<KmstructRecord> KitChildren(int64_t node) {
  std::vector<KmstructRecord> children = ReadKitChildren(Session().tables.kmstruct, node);
  SortBySiblingOrder(children);
  return children;
}

// A validator that lets an empty text pass (an empty field removes its
// concept) and asks the concept's own for anything else.
class BlankOrValid : public TValidator {
 public:
  explicit BlankOrValid(std::unique_ptr<TValidator> inner) : inner_(std::move(inner)) {}
  bool IsValid(const std::string& text) const override {
    return TrimBlanks(text).empty() || inner_->IsValid(text);
  }

 private:
  std::unique_ptr<TValidator> inner_;
};

bool FieldAccepts(int field, const std::string& text) {
  std::unique_ptr<TValidator> v = KitCardModel::FieldValidator(field);
  return !v || v->IsValid(text);
}

// A field's text as the value written: false when it gives none.
bool FieldValue(const KitField& f, const std::string& trimmed, Value& out) {
  if (f.type == 'K') {
    std::optional<int64_t> key = KeyFromText(trimmed);
    if (!key) return false;
    out = Value::Long(*key);
    return true;
  }
  return ParseTypedValue(trimmed, f.type, out);
}

void LinkLast(PlanLine* transition, PlanLine* line) {
  PlanLine* last = transition->firstChild;
  while (last && last->next) last = last->next;
  InsertChildAfter(transition, last, line);
}

}  // namespace

bool KitRowChoosable(const KitMenuRow& row) {
  return row.name.empty() || row.name[0] != '?';
}

// --- the tree --------------------------------------------------------------------

void KitCardModel::Build() {
  roots_.clear();
  selected_ = nullptr;
  KitNode* operation = nullptr;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind == kOperationKind) {
      ValueBlock b;
      ReadLineBlock(l, b);
      auto node = std::make_unique<KitNode>();
      node->line = l;
      node->text = BlockText(b, concepts::kOperationName);
      operation = node.get();
      roots_.push_back(std::move(node));
      continue;
    }
    if (l->kind != kTransitionKind || !operation) continue;
    ValueBlock b;
    ReadLineBlock(l, b);
    auto node = std::make_unique<KitNode>();
    node->level = 1;
    node->line = l;
    node->text = BlockText(b, concepts::kTransitionText);
    node->parent = operation;
    KitNode* transition = node.get();
    operation->children.push_back(std::move(node));

    KitNode* previous = nullptr;
    for (PlanLine* c = l->firstChild; c; c = c->next) {
      ValueBlock e;
      ReadLineBlock(c, e);
      std::optional<Value> depth = FindEntry(e, kitcard::kDepth);
      const int level = (depth ? AsInteger(*depth) : 0) + 2;
      KitNode* under = transition;
      if (!previous) {
        if (level != 2) {
          Msg().intParam = kBrokenListCode;
          CheckError(kKitListBroken);
        }
      } else if (previous->level < level) {
        if (previous->level + 1 != level) {
          Msg().intParam = kBrokenListCode;
          CheckError(kKitListBroken);
        }
        under = previous;
      } else {
        KitNode* p = previous;
        while (p->level > level) p = p->parent;
        under = p->parent;
      }
      previous = AddEntryNode(under, nullptr, c, BlockText(e, kitcard::kName),
                              BlockText(e, kitcard::kLetter) == ComponentLetter());
    }
  }
}

KitNode* KitCardModel::AddEntryNode(KitNode* under, KitNode* before, PlanLine* line,
                                    std::string text, bool component) {
  auto node = std::make_unique<KitNode>();
  node->level = under->level + 1;
  node->line = line;
  node->text = std::move(text);
  node->component = component;
  node->parent = under;
  KitNode* added = node.get();
  auto at = std::find_if(under->children.begin(), under->children.end(),
                         [before](const std::unique_ptr<KitNode>& n) { return n.get() == before; });
  under->children.insert(at, std::move(node));
  return added;
}

KitNode* KitCardModel::NodeOfLine(const PlanLine* line) const {
  std::function<KitNode*(const std::vector<std::unique_ptr<KitNode>>&)> find =
      [&](const std::vector<std::unique_ptr<KitNode>>& nodes) -> KitNode* {
    for (const auto& n : nodes) {
      if (n->line == line) return n.get();
      if (KitNode* found = find(n->children)) return found;
    }
    return nullptr;
  };
  return line ? find(roots_) : nullptr;
}

KitNode* KitCardModel::TransitionOf(KitNode* node) {
  while (node && node->level > 1) node = node->parent;
  return node && node->level == 1 ? node : nullptr;
}

std::string KitCardModel::OperationText(const KitNode* node) {
  while (node && node->level > 0) node = node->parent;
  return node ? node->text : std::string();
}

std::string KitCardModel::TransitionText(const KitNode* node) {
  while (node && node->level > 1) node = node->parent;
  return node && node->level == 1 ? node->text : std::string();
}

bool KitCardModel::Enabled(KitCommand command, bool treeHasFocus) const {
  const int level = selected_ ? selected_->level : -1;
  switch (command) {
    case KitCommand::NewMaterial:
    case KitCommand::NewComponent:
    case KitCommand::NewSelect:
    case KitCommand::AutoPh:
      return level >= 1;
    case KitCommand::Delete:
      return treeHasFocus && level >= 2;
    case KitCommand::AutoOp:
      return level >= 0;
    case KitCommand::AutoAll:
      return true;
    case KitCommand::CalcNorm:
      return level == 2 && !selected_->component;
  }
  return false;
}

// --- the panel --------------------------------------------------------------------

std::unique_ptr<TValidator> KitCardModel::FieldValidator(int field) {
  const KitField& f = kKitFields[static_cast<size_t>(field)];
  if (f.type == 'C') return nullptr;
  std::unique_ptr<TValidator> inner = ValidatorForConcept(f.code);
  if (!inner) return nullptr;
  return std::make_unique<BlankOrValid>(std::move(inner));
}

KitPanel KitCardModel::PanelTexts(const KitNode* entry) const {
  KitPanel texts;
  ValueBlock b;
  if (!entry || !ReadLineBlock(entry->line, b)) return texts;
  for (size_t i = 0; i < kKitFields.size(); ++i)
    if (std::optional<Value> v = FindEntry(b, kKitFields[i].code)) texts[i] = FieldText(*v);
  return texts;
}

int KitCardModel::Write(KitNode* entry, const KitPanel& fields) {
  if (!entry || entry->level < 2) return -1;
  for (size_t i = 1; i < kKitFields.size(); ++i) {
    const std::string trimmed = TrimBlanks(fields[i]);
    Value v;
    if (!trimmed.empty() &&
        (!FieldAccepts(static_cast<int>(i), fields[i]) || !FieldValue(kKitFields[i], trimmed, v)))
      return static_cast<int>(i);
  }
  const FrameId frame = LoadLineContext(entry->line);
  if (frame == kNoFrame) return -1;
  // The tree shows the name: an emptied field keeps the one the entry has.
  if (!TrimBlanks(fields[0]).empty()) {
    std::string name = fields[0].substr(0, kMaxText);
    SetValueIn(frame, kitcard::kName, Value::Text(name));
    entry->text = name;
  }
  for (size_t i = 1; i < kKitFields.size(); ++i) {
    const KitField& f = kKitFields[i];
    const std::string trimmed = TrimBlanks(fields[i]);
    if (trimmed.empty()) {
      RemoveConceptAt(f.code, kKitEntryKind);
      continue;
    }
    Value v;
    if (f.type == 'C')
      v = Value::Text(fields[i].substr(0, kMaxText));
    else
      FieldValue(f, trimmed, v);
    SetValueIn(frame, f.code, v);
  }
  PopContext();
  changed_ = true;
  return -1;
}

// --- new entries ------------------------------------------------------------------

KitNode* KitCardModel::NewTyped(bool component) {
  KitNode* at = selected_;
  if (!at || at->level < 1) return nullptr;
  KitNode* transition = TransitionOf(at);
  KitNode* under = at->level == 1 ? at : at->parent;
  KitNode* before = at->level == 1 ? nullptr : at;

  ValueBlock b;
  InitBlock(b, kKitEntryKind);
  const std::string name = Text(kNewEntryName);
  AddEntry(b, kitcard::kLetter, Value::Text(component ? ComponentLetter() : MaterialLetter()));
  AddEntry(b, kitcard::kName, Value::Text(name));
  for (uint16_t code : {kitcard::kDesignation, kitcard::kNote, kitcard::kUnit})
    AddEntry(b, code, Value::Text(""));
  AddEntry(b, kitcard::kClassifier, Value::Long(0));
  for (uint16_t code : {kitcard::kNormUnit, kitcard::kBatch}) AddEntry(b, code, Value::Integer(0));
  AddEntry(b, kitcard::kNorm, Value::Real(0));
  AddEntry(b, kitcard::kFormula, Value::Integer(0));
  AddEntry(b, kitcard::kDepth, Value::Integer(under->level + 1 - 2));

  PlanLine* line = NewLine(kKitEntryKind, 1, 0);
  if (before)
    InsertChildAfter(transition->line, before->line->prev, line);
  else
    LinkLast(transition->line, line);
  WriteBackLine(line, b);
  selected_ = AddEntryNode(under, before, line, name, component);
  changed_ = true;
  return selected_;
}

std::vector<KitMenuRow> KitCardModel::MenuRows(const std::vector<KmstructRecord>& records) {
  std::vector<KitMenuRow> rows;
  rows.reserve(records.size());
  for (const KmstructRecord& r : records) {
    if (r.component == 0) {
      rows.push_back({r.name, {}, {}});
      continue;
    }
    std::optional<KompmatRecord> c = ReadComponent(Session().tables.kompmat, r.component);
    if (!c) {
      Msg().currentKey = r.component;
      CheckError(kNoKitComponent);
      rows.push_back({"????????????", {}, {}});
      continue;
    }
    rows.push_back(
        {TrimBlanks(c->name.text), TrimBlanks(c->designation.text), TrimBlanks(c->note.text)});
  }
  return rows;
}

void KitCardModel::NewFromDatabase(KitMenu& menu) {
  KitNode* transition = TransitionOf(selected_);
  if (!transition) return;
  const std::vector<KmstructRecord> records = KitChildren(0);
  const std::vector<KitMenuRow> rows = MenuRows(records);
  const std::optional<int> chosen =
      menu.ChooseRow(Text(kMenuForTransition) + transition->text, rows);
  if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) >= rows.size() ||
      !KitRowChoosable(rows[static_cast<size_t>(*chosen)]))
    return;
  AddKitNode(records[static_cast<size_t>(*chosen)], transition, transition, 0, 0, menu);
}

void KitCardModel::AddKitNode(const KmstructRecord& record, KitNode* transition, KitNode* under,
                              int32_t formula, double norm, KitMenu& menu) {
  static int nesting = 0;
  if (nesting >= kMaxKitNesting) return;
  struct Nest {
    Nest() { ++nesting; }
    ~Nest() { --nesting; }
  } nest;

  KitNode* component = nullptr;
  if (record.component != 0) {
    component = AddComponentEntry(record.component, transition, under, formula, norm);
    if (!component) return;
  }
  if (record.group == 0) {
    // A kit (no component, not a group) stands for all its parts: they are
    // added directly under the node the kit was taken for.
    if (component) return;
    for (const KmstructRecord& child : KitChildren(record.key))
      AddKitNode(child, transition, under, 0, 0, menu);
    return;
  }
  const std::vector<KmstructRecord> children = KitChildren(record.key);
  if (component) {
    for (const KmstructRecord& child : children)
      AddKitNode(child, transition, component, 0, 0, menu);
    return;
  }
  const std::vector<KitMenuRow> rows = MenuRows(children);
  const std::optional<int> chosen = menu.ChooseRow(Text(kMenuForEntry) + under->text, rows);
  if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) >= rows.size() ||
      !KitRowChoosable(rows[static_cast<size_t>(*chosen)]))
    return;
  AddKitNode(children[static_cast<size_t>(*chosen)], transition, under, 0, 0, menu);
}

KitNode* KitCardModel::AddComponentEntry(int64_t key, KitNode* transition, KitNode* under,
                                         int32_t formula, double norm) {
  std::optional<KompmatRecord> r = ReadComponent(Session().tables.kompmat, key);
  if (!r) return nullptr;
  const std::string letter(1, r->kind);
  const std::string name = Cut(r->name.text);
  ValueBlock b;
  InitBlock(b, kKitEntryKind);
  AddEntry(b, kitcard::kDepth, Value::Integer(under->level - 1));
  AddEntry(b, kitcard::kLetter, Value::Text(letter));
  AddEntry(b, kitcard::kName, Value::Text(name));
  AddEntry(b, kitcard::kDesignation, Value::Text(Cut(r->designation.text)));
  AddEntry(b, kitcard::kNote, Value::Text(Cut(r->note.text)));
  AddEntry(b, kitcard::kUnit, Value::Text(Cut(r->unit.text)));
  AddEntry(b, kitcard::kClassifier, Value::Long(r->classifier));
  AddEntry(b, kitcard::kFormula, Value::Integer(formula != 0 ? formula : r->formula));
  AddEntry(b, kitcard::kNormUnit, Value::Integer(r->normUnit));
  AddEntry(b, kitcard::kBatch, Value::Integer(r->batch));
  AddEntry(b, kitcard::kNorm, Value::Real(norm >= kMinFixedNorm ? norm : Real48ToDouble(r->norm)));
  // A block holds a code once: a characteristic under an entry's own code
  // replaces it.
  for (const CharacteristicEntry& c : r->characteristics) SetEntry(b, c.conceptCode, c.value);

  PlanLine* line = NewLine(kKitEntryKind, 1, 0);
  LinkLast(transition->line, line);
  WriteBackLine(line, b);
  changed_ = true;
  return AddEntryNode(under, nullptr, line, name, letter == ComponentLetter());
}

// --- automatic selection ----------------------------------------------------------

void KitCardModel::AutoSelectTransition(KitNode* transition, KitMenu& menu) {
  ValueBlock b;
  std::optional<Value> code;
  if (ReadLineBlock(transition->line, b)) code = FindEntry(b, concepts::kTransitionKey);
  std::vector<KmlinkRecord> links;
  if (code) {
    Value r;
    ConvertValue(*code, 'R', r);
    const double c = std::round(NumberToReal(r.NumberPart()));
    // Keys are transition × 100000 + i in 64 bits.
    if (c >= 0 && c < 9e13)
      links = ReadTransitionComponents(Session().tables.kmlink, static_cast<int64_t>(c));
  }
  if (links.empty()) {
    CheckError(kNoKitLinks);
    return;
  }
  for (const KmlinkRecord& link : links) {
    std::optional<KmstructRecord> node =
        ReadExact<KmstructRecord>(Session().tables.kmstruct, link.kit);
    if (!node) {
      Msg().currentKey = link.kit;
      CheckError(kNoKitNode);
      continue;
    }
    AddKitNode(*node, transition, transition, link.formula, Real48ToDouble(link.norm), menu);
  }
}

void KitCardModel::AutoSelect(KitScope scope, KitMenu& menu) {
  std::vector<KitNode*> transitions;
  auto ofOperation = [&transitions](KitNode* operation) {
    for (const auto& t : operation->children) transitions.push_back(t.get());
  };
  switch (scope) {
    case KitScope::Transition:
      if (KitNode* t = TransitionOf(selected_)) transitions.push_back(t);
      break;
    case KitScope::Operation: {
      KitNode* op = selected_;
      while (op && op->level > 0) op = op->parent;
      if (op) ofOperation(op);
      break;
    }
    case KitScope::Plan:
      for (const auto& op : roots_) ofOperation(op.get());
      break;
  }
  for (KitNode* t : transitions) AutoSelectTransition(t, menu);
}

void AutoSelectKits(PlanLine* from, KitScope scope, KitMenu& menu) {
  KitCardModel model;
  model.Build();
  // A tool, regime or marker line belongs to the transition before it.
  for (PlanLine* l = from; l; l = l->prev)
    if (KitNode* node = model.NodeOfLine(l)) {
      model.Select(node);
      break;
    }
  model.AutoSelect(scope, menu);
}

// --- norms ------------------------------------------------------------------------

NormExit KitCardModel::NormFieldLeft(KitNode* entry, const std::string& text) {
  if (!entry || entry->level != 2 || entry->component || entry->children.empty())
    return NormExit::NotAsked;
  if (!AskYesNo(Text(kRescaleQuestion))) return NormExit::Declined;
  // The field is checked before anything is stored: a wrong text must not
  // set the norm to 0 and scale every sub-entry by it.
  const std::string trimmed = TrimBlanks(text);
  Value v;
  if (trimmed.empty() || !FieldAccepts(kKitNormField, text) || !ParseTypedValue(trimmed, 'R', v))
    return NormExit::Refused;
  ValueBlock b;
  if (!ReadLineBlock(entry->line, b)) return NormExit::Refused;
  SetEntry(b, kitcard::kNorm, v);
  WriteBackLine(entry->line, b);
  changed_ = true;
  Rescale(entry, NumberToReal(v.NumberPart()));
  return NormExit::Stored;
}

void KitCardModel::Rescale(KitNode* node, double norm) {
  if (!node) return;
  double sum = 0;
  for (const auto& child : node->children) {
    ValueBlock b;
    if (!ReadLineBlock(child->line, b)) continue;
    if (std::optional<double> n = BlockNumber(b, kitcard::kNorm)) sum += *n;
  }
  if (sum < kMinNormSum) return;
  const double factor = Real48ToDouble(DoubleToReal48(norm / sum));
  for (const auto& child : node->children) {
    ValueBlock b;
    if (!ReadLineBlock(child->line, b)) continue;
    std::optional<double> n = BlockNumber(b, kitcard::kNorm);
    if (!n) continue;
    SetEntry(b, kitcard::kNorm, Value::Real(Real48ToDouble(DoubleToReal48(*n * factor))));
    WriteBackLine(child->line, b);
  }
  changed_ = true;
}

std::optional<std::string> KitCardModel::CalcNorm(KitNode* entry) {
  if (!entry || entry->level < 2) return std::nullopt;
  if (!entry->children.empty() && !AskYesNo(Text(kRescaleQuestion))) return std::nullopt;
  ValueBlock b;
  if (!ReadLineBlock(entry->line, b)) return std::nullopt;
  std::optional<Value> formula = FindEntry(b, kitcard::kFormula);
  if (!formula || AsInteger(*formula) == 0) return std::nullopt;
  Value result;
  {
    // The formula reads the values of the entry, its transition and its
    // operation as the design sees them.
    std::vector<std::unique_ptr<LineFrame>> frames;
    KitNode* transition = TransitionOf(entry);
    PlanLine* operation = transition ? transition->parent->line : nullptr;
    if (operation) {
      frames.push_back(std::make_unique<LineFrame>(operation));
      if (operation->next && operation->next->kind == kEquipmentKind)
        frames.push_back(std::make_unique<LineFrame>(operation->next));
    }
    if (transition) frames.push_back(std::make_unique<LineFrame>(transition->line));
    frames.push_back(std::make_unique<LineFrame>(entry->line));
    const int r = EvaluateFormula(AsInteger(*formula), result, SubstitutionList{});
    while (!frames.empty()) frames.pop_back();
    if (r != 0) return std::nullopt;
  }
  if (!ReadLineBlock(entry->line, b)) return std::nullopt;
  const Value norm = Value::Real(NumberToReal(result.NumberPart()));
  SetEntry(b, kitcard::kNorm, norm);
  WriteBackLine(entry->line, b);
  changed_ = true;
  if (!entry->children.empty()) Rescale(entry, NumberToReal(norm.NumberPart()));
  return FieldText(norm);
}

// --- deleting ---------------------------------------------------------------------

void KitCardModel::Delete(KitNode* entry) {
  if (!entry || entry->level < 2) return;
  KitNode* transition = TransitionOf(entry);
  // The entry's sub-entries go with it: left behind they would hang under
  // the entry before it the next time the tree is built.
  const int32_t depth = BlockDepth(entry->line);
  PlanLine* line = entry->line;
  while (line) {
    PlanLine* next = line->next;
    RemoveChild(transition->line, line);
    line->released = true;
    line = next;
    if (line && BlockDepth(line) <= depth) break;
  }
  KitNode* parent = entry->parent;
  std::erase_if(parent->children,
                [entry](const std::unique_ptr<KitNode>& n) { return n.get() == entry; });
  selected_ = nullptr;
  Plan().modified = true;
  changed_ = true;
}

void ReportKitCardClosed(DesignShell& shell) {
  const int stage = shell.Stage();
  if (stage == kStageClosingWithSave || stage == kStageClosingWithoutSave) return;
  shell.Notify(kNotifyRefresh, nullptr);
}

}  // namespace sovir
