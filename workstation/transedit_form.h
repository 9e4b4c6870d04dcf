// TSovSelPhForm, "Выбор и редактирование переходов": the operation's
// transition menu as a tree with check marks over the list of the
// operation's transitions ("Выбранные переходы"). The logic is
// TransEditModel (workstation/core/transedit_model.h); the window shows it
// and forwards keys, commands and drops.
//
// TPhTextDialog is the one-field dialog for a transition's text.
//
// The editor lives in the main window's client area; its menus "Правка"
// and "Конкретизация" are merged into the main window's menu bar. UI
// thread only.
#pragma once

#include <QDialog>
#include <QWidget>

#include "workstation/core/transedit_model.h"

class QAction;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTreeWidgetItem;

namespace sovir {

class DesignShell;
class TSovListView;
class TSovTreeView;

class TPhTextDialog : public QDialog {
  Q_OBJECT

 public:
  TPhTextDialog(const QString& text, QWidget* parent);
  QString Text() const;

 private:
  QLineEdit* edit_ = nullptr;
};

class TSovSelPhForm : public QWidget {
  Q_OBJECT

 public:
  TSovSelPhForm(DesignShell& shell, MainEditModel& mainEditor, QWidget* parent);

  // False when the operation has no transition menu (the editor is then
  // not to be shown).
  bool Open(PlanLine* at, bool insert);
  bool RequestClose();

  TransEditModel& Model() { return model_; }
  TSovTreeView* Tree() const { return tree_; }
  TSovListView* List() const { return list_; }
  QList<QMenu*> Menus() const;

 signals:
  void closed(bool applied);

 private:
  void BuildCommands();
  void FillTree();
  void FillList();
  void Take();
  void TakeChecked();
  void Typed();
  void EditRow();
  void DeleteRow();
  void Concretize(bool all);
  void ToggleMark(QTreeWidgetItem* item);
  std::vector<int> PathOf(QTreeWidgetItem* item) const;
  void KeyPressed(int& key, Qt::KeyboardModifiers modifiers, bool inTree);
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool ListDragEvent(QEvent* event);
  void ShowContextMenu(const QPoint& at);
  void FitWrapWidth();

  DesignShell& shell_;
  TransEditModel model_;
  TSovTreeView* tree_ = nullptr;
  TSovListView* list_ = nullptr;
  QRadioButton* insert_ = nullptr;
  QRadioButton* replace_ = nullptr;
  QAction *del_ = nullptr, *conc_ = nullptr;
  QMenu *editMenu_ = nullptr, *concMenu_ = nullptr;
  int dragRow_ = -1;  // the row a drag started from, -1 when none
  bool filling_ = false;
  bool closing_ = false;
};

}  // namespace sovir
