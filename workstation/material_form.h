// The blank and material selection windows: "Автоматизированный выбор
// заготовки" (the material kind, the blank kind and the grade, each list
// refilled when the one above it changes; "&Продолжить" only when all three
// hold text) and "Наименование и марка материала" (one marker of the
// material's name: the text before it, the value, the text after it). The
// logic is engine/material.h; these windows show its lists and answer its
// questions.
//
// Object names: "MaterialForm" with "kind", "blank", "grade", "CONTINUE",
// "CANCEL"; "MarkerForm" with "before", "value", "after", "OK", "CANCEL".
//
// UI thread only.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "engine/material.h"
#include "gui/sovform.h"

namespace sovir {

class TMaterialForm : public TSovForm {
  Q_OBJECT

 public:
  TMaterialForm(const MaterialFields& preselected, std::vector<MaterialListRow> kinds,
                QWidget* parent = nullptr);

  // The fields as they stand: the codes of the rows their texts name.
  MaterialFields Fields() const;

 private:
  void KindChanged();
  void BlankChanged();
  void FillBlanks(int kind, int selected);
  void FillGrades(int kind, int blank);
  void UpdateContinue();

  MaterialFields preselected_;
  std::vector<MaterialListRow> kinds_, blanks_, grades_;
  TSovComboBox *kind_, *blank_, *grade_;
  QPushButton* continue_;
  int kindCode_ = 0, blankCode_ = 0;
  bool filling_ = false;
};

class TMarkerForm : public TSovForm {
  Q_OBJECT

 public:
  TMarkerForm(const MarkerPrompt& prompt, QWidget* parent = nullptr);
  std::string Text() const;

 private:
  TSovComboBox* value_;
};

// The windows as the selection's UI.
class QtMaterialChooser : public MaterialChooserUi {
 public:
  explicit QtMaterialChooser(QWidget* parent) : parent_(parent) {}
  std::optional<MaterialFields> PickMaterial(const MaterialFields& preselected,
                                             const std::vector<MaterialListRow>& kinds) override;
  std::optional<std::string> AskMarker(const MarkerPrompt& prompt) override;

 private:
  QWidget* parent_;
};

// The selection from the common-data window, which shows `shown`; true
// when the choice was written into the common data.
bool RunMaterialSelection(QWidget* parent, const ShownMaterial& shown);

}  // namespace sovir
