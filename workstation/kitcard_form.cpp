#include "workstation/kitcard_form.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "gui/guitext.h"
#include "gui/sovform.h"
#include "gui/sovlistview.h"

namespace sovir {
namespace {

constexpr int kComponentCaption = 3401;  // "Комплектующая"
constexpr int kMaterialCaption = 3402;   // "Вспомогательный материал"

// The tree's images: a letter on a coloured square.
QIcon NodeIcon(const QString& letter, const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setBrush(colour);
  painter.setPen(colour.darker());
  painter.drawRect(0, 0, 15, 15);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
  return QIcon(pixmap);
}

const QIcon& Image(const KitNode& node) {
  static const QIcon operation = NodeIcon(QStringLiteral("О"), QColor(0, 0, 128));
  static const QIcon transition = NodeIcon(QStringLiteral("П"), QColor(0, 110, 0));
  static const QIcon component = NodeIcon(QStringLiteral("К"), QColor(150, 0, 0));
  static const QIcon material = NodeIcon(QStringLiteral("М"), QColor(160, 110, 0));
  if (node.level == 0) return operation;
  if (node.level == 1) return transition;
  return node.component ? component : material;
}

KitNode* NodeOf(QTreeWidgetItem* item) {
  return item ? reinterpret_cast<KitNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void AddItems(const std::vector<std::unique_ptr<KitNode>>& nodes, QTreeWidgetItem* parent,
              QTreeWidget* tree) {
  for (const auto& n : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQ(n->text));
    item->setIcon(0, Image(*n));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(n.get())));
    AddItems(n->children, item, tree);
  }
}

QTreeWidgetItem* ItemOf(QTreeWidget* tree, const KitNode* node) {
  if (!node) return nullptr;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (NodeOf(*it) == node) return *it;
  return nullptr;
}

}  // namespace

// --- the selection menu -------------------------------------------------------------

TKMMenuForm::TKMMenuForm(const std::string& title, const std::vector<KitMenuRow>& rows,
                         QWidget* parent)
    : TSovForm(parent), rows_(rows) {
  setObjectName(QStringLiteral("KMMenuForm"));
  setWindowTitle(QStringLiteral("Выберите комплектующую/материал из списка"));
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(ToQ(title), this);
  heading->setObjectName(QStringLiteral("title"));
  layout->addWidget(heading);
  list_ = new TSovListView(this);
  list_->setObjectName(QStringLiteral("list"));
  list_->setColumnCount(3);
  list_->setHeaderLabels(
      {QStringLiteral("Наимеование"), QStringLiteral("Обозначение"), QStringLiteral("Примечание")});
  list_->setRootIsDecorated(false);
  for (const KitMenuRow& r : rows_) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, ToQ(r.name));
    item->setText(1, ToQ(r.designation));
    item->setText(2, ToQ(r.note));
  }
  list_->header()->resizeSections(QHeaderView::ResizeToContents);
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  list_->setMinimumSize(640, 300);
  layout->addWidget(list_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* choose = new QPushButton(QStringLiteral("Выбрать"), this);
  choose->setObjectName(QStringLiteral("OK"));
  choose->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  close->setObjectName(QStringLiteral("CANCEL"));
  row->addWidget(choose);
  row->addWidget(close);
  layout->addLayout(row);
  connect(choose, &QPushButton::clicked, this, &TKMMenuForm::Choose);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
}

void TKMMenuForm::Choose() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  const int row = list_->indexOfTopLevelItem(item);
  if (row < 0 || !KitRowChoosable(rows_[static_cast<size_t>(row)])) {
    QApplication::beep();
    return;
  }
  chosen_ = row;
  accept();
}

std::optional<int> QtKitMenu::ChooseRow(const std::string& title,
                                        const std::vector<KitMenuRow>& rows) {
  TKMMenuForm form(title, rows, parent_);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Chosen();
}

// --- the kit card ---------------------------------------------------------------------

TKmCardForm::TKmCardForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("KmCardForm"));
  setWindowTitle(QStringLiteral("Комплектовочная карта"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  tree_ = new TSovTreeView(this);
  tree_->setObjectName(QStringLiteral("KitTree"));
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(tree_, 3);
  auto* right = new QWidget(this);
  layout->addWidget(right, 2);
  BuildPanel(right);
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
  tree_->installEventFilter(this);  // the tree's focus decides "Удалить"
}

TKmCardForm::~TKmCardForm() {
  disconnect(tree_, nullptr, this, nullptr);
}

void TKmCardForm::BuildPanel(QWidget* area) {
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QFormLayout;
  operation_ = new QLabel(area);
  operation_->setObjectName(QStringLiteral("operation"));
  transition_ = new QLabel(area);
  transition_->setObjectName(QStringLiteral("transition"));
  transition_->setWordWrap(true);
  heading->addRow(QStringLiteral("Операция:"), operation_);
  heading->addRow(QStringLiteral("Переход:"), transition_);
  layout->addLayout(heading);

  panel_ = new QGroupBox(QStringLiteral("Комплектующая/материал"), area);
  panel_->setObjectName(QStringLiteral("panel"));
  auto* form = new QFormLayout(panel_);
  for (size_t i = 0; i < kKitFields.size(); ++i) {
    auto* edit = new TSovEdit(panel_);
    edit->setObjectName(QStringLiteral("F") + QString::number(kKitFields[i].code));
    if (std::unique_ptr<TValidator> v = KitCardModel::FieldValidator(static_cast<int>(i)))
      edit->SetValidator(std::move(v));
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this] { FieldsChanged(true); });
    form->addRow(QString::fromUtf8(kKitFields[i].label), edit);
    fields_[i] = edit;
  }
  auto* buttons = new QHBoxLayout;
  write_ = new QPushButton(QStringLiteral("Записать"), panel_);
  write_->setObjectName(QStringLiteral("WRITE"));
  undo_ = new QPushButton(QStringLiteral("Отменить"), panel_);
  undo_->setObjectName(QStringLiteral("UNDO"));
  calcNorm_ = new QPushButton(QStringLiteral("Рассчитать нормы"), panel_);
  calcNorm_->setObjectName(QStringLiteral("CALCNORM"));
  buttons->addWidget(write_);
  buttons->addWidget(undo_);
  buttons->addStretch();
  buttons->addWidget(calcNorm_);
  form->addRow(buttons);
  connect(write_, &QPushButton::clicked, this, &TKmCardForm::WriteCommand);
  connect(undo_, &QPushButton::clicked, this, &TKmCardForm::UndoCommand);
  connect(calcNorm_, &QPushButton::clicked, this, &TKmCardForm::CalcNormCommand);
  layout->addWidget(panel_);
  layout->addStretch();
  panel_->hide();
}

QAction* TKmCardForm::AddCommand(const QString& objectName, const QString& caption,
                                 KitCommand command, const QKeySequence& keys) {
  auto* a = new QAction(caption, this);
  a->setObjectName(objectName);
  if (!keys.isEmpty()) a->setShortcut(keys);
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(a);
  actions_[objectName] = {a, command};
  return a;
}

QAction* TKmCardForm::Action(const QString& objectName) const {
  auto it = actions_.find(objectName);
  return it == actions_.end() ? nullptr : it->second.first;
}

void TKmCardForm::BuildCommands() {
  QAction* newMaterial =
      AddCommand(QStringLiteral("NewMatManAction"),
                 QStringLiteral("Новый вспомогательный материал"), KitCommand::NewMaterial);
  QAction* newComponent =
      AddCommand(QStringLiteral("NewKomplManAction"), QStringLiteral("Новая комплектующая"),
                 KitCommand::NewComponent);
  QAction* newSelect =
      AddCommand(QStringLiteral("NewSelectAction"), QStringLiteral("Ввод нового из базы данных"),
                 KitCommand::NewSelect);
  QAction* del = AddCommand(QStringLiteral("DelAction"), QStringLiteral("Удалить"),
                            KitCommand::Delete, QKeySequence(Qt::Key_Delete));
  QAction* autoPh = AddCommand(QStringLiteral("AutoSelPhAction"),
                               QStringLiteral("Автовыбор для одного перехода"), KitCommand::AutoPh);
  QAction* autoOp = AddCommand(QStringLiteral("AutoOpAction"),
                               QStringLiteral("Автовыбор для одной операции"), KitCommand::AutoOp);
  QAction* autoAll =
      AddCommand(QStringLiteral("AutoAllAction"), QStringLiteral("Астовыбор для всего техпроцесса"),
                 KitCommand::AutoAll);
  QAction* calc = AddCommand(QStringLiteral("CalcNormAction"), QStringLiteral("Рассчитать нормы"),
                             KitCommand::CalcNorm);
  connect(newMaterial, &QAction::triggered, this, [this] { NewTypedCommand(false); });
  connect(newComponent, &QAction::triggered, this, [this] { NewTypedCommand(true); });
  connect(newSelect, &QAction::triggered, this, &TKmCardForm::NewSelectCommand);
  connect(del, &QAction::triggered, this, &TKmCardForm::DeleteCommand);
  connect(autoPh, &QAction::triggered, this, [this] { AutoCommand(KitScope::Transition); });
  connect(autoOp, &QAction::triggered, this, [this] { AutoCommand(KitScope::Operation); });
  connect(autoAll, &QAction::triggered, this, [this] { AutoCommand(KitScope::Plan); });
  connect(calc, &QAction::triggered, this, &TKmCardForm::CalcNormCommand);

  editMenu_ = new QMenu(QStringLiteral("Правка"), this);
  editMenu_->setObjectName(QStringLiteral("editMenu"));
  QMenu* typed = editMenu_->addMenu(QStringLiteral("Вввод нового с клавиатуры"));
  typed->addAction(newMaterial);
  typed->addAction(newComponent);
  editMenu_->addAction(newSelect);
  editMenu_->addSeparator();
  editMenu_->addAction(del);
  autoMenu_ = new QMenu(QStringLiteral("Автовыбор"), this);
  autoMenu_->setObjectName(QStringLiteral("autoMenu"));
  for (QAction* a : {autoPh, autoOp, autoAll}) autoMenu_->addAction(a);

  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("contextMenu"));
  QMenu* typedHere = contextMenu_->addMenu(QStringLiteral("Ввод нового с клавиатуры"));
  typedHere->addAction(newMaterial);
  typedHere->addAction(newComponent);
  contextMenu_->addAction(newSelect);
  contextMenu_->addSeparator();
  contextMenu_->addAction(del);
  for (QMenu* m : {editMenu_, autoMenu_, contextMenu_, typed, typedHere})
    connect(m, &QMenu::aboutToShow, this, &TKmCardForm::UpdateCommands);
}

void TKmCardForm::UpdateCommands() {
  const bool treeFocus = tree_->hasFocus();
  for (auto& [name, entry] : actions_)
    entry.first->setEnabled(model_.Enabled(entry.second, treeFocus));
  calcNorm_->setEnabled(model_.Enabled(KitCommand::CalcNorm, treeFocus));
}

void TKmCardForm::Open() {
  model_.Build();
  if (ErrorPending()) ShowErrorBox(TakeError());
  FillTree();
  QTimer::singleShot(0, tree_, [this] { tree_->setFocus(); });
}

bool TKmCardForm::RequestClose() {
  if (closing_) return true;
  closing_ = true;
  tree_->clear();
  emit closed();
  return true;
}

// --- the tree ---------------------------------------------------------------------------

void TKmCardForm::FillTree() {
  filling_ = true;
  tree_->clear();
  AddItems(model_.Roots(), nullptr, tree_);
  tree_->expandAll();
  QTreeWidgetItem* current = ItemOf(tree_, model_.Selected());
  if (current) tree_->setCurrentItem(current);
  filling_ = false;
  ShowNode(model_.Selected());
}

void TKmCardForm::CurrentChanged() {
  if (filling_) return;
  model_.Select(NodeOf(tree_->currentItem()));
  ShowNode(model_.Selected());
}

void TKmCardForm::ShowNode(KitNode* node) {
  operation_->setText(node ? ToQ(KitCardModel::OperationText(node)) : QString());
  transition_->setText(node ? ToQ(KitCardModel::TransitionText(node)) : QString());
  if (node && node->level >= 2)
    FillPanel(node);
  else
    panel_->hide();
  UpdateCommands();
}

void TKmCardForm::FillPanel(KitNode* entry) {
  const KitPanel texts = model_.PanelTexts(entry);
  for (size_t i = 0; i < fields_.size(); ++i) {
    fields_[i]->setText(ToQ(texts[i]));
    fields_[i]->setCursorPosition(0);  // a long name shows its beginning
    entered_[i] = fields_[i]->text();
  }
  panel_->setTitle(CatalogueQ(entry->component ? kComponentCaption : kMaterialCaption));
  FieldsChanged(false);
  panel_->show();
}

void TKmCardForm::FieldsChanged(bool changed) {
  write_->setEnabled(changed);
  undo_->setEnabled(changed);
}

KitPanel TKmCardForm::PanelTexts() const {
  KitPanel texts;
  for (size_t i = 0; i < fields_.size(); ++i) texts[i] = FromQ(fields_[i]->text());
  return texts;
}

bool TKmCardForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    UpdateCommands();
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (watched != fields_[i]) continue;
    if (event->type() == QEvent::FocusIn) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        entered_[i] = fields_[i]->text();
    }
    if (i != static_cast<size_t>(kKitNormField) || event->type() != QEvent::FocusOut || askingNorm_)
      break;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
    askingNorm_ = true;
    TSovEdit* field = fields_[i];
    const NormExit exit = model_.NormFieldLeft(model_.Selected(), FromQ(field->text()));
    askingNorm_ = false;
    if (exit == NormExit::Declined) field->setText(entered_[i]);
    if (exit == NormExit::Declined || exit == NormExit::Refused) {
      QApplication::beep();
      QTimer::singleShot(0, field, [field] {
        field->setFocus();
        field->selectAll();
      });
      return true;
    }
    if (exit == NormExit::Stored) entered_[i] = field->text();
    break;
  }
  return QWidget::eventFilter(watched, event);
}

// --- the commands ---------------------------------------------------------------------

void TKmCardForm::Done() {
  if (ErrorPending()) ShowErrorBox(TakeError());
  FillTree();
  tree_->setFocus();
}

void TKmCardForm::NewTypedCommand(bool component) {
  if (!model_.Enabled(component ? KitCommand::NewComponent : KitCommand::NewMaterial, true)) return;
  model_.NewTyped(component);
  Done();
}

void TKmCardForm::NewSelectCommand() {
  if (!model_.Enabled(KitCommand::NewSelect, true)) return;
  model_.NewFromDatabase(*menu_);
  Done();
}

void TKmCardForm::DeleteCommand() {
  if (!model_.Enabled(KitCommand::Delete, true)) return;
  model_.Delete(model_.Selected());
  Done();
}

void TKmCardForm::AutoCommand(KitScope scope) {
  const KitCommand command = scope == KitScope::Transition  ? KitCommand::AutoPh
                             : scope == KitScope::Operation ? KitCommand::AutoOp
                                                            : KitCommand::AutoAll;
  if (!model_.Enabled(command, true)) return;
  model_.AutoSelect(scope, *menu_);
  Done();
}

void TKmCardForm::CalcNormCommand() {
  KitNode* entry = model_.Selected();
  if (!model_.Enabled(KitCommand::CalcNorm, true)) return;
  std::optional<std::string> norm = model_.CalcNorm(entry);
  if (ErrorPending()) ShowErrorBox(TakeError());
  if (!norm) return;
  fields_[static_cast<size_t>(kKitNormField)]->setText(ToQ(*norm));
  FieldsChanged(true);
}

void TKmCardForm::WriteCommand() {
  KitNode* entry = model_.Selected();
  if (!entry || entry->level < 2) return;
  const int refused = model_.Write(entry, PanelTexts());
  if (ErrorPending()) ShowErrorBox(TakeError());
  if (refused >= 0) {
    QApplication::beep();
    fields_[static_cast<size_t>(refused)]->setFocus();
    fields_[static_cast<size_t>(refused)]->selectAll();
    return;
  }
  if (QTreeWidgetItem* item = ItemOf(tree_, entry)) item->setText(0, ToQ(entry->text));
  FillPanel(entry);
}

void TKmCardForm::UndoCommand() {
  if (KitNode* entry = model_.Selected(); entry && entry->level >= 2) FillPanel(entry);
}

}  // namespace sovir
