/*
 * Runs the main editor of a plan: a two-column list whose cells are drawn from model_, which holds
 * the rows, the current row and the plan edits. Commands are QActions stored in actions_ under
 * their MainEditCommand and shared by the edit, processing and context menus. UpdateCommands sets
 * their enabled states before a menu shows and whenever the row or the enabled state changes. A
 * command that hands work to another window calls Suspend and then notifies the shell. A command
 * that edits in place changes the model, calls FillRows to rebuild every item, and emits
 * planChanged.
 */
#include "workstation/mainedit_form.h"

#include <QAction>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/concretize.h"
#include "engine/norms.h"
#include "foundation/messages.h"
#include "gui/guitext.h"
#include "gui/sovlistview.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/opening.h"
#include "workstation/core/shell.h"
#include "workstation/equipment_form.h"
#include "workstation/lineinfo_form.h"
#include "workstation/marker_window.h"
#include "workstation/regcorr_form.h"
#include "workstation/regrun_form.h"
#include "workstation/sketch_form.h"

namespace sovir {

namespace {

constexpr char kBookmarkMark = '\x95';  // "•" in CP1251
// Message catalogue numbers, read through CatalogueQ and CatalogueText.
constexpr int kNewTransitionCaption = 3126;
constexpr int kEditTransitionCaption = 3127;
constexpr int kPlaceChangedQuestion = 3420;

// True for operation, document, equipment and norms lines, where "Вставить" opens the operations
// editor rather than the transitions editor.
bool OperationLine(uint8_t code) {
  return code == kCodeOperation || code == kCodeDocument || code == kCodeEquipment ||
         code == kCodeNorms;
}

// The lines "Вставить" opens the transitions editor on: a transition, a
// sub-operation marker, the operation's end.
bool TransitionInsertLine(uint8_t code) {
  return code == kCodeTransition || code == kCodeSubOperation || code == kCodeOperationEnd;
}

QFont ListFont() {
  // The system fixed-pitch font. TextColumnChars assumes that every character is as wide as 'X',
  // which holds only for a fixed-pitch font.
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The monospace hint keeps a fallback font fixed-pitch too.
  f.setStyleHint(QFont::Monospace);
  return f;
}

}  // namespace

// --- the transition text dialog ---------------------------------------------

TTransitionTextForm::TTransitionTextForm(const QString& text, QWidget* parent) : TSovForm(parent) {
  setObjectName(QStringLiteral("TransitionTextForm"));
  // An empty text picks the new-transition caption and any other text picks the edit caption, so a
  // caller marks a new transition by passing an empty string.
  setWindowTitle(CatalogueQ(text.isEmpty() ? kNewTransitionCaption : kEditTransitionCaption));
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Содержание перехода:"), this));
  edit_ = new TSovEdit(this);
  edit_->setObjectName(QStringLiteral("textEdit"));
  edit_->SetEnterAccepts(true);
  // The limit is the editor's own constant, so the text the dialog returns never exceeds what the
  // editor takes.
  edit_->setMaxLength(TMainEditForm::kMaxTransitionText);
  edit_->setText(text);
  edit_->setFont(ListFont());
  // Wide enough for 90 'X' characters in the fixed font, which is 90 columns of text.
  edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QString(90, QLatin1Char('X'))));
  layout->addWidget(edit_);
  layout->addLayout(AcceptCancelRow(this));
  edit_->setFocus();
}

QString TTransitionTextForm::Text() const {
  return edit_->text();
}

// --- the editor -------------------------------------------------------------

TMainEditForm::TMainEditForm(DesignShell& shell, QWidget* parent)
    : TSovForm(parent), shell_(shell) {
  // Qt::Widget embeds the form in its parent as a child rather than opening it as a top-level
  // window.
  setWindowFlags(Qt::Widget);
  setObjectName(QStringLiteral("MainEditForm"));
  setWindowTitle(QStringLiteral("Главный редактор технологического процесса"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new TSovListView(this);
  list_->setObjectName(QStringLiteral("mainList"));
  list_->setFont(ListFont());
  list_->header()->setFont(ListFont());
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->header()->setStretchLastSection(false);
  list_->setColumnCount(2);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // There is no horizontal scroll bar. The text column is instead fitted to the viewport, and the
  // model wraps texts to that many characters.
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(list_);

  BuildCommands();
  // The filter on the viewport catches its resize events, which refit the text column (see
  // eventFilter).
  list_->viewport()->installEventFilter(this);
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { CurrentRowChanged(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    // A double-click obeys the same enabled state as Enter.
    if (Action(MainEditCommand::EditAction)->isEnabled()) EditCommand();
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The enabled states are brought up to date for the current row before the menu opens at the
    // click point, which is mapped from viewport to screen coordinates.
    UpdateCommands();
    contextMenu_->popup(list_->viewport()->mapToGlobal(at));
  });

  // The form starts disabled; ShowEditor enables it.
  setEnabled(false);
  // Order matters: the columns must be laid before TextColumnChars reads column 1's width, and the
  // model needs that width before Build and FillRows produce the row texts.
  LayColumns();
  model_.SetTextColumn(TextColumnChars());
  model_.Build();
  FillRows();
}

TMainEditForm::~TMainEditForm() {
  // The list's signals are cut first, so that tearing down the list cannot call the lambdas and
  // slots of a form that is being destroyed.
  if (list_) disconnect(list_, nullptr, this, nullptr);
  // A transition loaded for its text and never applied leaves no frame.
  if (Plan().open) model_.CancelTransitionText();
}

void TMainEditForm::PlanClosed() {
  // Disconnecting before the clear keeps the clear from reporting a change of current row into a
  // model that has just been emptied.
  disconnect(list_, nullptr, this, nullptr);
  model_.Clear();
  list_->clear();
  setEnabled(false);
}

QAction* TMainEditForm::AddCommand(MainEditCommand command, const QString& caption,
                                   const QKeySequence& keys) {
  auto* a = new QAction(caption, this);
  if (!keys.isEmpty()) a->setShortcut(keys);
  // The shortcut acts only while focus is inside this form or one of its children, so F3, Delete
  // and the other keys do nothing in other windows.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(a);  // the shortcut works wherever the focus is in the editor
  // Each command has one entry here, and Action looks commands up in this map.
  actions_[command] = a;
  return a;
}

void TMainEditForm::BuildCommands() {
  using C = MainEditCommand;
  AddCommand(C::NewLineAction, QStringLiteral("Вставить"), QKeySequence(Qt::Key_F3));
  QAction* edit = AddCommand(C::EditAction, QStringLiteral("Изменить"), {});
  // Both the keypad Enter and the main Return key trigger "Изменить". They are set after
  // AddCommand because AddCommand takes only one key sequence.
  edit->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
  AddCommand(C::DelAction, QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
  AddCommand(C::MarkAction, QStringLiteral("Закладка"), QKeySequence(Qt::ALT | Qt::Key_F6));
  AddCommand(C::NextMarkAction, QStringLiteral("Следующая закладка"), QKeySequence(Qt::Key_F6));
  AddCommand(C::CallMaster, QStringLiteral("Мастер проектирования"), {});
  AddCommand(C::NormPhAction, QStringLiteral("Нормирование перехода"), {});
  AddCommand(C::NormOpAction, QStringLiteral("Нормирование операции"), {});
  AddCommand(C::NormAllAction, QStringLiteral("Нормировать весь техпроцесс"), {});
  const QString automatic = QStringLiteral("Автоматизированный расчёт режимов");
  const QString corrected = QStringLiteral("Расчёт с корректировкой режимов");
  // The three automatic commands share one caption, and so do the three corrected commands below;
  // the scope submenu each one sits in tells them apart.
  for (C c : {C::RegPhAutoAction, C::RegOpAutoAction, C::RegAllAutoAction})
    AddCommand(c, automatic, {});
  for (C c : {C::RegPhKorrAction, C::RegOpKorrAction, C::RegAllKorrAction})
    AddCommand(c, corrected, {});
  // Never enabled: a run always goes to its end or is stopped.
  AddCommand(C::RegContAction, QStringLiteral("Продолжение расчёта"), {});
  AddCommand(C::F9Action, QStringLiteral("Оборудование/инструмент"), QKeySequence(Qt::Key_F9));
  AddCommand(C::ComDatAction, QStringLiteral("Общие данные"), QKeySequence(Qt::ALT | Qt::Key_M));
  AddCommand(C::ConcPhAction, QStringLiteral("Конкретизировать переход"), QKeySequence(Qt::Key_F2));
  AddCommand(C::CF5Action, QStringLiteral("Дополнительные данные перехода"),
             QKeySequence(Qt::CTRL | Qt::Key_F5));
  AddCommand(C::KmCardAction, QStringLiteral("Комплектовочная карта"), {});
  AddCommand(C::DraftAction, QStringLiteral("Показать эскиз"), {});
  AddCommand(C::InfoAction, QStringLiteral("Инормация"), QKeySequence(Qt::Key_F4));

  connect(Action(C::NewLineAction), &QAction::triggered, this, &TMainEditForm::NewLineCommand);
  connect(Action(C::CallMaster), &QAction::triggered, this, &TMainEditForm::RestartMasterCommand);
  connect(Action(C::EditAction), &QAction::triggered, this, &TMainEditForm::EditCommand);
  // Ctrl+F5 opens the line panel in transition-times mode; OpenLinePanel checks this action's
  // enabled state itself.
  connect(Action(C::CF5Action), &QAction::triggered, this, [this] { OpenLinePanel(true); });
  connect(Action(C::DelAction), &QAction::triggered, this, &TMainEditForm::DeleteCommand);
  connect(Action(C::F9Action), &QAction::triggered, this, &TMainEditForm::EquipmentCommand);
  // The shell closes the main editor's work and opens the kit card (1043).
  connect(Action(C::KmCardAction), &QAction::triggered, this, [this] {
    // The current line is read before Suspend, and it is passed as null when no row is current.
    const TFullListItem* item = model_.CurrentItem();
    Suspend();
    shell_.Notify(kNotifyKitCardForLine, item ? item->line : nullptr);
  });
  connect(Action(C::ConcPhAction), &QAction::triggered, this, &TMainEditForm::ConcretizeCommand);
  connect(Action(C::MarkAction), &QAction::triggered, this, &TMainEditForm::MarkCommand);
  connect(Action(C::DraftAction), &QAction::triggered, this, &TMainEditForm::DraftCommand);
  connect(Action(C::InfoAction), &QAction::triggered, this, &TMainEditForm::InfoCommand);
  connect(Action(C::NormPhAction), &QAction::triggered, this,
          &TMainEditForm::NormTransitionCommand);
  connect(Action(C::NormOpAction), &QAction::triggered, this, [this] { NormRunCommand(false); });
  connect(Action(C::NormAllAction), &QAction::triggered, this, [this] { NormRunCommand(true); });
  connect(Action(C::RegPhAutoAction), &QAction::triggered, this,
          [this] { RegimesCommand(RegimeScope::Transition); });
  connect(Action(C::RegOpAutoAction), &QAction::triggered, this,
          [this] { RegimesCommand(RegimeScope::Operation); });
  connect(Action(C::RegAllAutoAction), &QAction::triggered, this,
          [this] { RegimesCommand(RegimeScope::Plan); });
  connect(Action(C::NextMarkAction), &QAction::triggered, this, &TMainEditForm::NextMarkCommand);
  connect(Action(C::ComDatAction), &QAction::triggered, this, [this] {
    Suspend();
    shell_.Notify(kNotifyCommonDataRequest);
  });
  const std::pair<C, RegimeScope> corrections[] = {{C::RegPhKorrAction, RegimeScope::Transition},
                                                   {C::RegOpKorrAction, RegimeScope::Operation},
                                                   {C::RegAllKorrAction, RegimeScope::Plan}};
  // The lambda captures its own copy of scope, because a structured binding can't be captured by
  // name before C++20.
  for (auto [command, scope] : corrections)
    connect(Action(command), &QAction::triggered, this, [this, scope = scope] {
      const TFullListItem* item = model_.CurrentItem();
      // Norming is passed on whenever the plan's norming option is non-zero.
      RunRegimeCorrection(*this, item ? item->line : nullptr, scope, Plan().options.norming != 0);
    });

  editMenu_ = new QMenu(QStringLiteral("&Правка"), this);
  editMenu_->setObjectName(QStringLiteral("editMenu"));
  for (C c : {C::NewLineAction, C::EditAction, C::DelAction}) editMenu_->addAction(Action(c));
  editMenu_->addSeparator();
  editMenu_->addAction(Action(C::MarkAction));
  editMenu_->addAction(Action(C::NextMarkAction));

  processingMenu_ = new QMenu(QStringLiteral("Обработка"), this);
  processingMenu_->setObjectName(QStringLiteral("processingMenu"));
  processingMenu_->addAction(Action(C::CallMaster));
  QMenu* norming = processingMenu_->addMenu(QStringLiteral("Нормирование"));
  for (C c : {C::NormPhAction, C::NormOpAction, C::NormAllAction}) norming->addAction(Action(c));
  // The menu shows its key; the key itself is the action below.
  regimesMenu_ = processingMenu_->addMenu(QStringLiteral("Расчёт режимов обработки\tF8"));
  // Builds one scope submenu holding the automatic and corrected actions, and records it in
  // submenus_ under its menu command, so that UpdateCommands can enable the submenu as a whole.
  auto scope = [this](C menu, const QString& caption, C automaticCommand, C correctedCommand) {
    QMenu* m = regimesMenu_->addMenu(caption);
    m->addAction(Action(automaticCommand));
    m->addAction(Action(correctedCommand));
    submenus_[menu] = m;
  };
  scope(C::RegPhMenu, QStringLiteral("Для текущего перехода"), C::RegPhAutoAction,
        C::RegPhKorrAction);
  scope(C::RegOpMenu, QStringLiteral("Для текущей операции"), C::RegOpAutoAction,
        C::RegOpKorrAction);
  scope(C::RegAllMenu, QStringLiteral("Для всего техпроцесса"), C::RegAllAutoAction,
        C::RegAllKorrAction);
  // The continue command sits directly in the regimes menu, outside the scope submenus.
  regimesMenu_->addAction(Action(C::RegContAction));
  processingMenu_->addSeparator();
  for (C c : {C::F9Action, C::ComDatAction, C::ConcPhAction, C::KmCardAction, C::DraftAction})
    processingMenu_->addAction(Action(c));
  // F8 opens the regimes menu beside the current row.
  auto* regimesKey = new QAction(this);
  regimesKey->setShortcut(QKeySequence(Qt::Key_F8));
  regimesKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(regimesKey, &QAction::triggered, this, &TMainEditForm::PopUpRegimesMenu);
  addAction(regimesKey);

  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("contextMenu"));
  for (C c : {C::NewLineAction, C::EditAction, C::DelAction}) contextMenu_->addAction(Action(c));
  contextMenu_->addSeparator();
  for (C c : {C::F9Action, C::ConcPhAction, C::ComDatAction, C::DraftAction, C::InfoAction})
    contextMenu_->addAction(Action(c));
  contextMenu_->addSeparator();
  contextMenu_->addAction(Action(C::MarkAction));
  contextMenu_->addAction(Action(C::NextMarkAction));

  // Every menu refreshes the enabled states just before it opens, so what it shows matches the
  // current row even when nothing else has called UpdateCommands.
  for (QMenu* m : {editMenu_, processingMenu_, norming, regimesMenu_, contextMenu_}) {
    m->setToolTipsVisible(true);
    connect(m, &QMenu::aboutToShow, this, &TMainEditForm::UpdateCommands);
  }
  // The scope submenus are not connected to aboutToShow. Their states are set when their parent
  // regimes menu shows, since that menu's aboutToShow runs UpdateCommands.
  for (auto& [c, m] : submenus_) m->setToolTipsVisible(true);
}

QAction* TMainEditForm::Action(MainEditCommand command) const {
  auto it = actions_.find(command);
  // Returns null for a command that was never added. The callers dereference the result, so every
  // command they name has to be added in BuildCommands.
  return it == actions_.end() ? nullptr : it->second;
}

bool TMainEditForm::StageW() const {
  // True while the shell is at the master's equipment stage. It is passed to
  // MainEditCommandEnabled and it turns off the regimes menu.
  return shell_.Stage() == kStageMasterEquipment;
}

void TMainEditForm::UpdateCommands() {
  // Does nothing until BuildCommands has made the menus, since regimesMenu_ is set there.
  if (!regimesMenu_) return;
  // A disabled or hidden editor disables every command, so the shortcuts do nothing while the
  // editor is suspended.
  const bool active = isEnabled() && !isHidden();
  const bool stageW = StageW();
  const PlanOptions& options = Plan().options;
  const bool componentTables = IsTableOpen(Session().tables.kmstruct);
  const TFullListItem* item = model_.CurrentItem();
  for (auto& [command, action] : actions_) {
    // An action is enabled only when both the shared rule for its command and the row test below
    // allow it. The row test defaults to true, so only "Изменить" and "Вставить" are narrowed by
    // it. For example, on a Т line both of them stay allowed.
    bool allowed =
        active && MainEditCommandEnabled(command, model_, stageW, options, componentTables);
    bool here = true;
    // "Изменить" edits a transition's text, opens a line's panel, or the tool
    // selection on a Т line; a tool line's delete is the tool selection's.
    if (command == MainEditCommand::EditAction)
      here = item && (item->code == kCodeTransition || item->code == kCodeTools ||
                      LinePanelCode(item->code));
    // "Вставить": an operation on the operation's lines, a transition on
    // the transitions' lines, a tool on a Т line; nothing on a Р line.
    if (command == MainEditCommand::NewLineAction)
      here = !item || OperationLine(item->code) || TransitionInsertLine(item->code) ||
             item->code == kCodeTools;
    action->setEnabled(allowed && here);
  }
  // A submenu follows only the shared rule, keyed by its menu command.
  for (auto& [command, menu] : submenus_)
    menu->setEnabled(active &&
                     MainEditCommandEnabled(command, model_, stageW, options, componentTables));
  // The whole regimes menu needs the plan's regimes option and is off at the master's equipment
  // stage, whatever its submenus allow.
  regimesMenu_->setEnabled(active && options.regimes != 0 && !stageW);
}

// --- rows ---------------------------------------------------------------------

QString TMainEditForm::RowLetter(int row) const {
  const TFullListItem& item = model_.RowItem(row);
  // Column 0 holds two characters: the row's shown byte, then the bookmark mark or a space.
  std::string letter(1, static_cast<char>(item.shown));
  letter += item.bookmark ? kBookmarkMark : ' ';
  return ToQ(letter);
}

QString TMainEditForm::RowText(int row) const {
  const TFullListItem& item = model_.RowItem(row);
  // The colour tag goes in front of the text, in the same cell.
  return ToQ(item.colourTag) + ToQ(item.text);
}

void TMainEditForm::ShowRow(int row, QTreeWidgetItem* item) const {
  item->setText(0, RowLetter(row));
  item->setText(1, RowText(row));
}

void TMainEditForm::FillRows() {
  // filling_ mutes CurrentRowChanged while clear and addTopLevelItems move the list's current
  // item, so the model's current row is not overwritten with row 0 or with no row.
  filling_ = true;
  list_->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(model_.RowCount());
  for (int row = 0; row < model_.RowCount(); ++row) {
    auto* item = new QTreeWidgetItem;
    ShowRow(row, item);
    items.append(item);
  }
  // All the items are added in one call rather than one at a time.
  list_->addTopLevelItems(items);
  filling_ = false;
  // The model's current row is then selected and centred, which also refreshes the header and the
  // commands.
  SelectCurrentRow(true);
}

void TMainEditForm::SelectCurrentRow(bool centre) {
  const int row = model_.CurrentRow();
  filling_ = true;
  // A row of -1 or one past the items leaves the selection as it is. filling_ keeps this
  // selection, made by the code, from echoing back into the model.
  if (row >= 0 && row < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(row));
  filling_ = false;
  // The list centres the row only when asked to and when a row exists.
  if (centre && row >= 0) list_->CentreSelection();
  UpdateHeader();
  UpdateCommands();
}

void TMainEditForm::CurrentRowChanged() {
  if (filling_) return;
  QTreeWidgetItem* item = list_->currentItem();
  // A null current item, as after a clear, keeps the model's row. Otherwise the list index becomes
  // the model's row, which relies on FillRows making exactly one item per model row, in order.
  if (item) model_.SetCurrentRow(list_->indexOfTopLevelItem(item));
  UpdateHeader();
  UpdateCommands();
}

void TMainEditForm::UpdateHeader() {
  // The header shows the current row's letter and header text instead of fixed titles, so it
  // changes with every move.
  list_->setHeaderLabels({ToQ(model_.CurrentLetter()), ToQ(model_.CurrentHeader())});
}

void TMainEditForm::LayColumns() {
  const QFontMetrics fm(list_->font());
  // The letter column fits two wide Cyrillic letters plus 12 pixels. The text column takes the
  // rest but never less than 40 pixels; for example, with an 800-pixel viewport and a 32-pixel
  // letter column it gets 768.
  const int letterWidth = fm.horizontalAdvance(QStringLiteral("ЖЖ")) + 12;
  list_->setColumnWidth(0, letterWidth);
  list_->setColumnWidth(1, std::max(list_->viewport()->width() - letterWidth, 40));
}

int TMainEditForm::TextColumnChars() const {
  const QFontMetrics fm(list_->font());
  const int width = list_->columnWidth(1);
  // Counts the characters that fit in column 1, allowing each one the width of 'X' plus a pixel
  // and keeping 7 pixels back. For example, 768 pixels with an 8-pixel 'X' gives (768-7)/9 = 84.
  // The result is never below 1, so a tiny column still gives one character.
  return std::max(1, (width - 7) / (fm.horizontalAdvance(QLatin1Char('X')) + 1));
}

// The list's visible width sets the text column, and with it where the
// transition and tool texts are wrapped.
bool TMainEditForm::eventFilter(QObject* watched, QEvent* event) {
  // Only a resize of the viewport is acted on, and the event is always passed on rather than
  // consumed.
  if (list_ && event->type() == QEvent::Resize && watched == list_->viewport()) FitTextColumn();
  return TSovForm::eventFilter(watched, event);
}

void TMainEditForm::FitTextColumn() {
  LayColumns();
  const int chars = TextColumnChars();
  // The rows are rebuilt only when the character count changes, so a resize smaller than one
  // character costs nothing.
  if (chars == model_.TextColumn()) return;
  model_.SetTextColumn(chars);
  FillRows();
}

void TMainEditForm::changeEvent(QEvent* event) {
  TSovForm::changeEvent(event);
  // Enabling or disabling the form, as ShowEditor, Suspend and PlanClosed do, refreshes the
  // commands once the menus exist.
  if (event->type() == QEvent::EnabledChange && regimesMenu_) UpdateCommands();
}

// --- showing ------------------------------------------------------------------

void TMainEditForm::ShowEditor(bool rebuild, int helpContext) {
  // The operations-and-equipment view is set from the help context first, and then Show builds the
  // rows.
  model_.SetOperationsAndEquipmentView(helpContext == kHelpOperationsAndEquipment);
  model_.Show(rebuild, helpContext);
  setEnabled(true);
  show();
  raise();
  // The columns are laid again after show(), so the text column is measured from the viewport's
  // width once the form is visible.
  LayColumns();
  model_.SetTextColumn(TextColumnChars());
  FillRows();
  list_->setFocus();
}

void TMainEditForm::Suspend() {
  // The model is suspended and the form disabled, which through changeEvent disables every
  // command, before control passes to another window through the shell.
  model_.Suspend();
  setEnabled(false);
}

// --- commands -------------------------------------------------------------------

// On an operation's lines, or with no line: the operations editor, in
// insert mode at that operation.
void TMainEditForm::NewLineCommand() {
  // The shortcut and the menus both arrive here, so the enabled state is checked again.
  if (!Action(MainEditCommand::NewLineAction)->isEnabled()) return;
  const TFullListItem* item = model_.CurrentItem();
  if (item && item->code == kCodeTools) {
    ToolsCommand();
    return;
  }
  PlanLine* operation = item ? OperationOf(item->line) : nullptr;
  // Transition, sub-operation and operation-end rows open the transitions editor of their
  // operation. When OperationOf finds no operation, the command does nothing.
  if (item && TransitionInsertLine(item->code)) {
    if (!operation) return;
    Suspend();
    shell_.Notify(kNotifyTransitionsOfOperation, operation, 1);
    return;
  }
  // Any other kind of line does nothing. With no current row, the operation is null and the
  // operations editor is asked for with no operation.
  if (item && !OperationLine(item->code)) return;
  Suspend();
  shell_.Notify(kNotifyOperationsForLine, operation, 1);
}

// The design master again from its operations step.
void TMainEditForm::RestartMasterCommand() {
  if (!Action(MainEditCommand::CallMaster)->isEnabled()) return;
  Suspend();
  shell_.Notify(kNotifyRestartMaster);
}

void TMainEditForm::EditCommand() {
  const TFullListItem* item = model_.CurrentItem();
  if (!item || !Action(MainEditCommand::EditAction)->isEnabled()) return;
  // The dispatch follows the row code: transition text, then tool selection, then the line panel.
  // Codes outside all three do nothing.
  if (item->code == kCodeTransition)
    EditTransitionText();
  else if (item->code == kCodeTools)
    ToolsCommand();
  else if (LinePanelCode(item->code))
    OpenLinePanel(false);
}

// The panel over the current row, from the text column to the right edge.
void TMainEditForm::OpenLinePanel(bool transitionTimes) {
  const TFullListItem* item = model_.CurrentItem();
  QTreeWidgetItem* row = list_->topLevelItem(model_.CurrentRow());
  // Only one panel is open at a time, so a request made while panel_ is open is ignored.
  if (!item || !row || panel_) return;
  if (transitionTimes && !Action(MainEditCommand::CF5Action)->isEnabled()) return;
  // If the line model refuses to open, any pending error is shown; a refusal with no error is
  // silent.
  if (!lineModel_.Open(*item, transitionTimes, model_.NormingMode())) {
    if (ErrorPending()) ShowErrorBox(TakeError());
    return;
  }
  // The panel covers the row's height from column 1's left edge to the viewport's right edge, in
  // the coordinates of the viewport, which is its parent.
  QRect rect = list_->visualItemRect(row);
  rect.setLeft(list_->header()->sectionViewportPosition(1));
  rect.setRight(list_->viewport()->width() - 1);
  panel_ = new TLineEditPanel(lineModel_, rect, list_->viewport());
  if (lineModel_.Panel() == LinePanel::Equipment) {
    PlanLine* operation = lineModel_.Operation();
    // Entering a code opens the equipment selection for the operation captured here, not for
    // whatever row is current at that time.
    panel_->enterEquipmentCode = [this, operation] { ChooseEquipment(operation, this); };
  }
  connect(panel_, &TLineEditPanel::finished, this,
          [this](bool accepted) { CloseLinePanel(accepted); });
}

void TMainEditForm::CloseLinePanel(bool accepted) {
  if (!panel_) return;
  panel_->hide();
  // deleteLater rather than delete, because this runs from the panel's own finished signal.
  panel_->deleteLater();
  panel_ = nullptr;
  PlanLine* operation = lineModel_.Operation();
  // Only an accepted and changed panel updates the model, and each kind of panel rebuilds just
  // what it can affect.
  if (accepted && lineModel_.Changed()) {
    switch (lineModel_.Panel()) {
      case LinePanel::Operation:
        model_.ReplaceLines(operation);
        // A changed place asks whether to choose the equipment again. After that selection, any
        // error is shown and the operation's values are rebuilt.
        if (lineModel_.PlaceChanged() && AskYesNo(CatalogueText(kPlaceChangedQuestion) + "?")) {
          SelectEquipmentAtNewPlace(operation);
          if (ErrorPending()) ShowErrorBox(TakeError());
          model_.RebuildOperationValues(operation);
        }
        break;
      case LinePanel::Document:
        model_.ReplaceLines(operation);
        break;
      case LinePanel::Equipment:
      case LinePanel::Norms:
        model_.RebuildOperationValues(operation);
        break;
      case LinePanel::Regimes:
      case LinePanel::TransitionTimes:
        // The operation's sums follow a changed time (a Р panel has times
        // only in norming mode 2).
        if (lineModel_.Panel() == LinePanel::TransitionTimes || model_.NormingMode() == 2) {
          RecomputeOperationNorms(operation);
          if (ErrorPending()) ShowErrorBox(TakeError());
          model_.RebuildOperationValues(operation);
        }
        // The transition's rows are rebuilt for both Regimes and TransitionTimes panels, whether
        // or not the sums were recomputed.
        model_.RebuildTransition(lineModel_.Transition());
        break;
    }
    FillRows();
    emit planChanged();
  } else if (lineModel_.Panel() == LinePanel::Equipment && operation && operation->next) {
    // The code field's equipment selection changed the plan by itself.
    model_.ReplaceLines(operation);
    if (operation->next->kind == kEquipmentKind) model_.ReplaceLines(operation->next);
    FillRows();
  }
  list_->setFocus();
}

// From the current row up to the transition's first row; its text in the
// dialog; accepted, the transition's lines are built again in place.
void TMainEditForm::EditTransitionText() {
  int row = model_.CurrentRow();
  const PlanLine* transition = model_.RowItem(row).line;
  // A transition's text can span several rows that share its line and transition code, and the
  // walk stops at row 0 or at the first row that differs. For example, current row 12 with rows 10
  // to 12 belonging to the transition gives row 10.
  while (row > 0 && model_.RowItem(row - 1).line == transition &&
         model_.RowItem(row - 1).code == kCodeTransition)
    --row;
  std::optional<std::string> text = model_.TransitionTextAt(row);
  // With no text, any pending error is shown and the plan is left as it was.
  if (!text) {
    if (ErrorPending()) ShowErrorBox(TakeError());
    return;
  }
  TTransitionTextForm form(ToQ(*text), this);
  // A failed apply is also followed by a cancel, so each loaded text ends in either a successful
  // apply or a cancel.
  if (form.exec() == QDialog::Accepted && model_.ApplyTransitionText(row, FromQ(form.Text()))) {
    FillRows();
    emit planChanged();
  } else {
    model_.CancelTransitionText();
  }
  list_->setFocus();
}

void TMainEditForm::EquipmentCommand() {
  const TFullListItem* item = model_.CurrentItem();
  if (!item || !Action(MainEditCommand::F9Action)->isEnabled()) return;
  // On a transition or tool row, F9 means the tool selection rather than the equipment.
  if (item->code == kCodeTransition || item->code == kCodeTools) {
    ToolsCommand();
    return;
  }
  // Only an equipment row goes on to the equipment selection; other rows do nothing.
  if (item->code != kCodeEquipment) return;
  PlanLine* operation = model_.CurrentOperation();
  // A selection that returns false changes nothing, and the list is not rebuilt.
  if (operation && ChooseEquipment(operation, this)) {
    model_.ReplaceLines(operation);
    model_.RebuildOperationValues(operation);
    FillRows();
    emit planChanged();
  }
  list_->setFocus();
}

// The tool selection for the transition of the current line; the line
// itself goes to the window, so that a Т line's tools are selected there.
void TMainEditForm::ToolsCommand() {
  const TFullListItem* item = model_.CurrentItem();
  PlanLine* transition = model_.CurrentTransition();
  if (!item || !transition) return;
  // On a Т line its own line goes to the shell; on any other row the transition's line goes
  // instead.
  PlanLine* line = item->code == kCodeTools ? item->line : transition;
  Suspend();
  shell_.Notify(kNotifyToolsForLine, line);
}

void TMainEditForm::ConcretizeCommand() {
  const TFullListItem* item = model_.CurrentItem();
  if (!item || item->code != kCodeTransition || !Action(MainEditCommand::ConcPhAction)->isEnabled())
    return;
  PlanLine* transition = model_.CurrentTransition();
  if (!transition) return;
  // The marker window is made on first use and kept. It is set as the highlight only while
  // ConcretizeLine runs, and is stopped afterwards.
  if (!highlight_) highlight_ = std::make_unique<TMarkerWindow>(this);
  SetMarkerHighlight(highlight_.get());
  const int result = ConcretizeLine(transition);
  SetMarkerHighlight(nullptr);
  highlight_->Stop();
  // Any pending error is shown whatever the result, but only kConcretized rebuilds the rows.
  if (ErrorPending()) ShowErrorBox(TakeError());
  if (result == kConcretized) {
    model_.RebuildTransition(transition);
    FillRows();
    emit planChanged();
  }
  list_->setFocus();
}

void TMainEditForm::NormTransitionCommand() {
  if (!Action(MainEditCommand::NormPhAction)->isEnabled()) return;
  PlanLine* transition = model_.CurrentTransition();
  if (!transition) return;
  const NormOutcome outcome = NormCurrentTransition(
      transition, [this](PlanLine* operation) { model_.RebuildOperationValues(operation); });
  if (ErrorPending()) ShowErrorBox(TakeError());
  if (outcome == NormOutcome::Done) {
    // The values field of its rows and a regime line it may have created.
    model_.RebuildTransition(transition);
    FillRows();
    emit planChanged();
  }
  list_->setFocus();
}

void TMainEditForm::NormRunCommand(bool wholePlan) {
  const MainEditCommand command =
      wholePlan ? MainEditCommand::NormAllAction : MainEditCommand::NormOpAction;
  // Operation and whole-plan runs share this method, and the enabled check uses the action that
  // matches wholePlan.
  if (!Action(command)->isEnabled()) return;
  const TFullListItem* item = model_.CurrentItem();
  RunNorming(this, item ? item->line : nullptr, wholePlan, this);
  list_->setFocus();
}

void TMainEditForm::RegimesCommand(RegimeScope scope) {
  const MainEditCommand command =
      scope == RegimeScope::Transition  ? MainEditCommand::RegPhAutoAction
      : scope == RegimeScope::Operation ? MainEditCommand::RegOpAutoAction
                                        : MainEditCommand::RegAllAutoAction;
  if (!Action(command)->isEnabled()) return;
  const TFullListItem* item = model_.CurrentItem();
  // The transition scope uses the current transition even from its other rows. The operation and
  // plan scopes use the current row's line, or null with no row.
  PlanLine* current = scope == RegimeScope::Transition ? model_.CurrentTransition()
                      : item                           ? item->line
                                                       : nullptr;
  RunRegimeComputation(this, current, scope, Plan().options.norming != 0, this);
  list_->setFocus();
}

void TMainEditForm::DeleteCommand() {
  if (!Action(MainEditCommand::DelAction)->isEnabled()) return;
  switch (model_.DeleteCurrent()) {
    case DeleteOutcome::Deleted:
      FillRows();
      emit planChanged();
      break;
    case DeleteOutcome::ToolSelection:
      // A tool line's delete hands over to the tool selection. It returns without refocusing the
      // list, because ToolsCommand has suspended the form.
      ToolsCommand();
      return;
    case DeleteOutcome::Nothing:
    // Nothing and Refused leave the rows as they are.
    case DeleteOutcome::Refused:
      break;
  }
  list_->setFocus();
}

void TMainEditForm::MarkCommand() {
  const int row = model_.CurrentRow();
  // With no current row the command does nothing; it has no enabled check of its own.
  if (row < 0) return;
  model_.ToggleBookmark();
  // Only the letter cell of that row is redrawn, since a bookmark changes column 0 alone.
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(0, RowLetter(row));
}

void TMainEditForm::DraftCommand() {
  if (!Action(MainEditCommand::DraftAction)->isEnabled()) return;
  // With no current operation, nothing is shown.
  if (PlanLine* operation = model_.CurrentOperation()) ShowSketches(operation, this);
  list_->setFocus();
}

void TMainEditForm::InfoCommand() {
  const TFullListItem* item = model_.CurrentItem();
  if (!item || !Action(MainEditCommand::InfoAction)->isEnabled()) return;
  // An equipment row shows its operation's equipment information, and any other row shows its
  // transition's. A row with neither shows nothing.
  if (item->code == kCodeEquipment) {
    // The dialog is a temporary that runs modally and is gone once it closes.
    if (PlanLine* operation = model_.CurrentOperation()) TObInfForm(operation, this).exec();
  } else if (PlanLine* transition = model_.CurrentTransition()) {
    TPhInfForm(transition, this).exec();
  }
  list_->setFocus();
}

void TMainEditForm::NextMarkCommand() {
  // When no bookmark is found, the selection and focus are left as they are.
  if (!model_.NextBookmark()) return;
  SelectCurrentRow(true);
  list_->setFocus();
}

void TMainEditForm::PopUpRegimesMenu() {
  // The commands are refreshed first, so the menu's own enabled state is current when it is
  // checked.
  UpdateCommands();
  if (!regimesMenu_->isEnabled()) return;
  QRect r = list_->visualItemRect(list_->currentItem());
  // The menu opens below the current row's bottom-left corner. With no current item the rectangle
  // is invalid, and it opens at the viewport's top-left.
  regimesMenu_->popup(list_->viewport()->mapToGlobal(r.isValid() ? r.bottomLeft() : QPoint()));
}

}  // namespace sovir
