// TKmCardForm, "Комплектовочная карта": the plan's operations and
// transitions as a tree with the kit card entries of each transition under
// it, and the panel "Комплектующая/материал" with the selected entry's
// twelve fields. The logic is KitCardModel (workstation/core/kitcard_model.h);
// the window shows the tree and the panel and passes the commands on.
//
// Menus "Правка" (the submenu "Вввод нового с клавиатуры", entry from the
// database, delete) and "Автовыбор", merged into the main window's menu
// bar; the tree's context menu repeats "Правка". Escape in the tree closes.
//
// Object names: "KitTree", "operation", "transition", "panel", the fields
// "F1950" etc. by their concept, the buttons "WRITE", "UNDO", "CALCNORM";
// the commands' actions "NewMatManAction", "NewKomplManAction",
// "NewSelectAction", "DelAction", "AutoSelPhAction", "AutoOpAction",
// "AutoAllAction", "CalcNormAction".
//
// TKMMenuForm, "Выберите комплектующую/материал из списка": the selection
// menu (a title line, the rows, "Выбрать" and "Закрыть").
//
// The editor lives in the main window's client area. UI thread only.
#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>
#include <array>
#include <map>

#include "gui/sovform.h"
#include "workstation/core/kitcard_model.h"

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeWidgetItem;

namespace sovir {

class TSovEdit;
class TSovListView;
class TSovTreeView;

class TKMMenuForm : public TSovForm {
  Q_OBJECT

 public:
  TKMMenuForm(const std::string& title, const std::vector<KitMenuRow>& rows, QWidget* parent);
  // The chosen row after exec(); none when closed.
  std::optional<int> Chosen() const { return chosen_; }
  TSovListView* List() const { return list_; }
  // "Выбрать": the current row, unless its name begins with "?".
  void Choose();

 private:
  std::vector<KitMenuRow> rows_;
  TSovListView* list_ = nullptr;
  std::optional<int> chosen_;
};

// The selection menu as a modal window.
class QtKitMenu : public KitMenu {
 public:
  explicit QtKitMenu(QWidget* parent) : parent_(parent) {}
  std::optional<int> ChooseRow(const std::string& title,
                               const std::vector<KitMenuRow>& rows) override;

 private:
  QWidget* parent_;
};

class TKmCardForm : public QWidget {
  Q_OBJECT

 public:
  explicit TKmCardForm(QWidget* parent);
  ~TKmCardForm() override;

  // Builds the tree; nothing is selected.
  void Open();
  // Closes the window (Escape, the shell); always agrees.
  bool RequestClose();

  KitCardModel& Model() { return model_; }
  TSovTreeView* Tree() const { return tree_; }
  QList<QMenu*> Menus() const { return {editMenu_, autoMenu_}; }
  QMenu* ContextMenu() const { return contextMenu_; }
  QAction* Action(const QString& objectName) const;
  // The menu the database commands choose from (tests script one); null
  // restores the window's own.
  void SetMenu(KitMenu* menu) { menu_ = menu ? menu : &ownMenu_; }
  TSovEdit* Field(int index) const { return fields_[static_cast<size_t>(index)]; }

  // The commands.
  void NewTypedCommand(bool component);
  void NewSelectCommand();
  void DeleteCommand();
  void AutoCommand(KitScope scope);
  void CalcNormCommand();
  void WriteCommand();
  void UndoCommand();
  void UpdateCommands();

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPanel(QWidget* area);
  void BuildCommands();
  QAction* AddCommand(const QString& objectName, const QString& caption, KitCommand command,
                      const QKeySequence& keys = {});
  void FillTree();
  void CurrentChanged();
  void ShowNode(KitNode* node);
  void FillPanel(KitNode* entry);
  void FieldsChanged(bool changed);
  KitPanel PanelTexts() const;
  // After a command: the pending error shown, the tree built again from
  // the model with its selection.
  void Done();

  KitCardModel model_;
  QtKitMenu ownMenu_{this};
  KitMenu* menu_ = &ownMenu_;
  QLabel* operation_ = nullptr;
  QLabel* transition_ = nullptr;
  TSovTreeView* tree_ = nullptr;
  QGroupBox* panel_ = nullptr;
  std::array<TSovEdit*, 12> fields_{};
  std::array<QString, 12> entered_;  // each field's text when it was entered
  QPushButton* write_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* calcNorm_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* autoMenu_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  std::map<QString, std::pair<QAction*, KitCommand>> actions_;
  bool filling_ = false;
  bool closing_ = false;
  bool askingNorm_ = false;
};

}  // namespace sovir
