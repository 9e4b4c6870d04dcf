// TToolSelForm, "Выбор и редактирование инструмента": the operation and the
// transition it works on, and the transition's tools as a tree by tool kind.
// The logic is ToolSelModel (workstation/core/toolsel_model.h) over the
// engine's selection (engine/toolselect.h); the window shows the tree and
// passes the commands on.
//
// Menus "Добавить" and "Заменить" (the automated selection for a scope, all
// suitable tools, a tool from the list; adding keeps the tools selected
// before, replacing deletes them first) and "Инструмент" (the table, a typed
// tool, delete, slide, information, close), merged into the main window's
// menu bar; the tree's context menu has them too. Escape closes.
//
// Object names: "ToolTree", "operation", "transition"; the commands'
// actions "ADD0".."ADD3", "ADDALL", "ADDLIST", "REP0".."REP3", "REPALL",
// "REPLIST", "TABLE", "NEWTOOL", "DELETE", "SLIDE", "INFO", "CLOSE".
//
// RunToolSelection is the automated selection in its progress window, for
// the window's commands and the shell's run over the whole plan.
//
// The editor lives in the main window's client area. UI thread only.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <map>

#include "engine/toolselect.h"
#include "workstation/core/toolsel_model.h"

class QAction;
class QLabel;
class QMenu;
class QTreeWidgetItem;

namespace sovir {

class MainEditModel;
class TSovTreeView;

class TToolSelForm : public QWidget {
  Q_OBJECT

 public:
  TToolSelForm(MainEditModel& mainEditor, QWidget* parent);
  ~TToolSelForm() override;

  // False when `line` belongs to no transition (the window is then not to
  // be shown).
  bool Open(PlanLine* line);
  // Closes the window (Escape, "Закрыть", the shell); always agrees.
  bool RequestClose();

  ToolSelModel& Model() { return model_; }
  TSovTreeView* Tree() const { return tree_; }
  QList<QMenu*> Menus() const { return {addMenu_, replaceMenu_, toolMenu_}; }
  QMenu* ContextMenu() const { return contextMenu_; }
  QAction* Action(const QString& objectName) const;

  // The commands; `add` keeps the tools selected before.
  void AutoCommand(int scope, bool add);
  void AllSuitableCommand(bool add);
  void FromListCommand(bool add);
  void ChangeTableCommand();
  void NewToolCommand();
  void DeleteCommand();
  void SlideCommand();
  void InfoCommand();
  void UpdateCommands();

 signals:
  void closed(bool changed);

 private:
  void BuildCommands();
  QAction* AddCommand(QMenu* menu, const QString& objectName, const QString& caption,
                      ToolCommand command, const QKeySequence& keys = {});
  void FillTree();
  void CurrentChanged();
  std::vector<int> PathOf(QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemAt(const std::vector<int>& path) const;
  // After a command: the pending error shown, the tree and the main
  // editor's lines of the touched transitions built again.
  void Done();

  ToolSelModel model_;
  QLabel* operation_ = nullptr;
  QLabel* transition_ = nullptr;
  TSovTreeView* tree_ = nullptr;
  QMenu* addMenu_ = nullptr;
  QMenu* replaceMenu_ = nullptr;
  QMenu* toolMenu_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  std::map<QString, std::pair<QAction*, ToolCommand>> actions_;
  bool filling_ = false;
  bool closing_ = false;
};

// The automated selection (AutoSelectTools) from `current` over `scope` in
// the progress window "Автоматический выбор инструмента": the run in a
// worker thread, every table selection and `refresh` on the UI thread; a
// tool's name whose markers are replaced is shown meanwhile. Returns when
// the window has been closed.
ToolRun RunToolSelection(PlanLine* current, ToolScope scope, int kind, ToolMode mode,
                         const std::function<void(PlanLine*)>& refresh, QWidget* parent);

}  // namespace sovir
