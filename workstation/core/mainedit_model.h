// The main process editor without its window: the list of display lines of
// the whole plan (workstation/core/displaylines.h), the rows that show the
// lines whose code is not hidden, the current line, bookmarks, deleting
// lines with its questions, renumbering operations, editing a transition's
// text, and when each command of the editor is enabled. The window draws
// RowItem(0..RowCount()-1), keeps CurrentRow() selected and forwards keys
// and commands here.
//
// Rows follow the line list at once: every change of the list refreshes
// them, keeping the current line. RebuildRows is the editor's explicit
// rebuild (the remembered line becomes current).
//
// The bookmark count is the number of marked lines among the rows, so it
// cannot disagree with the marks (a rebuild that keeps the marks keeps
// their count).
//
// The display lines of a plan line are found by the plan line they were
// made from (TFullListItem::source): the second line of an operation for its
// Д and Е lines, the first tool line of a transition for its Т lines.
//
// Changes of the plan go through the plan's line operations (plan/plan.h)
// inside a change group of their own, and set the plan's modified flag.
// One model per open plan, on the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "plan/session.h"
#include "workstation/core/displaylines.h"

namespace sovir {

struct PlanLine;

// The editor's commands, named after their roles.
enum class MainEditCommand {
  NewLineAction,    // "Вставить" F3
  EditAction,       // "Изменить" Enter
  DelAction,        // "Удалить" Del
  F9Action,         // "Оборудование/инструмент" F9
  CallMaster,       // "Мастер проектирования"
  NormPhAction,     // "Нормирование перехода"
  NormOpAction,     // "Нормирование операции"
  NormAllAction,    // "Нормировать весь техпроцесс"
  RegPhAutoAction,  // automatic regimes: transition, operation, plan
  RegOpAutoAction,
  RegAllAutoAction,
  RegPhKorrAction,  // regimes with correction: transition, operation, plan
  RegOpKorrAction,
  RegAllKorrAction,
  RegContAction,   // "Продолжение расчёта"
  ComDatAction,    // "Общие данные" Alt+M
  ConcPhAction,    // "Конкретизировать переход" F2
  CF5Action,       // additional transition data, Ctrl+F5
  KmCardAction,    // "Комплектовочная карта"
  MarkAction,      // "Закладка" Alt+F6
  NextMarkAction,  // "Следующая закладка" F6
  DraftAction,     // "Показать эскиз"
  InfoAction,      // "Инормация" F4
  // The submenus of the regime computation: "Для текущего перехода",
  // "Для текущей операции", "Для всего техпроцесса".
  RegPhMenu,
  RegOpMenu,
  RegAllMenu,
};

// What the delete command did.
enum class DeleteOutcome {
  Nothing,  // no line, or a line that is not deleted (end of operation)
  Refused,  // the user said no: nothing changed
  Deleted,
  ToolSelection,  // a tool line: the caller opens the tool selection for its transition
};

// Help contexts the shell shows the editor with: the master's view of
// operations and equipment (stage W), general editing.
constexpr int kOperationsAndEquipmentHelp = 450;
constexpr int kGeneralEditingHelp = 453;

class MainEditModel {
 public:
  // --- the line list ---

  // Builds every display line from the open plan, the norming mode from its
  // norming form (1957).
  void Build();
  void Clear();
  int NormingMode() const { return normingMode_; }
  int TextColumn() const { return textColumn_; }
  // The text column's width in characters; transition and tool lines are
  // wrapped again when it changes.
  void SetTextColumn(int characters);

  const std::vector<TFullListItem>& Items() const { return items_; }
  // First and last display line made from the plan line; -1 when none.
  int FirstItemOf(const PlanLine* source) const;
  int LastItemOf(const PlanLine* source) const;
  // Where the display lines of a plan line belong: after those of the plan
  // lines before it.
  int PositionFor(const PlanLine* line) const;
  // Inserts the plan line's display lines at an item position; their count.
  int InsertLines(PlanLine* line, int position);
  // Builds the plan line's display lines again in place (a tool line: its
  // transition's Т lines); each new line keeps the bookmark of the old line
  // it replaces. Inserted at PositionFor when it had none. Their count.
  int ReplaceLines(PlanLine* line);
  // The display lines of the transition and of its tools and regimes, again.
  void RebuildTransition(PlanLine* transition);
  // The Д and Е lines of an operation (made from its second line) again,
  // after its equipment or its norms changed.
  void RebuildOperationValues(PlanLine* operation);
  // Deletes the display lines standing for or made from the plan line,
  // from an item position on; their count.
  int DeleteLinesFrom(const PlanLine* line, int position);
  // The display lines of an operation (its line to its end line) where the
  // operation now stands: lines it already has are moved there with their
  // marks, the others built.
  void PlaceOperation(PlanLine* operation);
  // Deletes the plan lines first..last (list order) with their display
  // lines, in a change group of its own.
  void RemoveLines(PlanLine* first, PlanLine* last) { RemovePlanLines(first, last, false); }

  // --- rows ---

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TFullListItem& RowItem(int row) const {
    return items_[static_cast<size_t>(rows_[static_cast<size_t>(row)])];
  }
  int ItemOfRow(int row) const;
  int RowOfItem(int item) const;  // -1 when hidden
  // Makes the rows again; the remembered line becomes current, else the
  // row index that was current before.
  void RebuildRows();
  // Hides every code not in `codes`; Unhide shows `codes` again and
  // rebuilds the rows. Codes are CP1251 bytes.
  void ShowOnly(std::string_view codes);
  void Unhide(std::string_view codes);
  bool Hidden(uint8_t code) const { return hidden_[code]; }
  // Stage W of the design master shows operation and equipment lines only.
  void SetOperationsAndEquipmentView(bool on);

  // --- current line ---

  int CurrentRow() const { return RowOfItem(current_); }
  void SetCurrentRow(int row);
  const TFullListItem* CurrentItem() const;
  // Remembers the current line while another editor runs.
  void Suspend();
  // Writes the protocol heading (3006 for help context 450, else 3007),
  // rebuilds the rows when asked, and selects the first row when none is
  // current.
  void Show(bool rebuild, int helpContext);
  int HelpContext() const { return helpContext_; }
  // The column captions for the current line: its letter and its header.
  std::string CurrentLetter() const;
  std::string CurrentHeader() const;
  // The operation of the current line (what Draft shows), the transition
  // of an О, Р or Т line.
  PlanLine* CurrentOperation() const;
  PlanLine* CurrentTransition() const;

  // --- bookmarks ---

  // Flips the current line's mark; its new state.
  bool ToggleBookmark();
  // The first marked row after the current one, wrapping to the top,
  // becomes current; false when there is none to go to.
  bool NextBookmark();
  int BookmarkCount() const;

  // --- changes ---

  // The delete command on the current line, with its question.
  DeleteOutcome DeleteCurrent();
  // Numbers the operations from the first-number option on by the step:
  // concept 1961 of each operation block and the number in its В line.
  void RenumberOperations();

  // Editing a transition's text from one of its rows: TransitionTextAt loads
  // the transition into the concept context and gives its text (2056);
  // CancelTransitionText drops the frame unwritten; ApplyTransitionText
  // stores the new text (at most 255 characters), writes the block back,
  // builds its lines again in place (the first keeps the old first line's
  // mark) and makes its first row current. False when the row is not a
  // transition's.
  std::optional<std::string> TransitionTextAt(int row);
  void CancelTransitionText();
  bool ApplyTransitionText(int row, const std::string& text);

 private:
  struct Remembered {
    const PlanLine* source = nullptr;
    int ordinal = 0;  // among the lines made from it
    int row = -1;
  };

  void RefreshRows();
  void SpliceRows(int position, int count, int added);
  void SetCurrentNear(int item);
  int ReplaceRange(int position, int count, std::vector<TFullListItem> lines, bool allMarks);
  void EraseItems(int position, int count);
  PlanLine* TransitionOfRow(int row) const;
  bool LoadTransition(PlanLine* transition);
  // Deletes the plan lines first..last (list order) and their display lines.
  void RemovePlanLines(PlanLine* first, PlanLine* last, bool renumber);
  // The plan lines first..last (list order); first and count of the items
  // standing for or made from lines of a set (-1, 0 when none); the
  // display lines of first..last built afresh.
  static std::unordered_set<const PlanLine*> LinesFromTo(PlanLine* first, PlanLine* last);
  std::pair<int, int> ItemsOf(const std::unordered_set<const PlanLine*>& lines) const;
  std::vector<TFullListItem> BuildLinesFromTo(PlanLine* first, PlanLine* last) const;

  std::vector<TFullListItem> items_;
  std::vector<int> rows_;  // item index of each row
  bool hidden_[256] = {};
  int current_ = -1;  // item index
  std::optional<Remembered> remembered_;
  int normingMode_ = 2;
  int textColumn_ = 80;
  int helpContext_ = kGeneralEditingHelp;
  PlanLine* textFrame_ = nullptr;  // transition loaded for its text
};

// Whether a command is enabled for the model's current line, in design
// stage W (the master's operations-and-equipment view) or not, with the
// plan's norming and regimes options and whether the database has the
// component tables. The window's own state (the editor being active) comes
// on top.
bool MainEditCommandEnabled(MainEditCommand command, const MainEditModel& model, bool stageW,
                            const PlanOptions& options, bool componentTables);

// The end-of-operation line of an operation; the line before the next
// operation when a damaged list has none.
PlanLine* OperationEnd(PlanLine* operation);

}  // namespace sovir
