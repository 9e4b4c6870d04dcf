// TMainEditForm, "Главный редактор технологического процесса": the whole
// plan as one list of display lines (workstation/core/mainedit_model.h) in
// two columns - the line's letter with its bookmark mark, and its text in a
// monospaced font. The column captions follow the current line: its letter
// and the header of its code. The editor lives in the main window's client
// area from the moment a plan is opened until it is closed; the shell shows
// it (ShowEditor) and suspends it while another editor or computation runs.
//
// Menus "&Правка" and "Обработка" (merged into the main window's menu bar)
// and a context menu carry the editor's commands with their shortcuts; the
// enable rules are the model's, and the editor must be active. The regime
// and norming runs are workstation/regrun_form.h's.
//
// UI thread only.
#pragma once

#include <QList>
#include <map>
#include <memory>

#include "engine/regimes.h"
#include "foundation/values.h"
#include "gui/sovform.h"
#include "workstation/core/lineedit_model.h"
#include "workstation/core/mainedit_model.h"
#include "workstation/lineedit_form.h"

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace sovir {

class MarkerHighlight;

class DesignShell;
class TSovListView;

// The dialog in which a transition's text (at most 255 characters) is
// edited; its caption says whether a text is edited or a new one typed.
class TTransitionTextForm : public TSovForm {
  Q_OBJECT

 public:
  TTransitionTextForm(const QString& text, QWidget* parent = nullptr);
  QString Text() const;

 private:
  class TSovEdit* edit_ = nullptr;
};

class TMainEditForm : public TSovForm {
  Q_OBJECT

 public:
  static constexpr int kHelpOperationsAndEquipment = kOperationsAndEquipmentHelp;
  static constexpr int kHelpGeneral = kGeneralEditingHelp;
  // What a text value stores: a longer field would lose its end silently.
  static constexpr int kMaxTransitionText = kMaxValueSize - 2;

  // Builds the list of the open plan; disabled and hidden until shown.
  TMainEditForm(DesignShell& shell, QWidget* parent);
  ~TMainEditForm() override;

  // Shows the editor with help context 450 (the master's operations and
  // equipment view: only В and Д lines) or 453 (general editing); the rows
  // are rebuilt when asked.
  void ShowEditor(bool rebuild, int helpContext);
  // Remembers the current line and disables the editor.
  void Suspend();
  // The plan's lines are gone: the editor forgets its rows and is no more
  // than a window waiting to be deleted.
  void PlanClosed();

  MainEditModel& Model() { return model_; }
  TSovListView* List() const { return list_; }
  QList<QMenu*> Menus() const { return {editMenu_, processingMenu_}; }
  QMenu* ContextMenu() const { return contextMenu_; }
  QAction* Action(MainEditCommand command) const;

  // The text column's width in characters: (column width - 7) / (width of
  // "X" + 1).
  int TextColumnChars() const;
  // The row texts as shown: the letter column and the text column.
  QString RowLetter(int row) const;
  QString RowText(int row) const;

  // The commands.
  void NewLineCommand();
  void RestartMasterCommand();
  void EditCommand();
  void DeleteCommand();
  // F9: on a Д line the equipment dialog of its operation, on an О or Т
  // line the tool selection of its transition.
  void EquipmentCommand();
  // The tool selection for the current line's transition (the shell's
  // 1029); F9, and Insert, Edit and Delete on a Т line.
  void ToolsCommand();
  void MarkCommand();
  void NextMarkCommand();
  // "Показать эскиз": the sketch manager of the current line's operation.
  void DraftCommand();
  // F4 on a Д line: its operation's equipment values; on an О line: its
  // transition's values.
  void InfoCommand();
  // F2 on an О line: concretizes its transition; its rows are rebuilt
  // when the text was concretized.
  void ConcretizeCommand();
  // "Нормирование перехода" on an О, Р or Т line: the transition's norms
  // and its operation's totals; its lines and the Е line rebuilt.
  void NormTransitionCommand();
  // "Нормирование операции", "Нормировать весь техпроцесс" and the
  // automatic regime computation for the three scopes (norming too when
  // the plan's norming is on), each in its progress window.
  void NormRunCommand(bool wholePlan);
  void RegimesCommand(RegimeScope scope);
  void UpdateCommands();
  // Fills the list again from the model, keeping the current line.
  void RefreshRows() { FillRows(); }

 signals:
  // A command changed the plan.
  void planChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildCommands();
  QAction* AddCommand(MainEditCommand command, const QString& caption, const QKeySequence& keys);
  void FillRows();
  void ShowRow(int row, QTreeWidgetItem* item) const;
  void SelectCurrentRow(bool centre);
  void CurrentRowChanged();
  void UpdateHeader();
  void LayColumns();
  void FitTextColumn();
  void EditTransitionText();
  // The line editors: the panel of a В, Г, Д, Е or Р line, or the times
  // of a transition (Ctrl+F5); closing it rebuilds what it changed.
  void OpenLinePanel(bool transitionTimes);
  void CloseLinePanel(bool accepted);
  void PopUpRegimesMenu();
  bool StageW() const;

  DesignShell& shell_;
  MainEditModel model_;
  TSovListView* list_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* processingMenu_ = nullptr;
  QMenu* regimesMenu_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  std::map<MainEditCommand, QAction*> actions_;
  std::map<MainEditCommand, QMenu*> submenus_;
  std::unique_ptr<MarkerHighlight> highlight_;
  LineEditModel lineModel_;
  TLineEditPanel* panel_ = nullptr;
  bool filling_ = false;
};

}  // namespace sovir
