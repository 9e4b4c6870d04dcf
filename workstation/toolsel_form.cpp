#include "workstation/toolsel_form.h"

#include <QAction>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/toolselect.h"
#include "foundation/messages.h"
#include "gui/guitext.h"
#include "gui/progressform.h"
#include "gui/slideform.h"
#include "gui/sovform.h"
#include "gui/sovlistview.h"
#include "plan/plan.h"
#include "workstation/core/mainedit_model.h"
#include "workstation/marker_window.h"

namespace sovir {
namespace {

// The automated selection's commands by scope 0..3.
constexpr ToolCommand kScopes[] = {ToolCommand::AutoTable, ToolCommand::AutoTransition,
                                   ToolCommand::AutoOperation, ToolCommand::AutoAll};

// While it lives, a tool's name whose markers are replaced is shown in the
// window "Подстановка в наименовании инструмента".
class ToolNameWindow {
 public:
  explicit ToolNameWindow(QWidget* parent) : window_(parent) { SetToolNameHighlight(&window_); }
  ~ToolNameWindow() {
    SetToolNameHighlight(nullptr);
    window_.Stop();
  }

 private:
  TMarkerWindow window_;
};

// The tool's data and its condition program in words, read only.
void ShowToolInformation(const QString& text, QWidget* parent) {
  TSovForm form(parent);
  form.setObjectName(QStringLiteral("ToolInfoForm"));
  form.setWindowTitle(QStringLiteral("Информация об инструменте"));
  form.SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(&form);
  auto* view = new QPlainTextEdit(&form);
  view->setObjectName(QStringLiteral("info"));
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setPlainText(text);
  view->setMinimumSize(560, 320);
  layout->addWidget(view);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), &form);
  close->setObjectName(QStringLiteral("CLOSE"));
  close->setDefault(true);
  QObject::connect(close, &QPushButton::clicked, &form, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close);
  layout->addLayout(row);
  form.exec();
}

}  // namespace

TToolSelForm::TToolSelForm(MainEditModel& mainEditor, QWidget* parent)
    : QWidget(parent), model_(&mainEditor) {
  setObjectName(QStringLiteral("ToolSelForm"));
  setWindowTitle(QStringLiteral("Выбор и редактирование инструмента"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* heading = new QFormLayout;
  operation_ = new QLabel(this);
  operation_->setObjectName(QStringLiteral("operation"));
  transition_ = new QLabel(this);
  transition_->setObjectName(QStringLiteral("transition"));
  transition_->setWordWrap(true);
  heading->addRow(QStringLiteral("Операция:"), operation_);
  heading->addRow(QStringLiteral("Переход:"), transition_);
  layout->addLayout(heading);
  tree_ = new TSovTreeView(this);
  tree_->setObjectName(QStringLiteral("ToolTree"));
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(tree_);

  BuildCommands();
  tree_->allKeys = [this](int& key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Escape && !(modifiers & ~Qt::KeypadModifier)) {
      key = 0;
      RequestClose();
    }
  };
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateCommands();
    contextMenu_->popup(tree_->viewport()->mapToGlobal(at));
  });
}

TToolSelForm::~TToolSelForm() {
  disconnect(tree_, nullptr, this, nullptr);
}

QAction* TToolSelForm::AddCommand(QMenu* menu, const QString& objectName, const QString& caption,
                                  ToolCommand command, const QKeySequence& keys) {
  auto* a = menu->addAction(caption);
  a->setObjectName(objectName);
  if (!keys.isEmpty()) a->setShortcut(keys);
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(a);  // the shortcut works wherever the focus is in the window
  actions_[objectName] = {a, command};
  return a;
}

QAction* TToolSelForm::Action(const QString& objectName) const {
  auto it = actions_.find(objectName);
  return it == actions_.end() ? nullptr : it->second.first;
}

void TToolSelForm::BuildCommands() {
  static const char* const kScopeCaptions[] = {
      "Выбор для текущей таблицы", "Выбор для текущего перехода", "Выбор для текущей операции",
      "Выбор для всех операций"};
  auto selections = [this](QMenu* menu, const QString& prefix, bool add) {
    QMenu* automated = menu->addMenu(QStringLiteral("Автоматический выбор"));
    for (int scope = 0; scope < 4; ++scope)
      connect(AddCommand(automated, prefix + QString::number(scope),
                         QString::fromUtf8(kScopeCaptions[scope]), kScopes[scope]),
              &QAction::triggered, this, [this, scope, add] { AutoCommand(scope, add); });
    connect(AddCommand(menu, prefix + QStringLiteral("ALL"),
                       QStringLiteral("Автоматизированный выбор всех подходящих"),
                       ToolCommand::AllSuitable),
            &QAction::triggered, this, [this, add] { AllSuitableCommand(add); });
    connect(AddCommand(menu, prefix + QStringLiteral("LIST"), QStringLiteral("Выбор из списка"),
                       ToolCommand::FromList),
            &QAction::triggered, this, [this, add] { FromListCommand(add); });
  };
  addMenu_ = new QMenu(QStringLiteral("Добавить"), this);
  addMenu_->setObjectName(QStringLiteral("addMenu"));
  selections(addMenu_, QStringLiteral("ADD"), true);
  replaceMenu_ = new QMenu(QStringLiteral("Заменить"), this);
  replaceMenu_->setObjectName(QStringLiteral("replaceMenu"));
  selections(replaceMenu_, QStringLiteral("REP"), false);

  toolMenu_ = new QMenu(QStringLiteral("Инструмент"), this);
  toolMenu_->setObjectName(QStringLiteral("toolMenu"));
  connect(AddCommand(toolMenu_, QStringLiteral("TABLE"),
                     QStringLiteral("Изменить таблицу инструмента"), ToolCommand::ChangeTable),
          &QAction::triggered, this, &TToolSelForm::ChangeTableCommand);
  connect(
      AddCommand(toolMenu_, QStringLiteral("NEWTOOL"),
                 QStringLiteral("Ввод обозначения инструмента с клавиатуры"), ToolCommand::NewTool),
      &QAction::triggered, this, &TToolSelForm::NewToolCommand);
  connect(AddCommand(toolMenu_, QStringLiteral("DELETE"), QStringLiteral("Удалить"),
                     ToolCommand::Delete, QKeySequence(Qt::Key_Delete)),
          &QAction::triggered, this, &TToolSelForm::DeleteCommand);
  toolMenu_->addSeparator();
  connect(
      AddCommand(toolMenu_, QStringLiteral("SLIDE"), QStringLiteral("Слайд"), ToolCommand::Slide),
      &QAction::triggered, this, &TToolSelForm::SlideCommand);
  connect(AddCommand(toolMenu_, QStringLiteral("INFO"), QStringLiteral("Информация об инструменте"),
                     ToolCommand::Info, QKeySequence(Qt::Key_F2)),
          &QAction::triggered, this, &TToolSelForm::InfoCommand);
  toolMenu_->addSeparator();
  QAction* close = toolMenu_->addAction(QStringLiteral("Закрыть"));
  close->setObjectName(QStringLiteral("CLOSE"));
  connect(close, &QAction::triggered, this, [this] { RequestClose(); });

  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("contextMenu"));
  contextMenu_->addMenu(addMenu_);
  contextMenu_->addMenu(replaceMenu_);
  contextMenu_->addSeparator();
  for (const char* name : {"TABLE", "NEWTOOL", "DELETE", "SLIDE", "INFO"})
    contextMenu_->addAction(Action(QString::fromLatin1(name)));
  for (QMenu* m : {addMenu_, replaceMenu_, toolMenu_, contextMenu_})
    connect(m, &QMenu::aboutToShow, this, &TToolSelForm::UpdateCommands);
}

void TToolSelForm::UpdateCommands() {
  for (auto& [name, entry] : actions_) entry.first->setEnabled(model_.Enabled(entry.second));
}

bool TToolSelForm::Open(PlanLine* line) {
  if (!model_.Open(line)) return false;
  operation_->setText(ToQ(model_.OperationText()));
  transition_->setText(ToQ(model_.TransitionText()));
  FillTree();
  // Opened before it is shown: the focus goes to the tree once it is.
  QTimer::singleShot(0, tree_, [this] { tree_->setFocus(); });
  return true;
}

bool TToolSelForm::RequestClose() {
  if (closing_) return true;
  closing_ = true;
  emit closed(model_.Changed());
  return true;
}

// --- the tree -----------------------------------------------------------------

namespace {

void AddNodes(const std::vector<ToolNode>& nodes, QTreeWidgetItem* parent, QTreeWidget* tree) {
  for (const ToolNode& n : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQ(n.caption));
    AddNodes(n.children, item, tree);
  }
}

}  // namespace

void TToolSelForm::FillTree() {
  filling_ = true;
  tree_->clear();
  AddNodes(model_.Tree(), nullptr, tree_);
  tree_->expandAll();
  if (QTreeWidgetItem* item = ItemAt(model_.SelectedPath())) tree_->setCurrentItem(item);
  filling_ = false;
  UpdateCommands();
}

std::vector<int> TToolSelForm::PathOf(QTreeWidgetItem* item) const {
  std::vector<int> path;
  for (; item; item = item->parent())
    path.insert(path.begin(), item->parent() ? item->parent()->indexOfChild(item)
                                             : tree_->indexOfTopLevelItem(item));
  return path;
}

QTreeWidgetItem* TToolSelForm::ItemAt(const std::vector<int>& path) const {
  QTreeWidgetItem* item = nullptr;
  for (int i : path) {
    item = item ? item->child(i) : tree_->topLevelItem(i);
    if (!item) return nullptr;
  }
  return item;
}

void TToolSelForm::CurrentChanged() {
  if (filling_) return;
  model_.Select(PathOf(tree_->currentItem()));
  UpdateCommands();
}

void TToolSelForm::Done() {
  if (ErrorPending()) ShowErrorBox(TakeError());
  model_.Rebuild();
  FillTree();
  tree_->setFocus();
}

// --- the commands ---------------------------------------------------------------

void TToolSelForm::AutoCommand(int scope, bool add) {
  if (scope < 0 || scope > 3 || !model_.Enabled(kScopes[scope])) return;
  if (scope == 0 && !model_.KindHasTable()) return;
  RunToolSelection(
      model_.Transition(), static_cast<ToolScope>(scope), model_.SelectedKind(),
      add ? ToolMode::Add : ToolMode::Replace, [this](PlanLine* line) { model_.Refresh(line); },
      this);
  Done();
}

void TToolSelForm::AllSuitableCommand(bool add) {
  ToolNameWindow names(this);
  model_.AllSuitable(add);
  Done();
}

void TToolSelForm::FromListCommand(bool add) {
  ToolNameWindow names(this);
  model_.FromList(add);
  Done();
}

void TToolSelForm::ChangeTableCommand() {
  model_.ChangeTable();
  Done();
}

void TToolSelForm::NewToolCommand() {
  model_.NewTool();
  Done();
}

void TToolSelForm::DeleteCommand() {
  model_.DeleteSelected();
  Done();
}

void TToolSelForm::SlideCommand() {
  if (std::optional<int64_t> key = model_.SlideKey()) ShowSlide(*key, this);
  Done();
}

void TToolSelForm::InfoCommand() {
  if (std::optional<std::string> text = model_.Information()) ShowToolInformation(ToQ(*text), this);
  Done();
}

// --- the automated selection ------------------------------------------------------

ToolRun RunToolSelection(PlanLine* current, ToolScope scope, int kind, ToolMode mode,
                         const std::function<void(PlanLine*)>& refresh, QWidget* parent) {
  ToolNameWindow names(parent);
  ToolRun run;
  TProgressForm form(
      [&](Progress& window) {
        ThrottledProgress progress(window);
        run = AutoSelectTools(current, scope, kind, mode, progress, refresh);
      },
      parent);
  form.Run();
  return run;
}

}  // namespace sovir
