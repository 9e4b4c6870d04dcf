#include "plan/protocol.h"

#include <cstdio>
#include <ctime>

#include "plan/session.h"

namespace sovir {
namespace {

constexpr int kProgramTitleText = 3403;
constexpr int kSessionBeginText = 3000;
constexpr int kSessionEndText = 3001;
constexpr int kDatabaseText = 3412;
constexpr int kDatabasePathText = 3411;
constexpr int kErrorCountText = 3302;
constexpr size_t kMaxContextText = 50;
constexpr size_t kProtocolBatch = 32 * 1024;

std::string Stamp(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

std::string ShortDate(std::time_t t) {
  return Stamp(t, "%d.%m.%Y");
}
std::string ShortTime(std::time_t t) {
  return Stamp(t, "%H:%M:%S");
}

TSovirApp::TSovirApp(MessageCatalogue catalogue) : TSovirAppClass(std::move(catalogue)) {}

TSovirApp::~TSovirApp() {
  FlushProtocol();
  if (log_.file.IsOpen()) CloseTextFile(log_);
}

TSovirApp* DesignApp() {
  return dynamic_cast<TSovirApp*>(SovirApp());
}

void TSovirApp::Line(const std::string& line) {
  if (log_.file.IsOpen() && !ErrorPending()) {
    bool flush;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      pending_ += line;
      pending_ += "\r\n";
      flush = batches_ == 0 || pending_.size() >= kProtocolBatch;
    }
    if (flush) FlushProtocol();
  }
  if (echo) echo(line);
}

void TSovirApp::FlushProtocol() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // While an error is pending the file is not touched; the lines wait.
  if (pending_.empty() || ErrorPending()) return;
  pending_.resize(pending_.size() - 2);  // WriteTextLine ends the last line
  if (log_.file.IsOpen()) WriteTextLine(log_, pending_);
  pending_.clear();
}

void TSovirApp::BeginBatch() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++batches_;
}

void TSovirApp::EndBatch() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (batches_ > 0 && --batches_ > 0) return;
  }
  FlushProtocol();
}

void TSovirApp::BeginProtocol() {
  FlushProtocol();
  if (log_.file.IsOpen()) CloseTextFile(log_);
  lineCount_ = 0;
  errorCount_ = 0;
  contexts_.clear();
  if (!protocolPath_.empty()) AppendTextFile(log_, kProtocolFileKind, protocolPath_);
  std::time_t now = std::time(nullptr);
  Line("");
  Line(GetText(kProgramTitleText) + "1.2" + " rel." + "70");
  Line(GetText(kSessionBeginText) + ShortDate(now) + " " + ShortTime(now));
  Msg().intParam2 = kFormatVersion;
  Msg().intParam = Session().db.type;
  Line(ExpandPlaceholders(GetText(kDatabaseText)));
  Line(GetText(kDatabasePathText) + Session().dbPath);
  Line("");
}

void TSovirApp::EndProtocol() {
  std::time_t now = std::time(nullptr);
  Line("");
  Line(GetText(kSessionEndText) + ShortDate(now) + " " + ShortTime(now));
  FlushProtocol();
  if (log_.file.IsOpen()) CloseTextFile(log_);
}

void TSovirApp::WriteProtocol(int code, const std::string& text) {
  ++lineCount_;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04d: ", lineCount_ % 10000);
  std::string line = prefix;
  if (code != 0) {
    std::string where;
    for (ContextText& c : contexts_) {
      if (c.written) continue;
      where += c.text + ";";
      c.written = true;
    }
    if (!where.empty()) Line(std::string(13, ' ') + where);
    char mark[32];
    std::snprintf(mark, sizeof mark, "*%04d* ", code % 10000);
    line += mark;
    ++errorCount_;
  } else {
    line += std::string(7, ' ');
  }
  Line(line + ExpandPlaceholders(text));
  // An error is on disk at once: it is what the engineer looks for after a
  // run that went wrong.
  if (code != 0) FlushProtocol();
}

void TSovirApp::ReportErrorCount() {
  FlushProtocol();
  if (errorCount_ == 0) return;
  Msg().intParam = errorCount_;
  ShowInfo(GetText(kErrorCountText));
  errorCount_ = 0;
}

void TSovirApp::PushProtocolContext(int key, const std::string& text) {
  contexts_.push_back({key, text.substr(0, kMaxContextText), false});
}

void TSovirApp::PopProtocolContext(int key) {
  for (size_t i = contexts_.size(); i-- > 0;) {
    if (contexts_[i].key != key) continue;
    contexts_.resize(i);
    return;
  }
}

}  // namespace sovir
