// The core's dialogs (foundation/dialogs.h) as real message boxes and input
// windows. Every box carries the application's title (text 9998) and is
// owned by the active window.
//
// ChooseFromList is a list window named "ListChoice" with the list
// "choiceList".
//
// AskValue is the concept value dialog (gui/valuedialog.h): its field is
// validated by the concept (ValueValidator), and it answers with the text
// the core parses: the part before a "|" (an entry's comment), trimmed, a
// key as the whole number it rounds to, a text value that no list chose
// exactly as typed, a size with its deviations.
//
// UI thread only: a worker thread reaches them through RunOnUiThread
// (gui/worker.h).
#pragma once

#include <QString>
#include <memory>

#include "foundation/dialogs.h"
#include "foundation/validators.h"

class QWidget;

namespace sovir {

class QtDialogs : public Dialogs {
 public:
  void ErrorBox(const std::string& text) override;
  void InfoBox(const std::string& text) override;
  Answer Ask(const std::string& text, bool withCancel) override;
  bool AskValue(const std::string& caption, int64_t code, const std::string& label, char type,
                std::string& text) override;
  Answer AskWithCheckBox(const std::string& text, const std::string& checkLabel,
                         bool& checked) override;
  // A list window (TSovListView, cells with its caption markup): arrows
  // move, Enter or a double click chooses the current row, Escape cancels.
  std::optional<int> ChooseFromList(const std::string& caption,
                                    const std::vector<std::string>& columns,
                                    const std::vector<std::vector<std::string>>& rows,
                                    int initial) override;
};

// The application's title: text 9998.
QString ApplicationTitle();

// The window a box or dialog belongs to: the active modal one, else the
// active window.
QWidget* BoxParent();

// The validator of a value input: the concept's own while the session's
// database is open, else one by the type letter without limits (I integer,
// K key, R a number, O a size with an optional designation, C none).
std::unique_ptr<TValidator> ValueValidator(int64_t code, char type);

// Loads Qt's own Russian texts (the file picker, the standard buttons) into
// the application; false when the translation is not installed (Debian
// package qt6-translations-l10n), and Qt's texts stay English.
bool LoadQtTranslation();

// Asks each visible top-level window once to close and, when all have
// closed, leaves the application's event loop. A window that refuses (a
// Cancel in its close question) abandons the exit.
void EndApplication();

// Installs `dialogs` as the core's dialogs and lets ExitProgram() end the Qt
// application normally with EndApplication.
void InstallGuiHandlers(QtDialogs& dialogs);

}  // namespace sovir
