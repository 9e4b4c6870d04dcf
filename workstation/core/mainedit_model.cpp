#include "workstation/core/mainedit_model.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/values.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "refdb/concept_codes.h"
#include "workstation/core/sketches.h"

namespace sovir {
namespace {

using concepts::kOperationNumber;
using concepts::kRouteLevel;
using concepts::kTransitionKey;
using concepts::kTransitionText;
constexpr size_t kMaxTransitionText = 255;
constexpr size_t kNumberField = 13;  // of the В line's text, 4 characters

constexpr int kOperationsHeading = 3006;
constexpr int kEditingHeading = 3007;
constexpr int kDeleteOperation = 3098;
constexpr int kDeleteTransition = 3135;
constexpr int kDeleteSubOperation = 3136;
constexpr int kRenumberBox = 3137;

bool IsOperationCode(uint8_t c) {
  return c == kCodeOperation || c == kCodeDocument || c == kCodeEquipment || c == kCodeNorms;
}
bool IsTransitionCode(uint8_t c) {
  return c == kCodeTransition || c == kCodeRegimes || c == kCodeTools;
}

bool EndsTransition(const PlanLine* l) {
  switch (l->kind) {
    case kTransitionKind:
    case kSubOperationBeginKind:
    case kSubOperationEndKind:
    case kOperationEndKind:
    case kOperationKind:
    case kEquipmentKind:
      return true;
    default:
      return false;
  }
}

// The last line of a transition: before the next transition, sub-operation
// marker or end of operation.
PlanLine* TransitionEnd(PlanLine* transition) {
  PlanLine* last = transition;
  while (last->next && !EndsTransition(last->next)) last = last->next;
  return last;
}

// A transition the norming can work on: not on route level, not typed by hand.
bool NormableTransition(const PlanLine* transition) {
  ValueBlock b;
  if (!transition || !ReadLineBlock(transition, b)) return false;
  std::optional<Value> route = FindEntry(b, kRouteLevel);
  std::optional<Value> key = FindEntry(b, kTransitionKey);
  const bool routeLevel = route && route->Letter() != 'C' && AsLong(*route) != 0;
  return !routeLevel && key && key->Letter() != 'C' && AsLong(*key) != 0;
}

std::string NumberField(int32_t n) {
  return n < 0 ? PadRight(std::to_string(n), ' ', 4) : PadLeft(std::to_string(n), '0', 4);
}

}  // namespace

PlanLine* OperationEnd(PlanLine* operation) {
  PlanLine* last = operation;
  while (last->kind != kOperationEndKind && last->next && last->next->kind != kOperationKind)
    last = last->next;
  return last;
}

// --- the line list ---

void MainEditModel::Build() {
  normingMode_ = NormingModeOf(Plan().normingForm);
  items_.clear();
  for (PlanLine* l = Plan().first; l; l = l->next) {
    std::vector<TFullListItem> lines = BuildDisplayLines(l, textColumn_, normingMode_);
    items_.insert(items_.end(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
  }
  current_ = std::min(current_, static_cast<int>(items_.size()) - 1);
  RefreshRows();
}

void MainEditModel::Clear() {
  items_.clear();
  rows_.clear();
  current_ = -1;
  remembered_.reset();
  textFrame_ = nullptr;
}

void MainEditModel::SetTextColumn(int characters) {
  if (characters == textColumn_) return;
  textColumn_ = characters;
  // One pass over the list: replacing the wrapped lines one plan line at a
  // time would shift the rest of the list for each of them.
  std::vector<TFullListItem> out;
  out.reserve(items_.size());
  int current = -1;
  for (size_t i = 0; i < items_.size();) {
    TFullListItem& item = items_[i];
    const bool wrapped = item.code == kCodeTransition || item.code == kCodeTools;
    if (!wrapped) {
      if (static_cast<int>(i) == current_) current = static_cast<int>(out.size());
      out.push_back(std::move(item));
      ++i;
      continue;
    }
    PlanLine* source = item.source;
    size_t end = i;
    while (end < items_.size() && items_[end].source == source) ++end;
    std::vector<TFullListItem> lines = BuildDisplayLines(source, textColumn_, normingMode_);
    // Marks line by line, the current line on the same place of the range.
    for (size_t k = 0; k < std::min(lines.size(), end - i); ++k)
      lines[k].bookmark = items_[i + k].bookmark;
    if (current_ >= static_cast<int>(i) && current_ < static_cast<int>(end))
      current =
          static_cast<int>(out.size()) +
          std::min(current_ - static_cast<int>(i), std::max(static_cast<int>(lines.size()) - 1, 0));
    out.insert(out.end(), std::make_move_iterator(lines.begin()),
               std::make_move_iterator(lines.end()));
    i = end;
  }
  items_ = std::move(out);
  current_ = std::min(current, static_cast<int>(items_.size()) - 1);
  RefreshRows();
}

int MainEditModel::FirstItemOf(const PlanLine* source) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].source == source) return static_cast<int>(i);
  return -1;
}

int MainEditModel::LastItemOf(const PlanLine* source) const {
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i].source == source) return static_cast<int>(i);
  return -1;
}

int MainEditModel::PositionFor(const PlanLine* line) const {
  for (const PlanLine* l = line ? line->prev : nullptr; l; l = l->prev) {
    const int last = LastItemOf(l);
    if (last >= 0) return last + 1;
  }
  return 0;
}

int MainEditModel::InsertLines(PlanLine* line, int position) {
  position = std::clamp(position, 0, static_cast<int>(items_.size()));
  return ReplaceRange(position, 0, BuildDisplayLines(line, textColumn_, normingMode_), true);
}

int MainEditModel::ReplaceLines(PlanLine* line) {
  if (line && line->kind == kToolKind) line = FirstToolLine(line);
  if (!line) return 0;
  const int first = FirstItemOf(line);
  if (first < 0) return InsertLines(line, PositionFor(line));
  int count = 0;
  while (first + count < static_cast<int>(items_.size()) &&
         items_[static_cast<size_t>(first + count)].source == line)
    ++count;
  return ReplaceRange(first, count, BuildDisplayLines(line, textColumn_, normingMode_), true);
}

void MainEditModel::RebuildOperationValues(PlanLine* operation) {
  if (operation && operation->next && operation->next->kind == kEquipmentKind)
    ReplaceLines(operation->next);
}

void MainEditModel::RebuildTransition(PlanLine* transition) {
  transition = TransitionOf(transition);
  if (!transition) return;
  PlanLine* last = TransitionEnd(transition);
  auto [first, count] = ItemsOf(LinesFromTo(transition, last));
  if (first < 0) first = PositionFor(transition);
  ReplaceRange(first, count, BuildLinesFromTo(transition, last), true);
}

std::unordered_set<const PlanLine*> MainEditModel::LinesFromTo(PlanLine* first, PlanLine* last) {
  std::unordered_set<const PlanLine*> lines;
  for (PlanLine* l = first; l; l = l->next) {
    lines.insert(l);
    if (l == last) break;
  }
  return lines;
}

std::pair<int, int> MainEditModel::ItemsOf(const std::unordered_set<const PlanLine*>& lines) const {
  int first = -1, count = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!lines.count(items_[i].source) && !lines.count(items_[i].line)) continue;
    if (first < 0) first = static_cast<int>(i);
    count = static_cast<int>(i) - first + 1;
  }
  return {first, count};
}

std::vector<TFullListItem> MainEditModel::BuildLinesFromTo(PlanLine* first, PlanLine* last) const {
  std::vector<TFullListItem> out;
  for (PlanLine* l = first; l; l = l->next) {
    std::vector<TFullListItem> part = BuildDisplayLines(l, textColumn_, normingMode_);
    out.insert(out.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
    if (l == last) break;
  }
  return out;
}

int MainEditModel::DeleteLinesFrom(const PlanLine* line, int position) {
  if (position < 0) return 0;
  int count = 0;
  while (position + count < static_cast<int>(items_.size())) {
    const TFullListItem& item = items_[static_cast<size_t>(position + count)];
    if (item.line != line && item.source != line) break;
    ++count;
  }
  EraseItems(position, count);
  return count;
}

void MainEditModel::PlaceOperation(PlanLine* operation) {
  PlanLine* last = OperationEnd(operation);
  const auto [position, count] = ItemsOf(LinesFromTo(operation, last));
  std::vector<TFullListItem> placed;
  if (position >= 0) {
    placed.assign(std::make_move_iterator(items_.begin() + position),
                  std::make_move_iterator(items_.begin() + position + count));
    EraseItems(position, count);
  } else {
    placed = BuildLinesFromTo(operation, last);
  }
  ReplaceRange(PositionFor(operation), 0, std::move(placed), true);
}

// Replaces `count` items at `position` with `lines`: the new lines take the
// old ones' marks line by line (or only the first line's), the current line
// stays on the same place of the range.
int MainEditModel::ReplaceRange(int position, int count, std::vector<TFullListItem> lines,
                                bool allMarks) {
  const int added = static_cast<int>(lines.size());
  const auto at = items_.begin() + position;
  for (int i = 0; i < std::min(count, allMarks ? added : std::min(added, 1)); ++i)
    lines[static_cast<size_t>(i)].bookmark = at[i].bookmark;
  // The range is overwritten in place; the tail moves once, by the
  // difference, and not at all when the count stays (the usual edit).
  if (added > count)
    items_.insert(at + count, static_cast<size_t>(added - count), TFullListItem{});
  else if (added < count)
    items_.erase(at + added, at + count);
  std::move(lines.begin(), lines.end(), items_.begin() + position);
  if (current_ >= position + count)
    current_ += added - count;
  else if (current_ >= position)
    current_ = added > 0 ? position + std::min(current_ - position, added - 1) : position;
  current_ = std::min(current_, static_cast<int>(items_.size()) - 1);
  SpliceRows(position, count, added);
  return added;
}

void MainEditModel::EraseItems(int position, int count) {
  if (count <= 0) return;
  const int previous = current_;
  items_.erase(items_.begin() + position, items_.begin() + position + count);
  SpliceRows(position, count, 0);
  if (previous >= position + count)
    current_ = previous - count;
  else if (previous >= position)
    SetCurrentNear(position);
}

// --- rows ---

void MainEditModel::RefreshRows() {
  rows_.clear();
  for (size_t i = 0; i < items_.size(); ++i)
    if (!hidden_[items_[i].code]) rows_.push_back(static_cast<int>(i));
}

// The rows after `count` items at `position` became `added` items: the rows
// of the range are made again, the later ones only shifted.
void MainEditModel::SpliceRows(int position, int count, int added) {
  const auto first = std::lower_bound(rows_.begin(), rows_.end(), position);
  const auto last = std::lower_bound(first, rows_.end(), position + count);
  const int shift = added - count;
  for (auto it = last; it != rows_.end(); ++it) *it += shift;
  std::vector<int> fresh;
  for (int i = position; i < position + added; ++i)
    if (!hidden_[items_[static_cast<size_t>(i)].code]) fresh.push_back(i);
  rows_.insert(rows_.erase(first, last), fresh.begin(), fresh.end());
}

int MainEditModel::ItemOfRow(int row) const {
  return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)] : -1;
}

int MainEditModel::RowOfItem(int item) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), item);
  return it != rows_.end() && *it == item ? static_cast<int>(it - rows_.begin()) : -1;
}

// The first row at or after the item, else the last row; none without rows.
void MainEditModel::SetCurrentNear(int item) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), item);
  if (it != rows_.end())
    current_ = *it;
  else
    current_ = rows_.empty() ? -1 : rows_.back();
}

void MainEditModel::RebuildRows() {
  const int previousRow = remembered_ ? remembered_->row : CurrentRow();
  RefreshRows();
  int found = -1;
  if (remembered_) {
    // The same line of its plan line, or the last one when it has fewer now.
    int ordinal = 0;
    for (size_t i = 0; i < items_.size() && ordinal <= remembered_->ordinal; ++i) {
      if (items_[i].source != remembered_->source) continue;
      found = static_cast<int>(i);
      ++ordinal;
    }
    remembered_.reset();
  }
  if (found >= 0 && RowOfItem(found) >= 0) {
    current_ = found;
  } else if (rows_.empty()) {
    current_ = -1;
  } else {
    current_ = rows_[static_cast<size_t>(std::clamp(previousRow, 0, RowCount() - 1))];
  }
}

void MainEditModel::ShowOnly(std::string_view codes) {
  for (int c = 0; c < 256; ++c) hidden_[c] = true;
  for (char c : codes) hidden_[static_cast<uint8_t>(c)] = false;
}

void MainEditModel::Unhide(std::string_view codes) {
  for (char c : codes) hidden_[static_cast<uint8_t>(c)] = false;
  RebuildRows();
}

void MainEditModel::SetOperationsAndEquipmentView(bool on) {
  if (on) {
    ShowOnly(std::string{static_cast<char>(kCodeOperation), static_cast<char>(kCodeEquipment)});
    RebuildRows();
    return;
  }
  std::string all;
  for (int c = 0; c < 256; ++c)
    if (hidden_[c]) all += static_cast<char>(c);
  Unhide(all);
}

// --- current line ---

void MainEditModel::SetCurrentRow(int row) {
  const int item = ItemOfRow(row);
  if (item >= 0) current_ = item;
}

const TFullListItem* MainEditModel::CurrentItem() const {
  return RowOfItem(current_) >= 0 ? &items_[static_cast<size_t>(current_)] : nullptr;
}

void MainEditModel::Suspend() {
  const TFullListItem* item = CurrentItem();
  if (!item) {
    remembered_.reset();
    return;
  }
  Remembered r;
  r.source = item->source;
  r.row = CurrentRow();
  for (int i = current_ - 1; i >= 0 && items_[static_cast<size_t>(i)].source == item->source; --i)
    ++r.ordinal;
  remembered_ = r;
}

void MainEditModel::Show(bool rebuild, int helpContext) {
  if (TSovirApp* app = DesignApp())
    app->WriteProtocol(0,
                       CatalogueText(helpContext == kOperationsAndEquipmentHelp ? kOperationsHeading
                                                                                : kEditingHeading));
  if (rebuild) RebuildRows();
  remembered_.reset();
  helpContext_ = helpContext;
  if (CurrentRow() < 0 && RowCount() > 0) SetCurrentRow(0);
}

std::string MainEditModel::CurrentLetter() const {
  const TFullListItem* item = CurrentItem();
  return item ? std::string(1, static_cast<char>(item->shown)) : std::string();
}

std::string MainEditModel::CurrentHeader() const {
  const TFullListItem* item = CurrentItem();
  return item ? DisplayHeader(*item, normingMode_) : std::string();
}

PlanLine* MainEditModel::CurrentOperation() const {
  const TFullListItem* item = CurrentItem();
  return item ? OperationOf(item->line) : nullptr;
}

PlanLine* MainEditModel::CurrentTransition() const {
  const TFullListItem* item = CurrentItem();
  return item && IsTransitionCode(item->code) ? TransitionOf(item->line) : nullptr;
}

// --- bookmarks ---

bool MainEditModel::ToggleBookmark() {
  if (!CurrentItem()) return false;
  uint8_t& mark = items_[static_cast<size_t>(current_)].bookmark;
  mark = mark ? 0 : 1;
  return mark != 0;
}

int MainEditModel::BookmarkCount() const {
  int count = 0;
  for (int item : rows_) count += items_[static_cast<size_t>(item)].bookmark ? 1 : 0;
  return count;
}

bool MainEditModel::NextBookmark() {
  const int rows = RowCount();
  const int from = CurrentRow();
  for (int step = 1; step <= rows; ++step) {
    const int row = (from + step) % rows;
    if (row == from) break;  // the only mark is on the current line
    if (RowItem(row).bookmark) {
      SetCurrentRow(row);
      return true;
    }
  }
  return false;
}

// --- changes ---

void MainEditModel::RemovePlanLines(PlanLine* first, PlanLine* last, bool renumber) {
  const std::unordered_set<const PlanLine*> doomed = LinesFromTo(first, last);
  ChangeGroup* group = BeginChanges();
  // Frames of the doomed lines go, with those above them; BeginChanges has
  // written back whatever they held.
  FrameId lowest = kNoFrame;
  for (FrameId f = TopFrame(); f >= 0; --f)
    if (doomed.count(FrameOwner(f))) lowest = f;
  if (lowest != kNoFrame)
    while (FrameCount() > lowest) DiscardContexts(FrameLevel(TopFrame()), false);
  if (textFrame_ && doomed.count(textFrame_)) textFrame_ = nullptr;

  const auto [position, count] = ItemsOf(doomed);
  for (PlanLine* l = first; l;) {
    const bool end = l == last;
    l = DeleteLine(l);
    if (end) break;
  }
  Plan().modified = true;
  if (position >= 0) {
    // The rows between belong to the lines deleted: all of them go, and the
    // row at the deleted position becomes current.
    items_.erase(items_.begin() + position, items_.begin() + position + count);
    SpliceRows(position, count, 0);
    SetCurrentNear(position);
  }
  if (renumber) RenumberOperations();
  CommitTo(group);
}

DeleteOutcome MainEditModel::DeleteCurrent() {
  const TFullListItem* item = CurrentItem();
  if (!item) return DeleteOutcome::Nothing;
  const uint8_t code = item->code;
  if (code == kCodeSubOperation) {
    PlanLine* marker = item->line;
    if (!AskYesNo(CatalogueText(kDeleteSubOperation))) return DeleteOutcome::Refused;
    RemovePlanLines(marker, marker, false);
    return DeleteOutcome::Deleted;
  }
  if (IsOperationCode(code)) {
    PlanLine* operation = OperationOf(item->line);
    if (!operation) return DeleteOutcome::Nothing;
    bool renumber = Plan().options.renumber != 0;
    const Answer a =
        CurrentDialogs().AskWithCheckBox(ExpandPlaceholders(CatalogueText(kDeleteOperation)) + "?",
                                         CatalogueText(kRenumberBox), renumber);
    if (a != Answer::Yes) return DeleteOutcome::Refused;
    Plan().options.renumber = renumber ? 1 : 0;
    Session().options.renumber = Plan().options.renumber;
    RemovePlanLines(operation, OperationEnd(operation), renumber);
    return DeleteOutcome::Deleted;
  }
  if (code == kCodeTransition || code == kCodeRegimes) {
    PlanLine* transition = TransitionOf(item->line);
    if (!transition) return DeleteOutcome::Nothing;
    if (!AskYesNo(CatalogueText(kDeleteTransition))) return DeleteOutcome::Refused;
    RemovePlanLines(transition, TransitionEnd(transition), false);
    return DeleteOutcome::Deleted;
  }
  if (code == kCodeTools) return DeleteOutcome::ToolSelection;
  return DeleteOutcome::Nothing;
}

void MainEditModel::RenumberOperations() {
  const PlanOptions& o = Plan().options;
  int32_t number = o.firstNumber;
  std::unordered_map<const PlanLine*, int32_t> numbers;
  std::vector<std::pair<int32_t, int32_t>> sheetMoves;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kOperationKind) continue;
    const Value v = Value::Integer(number);
    ValueBlock b;
    if (ReadLineBlock(l, b)) {
      std::optional<Value> old = FindEntry(b, kOperationNumber);
      if (!old || !SameValue(*old, v)) {
        if (old && old->Letter() != 'C') sheetMoves.emplace_back(AsInteger(*old), number);
        SetEntry(b, kOperationNumber, v);
        WriteBackLine(l, b);
      }
    }
    // A frame holding the line would otherwise put the old number back.
    if (l->inContext)
      for (FrameId f = 0; f < FrameCount(); ++f)
        if (FrameOwner(f) == l) SetValueIn(f, kOperationNumber, v);
    numbers[l] = number;
    number += o.numberStep;
  }
  // The В lines in one pass over the list, not one per operation.
  for (TFullListItem& item : items_) {
    if (item.code != kCodeOperation || item.text.size() < kNumberField + 4) continue;
    const auto it = numbers.find(item.line);
    if (it != numbers.end()) item.text.replace(kNumberField, 4, NumberField(it->second));
  }
  // The sketches are named after the numbers: they follow their operations.
  RenameOpenPlanSheets(sheetMoves);
}

PlanLine* MainEditModel::TransitionOfRow(int row) const {
  const int item = ItemOfRow(row);
  if (item < 0) return nullptr;
  const TFullListItem& i = items_[static_cast<size_t>(item)];
  return i.code == kCodeTransition && i.line && i.line->kind == kTransitionKind ? i.line : nullptr;
}

bool MainEditModel::LoadTransition(PlanLine* transition) {
  if (textFrame_ == transition) return true;
  if (textFrame_) CancelTransitionText();
  if (LoadLineContext(transition) == kNoFrame) return false;
  textFrame_ = transition;
  return true;
}

std::optional<std::string> MainEditModel::TransitionTextAt(int row) {
  PlanLine* transition = TransitionOfRow(row);
  if (!transition || !LoadTransition(transition)) return std::nullopt;
  std::optional<Value> v = FetchConcept(kTransitionText);
  return v ? ValueToText(*v).substr(0, kMaxTransitionText) : std::string();
}

void MainEditModel::CancelTransitionText() {
  if (!textFrame_) return;
  DiscardContexts(kTransitionKind, true);
  textFrame_ = nullptr;
}

bool MainEditModel::ApplyTransitionText(int row, const std::string& text) {
  PlanLine* transition = TransitionOfRow(row);
  if (!transition || !LoadTransition(transition)) return false;
  if (!StoreConceptAt(kTransitionText, Value::Text(text.substr(0, kMaxTransitionText)),
                      kTransitionKind)) {
    CancelTransitionText();
    return false;
  }
  PopToContext(kTransitionKind);
  PopContext();  // writes the block back
  textFrame_ = nullptr;
  const int first = FirstItemOf(transition);
  int count = 0;
  while (first + count < static_cast<int>(items_.size()) &&
         items_[static_cast<size_t>(first + count)].source == transition)
    ++count;
  ReplaceRange(first, count, BuildDisplayLines(transition, textColumn_, normingMode_), false);
  current_ = first;
  return true;
}

// --- commands ---

bool MainEditCommandEnabled(MainEditCommand command, const MainEditModel& model, bool stageW,
                            const PlanOptions& options, bool componentTables) {
  const TFullListItem* item = model.CurrentItem();
  const uint8_t code = item ? item->code : 0;
  const bool norming = options.norming != 0 && !stageW;
  const bool regimes = options.regimes != 0 && !stageW;
  const bool transitionLine = IsTransitionCode(code);
  const bool notEnd = item && code != kCodeOperationEnd;
  switch (command) {
    case MainEditCommand::NewLineAction:
    case MainEditCommand::CallMaster:
      return !stageW;
    case MainEditCommand::EditAction: {
      if (!item || !item->line) return false;
      const uint8_t kind = item->line->kind;
      return kind != kOperationEndKind && kind != kSubOperationBeginKind &&
             kind != kSubOperationEndKind;
    }
    case MainEditCommand::DelAction:
      return notEnd && !stageW;
    case MainEditCommand::F9Action:
      return code == kCodeEquipment || code == kCodeTransition || code == kCodeTools;
    case MainEditCommand::NormPhAction:
      return norming && transitionLine && NormableTransition(TransitionOf(item->line));
    case MainEditCommand::NormOpAction:
      return norming && notEnd;
    case MainEditCommand::NormAllAction:
      return norming;
    case MainEditCommand::RegPhAutoAction:
    case MainEditCommand::RegPhKorrAction:
    case MainEditCommand::RegPhMenu:
      return regimes && transitionLine;
    case MainEditCommand::RegOpAutoAction:
    case MainEditCommand::RegAllAutoAction:
    case MainEditCommand::RegOpKorrAction:
    case MainEditCommand::RegAllKorrAction:
    case MainEditCommand::RegOpMenu:
    case MainEditCommand::RegAllMenu:
      return regimes;
    case MainEditCommand::RegContAction:
      return false;
    case MainEditCommand::ComDatAction:
    case MainEditCommand::MarkAction:
    case MainEditCommand::NextMarkAction:
      return true;
    case MainEditCommand::ConcPhAction:
      return code == kCodeTransition;
    case MainEditCommand::CF5Action:
      return item && item->line && item->line->kind == kTransitionKind;
    case MainEditCommand::KmCardAction:
      return componentTables;
    case MainEditCommand::DraftAction:
      return notEnd;
    case MainEditCommand::InfoAction:
      return code == kCodeEquipment || code == kCodeTransition;
  }
  return false;
}

}  // namespace sovir
