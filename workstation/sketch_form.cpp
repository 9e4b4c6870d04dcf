/*
 * Manages the sketch sheets of one operation in a modal dialog. SketchSheets holds the sheets of
 * the operation in the plan's sketch folder, using the draft extension from the settings. The list
 * rows mirror sheets_.Rows(), including a row for a new sheet. Every command acts on SelectedRow,
 * which is −1 when no item is selected. UpdateCommands enables Copy and Paste from the selection
 * and the clipboard contents, and the sketch program is started through starter_, which SetStarter
 * can replace.
 */
#include "workstation/sketch_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "gui/guitext.h"

namespace sovir {

namespace {

// The registered format's name as it stands: every program of the system
// reads the same bytes under it.
QString ClipboardFormat() {
  return QString::fromLatin1(kSketchClipboardFormat);
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

// An operation without a number is treated as number 0.
int32_t NumberOf(const PlanLine* operation) {
  return OperationNumberOf(operation).value_or(0);
}

}  // namespace

TDraftsForm::TDraftsForm(const PlanLine* operation, SketchSettings settings, QWidget* parent)
    : TSovForm(parent),
      settings_(std::move(settings)),
      sheets_(OpenPlanSketchFolder(), NumberOf(operation), Cp1251ToUtf8(settings_.draftExtension)),
      starter_([](const QString& program, const QStringList& arguments, const QString& folder) {
        return QProcess::startDetached(program, arguments, folder);
      }) {
  setObjectName(QStringLiteral("DraftsForm"));
  setWindowTitle(QStringLiteral("Просмотр/редактирование эскиза к операции"));
  SetCloseOnEscape(true);

  auto* operationLabel = new QLabel(ToQ(SketchOperationText(operation)), this);
  operationLabel->setObjectName(QStringLiteral("operationText"));
  operationLabel->setFrameShape(QFrame::StyledPanel);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("sheetList"));
  list_->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* show = Button(QStringLiteral("Показать"), "showButton", this);
  show->setDefault(true);
  auto* close = Button(QStringLiteral("Закрыть"), "closeButton", this);
  auto* refresh = Button(QStringLiteral("Обновить список"), "refreshButton", this);
  auto* deleteLast = Button(QStringLiteral("Удалить последний"), "deleteLastButton", this);

  copyAction_ = new QAction(QStringLiteral("Копировать"), this);
  // Ctrl+Insert and Shift+Insert are added to the list with WidgetWithChildrenShortcut, so they
  // fire only while the focus is in the list.
  copyAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
  pasteAction_ = new QAction(QStringLiteral("Вставить"), this);
  pasteAction_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Insert));
  for (QAction* a : {copyAction_, pasteAction_}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    list_->addAction(a);
  }
  auto* menu = new QMenu(this);
  menu->addAction(copyAction_);
  menu->addAction(pasteAction_);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {show, close, refresh, deleteLast}) buttons->addWidget(b);
  buttons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Операция:"), this));
  left->addWidget(operationLabel);
  left->addWidget(new QLabel(QStringLiteral("Лист эскиза:"), this));
  left->addWidget(list_);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  resize(460, 320);

  connect(show, &QPushButton::clicked, this, &TDraftsForm::ShowSheet);
  connect(list_, &QListWidget::itemDoubleClicked, this, &TDraftsForm::ShowSheet);
  connect(close, &QPushButton::clicked, this, &TDraftsForm::reject);
  connect(refresh, &QPushButton::clicked, this, &TDraftsForm::RefreshList);
  connect(deleteLast, &QPushButton::clicked, this, &TDraftsForm::DeleteLast);
  connect(copyAction_, &QAction::triggered, this, &TDraftsForm::CopySheet);
  connect(pasteAction_, &QAction::triggered, this, &TDraftsForm::PasteSheet);
  connect(list_, &QListWidget::currentRowChanged, this, &TDraftsForm::UpdateCommands);
  // Clipboard changes from any program update the enabled state of Paste.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TDraftsForm::UpdateCommands);
  // The command states are refreshed before the menu pops up; the click point is relative to the
  // viewport, hence the mapping.
  connect(list_, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
    UpdateCommands();
    menu->popup(list_->viewport()->mapToGlobal(at));
  });

  FillList(0);
}

TDraftsForm::~TDraftsForm() = default;

int TDraftsForm::SelectedRow() const {
  const QListWidgetItem* item = list_->currentItem();
  // A current item that is not selected counts as no selection, giving −1.
  return item && item->isSelected() ? list_->row(item) : -1;
}

void TDraftsForm::FillList(int select) {
  list_->clear();
  for (const std::string& row : sheets_.Rows()) list_->addItem(ToQ(row));
  // An index out of range, such as −1 when nothing was selected, leaves no row current.
  if (select >= 0 && select < list_->count()) list_->setCurrentRow(select);
  UpdateCommands();
}

void TDraftsForm::RefreshList() {
  sheets_.Refresh();
  FillList(SelectedRow());
}

void TDraftsForm::UpdateCommands() {
  const int row = SelectedRow();
  // The new-sheet row is never offered for copying; Paste needs a selected row and data in the
  // system's format.
  copyAction_->setEnabled(row >= 0 && !sheets_.IsNewSheetRow(row));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  pasteAction_->setEnabled(row >= 0 && data && data->hasFormat(ClipboardFormat()));
}

void TDraftsForm::ShowSheet() {
  const int row = SelectedRow();
  if (row < 0) return;
  if (sheets_.IsNewSheetRow(row)) {
    // The new-sheet row is first turned into a sheet from the template. On a non-zero code the
    // error is shown and no viewer starts. Otherwise the list is rebuilt with the same row
    // selected before the viewer opens that row's path.
    const int code = sheets_.CreateFromTemplate(row, Cp1251ToUtf8(settings_.draftTemplate));
    if (code != 0) {
      ShowErrorBox(code);
      return;
    }
    FillList(row);
  }
  StartViewer(sheets_.SheetPath(row));
}

void TDraftsForm::DeleteLast() {
  // After a deletion the current selection is kept if that row still exists.
  if (sheets_.DeleteLast()) FillList(SelectedRow());
}

void TDraftsForm::CopySheet() {
  const int row = SelectedRow();
  if (row < 0 || sheets_.IsNewSheetRow(row)) return;
  const std::vector<uint8_t> block = SheetClipboardBlock(sheets_.SheetPath(row));
  // An empty block leaves the clipboard unchanged.
  if (block.empty()) return;
  auto* data = new QMimeData;
  data->setData(ClipboardFormat(), QByteArray(reinterpret_cast<const char*>(block.data()),
                                              static_cast<qsizetype>(block.size())));
  // The clipboard takes ownership of the QMimeData.
  QApplication::clipboard()->setMimeData(data);
}

void TDraftsForm::PasteSheet() {
  const int row = SelectedRow();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (row < 0 || !data) return;
  const QByteArray bytes = data->data(ClipboardFormat());
  const int code = sheets_.Paste(
      row, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                    static_cast<size_t>(bytes.size())));
  // A negative code ends the paste silently, a positive one is reported, and zero refills the list
  // and opens the pasted sheet.
  if (code < 0) return;
  if (code != 0) {
    ShowErrorBox(code);
    return;
  }
  FillList(row);
  StartViewer(sheets_.SheetPath(row));
}

void TDraftsForm::StartViewer(const std::string& path) {
  const std::vector<std::string> command = SketchCommand(settings_.draftView, path);
  QStringList arguments;
  // The first element is the program and the rest are its arguments. An empty command or a failed
  // start reports kSketchViewerFailed.
  for (size_t i = 1; i < command.size(); ++i) arguments << PathToQ(command[i]);
  if (command.empty() ||
      !starter_(PathToQ(command[0]), arguments, PathToQ(SketchWorkFolder(settings_))))
    ShowErrorBox(kSketchViewerFailed);
}

void ShowSketches(const PlanLine* operation, QWidget* parent) {
  // The settings are read each time the dialog opens, so changes to the options apply at the next
  // opening.
  TDraftsForm form(operation, ReadSketchSettings(), parent);
  form.exec();
}

}  // namespace sovir
