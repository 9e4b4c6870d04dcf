// The workstation's plan name dialogs: "Создание техпроцесса" (plan folder,
// the folder's plans, the new plan's name and the four option flags) and
// "Сохранение техпроцесса" (the same without the flags).
//
// Accepting with a blank name or "[..]" reports 1504 and keeps the dialog
// open. On acceptance the folder becomes the current directory and the name
// is expanded to a full path and split again into folder and name, so a name
// may carry a folder of its own; ".km3" at its end is dropped.
//
// The list shows "[..]", the sub-folders as "[name]" (a double click or
// Enter opens them) and the plans, the folders named "*.km3"; choosing a
// plan puts its name into the name field, a double click accepts it.
#pragma once

#include <QStringList>
#include <string>

#include "gui/sovform.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;

namespace sovir {

struct PlanFlags {
  bool selectTools = true;
  bool norming = true;
  bool regimes = true;
  bool autoConc = true;
};

// What the dialog was accepted with: native folder (ending with '/') and
// name, and the flags (create dialog only).
struct PlanNameChoice {
  std::string folder;
  std::string name;
  PlanFlags flags;
};

class TPlanNameForm : public TSovForm {
  Q_OBJECT

 public:
  enum class Mode { Create, SaveAs };

  // `folder` native; `name` the proposed plan name (native, may be empty).
  TPlanNameForm(Mode mode, const std::string& folder, const std::string& name,
                const PlanFlags& flags, QWidget* parent = nullptr);

  // Lists the plans of `folder` and shows it in the folder field.
  void SetFolder(const QString& folder);
  QStringList ListedEntries() const;
  // Valid after the dialog was accepted.
  const PlanNameChoice& Choice() const { return choice_; }

  void done(int result) override;

 private:
  void PickFolder();
  void EntryChosen(QListWidgetItem* item);
  void EntryActivated(QListWidgetItem* item);
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool AcceptName();

  Mode mode_;
  class TSovEdit* folderEdit_ = nullptr;
  QListWidget* list_ = nullptr;
  class TSovEdit* nameEdit_ = nullptr;
  QCheckBox* selectTools_ = nullptr;
  QCheckBox* norming_ = nullptr;
  QCheckBox* regimes_ = nullptr;
  QCheckBox* autoConc_ = nullptr;
  QString shownFolder_;
  PlanNameChoice choice_;
};

// Modal runs of the two dialogs; false when cancelled.
bool RunCreatePlanDialog(QWidget* parent, const std::string& folder, const PlanFlags& flags,
                         PlanNameChoice& choice);
bool RunSavePlanDialog(QWidget* parent, const std::string& folder, const std::string& name,
                       PlanNameChoice& choice);

}  // namespace sovir
