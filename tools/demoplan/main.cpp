// sovir_demo_plan --db DBDIR --designs DESIGNDIR --out PLANDIR
//
// Designs the demo plans of the demo database DBDIR, one for each design
// file DESIGNDIR/*.txt (design_file.h) in the order of their names, into the
// plan folder PLANDIR. The plans are composed in PLANDIR.new and
// swapped in whole, so that a failed run leaves the previous folder (or
// none), never half a plan. Runs without a display and without questions:
// every question is answered Yes, and an error box, a value the programs ask
// for, an error line of the design protocol or a pending error fails the run
// with exit status 1.
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "resources/catalogues.h"
#include "tools/demoplan/design_file.h"

namespace fs = std::filesystem;
using namespace sovir;
using namespace sovir::demoplan;

namespace {

struct Stopped {
  int code;
};

// The tables the workstation opens only in its equipment and operation
// windows; the composer needs them throughout.
void OpenEditorTables(const std::string& db) {
  ShareModeScope shared(ShareMode::SharedRead);
  WorkstationTables& t = Session().tables;
  for (int n : {ws::kOperat, ws::kOborud, ws::kObmod}) {
    OpenTable(*t.ByNumber(n), n, TableBase(db, TableFile(WorkstationCatalogue(), n)));
    if (ErrorPending())
      throw Failure("cannot open " + std::string(TableFile(WorkstationCatalogue(), n)) + " of " +
                    db + ": error " + std::to_string(TakeError()));
  }
}

int Usage() {
  std::cerr << "usage: sovir_demo_plan --db DBDIR --designs DESIGNDIR --out PLANDIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db, out, designs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--db" || a == "--out" || a == "--designs") && i + 1 < argc)
      (a == "--db" ? db : a == "--out" ? out : designs) = argv[++i];
    else
      return Usage();
  }
  if (db.empty() || out.empty() || designs.empty()) return Usage();
  std::vector<std::string> designFiles;
  {
    std::error_code listed;
    for (const fs::directory_entry& e : fs::directory_iterator(designs, listed))
      if (e.path().extension() == ".txt") designFiles.push_back(e.path().string());
    if (listed || designFiles.empty()) {
      std::cerr << "sovir_demo_plan: no design files in " << designs << "\n";
      return 1;
    }
    std::sort(designFiles.begin(), designFiles.end());
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  db = WithSlash(db);

  MessageCatalogue catalogue;
  catalogue.Load(resources::svpwCatalogue());
  TSovirApp app(std::move(catalogue));
  std::vector<std::string> protocol;
  app.echo = [&](const std::string& line) { protocol.push_back(Cp1251ToUtf8(line)); };
  ScriptedDialogs dialogs;
  dialogs.defaultAnswer = Answer::Yes;
  SetDialogs(&dialogs);
  SetStopHandler([](int code) { throw Stopped{code}; });

  const fs::path target(out), staging(out + ".new");
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) {
    std::cerr << "sovir_demo_plan: cannot create " << staging.string() << "\n";
    return 1;
  }

  std::string failure;
  int plans = 0;
  try {
    OpenSessionDatabase(db);
    if (ErrorPending()) throw Failure("cannot open the database " + db);
    OpenEditorTables(db);
    for (const std::string& file : designFiles) {
      const PartDesign design = ReadDesignFile(file);
      protocol.clear();
      app.ResetErrorCount();
      ComposePlan(WithSlash(staging.string()), design, dialogs);
      if (app.ErrorCount() > 0) {
        std::string lines;
        for (const std::string& l : protocol)
          if (l.find(": *") != std::string::npos) lines += "\n  " + l;
        throw Failure(design.name + ": the design protocol has errors:" + lines);
      }
      ++plans;
    }
  } catch (const Failure& e) {
    failure = e.what();
  } catch (const Stopped& s) {
    failure = "the core stopped the run (exit " + std::to_string(s.code) + ")";
    for (const ScriptedDialogs::Shown& shown : dialogs.shown)
      if (shown.kind == ScriptedDialogs::Shown::Error) failure += "\n  " + Cp1251ToUtf8(shown.text);
  }
  if (failure.empty() && ErrorPending())
    failure = "error " + std::to_string(TakeError()) + " left pending";
  ClosePlanFiles();  // a plan a failure left open: its working file goes
  CloseSessionDatabase();
  CloseAllFiles();
  TakeError();

  if (!failure.empty()) {
    fs::remove_all(staging, ec);
    std::cerr << "sovir_demo_plan: " << failure << "\n";
    return 1;
  }
  // The new plans take the old ones' place in one step: the two folders are
  // exchanged, so there is no moment without plans. Where the file system
  // cannot exchange, the old folder is renamed aside first.
  if (fs::exists(target) &&
      ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(staging, ec);
    ec.clear();
  } else {
    const fs::path aside(out + ".old");
    fs::remove_all(aside, ec);
    if (fs::exists(target)) fs::rename(target, aside, ec);
    if (!ec) fs::rename(staging, target, ec);
    if (!ec) fs::remove_all(aside, ec);
  }
  if (ec) {
    std::cerr << "sovir_demo_plan: cannot rename " << staging.string() << " to " << out << ": "
              << ec.message() << "\n";
    return 1;
  }
  std::cout << "sovir_demo_plan: " << plans << " plans in " << out << "\n";
  return 0;
}
