// Message catalogue, the application object, the pending error code and the
// central error check.
//
// Every text the system shows is a catalogue text by number. A text may begin
// with a severity digit (flags: 1 stop the program, 2 error box, 4 design
// protocol line). CheckError reports a code as its digit says; a code whose
// text has no digit (or no text at all) stays pending for the caller.
//
// Catalogue source format (resources/*.msg, UTF-8): one message per line,
// "NUMBER<TAB>TEXT"; empty lines and lines starting with '#' are skipped;
// in TEXT, "\n" stands for a line break and "\\" for a backslash.
//
// The pending code, the message parameters and the application object are
// process-wide and unlocked: one thread at a time uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/dialogs.h"
#include "foundation/values.h"

namespace sovir {

class MessageCatalogue {
 public:
  // Parses a catalogue source. On a malformed line returns false and puts
  // "line N: reason" into `error`; the lines before it stay loaded.
  bool Load(std::string_view utf8Source, std::string* error = nullptr);
  // The CP1251 text of the number, severity digit included; empty when none.
  const std::string& Text(int number) const;
  void Set(int number, std::string cp1251) { texts_[number] = std::move(cp1251); }
  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<int, std::string> texts_;
};

// Base class of the application object; one per program. The workstation
// derives TSovirApp and gives it a design protocol; the other programs use
// this class directly.
class TSovirAppClass {
 public:
  explicit TSovirAppClass(MessageCatalogue catalogue);
  virtual ~TSovirAppClass();

  const std::string& GetText(int number) const { return catalogue_.Text(number); }
  std::string GetKindName(int k) const { return catalogue_.Text(2800 + k); }
  MessageCatalogue& Catalogue() { return catalogue_; }

  virtual void BeginProtocol() {}
  virtual void EndProtocol() {}
  // One protocol line: `code` 0 for an ordinary line; `text` unexpanded.
  virtual void WriteProtocol(int code, const std::string& text);
  // True for programs that keep a design protocol. A program without one
  // shows protocol-only errors as an error box so that they are not lost.
  virtual bool HasProtocol() const { return false; }

  TSovirAppClass(const TSovirAppClass&) = delete;
  TSovirAppClass& operator=(const TSovirAppClass&) = delete;

 private:
  MessageCatalogue catalogue_;
};

// The application object of this process (set by its constructor, cleared by
// its destructor). CheckError and the placeholders work without one: every
// text is then empty.
TSovirAppClass* SovirApp();
// The catalogue text of the number (severity digit included) of this
// process's application object; empty without one.
const std::string& CatalogueText(int number);

// Message parameters printed by the placeholders.
struct MessageParams {
  int currentTable = 0;        // %B: table number (display name 2800 + n)
  std::string currentFile;     // %F: full name of the current file
  int currentFileKind = 0;     // %E: kind byte of the current file
  int64_t currentKey = 0;      // %K
  int32_t intParam = 0;        // %I
  int32_t intParam2 = 0;       // %W
  NumberPayload valueParam{};  // %R
  std::string textParam;       // %S, at most 255 characters
};
MessageParams& Msg();

bool ErrorPending();
int PendingError();
int TakeError();
// Sets the pending code without reporting (the record-file layer uses this
// for a close result). Does not overwrite a pending code.
void SetPendingError(int code);

// The central check; see the header comment. Called with every result code.
void CheckError(int code);

std::string ExpandPlaceholders(std::string_view text);
void ShowErrorBox(int code);
void ShowInfo(std::string_view text);
bool AskYesNo(std::string_view text);
Answer AskYesNoCancel(std::string_view text);

// The stop handler decides what "stop the program" does. The default closes
// the list of open files (deleting temporary ones) and exits with the code.
// Tests install one that throws. A handler must not return normally; if it
// does, the process exits anyway.
using StopHandler = std::function<void(int exitCode)>;
void SetStopHandler(StopHandler handler);  // empty restores the default
// Asks a running application to end normally (a Qt program quits its event
// loop). The default closes the open files and exits with 0.
using TerminateHandler = std::function<void()>;
void SetTerminateHandler(TerminateHandler handler);
// Hooks run by the default handlers before the process exits (the record-file
// layer closes its list of open files here).
void AddShutdownHook(void (*hook)());
void RunShutdownHooks();

void SetExitCode(int code);
int ExitCode();
// Exit code not 0: stop at once with it; otherwise terminate normally.
void ExitProgram();
// Stop with exit code 1.
[[noreturn]] void StopProgram();

// Clears the pending code, the parameters and the exit code (tests).
void ResetMessageState();

}  // namespace sovir
