#include "gui/qtdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/values.h"
#include "gui/guitext.h"
#include "gui/sovform.h"
#include "gui/sovlistview.h"
#include "gui/valuedialog.h"
#include "plan/concept_validator.h"
#include "plan/session.h"

namespace sovir {

QWidget* BoxParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

QString ApplicationTitle() {
  return CatalogueQ(9998);
}

void QtDialogs::ErrorBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ToQ(text), QMessageBox::Ok,
                  BoxParent());
  box.setObjectName("ErrorBox");
  box.exec();
}

void QtDialogs::InfoBox(const std::string& text) {
  QMessageBox box(QMessageBox::Information, ApplicationTitle(), ToQ(text), QMessageBox::Ok,
                  BoxParent());
  box.setObjectName("InfoBox");
  box.exec();
}

namespace {

// The boxes speak Russian whether or not Qt's own translations are installed.
void RussianButtons(QMessageBox& box) {
  const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
      {QMessageBox::Yes, "&Да"}, {QMessageBox::No, "&Нет"}, {QMessageBox::Cancel, "&Отмена"}};
  for (const auto& [which, caption] : captions)
    if (QAbstractButton* b = box.button(which)) b->setText(QString::fromUtf8(caption));
}

Answer AnswerOf(QMessageBox& box, QAbstractButton* clicked) {
  switch (box.standardButton(clicked)) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return Answer::Cancel;
  }
}

}  // namespace

Answer QtDialogs::Ask(const std::string& text, bool withCancel) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  QMessageBox box(QMessageBox::Question, ApplicationTitle(), ToQ(text), buttons, BoxParent());
  box.setObjectName("QuestionBox");
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
  RussianButtons(box);
  box.exec();
  Answer a = AnswerOf(box, box.clickedButton());
  // Without a Cancel button, closing the box can only mean No.
  if (!withCancel && a == Answer::Cancel) a = Answer::No;
  return a;
}

Answer QtDialogs::AskWithCheckBox(const std::string& text, const std::string& checkLabel,
                                  bool& checked) {
  QMessageBox box(QMessageBox::Question, ApplicationTitle(), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No, BoxParent());
  box.setObjectName("QuestionBox");
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  auto* check = new QCheckBox(ToQ(checkLabel), &box);
  check->setObjectName("questionCheck");
  check->setChecked(checked);
  box.setCheckBox(check);
  RussianButtons(box);
  box.exec();
  checked = check->isChecked();
  Answer a = AnswerOf(box, box.clickedButton());
  return a == Answer::Yes ? Answer::Yes : Answer::No;
}

std::unique_ptr<TValidator> ValueValidator(int64_t code, char type) {
  if (code > 0 && code <= 0xFFFF && Session().databaseOpen) {
    if (auto v = ValidatorForConcept(static_cast<uint16_t>(code))) return v;
  }
  // Without the concept's description the range is left open (a maximum
  // below the minimum drops the range check).
  switch (type) {
    case 'I':
      return std::make_unique<TIntValidator>(1, 0);
    case 'K':
      return std::make_unique<TKeyValidator>(1, 0);
    case 'R':
      return std::make_unique<TDualValidator>(1.0, 0.0);
    case 'O':
      return std::make_unique<TDeflectValidator>(1.0, 0.0);
    default:
      return nullptr;
  }
}

bool QtDialogs::AskValue(const std::string& caption, int64_t code, const std::string& label,
                         char type, std::string& text) {
  return RunValueDialog(caption, code, label, type, text);
}

std::optional<int> QtDialogs::ChooseFromList(const std::string& caption,
                                             const std::vector<std::string>& columns,
                                             const std::vector<std::vector<std::string>>& rows,
                                             int initial) {
  if (rows.empty() || columns.empty()) return std::nullopt;
  TSovForm form(BoxParent());
  form.setObjectName("ListChoice");
  form.setWindowTitle(ToQ(caption));
  form.SetCloseOnEscape(true);
  auto* list = new TSovListView(&form);
  list->setObjectName("choiceList");
  QStringList captions;
  for (const std::string& c : columns) captions << ToQ(c);
  list->setHeaderLabels(captions);
  QList<QTreeWidgetItem*> items;
  for (const std::vector<std::string>& row : rows) {
    auto* item = new QTreeWidgetItem;
    for (size_t i = 0; i < row.size() && i < columns.size(); ++i)
      item->setText(static_cast<int>(i), ToQ(row[i]));
    items << item;
  }
  list->addTopLevelItems(items);
  // Every column but the last as wide as its widest text; the last takes
  // the rest.
  const QFontMetrics fm(list->font());
  int width = 0;
  for (int c = 0; c < list->columnCount(); ++c) {
    int w = fm.horizontalAdvance(captions[c]);
    for (const QTreeWidgetItem* item : items)
      w = std::max(w, fm.horizontalAdvance(ParseCaption(item->text(c)).PlainText()));
    w += 16;
    if (c + 1 < list->columnCount()) list->setColumnWidth(c, w);
    width += w;
  }
  list->header()->setStretchLastSection(true);
  const int current = initial >= 0 && initial < static_cast<int>(rows.size()) ? initial : 0;
  list->setCurrentItem(items[current]);

  // Enter chooses here, whatever button would be the default.
  list->allKeys = [&form](int& key, Qt::KeyboardModifiers modifiers) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
      key = 0;
      form.accept();
    }
  };
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, &form, &QDialog::accept);

  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(list);
  layout->addLayout(AcceptCancelRow(&form, QString::fromUtf8("Выбрать")));
  form.resize(std::clamp(width + 40, 320, 900),
              std::clamp(fm.height() * (static_cast<int>(rows.size()) + 6), 200, 600));
  list->setFocus();
  QMetaObject::invokeMethod(
      list, [list] { list->CentreSelection(); }, Qt::QueuedConnection);
  if (form.exec() != QDialog::Accepted || !list->currentItem()) return std::nullopt;
  return list->indexOfTopLevelItem(list->currentItem());
}

bool LoadQtTranslation() {
  // One per process, living as long as the application.
  static QTranslator* translator = nullptr;
  if (translator) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(t)) {
    delete t;
    return false;
  }
  translator = t;
  return true;
}

void EndApplication() {
  // Not closeAllWindows() + quit(): quit() asks every window to close a
  // second time, so a cancelled question came back.
  QList<QPointer<QWidget>> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) windows << w;
  for (const QPointer<QWidget>& w : windows)
    if (w && w->isVisible() && !w->close()) return;
  QCoreApplication::exit(0);
}

void InstallGuiHandlers(QtDialogs& dialogs) {
  SetDialogs(&dialogs);
  SetTerminateHandler(EndApplication);
}

}  // namespace sovir
