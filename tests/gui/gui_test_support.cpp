#include "tests/gui/gui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/values.h"
#include "gui/guitext.h"
#include "plan/block.h"
#include "plan/protocol.h"

namespace sovir::test {

GuiTestEnvironment::GuiTestEnvironment(const char* catalogueSource, AppKind kind) {
  qputenv("SOVIR_REGISTRY", QFile::encodeName(dir_.filePath("registry.ini")));
  MessageCatalogue catalogue;
  catalogue.Load(catalogueSource);
  if (kind == Workstation)
    app_ = std::make_unique<TSovirApp>(std::move(catalogue));
  else
    app_ = std::make_unique<TSovirAppClass>(std::move(catalogue));
  SetDialogs(&dialogs);
  SetStopHandler([](int code) { throw TestStop{code}; });
}

GuiTestEnvironment::~GuiTestEnvironment() {
  SetDialogs(nullptr);
  SetStopHandler(nullptr);
  app_.reset();
  qunsetenv("SOVIR_REGISTRY");
}

DemoData FindDemoData() {
  return {qEnvironmentVariable("SOVIR_DEMO_DB"), qEnvironmentVariable("SOVIR_DEMO_PLANS")};
}

bool DemoData::Present() const {
  return QFileInfo::exists(db + "/CONSEPT.DAT") &&
         QFileInfo::exists(plans + "/" + kDemoPlan + ".KM3/" + kDemoPlan + ".KTP");
}

bool CopyPlanFolder(const QString& source, const QString& target) {
  QDir().mkpath(target);
  for (const QFileInfo& f : QDir(source).entryInfoList(QDir::Files))
    if (!QFile::copy(f.absoluteFilePath(), target + "/" + f.fileName())) return false;
  return true;
}

QString GuiTestEnvironment::Path(const QString& relative) const {
  return dir_.filePath(relative);
}

std::string GuiTestEnvironment::NativePath(const QString& relative) const {
  return PathFromQ(Path(relative));
}

void GuiTestEnvironment::Reset() {
  dialogs.shown.clear();
  dialogs.answers.clear();
  dialogs.values.clear();
  dialogs.checks.clear();
  ResetMessageState();
}

void GuiTestEnvironment::ClearRegistry() {
  QFile::remove(dir_.filePath("registry.ini"));
}

QStringList GuiTestEnvironment::ErrorTexts() const {
  QStringList out;
  for (const ScriptedDialogs::Shown& s : dialogs.shown)
    if (s.kind == ScriptedDialogs::Shown::Error) out << ToQ(s.text);
  return out;
}

QStringList GuiTestEnvironment::ShownTexts() const {
  QStringList out;
  for (const ScriptedDialogs::Shown& s : dialogs.shown) out << ToQ(s.text);
  return out;
}

QWidget* FindByName(QWidget* root, const QString& objectName) {
  if (root->objectName() == objectName) return root;
  return root->findChild<QWidget*>(objectName);
}

QWidget* FindByText(QWidget* root, const QString& text) {
  auto plain = [](QString s) { return s.remove('&'); };
  const QString wanted = plain(text);
  for (QWidget* w : root->findChildren<QWidget*>()) {
    QString shown;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      shown = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
      shown = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      shown = g->title();
    else
      continue;
    if (plain(shown) == wanted) return w;
  }
  return nullptr;
}

bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

void OnNextModal(std::function<void(QWidget* modal)> handle, int timeoutMs) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<QElapsedTimer>();
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, waited, timeoutMs, handle = std::move(handle)] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool ready = modal && modal->isVisible();
    if (!ready && waited->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    if (ready) handle(modal);
  });
  timer->start(10);
}

std::string WritePlanFile(const std::string& folder, const std::string& name,
                          const std::string& designation, const std::string& partName,
                          std::optional<std::array<int, 4>> options) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(folder) / (name + ".KM3");
  fs::create_directories(dir);
  std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0x2E, 0x01};  // version 302
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  bytes.push_back(static_cast<uint8_t>(sum & 0xFF));
  bytes.push_back(static_cast<uint8_t>(sum >> 8));
  auto append = [&bytes](const ValueBlock& b) {
    bytes.insert(bytes.end(), b.bytes.begin(), b.bytes.end());
    const uint16_t check = BlockChecksum(b.bytes);
    bytes.push_back(static_cast<uint8_t>(check & 0xFF));
    bytes.push_back(static_cast<uint8_t>(check >> 8));
  };
  if (options) {
    ValueBlock b;
    InitBlock(b, kOptionsKind);
    for (int i = 0; i < 4; ++i)
      AddEntry(b, static_cast<uint16_t>(4 + i), Value::Integer((*options)[i]));
    append(b);
  }
  ValueBlock title;
  InitBlock(title, kTitleKind);
  if (!designation.empty()) AddEntry(title, 2006, Value::Text(Utf8ToCp1251(designation)));
  if (!partName.empty()) AddEntry(title, 2007, Value::Text(Utf8ToCp1251(partName)));
  append(title);
  const fs::path file = dir / (name + ".KTP");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

QString RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList WordsOutsideTheirBoxes(const report::Document& doc, const QString& pdf, int* words,
                                   QString* text) {
  const QString html = RunProgram("pdftotext", {"-bbox", pdf, "-"});
  if (text) *text = html;
  QRegularExpression pageRe("<page [^>]*>(.*?)</page>",
                            QRegularExpression::DotMatchesEverythingOption);
  QRegularExpression wordRe(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
      "yMax=\"([\\d.]+)\">([^<]*)</word>");
  QStringList outside;
  int page = 0;
  *words = 0;
  for (auto pm = pageRe.globalMatch(html); pm.hasNext(); ++page) {
    const QString body = pm.next().captured(1);
    if (page >= static_cast<int>(doc.pages.size())) break;
    for (auto wm = wordRe.globalMatch(body); wm.hasNext();) {
      auto w = wm.next();
      // Points to 0.1 mm.
      const double k = 254.0 / 72.0;
      const double x1 = w.captured(1).toDouble() * k, y1 = w.captured(2).toDouble() * k;
      const double x2 = w.captured(3).toDouble() * k, y2 = w.captured(4).toDouble() * k;
      bool inside = false;
      for (const report::TextItem& t : doc.pages[static_cast<size_t>(page)].texts)
        inside = inside || (x1 >= t.box.x - 5 && x2 <= t.box.Right() + 5 && y1 >= t.box.y - 5 &&
                            y2 <= t.box.Bottom() + 5);
      if (!inside)
        outside << QString("page %1: \"%2\" at %3,%4-%5,%6 (0.1 mm)")
                       .arg(page + 1)
                       .arg(w.captured(5))
                       .arg(x1)
                       .arg(y1)
                       .arg(x2)
                       .arg(y2);
      ++*words;
    }
  }
  if (page != static_cast<int>(doc.pages.size()))
    outside << QString("%1 pages in the PDF, %2 laid out").arg(page).arg(doc.pages.size());
  return outside;
}

}  // namespace sovir::test
