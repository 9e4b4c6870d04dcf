#include "workstation/opedit_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <functional>

#include "foundation/messages.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "workstation/core/shell.h"

namespace sovir {

namespace {

QFont FixedFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::Monospace);
  return f;
}

constexpr int kOperationRole = Qt::UserRole + 1;

QString Padded(int32_t n, int width) {
  return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

}  // namespace

// --- the one-line panel -------------------------------------------------------

TOneOpEditForm::TOneOpEditForm(const OneOpFields& fields, TNumOpValidator numbers, QWidget* parent)
    : TSovForm(parent), fields_(fields) {
  setObjectName(QStringLiteral("OneOpEditForm"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  SetCloseOnEscape(true);
  setFont(FixedFont());
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  auto field = [this, row](const char* name, const QString& text, int chars,
                           std::unique_ptr<TValidator> validator) {
    auto* e = new TSovEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setText(text);
    e->setMaxLength(chars);
    e->SetEnterAccepts(true);
    if (validator) e->SetValidator(std::move(validator));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars + 1, QLatin1Char('0'))) + 8);
    row->addWidget(e);
    return e;
  };
  nc_ = field("NcEdit", Padded(fields.workshop, 4), 4, std::make_unique<TIntValidator>(0, 9999));
  nu_ = field("NuEdit", Padded(fields.section, 2), 2, std::make_unique<TIntValidator>(0, 99));
  nrm_ = field("NrmEdit", Padded(fields.workplace, 2), 2, std::make_unique<TIntValidator>(0, 99));
  num_ = field("NumEdit", Padded(fields.number, 4), 4,
               std::make_unique<TNumOpValidator>(std::move(numbers)));
  auto* code = new QLabel(Padded(fields.code, 4), this);
  code->setObjectName(QStringLiteral("CodeLabel"));
  row->addWidget(code);
  naim_ = new TSovEdit(this);
  naim_->setObjectName(QStringLiteral("NaimEdit"));
  naim_->setMaxLength(30);
  naim_->setText(ToQ(fields.name));
  naim_->SetEnterAccepts(true);
  row->addWidget(naim_, 1);
  nc_->setFocus();
}

// Enter in any field accepts (the fields are checked first); the panel has
// no buttons.
void TOneOpEditForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    accept();
    return;
  }
  TSovForm::keyPressEvent(event);
}

OneOpFields TOneOpEditForm::Fields() const {
  OneOpFields f = fields_;
  f.workshop = nc_->text().trimmed().toInt();
  f.section = nu_->text().trimmed().toInt();
  f.workplace = nrm_->text().trimmed().toInt();
  f.number = num_->text().trimmed().toInt();
  f.name = FromQ(naim_->text());
  return f;
}

// --- the editor ---------------------------------------------------------------

TOpEditForm::TOpEditForm(DesignShell& shell, MainEditModel& mainEditor, QWidget* parent)
    : QWidget(parent), shell_(shell), model_(mainEditor) {
  setObjectName(QStringLiteral("OpEditForm"));
  setWindowTitle(QStringLiteral("Выбор и редактирование операций"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  layout->addWidget(splitter);

  auto* upper = new QWidget(splitter);
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(2, 2, 2, 2);
  upperLayout->addWidget(new QLabel(QStringLiteral("Выбор операций"), upper));
  tree_ = new TSovTreeView(upper);
  tree_->setObjectName(QStringLiteral("OpTree"));
  tree_->setFont(FixedFont());
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setExpandsOnDoubleClick(false);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  upperLayout->addWidget(tree_);

  auto* lower = new QWidget(splitter);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(2, 2, 2, 2);
  lowerLayout->addWidget(new QLabel(QStringLiteral("Выбранные операции"), lower));
  list_ = new TSovListView(lower);
  list_->setObjectName(QStringLiteral("OpList"));
  list_->setFont(FixedFont());
  list_->setColumnCount(5);
  list_->setHeaderLabels({QStringLiteral("Цех"), QStringLiteral("Уч."), QStringLiteral("РМ"),
                          QStringLiteral("Опер"), QStringLiteral("Код,  Наименование операции")});
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  const QFontMetrics fm(list_->font());
  const int widths[4] = {6, 4, 4, 6};
  for (int i = 0; i < 4; ++i)
    list_->setColumnWidth(i, fm.horizontalAdvance(QString(widths[i], QLatin1Char('0'))) + 8);
  lowerLayout->addWidget(list_);

  auto* controls = new QHBoxLayout;
  auto* stepLabel = new QLabel(QStringLiteral("Шаг нумерации:"), lower);
  controls->addWidget(stepLabel);
  step_ = new TSovEdit(lower);
  step_->setObjectName(QStringLiteral("StepEdit"));
  step_->setMaxLength(3);
  step_->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00000")) + 8);
  stepLabel->setBuddy(step_);
  controls->addWidget(step_);
  renumber_ = new QCheckBox(QStringLiteral("Автоматическая перенумерация"), lower);
  renumber_->setObjectName(QStringLiteral("RenumCheckBox"));
  controls->addWidget(renumber_);
  controls->addStretch(1);
  insert_ = new QRadioButton(QStringLiteral("Вставка"), lower);
  insert_->setObjectName(QStringLiteral("InsertRadio"));
  replace_ = new QRadioButton(QStringLiteral("Замена"), lower);
  replace_->setObjectName(QStringLiteral("ReplaceRadio"));
  controls->addWidget(insert_);
  controls->addWidget(replace_);
  lowerLayout->addLayout(controls);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);

  BuildCommands();
  tree_->allKeys = [this](int& key, Qt::KeyboardModifiers m) { KeyPressed(key, m, true); };
  list_->allKeys = [this](int& key, Qt::KeyboardModifiers m) { KeyPressed(key, m, false); };
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item == tree_->currentItem() && item->childCount() == 0) TakeFromTree();
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item == list_->currentItem()) EditRow();
  });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
    if (filling_) return;
    model_.SetCurrent(list_->indexOfTopLevelItem(list_->currentItem()));
    UpdateCommands();
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateCommands(); });
  connect(insert_, &QRadioButton::toggled, this, [this](bool on) { model_.SetInsertMode(on); });
  connect(step_, &QLineEdit::editingFinished, this, [this] { StepLeft(); });
  connect(renumber_, &QCheckBox::toggled, this, [this](bool on) { model_.SetAutoRenumber(on); });
  for (QTreeWidget* w : {static_cast<QTreeWidget*>(tree_), static_cast<QTreeWidget*>(list_)})
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
      w->setFocus();
      UpdateCommands();
      contextMenu_->popup(w->viewport()->mapToGlobal(at));
    });
  // The commands follow the half last in focus: a menu taking the focus
  // for a moment does not change it.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == list_ || now == tree_) listFocused_ = now == list_;
    UpdateCommands();
  });
}

TOpEditForm::~TOpEditForm() {
  // Nothing may reach the half-destroyed lists.
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(list_, nullptr, this, nullptr);
  disconnect(tree_, nullptr, this, nullptr);
}

void TOpEditForm::BuildCommands() {
  auto add = [this](const QString& caption, const QString& keys, void (TOpEditForm::*slot)()) {
    auto* a = new QAction(keys.isEmpty() ? caption : caption + QLatin1Char('\t') + keys, this);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  editAdd_ =
      add(QStringLiteral("Изменить/добавить"), QStringLiteral("Enter"), &TOpEditForm::EditOrAdd);
  delete_ = add(QStringLiteral("Удалить"), QStringLiteral("Del"), &TOpEditForm::DeleteRow);
  renumberAction_ = add(QStringLiteral("Перенумеровать"), {}, &TOpEditForm::Renumber);
  editMenu_ = new QMenu(QStringLiteral("Правка"), this);
  editMenu_->setObjectName(QStringLiteral("opEditMenu"));
  editMenu_->addAction(editAdd_);
  editMenu_->addAction(delete_);
  actionsMenu_ = new QMenu(QStringLiteral("Действия"), this);
  actionsMenu_->setObjectName(QStringLiteral("opActionsMenu"));
  actionsMenu_->addAction(renumberAction_);
  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("opContextMenu"));
  contextMenu_->addAction(editAdd_);
  contextMenu_->addAction(delete_);
  for (QMenu* m : {editMenu_, actionsMenu_})
    connect(m, &QMenu::aboutToShow, this, &TOpEditForm::UpdateCommands);
}

QList<QMenu*> TOpEditForm::Menus() const {
  return {editMenu_, actionsMenu_};
}

void TOpEditForm::Open(PlanLine* at, bool insert) {
  model_.Open(at, insert);
  if (ErrorPending()) ShowErrorBox(TakeError());
  filling_ = true;
  step_->setText(QString::number(model_.Step()));
  renumber_->setChecked(model_.AutoRenumber());
  (insert ? insert_ : replace_)->setChecked(true);
  filling_ = false;
  FillTree();
  FillList();
  tree_->setFocus();
  UpdateCommands();
}

void TOpEditForm::FillTree() {
  tree_->clear();
  std::function<void(const std::vector<OpMenuNode>&, QTreeWidgetItem*)> add =
      [&](const std::vector<OpMenuNode>& nodes, QTreeWidgetItem* parent) {
        for (const OpMenuNode& n : nodes) {
          auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
          item->setText(0, ToQ(n.caption));
          if (n.leaf) item->setData(0, kOperationRole, QVariant::fromValue<qint64>(n.operation));
          add(n.children, item);
        }
      };
  add(model_.Menu(), nullptr);
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
}

void TOpEditForm::FillList() {
  filling_ = true;
  list_->clear();
  for (const OpEditRow& row : model_.Rows()) {
    auto* item = new QTreeWidgetItem(list_);
    for (int c = 0; c < 5; ++c) item->setText(c, ToQ(row.columns[static_cast<size_t>(c)]));
  }
  filling_ = false;
  SelectCurrentRow();
}

void TOpEditForm::SelectCurrentRow() {
  filling_ = true;
  if (QTreeWidgetItem* item = list_->topLevelItem(model_.Current())) list_->setCurrentItem(item);
  filling_ = false;
  list_->scrollToItem(list_->currentItem());
}

void TOpEditForm::UpdateCommands() {
  const bool listRow = listFocused_ && model_.Current() > 0;
  QTreeWidgetItem* node = tree_->currentItem();
  const bool leaf =
      !listFocused_ && node && node->childCount() == 0 && node->data(0, kOperationRole).isValid();
  editAdd_->setEnabled(listRow || leaf);
  delete_->setEnabled(listRow);
}

void TOpEditForm::UpdateMode() {
  (model_.InsertMode() ? insert_ : replace_)->setChecked(true);
}

void TOpEditForm::KeyPressed(int& key, Qt::KeyboardModifiers modifiers, bool inTree) {
  if (modifiers & ~Qt::KeypadModifier) return;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      key = 0;
      if (inTree)
        TakeFromTree();
      else
        EditRow();
      return;
    case Qt::Key_Delete:
      key = 0;
      if (!inTree) DeleteRow();
      return;
    case Qt::Key_Insert:
      key = 0;
      model_.SetInsertMode(!model_.InsertMode());
      UpdateMode();
      return;
    case Qt::Key_Escape:
      key = 0;
      RequestClose();
      return;
    default:
      return;
  }
}

// Ins and Esc from the other controls of the editor.
void TOpEditForm::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  if (key == Qt::Key_Insert || key == Qt::Key_Escape) {
    KeyPressed(key, event->modifiers(), false);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TOpEditForm::EditOrAdd() {
  if (listFocused_)
    EditRow();
  else
    TakeFromTree();
}

void TOpEditForm::TakeFromTree() {
  QTreeWidgetItem* node = tree_->currentItem();
  if (!node || node->childCount() > 0 || !node->data(0, kOperationRole).isValid()) return;
  if (model_.Take(node->data(0, kOperationRole).toLongLong())) FillList();
  if (ErrorPending()) ShowErrorBox(TakeError());
  tree_->setFocus();
}

void TOpEditForm::EditRow() {
  const int row = model_.Current();
  if (row <= 0) return;
  TOneOpEditForm panel(model_.FieldsOf(row), model_.NumberValidator(row), this);
  // Over the row, as wide as the list when that is wider.
  const QRect r = list_->visualItemRect(list_->currentItem());
  const QPoint at = list_->viewport()->mapToGlobal(r.topLeft());
  panel.adjustSize();
  panel.setGeometry(at.x(), at.y(), std::max(panel.width(), list_->viewport()->width()),
                    panel.sizeHint().height());
  if (panel.exec() == QDialog::Accepted && model_.AcceptEdit(row, panel.Fields())) FillList();
  list_->setFocus();
}

void TOpEditForm::DeleteRow() {
  if (model_.Current() <= 0) return;
  if (model_.Delete(model_.Current())) FillList();
  list_->setFocus();
}

void TOpEditForm::Renumber() {
  list_->setFocus();
  model_.Renumber();
  FillList();
}

void TOpEditForm::StepLeft() {
  if (filling_) return;
  if (model_.SetStep(FromQ(step_->text()))) return;
  if (ErrorPending()) ShowErrorBox(TakeError());
  step_->setText(QString::number(model_.Step()));
  step_->setFocus();
}

bool TOpEditForm::RequestClose() {
  if (closing_) return true;
  bool changed = false;
  if (!model_.RequestClose(shell_.Stage(), changed)) return false;
  if (ErrorPending()) ShowErrorBox(TakeError());
  model_.Close();
  closing_ = true;
  emit closed(changed);
  return true;
}

}  // namespace sovir
