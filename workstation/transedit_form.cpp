#include "workstation/transedit_form.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDropEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/messages.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "workstation/core/shell.h"

namespace sovir {
namespace {

constexpr int kNoLeafChosen = 1047;

Qt::CheckState StateOf(CheckMark m) {
  return m == CheckMark::Checked  ? Qt::Checked
         : m == CheckMark::Partly ? Qt::PartiallyChecked
                                  : Qt::Unchecked;
}

void AddNodes(const std::vector<PhMenuNode>& nodes, QTreeWidgetItem* parent, QTreeWidget* tree) {
  for (const PhMenuNode& n : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQ(n.caption));
    item->setCheckState(0, StateOf(n.mark));
    AddNodes(n.children, item, tree);
  }
}

void SyncMarks(const std::vector<PhMenuNode>& nodes, QTreeWidgetItem* parent, QTreeWidget* tree) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    QTreeWidgetItem* item = parent ? parent->child(int(i)) : tree->topLevelItem(int(i));
    if (!item) return;
    item->setCheckState(0, StateOf(nodes[i].mark));
    SyncMarks(nodes[i].children, item, tree);
  }
}

}  // namespace

// --- the text dialog ----------------------------------------------------------

TPhTextDialog::TPhTextDialog(const QString& text, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PhTextDialog"));
  setWindowTitle(CatalogueQ(text.isEmpty() ? 3126 : 3127));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Содержание перехода:"), this));
  edit_ = new QLineEdit(text, this);
  edit_->setObjectName(QStringLiteral("PhTextEdit"));
  edit_->setMaxLength(255);
  edit_->setMinimumWidth(480);
  layout->addWidget(edit_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

QString TPhTextDialog::Text() const {
  return edit_->text();
}

// --- the editor ---------------------------------------------------------------

TSovSelPhForm::TSovSelPhForm(DesignShell& shell, MainEditModel& mainEditor, QWidget* parent)
    : QWidget(parent), shell_(shell), model_(mainEditor) {
  setObjectName(QStringLiteral("SelPhForm"));
  setWindowTitle(QStringLiteral("Выбор и редактирование переходов"));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter);
  tree_ = new TSovTreeView(splitter);
  tree_->setObjectName(QStringLiteral("PhTree"));
  tree_->setFont(fixed);
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setExpandsOnDoubleClick(false);
  tree_->viewport()->installEventFilter(this);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(2, 2, 2, 2);
  rightLayout->addWidget(new QLabel(QStringLiteral("Выбранные переходы"), right));
  list_ = new TSovListView(right);
  list_->setObjectName(QStringLiteral("PhList"));
  list_->setFont(fixed);
  list_->setColumnCount(2);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setColumnWidth(0, QFontMetrics(fixed).horizontalAdvance(QStringLiteral("000000")) + 8);
  // Entries are dragged onto other rows; the model moves them, the list is
  // filled again from it (the widget's own move is never used).
  list_->setDragEnabled(true);
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
  list_->setDragDropMode(QAbstractItemView::DragDrop);
  list_->setDefaultDropAction(Qt::MoveAction);
  list_->viewport()->installEventFilter(this);
  list_->header()->setStretchLastSection(true);
  connect(list_->header(), &QHeaderView::sectionResized, this, [this] { FitWrapWidth(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(at); });
  rightLayout->addWidget(list_);
  auto* modes = new QHBoxLayout;
  insert_ = new QRadioButton(QStringLiteral("Вставка"), right);
  insert_->setObjectName(QStringLiteral("InsertRadio"));
  replace_ = new QRadioButton(QStringLiteral("Замена"), right);
  replace_->setObjectName(QStringLiteral("ReplaceRadio"));
  modes->addStretch(1);
  modes->addWidget(insert_);
  modes->addWidget(replace_);
  rightLayout->addLayout(modes);

  BuildCommands();
  tree_->allKeys = [this](int& key, Qt::KeyboardModifiers m) { KeyPressed(key, m, true); };
  list_->allKeys = [this](int& key, Qt::KeyboardModifiers m) { KeyPressed(key, m, false); };
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*) { Take(); });
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (!filling_) ToggleMark(item);
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditRow(); });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
    if (filling_) return;
    model_.SetCurrent(list_->indexOfTopLevelItem(list_->currentItem()));
    FillList();
  });
  connect(insert_, &QRadioButton::toggled, this, [this](bool on) { model_.SetInsertMode(on); });
}

QList<QMenu*> TSovSelPhForm::Menus() const {
  return {editMenu_, concMenu_};
}

void TSovSelPhForm::BuildCommands() {
  auto action = [this](QMenu* menu, const QString& text, QKeySequence key, auto slot) {
    auto* a = menu->addAction(text);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  editMenu_ = new QMenu(QStringLiteral("Правка"), this);
  del_ = action(editMenu_, QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete),
                [this] { DeleteRow(); });
  action(editMenu_, QStringLiteral("Ввод перехода с клавиатуры"), QKeySequence(Qt::Key_F5),
         [this] { Typed(); });
  action(editMenu_, QStringLiteral("Вставить выделенные"), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
         [this] { TakeChecked(); });
  QMenu* insertMenu = editMenu_->addMenu(QStringLiteral("Вставить"));
  action(insertMenu, QStringLiteral("Переход"), QKeySequence(), [this] {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || item->childCount() > 0) {
      CheckError(kNoLeafChosen);
      return;
    }
    Take();
  });
  action(insertMenu, QStringLiteral("Начало субоперации"), QKeySequence(Qt::CTRL | Qt::Key_B),
         [this] {
           model_.InsertMarker(true);
           FillList();
         });
  action(insertMenu, QStringLiteral("Конец субоперации"), QKeySequence(Qt::CTRL | Qt::Key_E),
         [this] {
           model_.InsertMarker(false);
           FillList();
         });
  action(editMenu_, QStringLiteral("Вставка/замена"), QKeySequence(Qt::Key_Insert),
         [this] { (model_.InsertMode() ? replace_ : insert_)->setChecked(true); });
  concMenu_ = new QMenu(QStringLiteral("Конкретизация"), this);
  action(concMenu_, QStringLiteral("Конкретизация всех переходов"), QKeySequence(Qt::Key_F9),
         [this] { Concretize(true); });
  conc_ = action(concMenu_, QStringLiteral("Конкретизация одного перехода"),
                 QKeySequence(Qt::SHIFT | Qt::Key_F9), [this] { Concretize(false); });
}

bool TSovSelPhForm::Open(PlanLine* at, bool insert) {
  if (!model_.Open(at, insert)) return false;
  (insert ? insert_ : replace_)->setChecked(true);
  list_->setHeaderLabels({QString(), ToQ(model_.Header())});
  FillTree();
  FillList();
  // Opened before it is shown: the focus goes to the tree once it is.
  QTimer::singleShot(0, tree_, [this] { tree_->setFocus(); });
  return true;
}

void TSovSelPhForm::FillTree() {
  filling_ = true;
  tree_->clear();
  AddNodes(model_.Menu(), nullptr, tree_);
  tree_->expandAll();
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  filling_ = false;
}

void TSovSelPhForm::FillList() {
  filling_ = true;
  const int current = model_.Current();
  list_->clear();
  for (const TransRow& r : model_.Rows()) new QTreeWidgetItem(list_, {ToQ(r.number), ToQ(r.text)});
  list_->setCurrentItem(list_->topLevelItem(current));
  del_->setEnabled(current > 0);
  conc_->setEnabled(model_.EntryOfRow(current) >= 0);
  filling_ = false;
}

std::vector<int> TSovSelPhForm::PathOf(QTreeWidgetItem* item) const {
  std::vector<int> path;
  for (; item; item = item->parent())
    path.insert(path.begin(), item->parent() ? item->parent()->indexOfChild(item)
                                             : tree_->indexOfTopLevelItem(item));
  return path;
}

void TSovSelPhForm::ToggleMark(QTreeWidgetItem* item) {
  if (!item) return;
  SetMark(model_.Menu(), PathOf(item), item->checkState(0) != Qt::Unchecked);
  filling_ = true;
  SyncMarks(model_.Menu(), nullptr, tree_);
  filling_ = false;
}

void TSovSelPhForm::Take() {
  if (!model_.TakeNode(PathOf(tree_->currentItem()))) QApplication::beep();
  FillList();
}

void TSovSelPhForm::TakeChecked() {
  model_.TakeChecked();
  filling_ = true;
  SyncMarks(model_.Menu(), nullptr, tree_);
  filling_ = false;
  FillList();
}

void TSovSelPhForm::Typed() {
  TPhTextDialog dialog(QString(), this);
  if (dialog.exec() == QDialog::Accepted) model_.InsertTyped(FromQ(dialog.Text()));
  FillList();
}

void TSovSelPhForm::EditRow() {
  const int entry = model_.EntryOfRow(model_.Current());
  std::optional<std::string> text = model_.TextOf(entry);
  if (!text) return;
  TPhTextDialog dialog(ToQ(*text), this);
  if (dialog.exec() == QDialog::Accepted) model_.SetText(entry, FromQ(dialog.Text()));
  FillList();
}

void TSovSelPhForm::DeleteRow() {
  model_.Delete(model_.EntryOfRow(model_.Current()));
  FillList();
}

void TSovSelPhForm::Concretize(bool all) {
  if (all)
    model_.ConcretizeAll();
  else
    model_.ConcretizeEntry(model_.EntryOfRow(model_.Current()));
  if (ErrorPending()) ShowErrorBox(TakeError());
  FillList();
  activateWindow();
}

bool TSovSelPhForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) {
    if (ListDragEvent(event)) return true;
    if (event->type() == QEvent::Resize) QTimer::singleShot(0, this, [this] { FitWrapWidth(); });
  } else if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
    // A right click selects the node under the mouse and flips its mark.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      if (QTreeWidgetItem* item = tree_->itemAt(mouse->position().toPoint())) {
        tree_->setCurrentItem(item);
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TSovSelPhForm::ListDragEvent(QEvent* event) {
  auto rowAt = [this](const QPointF& at) {
    QTreeWidgetItem* item = list_->itemAt(at.toPoint());
    return item ? list_->indexOfTopLevelItem(item) : -1;
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      dragRow_ = mouse->button() == Qt::LeftButton ? rowAt(mouse->position()) : -1;
      return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->source() == list_ && model_.CanDrop(dragRow_, rowAt(drag->position())))
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const int target = rowAt(drop->position());
      if (drop->source() == list_ && model_.Drop(dragRow_, target)) {
        // The widget must not move the row itself: the model did.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        QTimer::singleShot(50, this, [this] { FillList(); });
      } else {
        drop->ignore();
      }
      dragRow_ = -1;
      return true;
    }
    default:
      return false;
  }
}

void TSovSelPhForm::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  for (QMenu* m : Menus()) {
    menu.addActions(m->actions());
    menu.addSeparator();
  }
  menu.exec(list_->viewport()->mapToGlobal(at));
}

void TSovSelPhForm::FitWrapWidth() {
  const int average = list_->fontMetrics().averageCharWidth();
  if (average <= 0) return;
  const int characters = std::max(list_->columnWidth(1) / average - 1, 10);
  if (characters == model_.WrapWidth()) return;
  model_.SetWrapWidth(characters);
  if (!filling_) FillList();
}

void TSovSelPhForm::KeyPressed(int& key, Qt::KeyboardModifiers modifiers, bool inTree) {
  const bool plain = !(modifiers & ~Qt::KeypadModifier);
  if (key == Qt::Key_Escape) {
    key = 0;
    RequestClose();
  } else if (key == Qt::Key_F9 && !(modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
    // The list and the tree see F9 before the window's shortcuts do.
    key = 0;
    Concretize(!(modifiers & Qt::ShiftModifier));
  } else if (inTree && key == Qt::Key_Space && plain) {
    key = 0;
    if (QTreeWidgetItem* item = tree_->currentItem())
      item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
    key = 0;
    if (inTree)
      Take();
    else
      EditRow();
  }
}

bool TSovSelPhForm::RequestClose() {
  if (closing_) return true;
  bool applied = false;
  if (!model_.RequestClose(shell_.Stage(), applied)) return false;
  if (ErrorPending()) ShowErrorBox(TakeError());
  closing_ = true;
  emit closed(applied);
  return true;
}

}  // namespace sovir
