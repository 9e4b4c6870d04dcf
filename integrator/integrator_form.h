// The integrator's main window ("СОВИР-интегратор"): the current profile's
// database folder, plan and four design options, the profile list, and the
// buttons that start the other programs.
//
// The window and the profile store stay in step: whenever the window comes
// back from another program it reloads the profile list and the current
// profile, and whenever another program takes the focus it saves its
// fields, so a program started from here reads what the window shows.
// Switching between the integrator's own windows (its dialogs and boxes)
// neither saves nor reloads.
//
// UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "gui/sovform.h"
#include "integrator/core/integrator_core.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace sovir {

class THelpForm;

class TIntegratorForm : public TSovForm {
  Q_OBJECT

 public:
  // Starts `program` with `arguments` in `workingDirectory`, never through
  // a shell; false when it could not be started.
  using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments,
                                            const QString& workingDirectory)>;

  // `programDir` is where the other programs are looked for and the folder
  // they start in; empty: the integrator's own folder.
  explicit TIntegratorForm(const QString& programDir = {}, QWidget* parent = nullptr);
  ~TIntegratorForm() override;

  void SetProcessStarter(ProcessStarter starter) { starter_ = std::move(starter); }

  // Reads the profile list and the current profile into the window.
  void LoadProfiles();
  // Writes the window's fields into the current profile.
  void SaveProfile();

  void StartWorkstation();
  void StartAdministrator();
  void StartDocuments();
  void ShowProfilesWindow();
  void ShowSettingsWindow();
  void ShowHelp();

  const IntegratorFields& Fields() const { return fields_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillProfileList();
  void FieldsToWindow();
  void WindowToFields();
  // Reads the plan of the field; unless `chosen`, only when its text changed.
  void PlanFieldLeft(bool chosen = false);
  void DatabaseFieldLeft();
  void ChoosePlanClicked();
  void ChooseDatabaseClicked();
  void ProfileChosen(int index);
  void UpdateStartButtons();
  void Start(const QString& program, const QStringList& arguments);
  QString ProgramPath(const QString& name) const;

  QString programDir_;
  ProcessStarter starter_;
  IntegratorFields fields_;
  QString appliedPlanText_, appliedDbText_;
  bool busy_ = false;
  bool reloadOnActivate_ = false;

  QLineEdit* planEdit_;
  QLineEdit* partEdit_;
  QLineEdit* dbEdit_;
  class TSovComboBox* profileCombo_;
  QCheckBox* toolsCheck_;
  QCheckBox* normingCheck_;
  QCheckBox* regimesCheck_;
  QCheckBox* concCheck_;
  QPushButton* workstationButton_;
  QPushButton* adminButton_;
  QPushButton* printButton_;
  THelpForm* help_ = nullptr;
};

}  // namespace sovir
