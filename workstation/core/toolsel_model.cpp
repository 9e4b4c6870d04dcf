#include "workstation/core/toolsel_model.h"

#include <algorithm>

#include "engine/engine_messages.h"
#include "engine/toolselect.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/values.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"
#include "workstation/core/displaylines.h"
#include "workstation/core/mainedit_model.h"
#include "workstation/core/shell.h"

namespace sovir {
namespace {

constexpr int kWindowHeading = 3019;
constexpr int kKitCaption = 3208;  // ">>> Набор №"

std::string TextOf(const PlanLine* line, uint16_t code) {
  ValueBlock b;
  if (!line || !ReadLineBlock(line, b)) return {};
  std::optional<Value> v = FindEntry(b, code);
  return v ? AsText(*v) : std::string();
}

}  // namespace

std::vector<ToolNode> BuildToolTree(PlanLine* transition) {
  std::vector<ToolNode> tree;
  for (int kind = 1; kind <= kToolKindCount; ++kind) {
    ToolNode node;
    node.kind = kind;
    node.caption = ToolKindName(kind);
    tree.push_back(std::move(node));
  }
  if (!transition) return tree;
  int kitsSeen = 0;
  int kind = 1;  // a tool without a kind goes with the one before it
  ToolNode* openKit = nullptr;
  for (const ToolLineInfo& t : TransitionTools(transition)) {
    if (t.kind >= 1 && t.kind <= kToolKindCount) kind = t.kind;
    ToolNode tool;
    tool.type = ToolNode::Type::Tool;
    tool.kind = kind;
    tool.line = t.line;
    tool.key = t.key;
    tool.caption = TrimBlanks(t.designation);
    ToolNode& parent = tree[static_cast<size_t>(kind - 1)];
    if (!t.inKit) {
      openKit = nullptr;
      parent.children.push_back(std::move(tool));
      continue;
    }
    if (!openKit || openKit->kind != kind) {
      ++kitsSeen;
      ToolNode kit;
      kit.type = ToolNode::Type::Kit;
      kit.kind = kind;
      const ToolTableKey key = ResolveToolTableKey(TransitionToolTable(transition, kind));
      kit.kit = key.kind == ToolTableKey::Kit ? key.kit : kitsSeen;
      kit.caption = CatalogueText(kKitCaption) + std::to_string(kit.kit);
      parent.children.push_back(std::move(kit));
      openKit = &parent.children.back();
    }
    tool.kit = openKit->kit;
    openKit->children.push_back(std::move(tool));
  }
  return tree;
}

bool ToolCommandEnabled(ToolCommand command, const ToolNode* selected) {
  switch (command) {
    case ToolCommand::AutoTransition:
    case ToolCommand::AutoOperation:
    case ToolCommand::AutoAll:
      return true;
    case ToolCommand::AutoTable:
    case ToolCommand::AllSuitable:
    case ToolCommand::FromList:
    case ToolCommand::ChangeTable:
    case ToolCommand::NewTool:
      return selected != nullptr;
    case ToolCommand::Delete:
      return selected && selected->type != ToolNode::Type::Kind;
    case ToolCommand::Slide:
    case ToolCommand::Info:
      return selected && selected->type == ToolNode::Type::Tool;
  }
  return false;
}

// --- the model ----------------------------------------------------------------

bool ToolSelModel::Open(PlanLine* line) {
  transition_ = TransitionOf(line);
  operation_ = transition_ ? OperationOf(transition_) : nullptr;
  if (!transition_ || !operation_) return false;
  if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(kWindowHeading));
  tree_ = BuildToolTree(transition_);
  selected_ = {0};
  for (size_t k = 0; k < tree_.size(); ++k)
    for (size_t i = 0; i < tree_[k].children.size(); ++i) {
      const ToolNode& n = tree_[k].children[i];
      if (line->kind == kToolKind && n.line == line) selected_ = {int(k), int(i)};
      for (size_t j = 0; j < n.children.size(); ++j)
        if (n.children[j].line == line) selected_ = {int(k), int(i), int(j)};
    }
  return true;
}

std::string ToolSelModel::OperationText() const {
  ValueBlock b;
  if (!operation_ || !ReadLineBlock(operation_, b)) return {};
  std::optional<Value> number = FindEntry(b, concepts::kOperationNumber);
  std::optional<Value> name = FindEntry(b, concepts::kOperationName);
  return PadLeft(std::to_string(number && number->Letter() != 'C' ? AsLong(*number) : 0), '0', 4) +
         "  " + (name ? AsText(*name) : std::string());
}

std::string ToolSelModel::TransitionText() const {
  return TextOf(transition_, concepts::kTransitionText);
}

const ToolNode* ToolSelModel::NodeAt(const std::vector<int>& path) const {
  const std::vector<ToolNode>* level = &tree_;
  const ToolNode* node = nullptr;
  for (int i : path) {
    if (i < 0 || static_cast<size_t>(i) >= level->size()) return nullptr;
    node = &(*level)[static_cast<size_t>(i)];
    level = &node->children;
  }
  return node;
}

const ToolNode* ToolSelModel::Selected() const {
  return selected_.empty() ? nullptr : NodeAt(selected_);
}

int ToolSelModel::SelectedKind() const {
  const ToolNode* n = Selected();
  return n ? n->kind : 0;
}

void ToolSelModel::Select(const std::vector<int>& path) {
  selected_ = NodeAt(path) ? path : std::vector<int>{};
}

void ToolSelModel::Rebuild() {
  const ToolNode* before = Selected();
  const PlanLine* line = before ? before->line : nullptr;
  const int kind = before ? before->kind : 0;
  const bool kit = before && before->type == ToolNode::Type::Kit;
  tree_ = BuildToolTree(transition_);
  selected_.clear();
  if (kind < 1 || kind > kToolKindCount) return;
  selected_ = {kind - 1};
  // The same tool line when it is still there; a kit node stays selected
  // while its kind has a kit.
  const ToolNode& k = tree_[static_cast<size_t>(kind - 1)];
  for (size_t i = 0; i < k.children.size(); ++i) {
    const ToolNode& n = k.children[i];
    if ((kit && n.type == ToolNode::Type::Kit) || (line && n.line == line)) {
      selected_ = {kind - 1, int(i)};
      return;
    }
    for (size_t j = 0; line && j < n.children.size(); ++j)
      if (n.children[j].line == line) {
        selected_ = {kind - 1, int(i), int(j)};
        return;
      }
  }
}

void ToolSelModel::Refresh(PlanLine* line) {
  if (!line) return;
  changed_ = true;
  if (mainEditor_) RebuildToolSelectionLines(*mainEditor_, line);
}

void RebuildToolSelectionLines(MainEditModel& mainEditor, PlanLine* line) {
  if (!line) return;
  if (line->kind == kTransitionKind) {
    mainEditor.RebuildTransition(line);
  } else if (line->kind == kOperationKind) {
    mainEditor.ReplaceLines(line);
    if (line->next && line->next->kind == kEquipmentKind) mainEditor.ReplaceLines(line->next);
  }
}

// --- the commands -----------------------------------------------------------------

bool ToolSelModel::TakeFromList(int listed, const char* caption,
                                const std::vector<ToolCandidate>& candidates, bool add) {
  if (listed <= 0 || candidates.empty()) return false;
  std::vector<std::vector<std::string>> rows;
  for (const ToolCandidate& c : candidates) rows.push_back({std::to_string(c.key), c.text});
  const std::optional<int> picked = CurrentDialogs().ChooseFromList(
      W(caption), {W("Ключ"), W("Наименование инструмента")}, rows, 0);
  if (!picked || *picked < 0 || static_cast<size_t>(*picked) >= candidates.size()) return false;
  // A tool that replaced the operation's equipment ("@") changes its lines.
  const int taken =
      TakeCandidate(transition_, SelectedKind(), candidates[static_cast<size_t>(*picked)], !add);
  if (taken != 1) return false;
  Refresh(transition_);
  Refresh(operation_);
  return true;
}

bool ToolSelModel::KindHasTable() const {
  if (TransitionToolTable(transition_, SelectedKind()) != 0) return true;
  ShowErrorBox(kNoToolTable);
  return false;
}

bool ToolSelModel::AllSuitable(bool add) {
  if (!Enabled(ToolCommand::AllSuitable)) return false;
  std::vector<ToolCandidate> candidates;
  const int listed = ListSuitableTools(transition_, SelectedKind(), candidates);
  return TakeFromList(listed, "Автоматизированный выбор всех подходящих", candidates, add);
}

bool ToolSelModel::FromList(bool add) {
  if (!Enabled(ToolCommand::FromList)) return false;
  std::vector<ToolCandidate> candidates;
  const int listed = ListTableTools(transition_, SelectedKind(), candidates);
  return TakeFromList(listed, "Выбор из списка", candidates, add);
}

bool ToolSelModel::ChangeTable() {
  if (!Enabled(ToolCommand::ChangeTable)) return false;
  const int kind = SelectedKind();
  const std::vector<ToolTableHeading> tables = ToolTablesOfKind(kind);
  const ToolTableKey current = ResolveToolTableKey(TransitionToolTable(transition_, kind));
  std::vector<std::vector<std::string>> rows;
  int initial = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    rows.push_back({std::to_string(tables[i].number), tables[i].name});
    if (tables[i].number == current.table) initial = static_cast<int>(i);
  }
  const std::optional<int> picked = CurrentDialogs().ChooseFromList(
      ChangeTableCaption(kind), {W("Номер"), W("Наименование таблицы")}, rows, initial);
  if (!picked || *picked < 0 || static_cast<size_t>(*picked) >= tables.size()) return false;
  if (!SetTransitionToolTable(transition_, kind, tables[static_cast<size_t>(*picked)].number))
    return false;
  changed_ = true;
  return true;
}

bool ToolSelModel::NewTool() {
  if (!Enabled(ToolCommand::NewTool)) return false;
  if (TakeTypedTool(transition_, SelectedKind(), false) != 1) return false;
  Refresh(transition_);
  return true;
}

bool ToolSelModel::DeleteSelected() {
  if (!Enabled(ToolCommand::Delete)) return false;
  const ToolNode* n = Selected();
  // A kit node stands for its tools: deleting one of them deletes the kit.
  PlanLine* line = n->type == ToolNode::Type::Kit
                       ? (n->children.empty() ? nullptr : n->children.front().line)
                       : n->line;
  if (!line || !DeleteToolLine(line)) return false;
  Refresh(transition_);
  return true;
}

std::optional<int64_t> ToolSelModel::SlideKey() const {
  if (!Enabled(ToolCommand::Slide)) return std::nullopt;
  const int64_t key = ToolSlide(Selected()->line);
  if (key == 0) return std::nullopt;
  return key;
}

std::optional<std::string> ToolSelModel::Information() const {
  if (!Enabled(ToolCommand::Info)) return std::nullopt;
  const std::optional<ToolInformation> info = ReadToolInformation(Selected()->key);
  if (!info) return std::nullopt;
  const ToolRecord& r = info->record;
  std::string text = W("Ключ: ") + std::to_string(r.key) + "\n" + W("Наименование: ") +
                     TrimBlanks(r.name.text) + "\n" + W("Применяемость: ") +
                     W(r.notApplicable == 1 ? "не применяется" : "применяется") + "\n";
  if (r.slide != 0) text += W("Слайд: ") + std::to_string(r.slide) + "\n";
  if (!r.characteristics.empty()) {
    text += W("Характеристики:") + "\n";
    for (const CharacteristicEntry& e : r.characteristics)
      text += "  " + ConceptLabel(Session().tables.consept, e.conceptCode) + " = " +
              ValueToText(e.value) + "\n";
  }
  if (!info->condition.empty()) {
    text += W("Условие выбора:") + "\n";
    for (const std::string& line : info->condition) text += "  " + line + "\n";
  }
  return text;
}

void ReportToolSelectionClosed(DesignShell& shell, bool changed) {
  const int stage = shell.Stage();
  if (stage == kStageClosingWithSave || stage == kStageClosingWithoutSave) return;
  shell.Notify(kNotifyToolsEnded, nullptr, changed ? 1 : 0);
}

}  // namespace sovir
