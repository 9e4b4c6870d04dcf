// What every window test shares: a private registry file, an application
// object with a catalogue, scripted dialogs in place of message boxes, a
// stop handler that throws, widget lookup helpers, and plan files made on
// the spot.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "documents/report/pagemodel.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"

namespace sovir::test {

// Thrown by the stop handler the environment installs.
struct TestStop {
  int exitCode;
};

// Create one in initTestCase (after QTEST_MAIN has made the application).
// SOVIR_REGISTRY is set to a file in a temporary folder before anything
// reads a profile.
class GuiTestEnvironment {
 public:
  // Plain: the application object of the integrator and the other programs;
  // Workstation: the workstation's, with its design protocol.
  enum AppKind { Plain, Workstation };
  explicit GuiTestEnvironment(const char* catalogueSource, AppKind kind = Plain);
  ~GuiTestEnvironment();
  GuiTestEnvironment(const GuiTestEnvironment&) = delete;
  GuiTestEnvironment& operator=(const GuiTestEnvironment&) = delete;

  ScriptedDialogs dialogs;

  // A path inside the temporary folder.
  QString Path(const QString& relative) const;
  std::string NativePath(const QString& relative) const;
  // Forgets what the dialogs showed and queued, and the pending error.
  void Reset();
  // Deletes the registry file: every profile value is missing again.
  void ClearRegistry();
  // The texts of the error boxes shown since the last Reset, in UTF-8.
  QStringList ErrorTexts() const;
  QStringList ShownTexts() const;

  TSovirAppClass& App() { return *app_; }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TSovirAppClass> app_;
};

// The demo database and plans of the build (SOVIR_DEMO_DB, SOVIR_DEMO_PLANS).
constexpr const char* kDemoPlan = "DMZ711141001";
struct DemoData {
  QString db, plans;
  // False when they are not built (the tests need demo_db and demo_plans).
  bool Present() const;
};
DemoData FindDemoData();
// Copies a plan folder (its files) into `target`, created when missing.
bool CopyPlanFolder(const QString& source, const QString& target);

// A child by objectName, or by its visible text (a button's, a label's, a
// check box's or a group box's title, mnemonics ignored).
QWidget* FindByName(QWidget* root, const QString& objectName);
QWidget* FindByText(QWidget* root, const QString& text);
template <class T>
T* Find(QWidget* root, const QString& objectName) {
  return qobject_cast<T*>(FindByName(root, objectName));
}

// Shows a top-level window and waits until it is active, so that focus
// changes happen as they do for a user. False when it never became active.
bool ShowActive(QWidget* window);

// Calls `handle` with the next modal window once it is shown (polling the
// event loop for up to `timeoutMs`); `handle` must close it. For code that
// runs a dialog with exec().
void OnNextModal(std::function<void(QWidget* modal)> handle, int timeoutMs = 5000);

// Writes the plan folder `folder`/N.KM3 with the plan file N.KTP: a header
// with a right checksum, an options block when `options` (entries 4 to 7)
// is given, and a title block with the designation (2006) and the part
// name (2007) when they are not empty. Texts are UTF-8. Returns the plan
// file's path.
std::string WritePlanFile(const std::string& folder, const std::string& name,
                          const std::string& designation, const std::string& partName,
                          std::optional<std::array<int, 4>> options = std::nullopt);

// The words pdftotext finds in `pdf` (a document exported page by page)
// that lie outside every text box the layout gave their page, with half a
// millimetre of slack for the glyphs' ink: "page N: "word" at x1,y1-x2,y2
// (0.1 mm)", and a line for a page count that differs. `words` gets how
// many words there were, `text` the whole text.
QStringList WordsOutsideTheirBoxes(const report::Document& doc, const QString& pdf, int* words,
                                   QString* text = nullptr);
// A program's standard output, empty when it fails.
QString RunProgram(const QString& program, const QStringList& args);

}  // namespace sovir::test
