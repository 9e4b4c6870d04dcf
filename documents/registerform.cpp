#include "documents/registerform.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValidator>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "gui/guitext.h"

namespace sovir {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

const char* const kCaptions[documents::kRegisterFields] = {
    " Изменение ",    " Измененных ",   " Замененных ",     "   Новых    ",
    " Аннулировано ", " Всего листов ", " Номер документа "};

// Refuses a character the register file (CP1251) cannot hold as it is typed.
class Cp1251Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    bool lossless = true;
    Utf8ToCp1251(input.toStdString(), &lossless);
    return lossless ? Acceptable : Invalid;
  }
};

// Cell editors of the column's length, taking CP1251 characters only.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(static_cast<int>(documents::kRegisterWidths.at(index.column())));
    edit->setValidator(new Cp1251Validator(edit));
    return edit;
  }
};

}  // namespace

TRegisterForm::TRegisterForm(QWidget* parent) : TSovForm(parent) {
  setObjectName("RegisterForm");
  setWindowTitle(U("Лист регистрации изменений. "));
  SetCloseOnEscape(true);
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(0, documents::kRegisterFields, this);
  grid_->setObjectName("Grid");
  QStringList headers;
  for (const char* c : kCaptions) headers << U(c);
  grid_->setHorizontalHeaderLabels(headers);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setItemDelegate(new CellDelegate(grid_));
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  layout->addWidget(grid_);
  connect(grid_, &QTableWidget::cellChanged, this, &TRegisterForm::CellEdited);
  connect(grid_, &QTableWidget::currentCellChanged, this,
          [this](int row) { editor_.SetCurrent(row < 0 ? 0 : static_cast<size_t>(row)); });

  auto* row = new QHBoxLayout;
  const char* const names[4] = {"Вставить", "Удалить", "Принять", "Отменить"};
  const char* const ids[4] = {"Insert", "Delete", "OK", "CANCEL"};
  void (TRegisterForm::*const commands[4])() = {&TRegisterForm::Insert, &TRegisterForm::Delete,
                                                &TRegisterForm::Accept, nullptr};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new QPushButton(U(names[i]), this);
    buttons_[i]->setObjectName(ids[i]);
    buttons_[i]->setAutoDefault(false);
    auto* action = new QAction(U(names[i]), grid_);
    grid_->addAction(action);
    auto run = [this, slot = commands[i]] {
      if (slot)
        (this->*slot)();
      else
        QDialog::reject();  // "Отменить": hides without saving or asking
    };
    connect(buttons_[i], &QPushButton::clicked, this, run);
    connect(action, &QAction::triggered, this, run);
    row->addWidget(buttons_[i]);
  }
  row->addStretch();
  layout->addLayout(row);
  resize(900, 400);
  Fill();
}

void TRegisterForm::Open(const std::string& path) {
  const int code = editor_.Open(path);
  Fill();
  const bool damaged = editor_.Damaged();
  grid_->setEditTriggers(damaged ? QAbstractItemView::NoEditTriggers
                                 : QAbstractItemView::AllEditTriggers);
  for (int i = 0; i < 3; ++i) buttons_[i]->setEnabled(!damaged);
  for (int i = 0; i < 3; ++i) grid_->actions().at(i)->setEnabled(!damaged);
  if (code != 0) {
    Msg().currentFile = path;
    ShowErrorBox(code);
  }
}

void TRegisterForm::Fill() {
  filling_ = true;
  const auto& rows = editor_.Rows();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < documents::kRegisterFields; ++c)
      grid_->setItem(r, c, new QTableWidgetItem(ToQ(rows[static_cast<size_t>(r)][c])));
  grid_->setCurrentCell(static_cast<int>(editor_.Current()),
                        grid_->currentColumn() < 0 ? 0 : grid_->currentColumn());
  filling_ = false;
}

void TRegisterForm::CellEdited(int row, int column) {
  if (filling_) return;
  QTableWidgetItem* item = grid_->item(row, column);
  if (!item) return;
  // A pasted text the file cannot hold is refused: the cell shows what is kept.
  editor_.SetCell(static_cast<size_t>(row), column, item->text().toStdString());
  filling_ = true;
  item->setText(ToQ(editor_.Rows()[static_cast<size_t>(row)][column]));
  filling_ = false;
}

void TRegisterForm::Insert() {
  if (editor_.Damaged()) return;
  bool atStart = false;
  if (editor_.InsertAsks()) {
    atStart = CurrentDialogs().Ask(W("Вставить строку в начало"), false) == Answer::Yes;
  }
  editor_.Insert(atStart);
  Fill();
}

void TRegisterForm::Delete() {
  if (editor_.Damaged()) return;
  if (CurrentDialogs().Ask(W("Удалить строку"), false) != Answer::Yes) return;
  editor_.Delete();
  Fill();
}

bool TRegisterForm::Save() {
  const int code = editor_.Save();
  if (code == documents::kRegisterDamaged) ShowErrorBox(code);
  return code == 0;
}

void TRegisterForm::Accept() {
  if (Save()) accept();
}

void TRegisterForm::reject() {
  if (editor_.Changed() && !editor_.Damaged()) {
    switch (CurrentDialogs().Ask(W("Сохранить изменения"), true)) {
      case Answer::Yes:
        if (!Save()) return;
        break;
      case Answer::No:
        break;
      case Answer::Cancel:
        return;
    }
  }
  QDialog::reject();
}

}  // namespace sovir
