// The workstation's application object with its design protocol: a CP1251
// text file N.LOG in the plan's folder that every computation writes to, so
// that the engineer can read what was designed and what went wrong.
//
// Numbered lines: "NNNN: " then 7 blanks and the text (code 0), or
// "NNNN: *CCCC* " and the text for an error line (code not 0). Before an
// error line the context texts not yet written (where the error happened)
// are written on a line of their own after 13 blanks, oldest first, each
// followed by ";". Every line is flushed at once: a stop loses none.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/recordfile.h"

namespace sovir {

constexpr uint8_t kProtocolFileKind = 52;

class TSovirApp : public TSovirAppClass {
 public:
  explicit TSovirApp(MessageCatalogue catalogue);
  ~TSovirApp() override;

  // The file BeginProtocol opens (appending, created when missing). With no
  // file the lines are counted and passed to `echo` only.
  void SetProtocolFile(std::string path) { protocolPath_ = std::move(path); }
  const std::string& ProtocolFile() const { return protocolPath_; }

  void BeginProtocol() override;
  void EndProtocol() override;
  void WriteProtocol(int code, const std::string& text) override;
  bool HasProtocol() const override { return true; }
  bool ProtocolOpen() const { return log_.file.IsOpen(); }

  void ResetErrorCount() { errorCount_ = 0; }
  int ErrorCount() const { return errorCount_; }
  // When errors were written: information box 3302 with their count; reset.
  void ReportErrorCount();
  void PushProtocolContext(int key, const std::string& text);  // text cut to 50 characters
  void PopProtocolContext(int key);

  // Every line as written (CP1251, without the line end); svdb prints them.
  std::function<void(const std::string&)> echo;

  // Lines go to the file as they are written, so that the engineer can read
  // it at any time; a run over a plan writes a line or more per transition,
  // and inside a ProtocolBatch its lines go in batches: when an error line
  // comes, when the batch grows large and when the run ends. May be called
  // from a run's worker thread.
  void FlushProtocol();
  void BeginBatch();
  void EndBatch();  // the last one flushes

 private:
  void Line(const std::string& line);

  struct ContextText {
    int key;
    std::string text;
    bool written;
  };
  std::string protocolPath_;
  TextFile log_;
  std::recursive_mutex mutex_;  // the lines and the batches, across a run's threads
  std::string pending_;         // lines not yet in the file, each with its CR LF
  int batches_ = 0;
  int lineCount_ = 0;
  int errorCount_ = 0;
  std::vector<ContextText> contexts_;
};

// The application object when it keeps a design protocol, else null.
TSovirApp* DesignApp();

// A run's protocol lines written in batches while it lives (nothing without
// a design protocol).
class ProtocolBatch {
 public:
  ProtocolBatch() : app_(DesignApp()) {
    if (app_) app_->BeginBatch();
  }
  ~ProtocolBatch() {
    if (app_) app_->EndBatch();
  }
  ProtocolBatch(const ProtocolBatch&) = delete;
  ProtocolBatch& operator=(const ProtocolBatch&) = delete;

 private:
  TSovirApp* app_;
};

// Date and time in the system's short forms: "dd.MM.yyyy" and "hh:mm:ss".
std::string ShortDate(std::time_t t);
std::string ShortTime(std::time_t t);

}  // namespace sovir
