// svpw, the design workstation: the application object with its catalogue,
// the dialogs, the main window and its start-up.
//
// Usage: svpw [plan folder [plan name [/C /N /R /T switches]]]
//        [--screenshot FILE [--size WIDTHxHEIGHT]]
// --screenshot grabs the main window into FILE (PNG) once the start-up is
// complete (the plan named on the command line shown) and ends the program.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <string>
#include <vector>

#include "gui/qtdialogs.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "plan/protocol.h"
#include "resources/catalogues.h"
#include "workstation/mainform.h"

using namespace sovir;

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);

  std::vector<std::string> args;
  QString screenshot;
  QSize screenshotSize(1280, 860);
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
      screenshot = arguments[++i];
    } else if (a == QLatin1String("--size") && i + 1 < arguments.size()) {
      const QStringList wh = arguments[++i].split(QLatin1Char('x'));
      if (wh.size() == 2) screenshotSize = QSize(wh[0].toInt(), wh[1].toInt());
    } else {
      args.push_back(QFile::encodeName(a).toStdString());
    }
  }

  MessageCatalogue catalogue;
  catalogue.Load(resources::svpwCatalogue());
  auto app = std::make_unique<TSovirApp>(std::move(catalogue));
  QApplication::setApplicationName(ApplicationTitle());
  QtDialogs dialogs;
  InstallGuiHandlers(dialogs);

  int rc = 0;
  {
    TMainForm form;
    form.Start(args);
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
