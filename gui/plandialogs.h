// The plan open dialog ("Выбор техпроцесса") and the plan find dialog
// ("Поиск технологичесого процесса") shared by the workstation and the
// integrator. What they read of plans comes from plan/plansummary.h.
//
// Paths are native file names; UI thread only.
#pragma once

#include <optional>
#include <string>

#include "gui/sovform.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sovir {

class TSovListView;

// The open dialog. On acceptance the folder field becomes the current
// directory and the name is split into ChosenFolder() (ending with '/') and
// ChosenName() (without ".km3").
class TChoosePlanForm : public TSovForm {
  Q_OBJECT

 public:
  // More entries than this show the busy cursor while the list is read.
  static constexpr int kBusyCursorEntries = 60;

  explicit TChoosePlanForm(const std::string& folder, QWidget* parent = nullptr);

  void SetFolder(const QString& folder);
  // Selects the entry named `name` (exact) and copies the name into the
  // name field; false when there is none.
  bool SelectPlan(const QString& name);
  // Runs the find dialog over the folder field; a found plan sets the
  // folder, the name and the selection.
  void FindPlanInFolder();

  const std::string& ChosenFolder() const { return chosenFolder_; }
  const std::string& ChosenName() const { return chosenName_; }

  void done(int result) override;

 private:
  void RebuildList();
  bool AcceptChoice();

  QLineEdit* folderEdit_;
  TSovListView* list_;
  QLineEdit* nameEdit_;
  std::string chosenFolder_, chosenName_;
};

// The find dialog. On acceptance FoundPath() is the selected plan's N.KM3
// folder and the search folder is remembered (LastSearchFolder()).
class TFindPlanForm : public TSovForm {
  Q_OBJECT

 public:
  explicit TFindPlanForm(const std::string& folder, QWidget* parent = nullptr);

  // Fills the results from the search folder and the criteria.
  void Search();
  const std::string& FoundPath() const { return foundPath_; }

  void done(int result) override;

 private:
  void UpdateButtons();

  QLineEdit* folderEdit_;
  QCheckBox* nameCheck_;
  QLineEdit* nameEdit_;
  QCheckBox* designationCheck_;
  QLineEdit* designationEdit_;
  QPushButton* searchButton_;
  QListWidget* results_;
  QPushButton* okButton_;
  std::string foundPath_;
};

// The open dialog: `folder` in (the starting folder) and out, `name` out.
bool ChoosePlan(std::string& folder, std::string& name, QWidget* parent = nullptr);
// The find dialog: the N.KM3 folder of the chosen plan.
std::optional<std::string> FindPlan(const std::string& folder, QWidget* parent = nullptr);

}  // namespace sovir
