// The tool selection window without its window: the operation and the
// transition it works on, the transition's tools as a tree by tool kind
// (the tools of a kit under a node of their own), the node the user has
// selected, when each command of the window is enabled, and the commands
// that need no progress window. The selections themselves are the
// engine's (engine/toolselect.h); the model calls them for its transition
// and the selected node's kind, and the tree is built again afterwards.
//
// The window works on the plan's lines directly: every command's change is
// in the plan at once, and the main editor's lines of each transition (or
// operation) a command changed are built again at once (Refresh).
//
// Questions and choices go through the core's dialogs (foundation/dialogs.h).
// Texts are CP1251. One window at a time, on the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sovir {

struct PlanLine;
struct ToolCandidate;
class DesignShell;
class MainEditModel;

// A node of the tool tree: a tool kind (1..7, always shown, so that a kind
// without tools can be selected), a kit of a kind, or a tool line.
struct ToolNode {
  enum class Type { Kind, Kit, Tool };
  Type type = Type::Kind;
  int kind = 0;              // 1..7; a tool line without a kind goes with the one before it
  int kit = 0;               // Kit: its number; Tool: the kit it belongs to, 0 none
  PlanLine* line = nullptr;  // Tool: its tool line
  int64_t key = 0;           // Tool: the tool's key (770), 0 when it has none
  std::string caption;
  std::vector<ToolNode> children;
};

// The tools of `transition` (its tool lines) as the window's tree: the
// seven kinds in their order, each with its tools in plan order; a run of
// kit tools (1981 = 1) of a kind under a node ">>> Набор №" + the kit's
// number: the one the transition's table key of the kind names, else the
// kits are numbered in the order they stand.
std::vector<ToolNode> BuildToolTree(PlanLine* transition);

// The window's commands.
enum class ToolCommand {
  AutoTable,       // "Выбор для текущей таблицы"
  AutoTransition,  // "Выбор для текущего перехода"
  AutoOperation,   // "Выбор для текущей операции"
  AutoAll,         // "Выбор для всех операций"
  AllSuitable,  // "Автоматизированный выбор всех подходящих"
  FromList,     // "Выбор из списка"
  ChangeTable,  // "Изменить таблицу инструмента"
  NewTool,      // "Ввод обозначения инструмента с клавиатуры"
  Delete,       // "Удалить"
  Slide,        // "Слайд"
  Info,         // "Информация об инструменте"
};

// Whether a command is enabled with `selected` the selected node (null:
// none). The selections for the transition, the operation and the plan
// need no node; the commands on a kind's table need one (any node names
// its kind); delete needs a tool or a kit; slide and information a tool.
bool ToolCommandEnabled(ToolCommand command, const ToolNode* selected);

class ToolSelModel {
 public:
  // `mainEditor` (may be null) gets the changed lines again.
  explicit ToolSelModel(MainEditModel* mainEditor) : mainEditor_(mainEditor) {}

  // Opens on the transition of `line` (a transition, or one of its tool or
  // regime lines): false when there is none. Writes the window's protocol
  // heading; a tool line opened on is selected, else the first kind.
  bool Open(PlanLine* line);
  PlanLine* Transition() const { return transition_; }
  PlanLine* Operation() const { return operation_; }
  // "0010  Токарная": the number zero-padded to 4, two blanks, the name.
  std::string OperationText() const;
  std::string TransitionText() const;

  const std::vector<ToolNode>& Tree() const { return tree_; }
  // Builds the tree again; the selection stays on the same tool line, else
  // on the same kind.
  void Rebuild();
  // The selected node by its path (child indices from the roots); a path
  // the tree does not have selects nothing.
  void Select(const std::vector<int>& path);
  const std::vector<int>& SelectedPath() const { return selected_; }
  const ToolNode* Selected() const;
  // The kind of the selected node; 0 when none is selected.
  int SelectedKind() const;
  bool Enabled(ToolCommand command) const { return ToolCommandEnabled(command, Selected()); }

  // Before "Выбор для текущей таблицы": false with box 1067 when the
  // selected kind has no table for the transition.
  bool KindHasTable() const;

  // The commands on the selected node; each false when nothing changed.
  // The list commands offer their tools in a list choice; `add` keeps the
  // kind's tools, otherwise they are replaced.
  bool AllSuitable(bool add);
  bool FromList(bool add);
  // The tables of the kind's number range, the transition's current one
  // first chosen; the chosen one becomes the transition's table of the kind.
  bool ChangeTable();
  // A tool line of the kind whose designation is asked (3220).
  bool NewTool();
  // The selected tool line, or the whole kit of a kit node or kit tool
  // (after question 3416).
  bool DeleteSelected();
  // The slide key of the selected tool; none (1120 shown) without one.
  std::optional<int64_t> SlideKey() const;
  // The selected tool's data and its condition program in words, one line
  // each; none when there is none (1122 or 1123 shown).
  std::optional<std::string> Information() const;

  // A command or a run changed the lines of `line` (a transition, or an
  // operation whose equipment a tool replaced): the main editor's lines of
  // it are built again, and the window counts as having changed the plan.
  void Refresh(PlanLine* line);
  bool Changed() const { return changed_; }

 private:
  const ToolNode* NodeAt(const std::vector<int>& path) const;
  // The choice among a list command's candidates, and taking the one picked.
  bool TakeFromList(int listed, const char* caption, const std::vector<ToolCandidate>& candidates,
                    bool add);

  MainEditModel* mainEditor_;
  PlanLine* transition_ = nullptr;
  PlanLine* operation_ = nullptr;
  std::vector<ToolNode> tree_;
  std::vector<int> selected_;
  bool changed_ = false;
};

// The main editor's lines of `line` built again after a tool selection
// changed it: a transition's with its tools, or an operation's whose
// equipment a tool replaced, with its second line.
void RebuildToolSelectionLines(MainEditModel& mainEditor, PlanLine* line);

// Tells the shell the window has closed (1030, 1 = changed), unless the
// workstation is closing.
void ReportToolSelectionClosed(DesignShell& shell, bool changed);

}  // namespace sovir
