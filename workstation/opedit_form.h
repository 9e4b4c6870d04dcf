// TOpEditForm, "Выбор и редактирование операций": the operations menu as a
// tree ("Выбор операций") over the list of the plan's operations
// ("Выбранные операции"), the numbering step, "Автоматическая
// перенумерация" and the insert/replace switch. The logic is OpEditModel
// (workstation/core/opedit_model.h); the window shows it and forwards keys
// and commands: Enter takes the tree's operation or edits the list's row,
// Del deletes the row, Ins switches insert and replace, Esc closes.
//
// TOneOpEditForm is the borderless one-line panel laid over a row to edit
// its place, number and name.
//
// The editor lives in the main window's client area; its menus "Правка"
// and "Действия" are merged into the main window's menu bar. UI thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "gui/sovform.h"
#include "workstation/core/opedit_model.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QRadioButton;
class QTreeWidgetItem;

namespace sovir {

class DesignShell;
class TSovEdit;
class TSovListView;
class TSovTreeView;

class TOneOpEditForm : public TSovForm {
  Q_OBJECT

 public:
  TOneOpEditForm(const OneOpFields& fields, TNumOpValidator numbers, QWidget* parent);
  OneOpFields Fields() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  OneOpFields fields_;
  TSovEdit *nc_ = nullptr, *nu_ = nullptr, *nrm_ = nullptr, *num_ = nullptr, *naim_ = nullptr;
};

class TOpEditForm : public QWidget {
  Q_OBJECT

 public:
  TOpEditForm(DesignShell& shell, MainEditModel& mainEditor, QWidget* parent);
  ~TOpEditForm() override;

  // Fills the editor from the open plan with the operation `at` current.
  void Open(PlanLine* at, bool insert);
  // Closes the editor as the shell's stage decides (asking 3075 unless the
  // workstation is closing); false when it stays open. A closed editor
  // emits closed().
  bool RequestClose();

  OpEditModel& Model() { return model_; }
  TSovTreeView* Tree() const { return tree_; }
  TSovListView* List() const { return list_; }
  QList<QMenu*> Menus() const;

 signals:
  void closed(bool changed);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildCommands();
  void FillTree();
  void FillList();
  void SelectCurrentRow();
  void UpdateCommands();
  void UpdateMode();
  void EditOrAdd();
  void TakeFromTree();
  void EditRow();
  void DeleteRow();
  void Renumber();
  void StepLeft();
  void KeyPressed(int& key, Qt::KeyboardModifiers modifiers, bool inTree);

  DesignShell& shell_;
  OpEditModel model_;
  TSovTreeView* tree_ = nullptr;
  TSovListView* list_ = nullptr;
  TSovEdit* step_ = nullptr;
  QCheckBox* renumber_ = nullptr;
  QRadioButton* insert_ = nullptr;
  QRadioButton* replace_ = nullptr;
  QAction *editAdd_ = nullptr, *delete_ = nullptr, *renumberAction_ = nullptr, *ins_ = nullptr,
          *escape_ = nullptr;
  QMenu *editMenu_ = nullptr, *actionsMenu_ = nullptr, *contextMenu_ = nullptr;
  bool filling_ = false;
  bool closing_ = false;
  bool listFocused_ = false;
};

}  // namespace sovir
