#include "gui/valuedialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "foundation/valueinput.h"
#include "gui/guitext.h"
#include "gui/qtdialogs.h"
#include "gui/sovform.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/concepts.h"

namespace sovir {
namespace {

constexpr int kUpperLabel = 3010;
constexpr int kLowerLabel = 3011;

// What the database says about the concept: its record and value list.
struct Described {
  std::optional<ConseptRecord> record;
  std::vector<std::string> entries;
};

// False when the open database has no description of the code (1000 is
// reported by the lookup) or cannot be read.
bool Describe(int64_t code, Described& out) {
  if (!Session().databaseOpen || code <= 0 || code > 0xFFFF) return true;
  ConceptDescription d;
  if (!DescribeConcept(static_cast<uint16_t>(code), d)) return false;
  out.record = ReadConcept(Session().tables.consept, code);
  if (!out.record) return false;
  if (auto list = ReadValueList(Session().tables.consval, *out.record))
    for (const ValueListEntry& e : *list) out.entries.push_back(e.text);
  return true;
}

class ValueForm : public TSovForm {
 public:
  explicit ValueForm(QWidget* parent) : TSovForm(parent) {}

  QLineEdit* upper = nullptr;
  QLineEdit* lower = nullptr;

  void done(int result) override {
    if (result != QDialog::Rejected && upper && !InOrder()) {
      QApplication::beep();
      lower->setFocus(Qt::OtherFocusReason);
      return;
    }
    TSovForm::done(result);
  }

 protected:
  // Leaving a deviation field checks the pair, unless the focus goes to
  // Cancel or to another window. The form already filters every event of
  // the application (TSovForm), so the fields' own are seen here.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && upper && (watched == upper || watched == lower)) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      QWidget* next = QApplication::focusWidget();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next &&
          next->window() == this && next->objectName() != QLatin1String("CANCEL") && !InOrder()) {
        // The field's own check then finds the focus back and stays quiet.
        QApplication::beep();
        static_cast<QWidget*>(watched)->setFocus(Qt::OtherFocusReason);
      }
    }
    return TSovForm::eventFilter(watched, event);
  }

 private:
  bool InOrder() const { return DeviationsInOrder(FromQ(upper->text()), FromQ(lower->text())); }
};

TSovEdit* DeviationField(QWidget* form, const char* name) {
  auto* edit = new TSovEdit(form);
  edit->setObjectName(name);
  edit->setMaxLength(kDeviationFieldLength);
  edit->SetValidator(std::make_unique<TDefValidator>());
  return edit;
}

}  // namespace

bool RunValueDialog(const std::string& caption, int64_t code, const std::string& label, char type,
                    std::string& text) {
  Described described;
  if (!Describe(code, described)) return false;
  if (described.record) type = described.record->type;

  ValueForm form(BoxParent());
  form.setObjectName("ValueInput");
  form.setWindowTitle(ToQ(caption));
  form.SetCloseOnEscape(true);
  auto* prompt = new QLabel(ToQ(described.record ? described.record->name : label), &form);
  prompt->setObjectName("valueLabel");
  prompt->setWordWrap(true);

  // The value field: the list's entries when the concept has a list.
  QWidget* field = nullptr;
  TSovComboBox* combo = nullptr;
  TSovEdit* edit = nullptr;
  if (!described.entries.empty()) {
    combo = new TSovComboBox(&form);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& e : described.entries) combo->addItem(ToQ(e));
    combo->lineEdit()->setMaxLength(ListFieldLength(described.entries));
    combo->SetValidator(ValueValidator(code, type));
    // The current value selects its entry; a value the list lacks stays as
    // it is.
    int current = -1;
    for (size_t i = 0; i < described.entries.size() && !text.empty(); ++i)
      if (EntryValue(described.entries[i]) == EntryValue(text)) current = static_cast<int>(i);
    combo->setCurrentIndex(current);
    if (current < 0) combo->setEditText(ToQ(text));
    field = combo;
  } else {
    edit = new TSovEdit(&form);
    edit->setMaxLength(kValueFieldLength);
    edit->setText(ToQ(text));
    edit->SetValidator(ValueValidator(code, type));
    field = edit;
  }
  field->setObjectName("VALUE");
  prompt->setBuddy(field);
  QLineEdit* valueLine = combo ? combo->lineEdit() : edit;

  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(prompt);
  layout->addWidget(field);
  if (type == 'O') {
    form.upper = DeviationField(&form, "HI");
    form.lower = DeviationField(&form, "LO");
    auto* grid = new QGridLayout;
    const std::pair<int, QLineEdit*> rows[] = {{kUpperLabel, form.upper},
                                               {kLowerLabel, form.lower}};
    int row = 0;
    for (const auto& [number, deviation] : rows) {
      auto* caption = new QLabel(CatalogueQ(number), &form);
      caption->setBuddy(deviation);
      grid->addWidget(caption, row, 0);
      grid->addWidget(deviation, row++, 1);
    }
    layout->addLayout(grid);
    // While the size is typed, a designation the table knows for its
    // nominal fills the deviations; any other text leaves them as they are.
    auto fill = [&form](const QString& typed) {
      std::string upper, lower;
      if (!LookUpDeviations(EntryValue(FromQ(typed)), upper, lower)) return;
      form.upper->setText(ToQ(upper));
      form.lower->setText(ToQ(lower));
    };
    QObject::connect(valueLine, &QLineEdit::textEdited, &form, fill);
    fill(valueLine->text());
  }
  layout->addLayout(AcceptCancelRow(&form));
  form.resize(420, form.sizeHint().height());
  valueLine->selectAll();
  field->setFocus();
  if (form.exec() != QDialog::Accepted) return false;

  const std::string typed = FromQ(valueLine->text());
  const std::string value = ValueAnswer(typed, type, combo != nullptr);
  text =
      type == 'O' ? SizeAnswer(value, FromQ(form.upper->text()), FromQ(form.lower->text())) : value;
  return true;
}

}  // namespace sovir
