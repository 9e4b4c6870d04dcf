// svprn, the output documents program: started by the integrator for the
// current profile, it shows the documents the enterprise has enabled for
// the profile's plan and previews, prints and exports them. With --pdf or
// --list it prints without a display (documents/core/commandline.h).
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <iostream>
#include <string>
#include <vector>

#include "documents/batch.h"
#include "documents/core/commandline.h"
#include "documents/core/session.h"
#include "documents/titleform.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/profile.h"
#include "foundation/recordfile.h"
#include "gui/qtdialogs.h"
#include "resources/catalogues.h"

using namespace sovir;

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const documents::CommandLine line = documents::ParseCommandLine(words);
  if (!line.error.empty()) {
    std::cerr << "svprn: " << line.error << "\n" << documents::kUsage;
    return 2;
  }
  // Without a display: chosen before the application exists.
  if (line.batch) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("svprn");

  MessageCatalogue catalogue;
  catalogue.Load(resources::svprnCatalogue());
  TSovirAppClass app(std::move(catalogue));
  if (line.batch) {
    const int rc = RunBatch(line);
    TakeError();
    CloseAllFiles();
    return rc;
  }

  QtDialogs dialogs;
  InstallGuiHandlers(dialogs);
  LoadQtTranslation();

  documents::DocumentsSession session;
  int rc = 0;
  {
    TTitleForm title(session);
    // A strip across the top of the screen.
    const QRect screen = title.screen()->availableGeometry();
    title.setGeometry(screen.x(), screen.y(), screen.width(), 60);
    title.show();
    const ProfileSettings profile = ReadProfile(ProfileReader::Documents);
    session.dbPath = Cp1251ToUtf8(profile.dbPath);
    session.plan = documents::LocatePlan(Cp1251ToUtf8(profile.tpPath));
    documents::OpenDatabase(session);
    int code = ErrorPending() ? TakeError() : 0;
    if (code == 0) code = documents::LoadPlan(session);
    if (code != 0) {
      ShowErrorBox(code);
      rc = 1;
    } else {
      title.ShowDocuments();
      rc = QApplication::exec();
    }
  }
  TakeError();
  CloseAllFiles();
  SetDialogs(nullptr);
  return rc;
}
