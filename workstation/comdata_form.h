// TComDataForm, "Ввод и редактирование общих данных": the common data of
// the plan on three pages ("Общие данные о детали", "Данные для
// проектирования ТП", and for a database of type 4 instead of both
// "Общие данные о технологическом процессе и сб.единице"). Each field is
// bound to a concept (workstation/core/comdata_model.h): checked when it is
// left, stored when its text was changed, and the blank's computations
// follow.
//
// F4 closes; F5 and "Выбрать заготовку" run the blank and material
// selection (BlankSelectionHook), as does entering the material kind
// field while the plan has none; entering the sizes field opens the size
// dialog "Ввод размеров заготовки".
//
// The editor lives in the main window's client area; `closed` tells the
// main window it has gone. UI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "workstation/core/comdata_model.h"

class QPushButton;
class QTabWidget;

namespace sovir {

// The blank and material selection: the texts of the kind, blank and name
// fields as the editor shows them (CP1251); true when a choice was written.
using BlankSelection = std::function<bool(const std::string& kindText, const std::string& blankText,
                                          const std::string& nameText)>;
BlankSelection& BlankSelectionHook();

class TComDataForm : public QWidget {
  Q_OBJECT

 public:
  explicit TComDataForm(QWidget* parent);

  // Builds the pages for the database type, fills them (type 0), writes
  // the protocol heading 3004.
  void Open();
  // Closes the editor (F4, the shell); the focused field is left first.
  // `byShell`: the shell closes it on its way elsewhere and hears nothing.
  bool RequestClose(bool byShell = false);

  QWidget* Field(const QString& objectName) const;
  QString FieldText(uint16_t code) const;
  QTabWidget* Pages() const { return pages_; }
  ComDataModel& Model() { return model_; }

  void SelectBlankCommand();
  void SizesCommand();

 signals:
  // The editor has gone; `notify`: the shell is to hear of it (1035).
  void closed(bool notify);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* AddPage(ComDataPage page, const QString& caption);
  void Fill();
  void ShowField(uint16_t code);
  void SetText(QWidget* field, const QString& text);
  QString TextOf(QWidget* field) const;
  // A field left for another control of this window.
  void Left(QWidget* field);
  void Entered(QWidget* field);
  void ReportLeftError();

  ComDataModel model_;
  QTabWidget* pages_ = nullptr;
  QPushButton* select_ = nullptr;
  std::map<QWidget*, const ComDataField*> bindings_;
  std::map<uint16_t, QWidget*> byCode_;  // the shown page's field of a concept
  QWidget* sizes_ = nullptr;
  QWidget* refused_ = nullptr;  // left with an invalid text; the focus comes back
  bool closing_ = false;
  bool inDialog_ = false;
};

}  // namespace sovir
