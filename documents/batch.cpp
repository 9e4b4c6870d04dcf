#include "documents/batch.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <iostream>

#include "documents/core/session.h"
#include "documents/documentsform.h"
#include "documents/printing.h"
#include "documents/sheetdocumentform.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/json.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/profile.h"
#include "gui/guitext.h"
#include "gui/report_painter.h"
#include "gui/report_xlsx.h"

namespace sovir {
namespace {

namespace fs = std::filesystem;

// Boxes become lines on the standard error; questions are answered No.
class StderrDialogs : public ConsoleDialogs {
 public:
  StderrDialogs() : ConsoleDialogs(std::cerr, std::cin, false) {}
  void ErrorBox(const std::string& text) override { std::cerr << Cp1251ToUtf8(text) << std::endl; }
};

int Fail(const std::string& utf8) {
  std::cerr << "svprn: " << utf8 << std::endl;
  return 1;
}

// Whether `file` would land in `folder` (both may not exist yet).
bool Inside(const std::string& file, const std::string& folder) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(fs::absolute(file), ec).parent_path();
  const fs::path d = fs::weakly_canonical(fs::absolute(folder), ec);
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi)
    if (fi == f.end() || *fi != *di) return false;
  return true;
}

const char* FitKind(report::FitNote::Kind k) {
  return k == report::FitNote::Condensed ? "condensed"
         : k == report::FitNote::Smaller ? "smaller"
                                         : "overflow";
}

// The batch's dialogs for as long as it runs.
struct DialogsScope {
  explicit DialogsScope(Dialogs* d) { SetDialogs(d); }
  ~DialogsScope() { SetDialogs(nullptr); }
  DialogsScope(const DialogsScope&) = delete;
  DialogsScope& operator=(const DialogsScope&) = delete;
};

int Batch(const documents::CommandLine& line) {
  documents::DocumentsSession s;
  if (line.db.empty() || line.plan.empty()) {
    const ProfileSettings profile = ReadProfile(ProfileReader::Documents);
    s.dbPath = Cp1251ToUtf8(profile.dbPath);
    s.plan = documents::LocatePlan(Cp1251ToUtf8(profile.tpPath));
  }
  if (!line.db.empty()) s.dbPath = WithSlash(line.db);
  if (!line.plan.empty()) s.plan = documents::LocatePlan(line.plan);

  // A table that cannot be opened stops the program with 1502.
  documents::OpenDatabase(s);
  if (ErrorPending()) return Fail("error " + std::to_string(TakeError()));
  if (const int code = documents::LoadPlan(s)) {
    ShowErrorBox(code);
    return 1;
  }
  if (s.operations.empty()) std::cerr << CatalogueQ(3019).toStdString() << std::endl;

  if (!line.pdf.empty() && Inside(line.pdf, s.plan.PlanFolder()))
    return Fail("the plan's folder is not written: " + line.pdf);
  if (!line.pngFolder.empty() && Inside(line.pngFolder + "/x", s.plan.PlanFolder()))
    return Fail("the plan's folder is not written: " + line.pngFolder);

  std::vector<int> wanted = line.documents;
  const bool named = !wanted.empty();
  if (!named) wanted = documents::EnabledDocuments(s.settings);

  // Each document's pages, and all of them in list order.
  std::vector<std::pair<int, report::Document>> printed;
  report::Document all;
  Json list = Json::MakeArray();
  for (int n : wanted) {
    const std::string name = Cp1251ToUtf8(documents::DocumentName(n));
    if (!TDocumentsForm::Printable(n)) {
      if (named)
        return Fail("document " + std::to_string(n) + " (" + name + ") is not printed yet");
      std::cerr << "svprn: document " << n << " (" << name << ") is not printed yet, left out"
                << std::endl;
      continue;
    }
    PrintJob job = MakeDocumentJob(s, n, line.form);
    if (job.error != 0)
      return Fail("document " + std::to_string(n) + ": report error " + std::to_string(job.error) +
                  " " + job.detail);
    Json entry = Json::MakeObject();
    entry.Set("document", n);
    entry.Set("name", name);
    entry.Set("sheets", static_cast<int64_t>(job.pages.pages.size()));
    Json fitted = Json::MakeArray();
    for (const report::FitNote& f : job.pages.fitted) {
      Json note = Json::MakeObject();
      note.Set("sheet", f.page + 1);
      note.Set("where", f.where);
      note.Set("how", FitKind(f.kind));
      note.Set("text", Cp1251ToUtf8(f.text));
      fitted.Push(std::move(note));
      report::FitNote shifted = f;
      shifted.page += static_cast<int>(all.pages.size());
      all.fitted.push_back(std::move(shifted));
    }
    entry.Set("fitted", std::move(fitted));
    list.Push(std::move(entry));
    all.family = job.pages.family;
    all.pages.insert(all.pages.end(), job.pages.pages.begin(), job.pages.pages.end());
    if (line.split) printed.emplace_back(n, std::move(job.pages));
  }

  if (line.list) {
    if (line.json) {
      Json out = Json::MakeObject();
      out.Set("plan", s.plan.folder + s.plan.name);
      out.Set("documents", std::move(list));
      std::cout << WriteJson(out) << std::endl;
    } else {
      for (const Json& d : list.Items()) {
        std::cout << d.Find("document")->AsInt() << "\t" << d.Find("name")->AsString() << "\t"
                  << d.Find("sheets")->AsInt() << " sheet(s)\n";
        for (const Json& f : d.Find("fitted")->Items())
          std::cout << "\tsheet " << f.Find("sheet")->AsInt() << " " << f.Find("where")->AsString()
                    << " " << f.Find("how")->AsString() << ": " << f.Find("text")->AsString()
                    << "\n";
      }
    }
  }
  if (line.pdf.empty()) return 0;
  if (all.pages.empty()) return Fail("no document to print");

  QString error;
  const QString pdf = PathToQ(line.pdf);
  const QFileInfo info(pdf);
  // The PDF, and the spreadsheet beside it when asked for.
  auto write = [&](const report::Document& doc, const QString& file) {
    if (!ExportReportPdf(doc, file, &error)) return false;
    if (!line.xlsx) return true;
    const QFileInfo f(file);
    return ExportReportXlsx(doc, f.dir().filePath(f.completeBaseName() + ".xlsx"), &error);
  };
  if (!line.split) {
    if (!write(all, pdf)) return Fail(error.toStdString());
  } else {
    // One file per document: OUT's name with the document's number.
    for (const auto& [n, doc] : printed) {
      const QString file = info.dir().filePath(
          QString("%1-%2.pdf").arg(info.completeBaseName()).arg(n, 2, 10, QChar('0')));
      if (!write(doc, file)) return Fail(error.toStdString());
    }
  }
  if (!line.pngFolder.empty()) {
    QDir().mkpath(PathToQ(line.pngFolder));
    const QDir dir(PathToQ(line.pngFolder));
    const QString base = info.completeBaseName();
    for (int p = 0; p < static_cast<int>(all.pages.size()); ++p) {
      const QString png =
          dir.filePath(QString("%1-%2.png").arg(base).arg(p + 1, 2, 10, QChar('0')));
      if (!ExportReportPng(all, p, 100, png, &error)) return Fail(error.toStdString());
    }
  }
  return 0;
}

}  // namespace

int RunBatch(const documents::CommandLine& line) {
  StderrDialogs dialogs;
  DialogsScope scope(&dialogs);
  return Batch(line);
}

}  // namespace sovir
