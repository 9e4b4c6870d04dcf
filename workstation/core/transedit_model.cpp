#include "workstation/core/transedit_model.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/concretize.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "foundation/values.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planformat.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"
#include "workstation/core/displaylines.h"
#include "workstation/core/mainedit_model.h"
#include "workstation/core/shell.h"

namespace sovir {
namespace {

namespace c = concepts;

constexpr int64_t kRegimeProgramOffset = 300000000;
constexpr uint16_t kOperatKey = 520;
constexpr size_t kMaxText = 255;

constexpr int kNoMenu = 1040;
constexpr int kAllConcretized = 1046;
constexpr int kFixedText = 1048;
constexpr int kHeading = 3008;
constexpr int kBeginText = 3073;
constexpr int kEndText = 3074;
constexpr int kOperationCaption = 3097;
constexpr int kRouteQuestion = 3122;
constexpr int kRouteQuestionEnd = 3125;
constexpr int kSaveQuestion = 3130;
constexpr int kNoVariableMessage = 3133;
constexpr int kRestoreQuestion = 3134;
constexpr int kDeleteQuestion = 3135;
constexpr int kStartText = 3422;

constexpr int kNoVariableText = kNothingToConcretize;

// PHCONT's seven tables in record order go to these concepts, written in
// the second order.
constexpr uint16_t kRecordTableConcept[7] = {1967, 1972, 1974, 1968, 1973, 1969, 1975};
constexpr uint16_t kTableConceptOrder[7] = {1972, 1973, 1974, 1975, 1967, 1968, 1969};

bool IsEntryKind(uint8_t kind) {
  return kind == kTransitionKind || kind == kSubOperationBeginKind || kind == kSubOperationEndKind;
}

bool EndsBlock(const PlanLine* l) {
  return !l || IsEntryKind(l->kind) || l->kind == kOperationEndKind || l->kind == kOperationKind;
}

// The entry's line and its tool, regime and other lines up to the next entry.
PlanLine* LastLineOf(PlanLine* line) {
  while (!EndsBlock(line->next)) line = line->next;
  return line;
}

std::string TextIn(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  return v ? AsText(*v) : std::string();
}

int64_t KeyIn(const ValueBlock& b) {
  std::optional<Value> v = FindEntry(b, c::kTransitionKey);
  return v && v->Letter() != 'C' ? AsLong(*v) : 0;
}

void PointLineAt(PlanLine* line, uint8_t fileFlag, uint32_t position) {
  if (line->fileFlag == fileFlag && line->position == position) return;
  RecordChange(kLineChanged, line);
  line->fileFlag = fileFlag;
  line->position = position;
}

void AddLevel(const LinkRecord& level, std::vector<PhMenuNode>& out, std::set<int64_t>& path) {
  WorkstationTables& t = Session().tables;
  for (const LinkEntry& e : level.entries) {
    PhMenuNode node;
    node.key = e.key;
    if (e.kind == 1) {
      if (path.count(e.key)) continue;
      std::optional<LinkRecord> sub = ReadExact<LinkRecord>(t.link, e.key);
      node.caption = sub ? TrimBlanks(sub->name.text) : "???";
      if (sub) {
        path.insert(e.key);
        AddLevel(*sub, node.children, path);
        path.erase(e.key);
      }
    } else {
      node.leaf = true;
      std::optional<PhcontRecord> r = ReadTransition(t.phcont, e.key);
      // The wording as it will be taken (a route-level "@" kept in sight),
      // without the keys and codes appended to it in the record.
      const bool route = r && !r->text.text.empty() && r->text.text[0] == '@';
      node.caption =
          r ? "(" + std::to_string(e.key) + ")" + (route ? "@" : "") + TrimBlanks(TemplateText(*r))
            : std::string("???");
    }
    out.push_back(std::move(node));
  }
}

void MarkAll(PhMenuNode& n, CheckMark m) {
  n.mark = m;
  for (PhMenuNode& child : n.children) MarkAll(child, m);
}

CheckMark MarkOfChildren(const PhMenuNode& n) {
  size_t checked = 0;
  bool partly = false;
  for (const PhMenuNode& child : n.children) {
    if (child.mark == CheckMark::Checked) ++checked;
    partly = partly || child.mark == CheckMark::Partly;
  }
  if (checked == n.children.size() && !n.children.empty()) return CheckMark::Checked;
  return checked > 0 || partly ? CheckMark::Partly : CheckMark::Unchecked;
}

void CheckedLeaves(std::vector<PhMenuNode>& nodes, std::vector<int64_t>& out) {
  for (PhMenuNode& n : nodes) {
    if (n.leaf && n.mark == CheckMark::Checked) out.push_back(n.key);
    CheckedLeaves(n.children, out);
    n.mark = CheckMark::Unchecked;
  }
}

}  // namespace

// --- blocks ---

ValueBlock MenuTransitionBlock(const PhcontRecord& r) {
  ValueBlock b;
  InitBlock(b, kTransitionKind);
  const bool route = !r.text.text.empty() && r.text.text[0] == '@';
  AddEntry(b, c::kRouteLevel, Value::Integer(route ? 1 : 0));
  AddEntry(b, c::kTransitionKey, Value::Long(r.key));
  if (FindExactKey(Session().tables.codes, r.key + kRegimeProgramOffset, 0))
    AddEntry(b, c::kRegimeProgram, Value::Long(r.key + kRegimeProgramOffset));
  TakeError();  // a CODES without the key is no error here
  for (uint16_t code : kTableConceptOrder)
    for (size_t i = 0; i < 7; ++i)
      if (kRecordTableConcept[i] == code) AddEntry(b, code, Value::Long(r.toolTables[i]));
  AddEntry(b, c::kNormTable, Value::Integer(r.timeNormTable));
  AddEntry(b, 1970, Value::Integer(0));
  std::string extra = r.extraText.text;
  for (size_t i = 0; i + 2 < extra.size(); ++i) {
    if (extra[i] != '(' || (extra[i + 1] != 'R' && extra[i + 1] != 'r')) continue;
    if (!std::isdigit(static_cast<unsigned char>(extra[i + 2]))) continue;
    AddEntry(b, c::kGrade, Value::Integer(extra[i + 2] - '0'));
    extra.erase(i, 3);
    break;
  }
  AddEntry(b, c::kSetupTime, Value::Real(0));
  AddEntry(b, c::kPieceTime, Value::Real(0));
  AddEntry(b, 110, Value::EmptyTolerance());  // a tolerance concept
  // The wording alone: the substitution keys and concept codes after it
  // stay in the record, where concretization reads them.
  AddEntry(b, c::kTransitionText, Value::Text(TrimBlanks(TemplateText(r)).substr(0, kMaxText)));
  AddEntry(b, 2068, Value::Text(TrimBlanks(extra)));
  return b;
}

ValueBlock TypedTransitionBlock(const std::string& typed, int64_t key) {
  ValueBlock b;
  InitBlock(b, key == -1   ? kSubOperationBeginKind
               : key == -2 ? kSubOperationEndKind
                           : kTransitionKind);
  std::string text = typed;
  const bool route = !text.empty() && text[0] == '@';
  if (route) text.erase(0, 1);
  AddEntry(b, c::kRouteLevel, Value::Integer(route ? 1 : 0));
  AddEntry(b, c::kTransitionKey, Value::Long(key));
  AddEntry(b, c::kRegimeProgram, Value::Long(0));
  for (uint16_t code : kTableConceptOrder) AddEntry(b, code, Value::Long(0));
  AddEntry(b, c::kNormTable, Value::Integer(0));
  AddEntry(b, 1970, Value::Integer(0));
  AddEntry(b, c::kSetupTime, Value::Real(0));
  AddEntry(b, c::kPieceTime, Value::Real(0));
  AddEntry(b, 110, Value::EmptyTolerance());  // a tolerance concept
  AddEntry(b, c::kTransitionText, Value::Text(text.substr(0, kMaxText)));
  return b;
}

ValueBlock SubOperationMarkerBlock(bool begin) {
  return TypedTransitionBlock(CatalogueText(begin ? kBeginText : kEndText), begin ? -1 : -2);
}

// --- the menu ---

std::vector<PhMenuNode> BuildTransitionMenu(int64_t operation) {
  std::vector<PhMenuNode> out;
  std::optional<LinkRecord> menu = ReadTransitionMenu(Session().tables.link, operation);
  if (!menu) return out;
  std::set<int64_t> path{operation};
  AddLevel(*menu, out, path);
  TakeError();
  return out;
}

void SetMark(std::vector<PhMenuNode>& roots, const std::vector<int>& path, bool checked) {
  std::vector<PhMenuNode*> chain;
  std::vector<PhMenuNode>* level = &roots;
  for (int i : path) {
    if (i < 0 || i >= static_cast<int>(level->size())) return;
    chain.push_back(&(*level)[static_cast<size_t>(i)]);
    level = &chain.back()->children;
  }
  if (chain.empty()) return;
  MarkAll(*chain.back(), checked ? CheckMark::Checked : CheckMark::Unchecked);
  for (size_t i = chain.size() - 1; i-- > 0;) chain[i]->mark = MarkOfChildren(*chain[i]);
}

// --- opening and rows ---

bool TransEditModel::Open(PlanLine* at, bool insert) {
  operation_ = at ? OperationOf(at) : nullptr;
  entries_ = {};
  ValueBlock ob;
  std::optional<Value> key;
  if (operation_ && ReadLineBlock(operation_, ob)) key = FindEntry(ob, kOperatKey);
  if (!key || key->Letter() == 'C' || AsLong(*key) == 0) {
    CheckError(kNoMenu);
    operation_ = nullptr;
    return false;
  }
  if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(kHeading));
  insert_ = insert;
  changed_ = false;
  modified_ = Plan().modified;
  int currentEntry = -1;
  for (PlanLine* l = operation_->next;
       l && l->kind != kOperationEndKind && l->kind != kOperationKind; l = l->next) {
    if (!IsEntryKind(l->kind)) continue;
    ValueBlock b;
    ReadLineBlock(l, b);
    TOneSelected e;
    e.source = l;
    e.marker = l->kind != kTransitionKind;
    StoreEntry(e, b);
    e.modified = false;
    if (l == at) currentEntry = static_cast<int>(entries_.selected.size());
    entries_.selected.push_back(e);
  }
  menu_ = BuildTransitionMenu(AsLong(*key));
  RebuildRows();
  current_ = currentEntry >= 0 ? FirstRowOf(currentEntry) : 0;
  return true;
}

std::string TransEditModel::Header() const {
  ValueBlock b;
  if (!operation_ || !ReadLineBlock(operation_, b)) return CatalogueText(kOperationCaption);
  std::optional<Value> n = FindEntry(b, c::kOperationNumber);
  const std::string number =
      n && n->Letter() != 'C' ? PadLeft(std::to_string(AsInteger(*n)), '0', 4) : "    ";
  return CatalogueText(kOperationCaption) + number + " - " +
         TrimBlanks(TextIn(b, c::kOperationName));
}

void TransEditModel::SetWrapWidth(int characters) {
  width_ = std::max(characters, 1);
  const int entry = EntryOfRow(current_);
  RebuildRows();
  current_ = entry >= 0 ? FirstRowOf(entry) : 0;
}

void TransEditModel::RebuildRows() {
  rows_.clear();
  rows_.push_back({-1, "", CatalogueText(kStartText)});
  for (size_t i = 0; i < entries_.selected.size(); ++i) {
    ValueBlock b;
    ReadEntry(entries_.selected[i], b);
    bool first = true;
    for (std::string& piece : WrapText(TextIn(b, c::kTransitionText), width_)) {
      rows_.push_back({static_cast<int>(i), first ? PadLeft(std::to_string(i + 1), ' ', 5) : "",
                       std::move(piece)});
      first = false;
    }
  }
  current_ = std::min(current_, static_cast<int>(rows_.size()) - 1);
}

int TransEditModel::EntryOfRow(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return -1;
  return rows_[static_cast<size_t>(row)].entry;
}

int TransEditModel::FirstRowOf(int entry) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].entry == entry) return static_cast<int>(r);
  return static_cast<int>(rows_.size());
}

void TransEditModel::SetCurrent(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const int entry = EntryOfRow(row);
  if (entry >= 0 && FirstRowOf(entry) != row) {
    // Down by one from an entry's first row goes on to the next entry.
    if (row == current_ + 1 && EntryOfRow(current_) == entry) {
      const int next = FirstRowOf(entry + 1);
      row = next < static_cast<int>(rows_.size()) ? next : current_;
    } else {
      row = FirstRowOf(entry);
    }
  }
  current_ = row;
}

bool TransEditModel::ReadEntry(const TOneSelected& e, ValueBlock& b) const {
  return e.working && ReadLineBlock(e.working, b);
}

// Always a new copy in the working file: the old one may be the plan line's.
void TransEditModel::StoreEntry(TOneSelected& e, const ValueBlock& b) {
  const int64_t position = AppendBlock(Plan().workFile, b);
  if (position < 0) return;
  if (!e.working) e.working = NewLine(b.Kind(), 1, 0);
  e.working->fileFlag = 1;
  e.working->position = static_cast<uint32_t>(position);
  e.modified = true;
}

// --- inserting ---

bool TransEditModel::Insert(const ValueBlock& block) {
  const int entry = EntryOfRow(current_);
  if (entry < 0 && !insert_) return false;
  int at = entry < 0 ? 0 : entry + 1;
  if (!insert_ && entry >= 0) {
    entries_.removed.push_back(entries_.selected[static_cast<size_t>(entry)]);
    entries_.selected.erase(entries_.selected.begin() + entry);
    at = entry;
  }
  TOneSelected e;
  e.isNew = true;
  e.marker = block.Kind() != kTransitionKind;
  StoreEntry(e, block);
  if (!e.working) return false;
  entries_.selected.insert(entries_.selected.begin() + at, e);
  RebuildRows();
  current_ = FirstRowOf(at);
  changed_ = true;
  return true;
}

bool TransEditModel::AskRouteLevel(const ValueBlock& b) const {
  std::optional<Value> v = FindEntry(b, c::kRouteLevel);
  if (!v || AsInteger(*v) != 1) return true;
  return AskYesNo(CatalogueText(kRouteQuestion) + "\"" + TextIn(b, c::kTransitionText) + "\"" +
                  CatalogueText(kRouteQuestionEnd) + "?");
}

bool TransEditModel::TakeTransition(int64_t key) {
  if (!insert_ && current_ == static_cast<int>(rows_.size()) - 1) return false;
  std::optional<PhcontRecord> r = ReadTransition(Session().tables.phcont, key);
  TakeError();
  if (!r) return false;
  const ValueBlock b = MenuTransitionBlock(*r);
  if (!AskRouteLevel(b)) return false;
  if (AsInteger(*FindEntry(b, c::kRouteLevel)) == 1) current_ = 0;
  return Insert(b);
}

bool TransEditModel::TakeNode(const std::vector<int>& path) {
  const PhMenuNode* node = nullptr;
  const std::vector<PhMenuNode>* level = &menu_;
  for (int i : path) {
    if (i < 0 || i >= static_cast<int>(level->size())) return false;
    node = &(*level)[static_cast<size_t>(i)];
    level = &node->children;
  }
  return node && node->leaf && TakeTransition(node->key);
}

int TransEditModel::TakeChecked() {
  std::vector<int64_t> keys;
  CheckedLeaves(menu_, keys);
  const bool wasInsert = insert_;
  insert_ = true;
  int taken = 0;
  for (int64_t key : keys) taken += TakeTransition(key) ? 1 : 0;
  insert_ = wasInsert;
  return taken;
}

bool TransEditModel::InsertTyped(const std::string& text) {
  return Insert(TypedTransitionBlock(text, 0));
}

bool TransEditModel::InsertMarker(bool begin) {
  return Insert(SubOperationMarkerBlock(begin));
}

// --- editing ---

std::optional<std::string> TransEditModel::TextOf(int entry) const {
  if (entry < 0 || entry >= static_cast<int>(entries_.selected.size())) return std::nullopt;
  const TOneSelected& e = entries_.selected[static_cast<size_t>(entry)];
  if (e.marker) {
    CheckError(kFixedText);
    return std::nullopt;
  }
  ValueBlock b;
  ReadEntry(e, b);
  return TextIn(b, c::kTransitionText);
}

void TransEditModel::SetText(int entry, const std::string& text) {
  if (entry < 0 || entry >= static_cast<int>(entries_.selected.size())) return;
  TOneSelected& e = entries_.selected[static_cast<size_t>(entry)];
  ValueBlock b;
  if (e.marker || !ReadEntry(e, b)) return;
  SetEntry(b, c::kTransitionText, Value::Text(text.substr(0, kMaxText)));
  StoreEntry(e, b);
  changed_ = true;
  RebuildRows();
  current_ = FirstRowOf(entry);
}

bool TransEditModel::Delete(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries_.selected.size())) return false;
  if (!AskYesNo(CatalogueText(kDeleteQuestion) + "?")) return false;
  const int row = FirstRowOf(entry);
  entries_.removed.push_back(entries_.selected[static_cast<size_t>(entry)]);
  entries_.selected.erase(entries_.selected.begin() + entry);
  RebuildRows();
  current_ = std::min(row, static_cast<int>(rows_.size()) - 1);
  SetCurrent(current_);
  changed_ = true;
  return true;
}

bool TransEditModel::CanDrop(int draggedRow, int targetRow) const {
  return draggedRow != targetRow && EntryOfRow(draggedRow) >= 0 && targetRow >= 0 &&
         targetRow < static_cast<int>(rows_.size());
}

bool TransEditModel::Drop(int draggedRow, int targetRow) {
  if (!CanDrop(draggedRow, targetRow)) return false;
  const int from = EntryOfRow(draggedRow);
  const int target = EntryOfRow(targetRow);
  if (from == target) return false;
  TOneSelected e = entries_.selected[static_cast<size_t>(from)];
  entries_.selected.erase(entries_.selected.begin() + from);
  const int to = target < 0 ? 0 : (target > from ? target : target + 1);
  entries_.selected.insert(entries_.selected.begin() + to, e);
  RebuildRows();
  current_ = FirstRowOf(to);
  changed_ = true;
  return true;
}

// --- concretization ---

int TransEditModel::Concretize(PlanLine* working) {
  if (concretize_) return concretize_(working);
  int result;
  {
    // The operation's frames under the transition's; a concretized text's
    // frame, kept on top, goes back into the working copy when they go.
    std::optional<LineFrame> operation, second;
    operation.emplace(operation_);
    if (operation_->next && operation_->next->kind == kEquipmentKind)
      second.emplace(operation_->next);
    result = ConcretizeTransition(working);
    if (result == kConcretized) PopToContext(kEquipmentKind);
  }
  FinishSurfaces(result);
  return result;
}

int TransEditModel::ConcretizeEntry(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries_.selected.size())) return 0;
  TOneSelected& e = entries_.selected[static_cast<size_t>(entry)];
  if (e.marker) return 0;
  int answer = Concretize(e.working);
  if (answer == kNoVariableText) {
    ShowInfo(CatalogueText(kNoVariableMessage));
    ValueBlock b;
    ReadEntry(e, b);
    const int64_t key = KeyIn(b);
    std::optional<PhcontRecord> r;
    if (key > 0) r = ReadTransition(Session().tables.phcont, key);
    TakeError();
    if (r && AskYesNo(CatalogueText(kRestoreQuestion) + "?")) {
      const ValueBlock fresh = MenuTransitionBlock(*r);
      if (AskRouteLevel(fresh)) {
        StoreEntry(e, fresh);
        changed_ = true;
        RebuildRows();
        answer = Concretize(e.working);
      }
    }
  }
  if (answer == kConcretized) {
    e.modified = true;
    changed_ = true;
    RebuildRows();
    current_ = FirstRowOf(entry);
  }
  return answer;
}

int TransEditModel::ConcretizeAll() {
  int done = 0;
  for (size_t i = 0; i < entries_.selected.size(); ++i) {
    TOneSelected& e = entries_.selected[i];
    if (e.marker || Concretize(e.working) != kConcretized) continue;
    e.modified = true;
    ++done;
  }
  if (done == 0) {
    CheckError(kAllConcretized);
    return 0;
  }
  changed_ = true;
  const int entry = EntryOfRow(current_);
  RebuildRows();
  current_ = entry >= 0 ? FirstRowOf(entry) : 0;
  return done;
}

// --- closing ---

bool TransEditModel::RequestClose(int stage, bool& applied) {
  applied = false;
  if (!changed_) return true;
  const Answer a = EditorCloseAnswer(stage, CatalogueText(kSaveQuestion) + "?");
  if (a == Answer::Cancel) return false;
  if (a == Answer::No) {
    Discard();
    return true;
  }
  Apply();
  if (stage != kStageClosingWithSave) SaveOpenPlan();
  applied = true;
  return true;
}

void TransEditModel::Discard() {
  Plan().modified = modified_;
  changed_ = false;
}

void TransEditModel::Apply() {
  if (!operation_) return;
  ChangeGroup* group = BeginChanges();
  // A frame of the operation's lines left on the stack would later be
  // written back over the copies set here.
  while (FrameCount() > 0) {
    PlanLine* owner = FrameOwner(TopFrame());
    if (!owner || owner->kind < kOperationKind) break;
    DiscardContexts(FrameLevel(TopFrame()), false);
  }
  for (TOneSelected& e : entries_.removed)
    if (e.source && !e.source->released) mainEditor_.RemoveLines(e.source, LastLineOf(e.source));
  entries_.removed.clear();

  PlanLine* previous = operation_;
  if (previous->next && previous->next->kind == kEquipmentKind) previous = previous->next;
  std::vector<PlanLine*> rebuilt;
  std::set<const PlanLine*> placed;  // entries whose display lines go where they now stand
  for (TOneSelected& e : entries_.selected) {
    PlanLine* line = e.source;
    if (!line) {
      line = e.working;
      InsertLineAfter(previous, line);
      e.source = line;
      placed.insert(line);
    } else if (previous->next != line) {
      placed.insert(line);
      PlanLine* target = previous->next;
      const PlanLine* last = LastLineOf(line);
      for (PlanLine* l = line;;) {
        PlanLine* following = l->next;
        MoveLineBefore(l, target);
        if (l == last) break;
        l = following;
      }
    }
    if (e.modified && !e.isNew) {
      PointLineAt(line, e.working->fileFlag, e.working->position);
      rebuilt.push_back(line);
    }
    e.isNew = e.modified = false;
    // Later edits must not touch the plan's line.
    e.working = NewLine(line->kind, line->fileFlag, line->position);
    previous = LastLineOf(line);
  }
  for (PlanLine* l = operation_->next; l && l->kind != kOperationEndKind; l = l->next) {
    if (!placed.count(l)) continue;
    for (PlanLine* m = l;; m = m->next) {
      mainEditor_.DeleteLinesFrom(m, 0);
      mainEditor_.ReplaceLines(m);
      if (EndsBlock(m->next)) break;
    }
  }
  for (PlanLine* l : rebuilt) mainEditor_.RebuildTransition(l);
  Plan().modified = true;
  CommitTo(group);
  changed_ = false;
  modified_ = true;
}

void ReportTransitionsEditorClosed(DesignShell& shell, bool applied) {
  const int stage = shell.Stage();
  if (stage == kStageClosingWithSave || stage == kStageClosingWithoutSave) return;
  shell.Notify(kNotifyTransitionsEnded, nullptr, applied ? 1 : 0);
}

}  // namespace sovir
