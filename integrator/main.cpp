// svint, the integrator: the program a user starts first. It keeps the
// profiles, shows and edits the current one and starts the other programs.
//
//   svint [--screenshot FILE]
// --screenshot saves a picture of the main window once it is shown and
// ends the program (for checking the layout without a display).
#include <QApplication>
#include <QTimer>

#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "gui/qtdialogs.h"
#include "integrator/integrator_form.h"
#include "resources/catalogues.h"

using namespace sovir;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("svint");

  MessageCatalogue catalogue;
  catalogue.Load(resources::svintCatalogue());
  TSovirAppClass sovirApp(std::move(catalogue));
  QtDialogs dialogs;
  InstallGuiHandlers(dialogs);
  LoadQtTranslation();

  QString screenshot;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i)
    if (args[i] == "--screenshot" && i + 1 < args.size()) screenshot = args[++i];

  int rc = 0;
  {
    TIntegratorForm form;
    form.show();
    if (!screenshot.isEmpty()) {
      QTimer::singleShot(200, &form, [&form, screenshot] {
        const bool saved = form.grab().save(screenshot);
        QCoreApplication::exit(saved ? 0 : 1);
      });
    }
    rc = app.exec();
  }
  TakeError();
  CloseAllFiles();
  return rc;
}
