// svpw, the design workstation: the application object with its catalogue,
// the dialogs, the main window and its start-up.
//
// Usage: svpw [--screenshot FILE [--size WIDTHxHEIGHT]] [--]
//             [plan folder [plan name [/C /N /R /T switches]]]
// Options come before the plan folder; "--" ends them.
// --screenshot grabs the main window into FILE (PNG) once the start-up is
// complete (the plan named on the command line shown) and ends the program.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "gui/qtdialogs.h"
#include "plan/protocol.h"
#include "resources/catalogues.h"
#include "workstation/core/startup.h"
#include "workstation/mainform.h"

using namespace sovir;

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);

  std::vector<std::string> words;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i)
    words.push_back(QFile::encodeName(arguments[i]).toStdString());
  const CommandLine line = ParseCommandLine(words);
  const QString screenshot = QFile::decodeName(line.screenshot.c_str());
  const QSize screenshotSize(line.width, line.height);

  MessageCatalogue catalogue;
  catalogue.Load(resources::svpwCatalogue());
  auto app = std::make_unique<TSovirApp>(std::move(catalogue));
  QApplication::setApplicationName(ApplicationTitle());
  QtDialogs dialogs;
  InstallGuiHandlers(dialogs);
  LoadQtTranslation();

  int rc = 0;
  {
    TMainForm form;
    form.Start(line.args);
    if (screenshot.isEmpty()) {
      form.showMaximized();
    } else {
      form.resize(screenshotSize);
      form.show();
      QObject::connect(&form, &TMainForm::startupFinished, &form, [&form, screenshot] {
        // Once the plan's rows are laid out and painted.
        QTimer::singleShot(100, &form, [&form, screenshot] {
          const bool saved = form.grab().save(screenshot);
          QCoreApplication::exit(saved ? 0 : 1);
        });
      });
    }
    rc = QApplication::exec();
  }
  // The window has closed the plan; what is left of the list of open files
  // goes before the application object.
  TakeError();
  CloseAllFiles();
  SetDialogs(nullptr);
  app.reset();
  return rc;
}
