// TDraftsForm, "Просмотр/редактирование эскиза к операции": the sheets of
// one operation (workstation/core/sketches.h) with the commands to open a
// sheet in the sketch program (a new sheet made from the template first),
// refresh the list, delete the last sheet, and copy a sheet to another
// operation or plan through the clipboard (format "SOVIR0101"). The
// program is started with an argument vector, never through a shell.
//
// UI thread only.
#pragma once

#include <QStringList>
#include <functional>
#include <string>

#include "foundation/profile.h"
#include "gui/sovform.h"
#include "workstation/core/sketches.h"

class QAction;
class QListWidget;

namespace sovir {

struct PlanLine;

class TDraftsForm : public TSovForm {
  Q_OBJECT

 public:
  // Starts a program detached in a folder; false when it could not start.
  using Starter = std::function<bool(const QString& program, const QStringList& arguments,
                                     const QString& folder)>;

  // The sheets of `operation` in the open plan's folder.
  TDraftsForm(const PlanLine* operation, SketchSettings settings, QWidget* parent = nullptr);
  ~TDraftsForm() override;

  // In place of QProcess::startDetached.
  void SetStarter(Starter starter) { starter_ = std::move(starter); }

  // The commands.
  void ShowSheet();
  void RefreshList();
  void DeleteLast();
  void CopySheet();
  void PasteSheet();
  void UpdateCommands();

  QListWidget* List() const { return list_; }
  QAction* CopyAction() const { return copyAction_; }
  QAction* PasteAction() const { return pasteAction_; }

 private:
  int SelectedRow() const;
  void FillList(int select);
  // Starts the sketch program on the sheet; 1505 when it cannot start.
  void StartViewer(const std::string& path);

  SketchSettings settings_;
  SketchSheets sheets_;
  Starter starter_;
  QListWidget* list_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* pasteAction_ = nullptr;
};

// Opens the sketch manager of the operation modally, with the sketch
// settings of the options key as they are now.
void ShowSketches(const PlanLine* operation, QWidget* parent);

}  // namespace sovir
