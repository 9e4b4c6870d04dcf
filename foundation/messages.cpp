#include "foundation/messages.h"

#include <cstdlib>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/dialogs.h"

namespace sovir {
namespace {

TSovirAppClass* gApp = nullptr;
MessageParams gParams;
int gPending = 0;
int gExitCode = 0;
StopHandler gStop;
TerminateHandler gTerminate;

std::vector<void (*)()>& Hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

const std::string& TextOf(int number) {
  return gApp ? gApp->GetText(number) : EmptyText();
}

int FlagsOf(const std::string& text) {
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return text[0] - '0';
  return 0;
}

std::string StripDigit(const std::string& text) {
  return FlagsOf(text) != 0 || (!text.empty() && text[0] == '0') ? text.substr(1) : text;
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (s[i + 1] == 'n') {
        out.push_back('\n');
        ++i;
        continue;
      }
      if (s[i + 1] == '\\') {
        out.push_back('\\');
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

bool MessageCatalogue::Load(std::string_view src, std::string* error) {
  size_t pos = 0;
  int lineNo = 0;
  while (pos < src.size()) {
    size_t end = src.find('\n', pos);
    if (end == std::string_view::npos) end = src.size();
    std::string_view line = src.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    long number = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && number < 100000)
      number = number * 10 + (line[i++] - '0');
    if (i == 0 || number > 65535 || i >= line.size() || line[i] != '\t') {
      if (error) *error = "line " + std::to_string(lineNo) + ": expected NUMBER<TAB>TEXT";
      return false;
    }
    bool lossless = true;
    std::string text = Utf8ToCp1251(Unescape(line.substr(i + 1)), &lossless);
    if (!lossless) {
      if (error) *error = "line " + std::to_string(lineNo) + ": text not representable in CP1251";
      return false;
    }
    texts_[static_cast<int>(number)] = std::move(text);
  }
  return true;
}

const std::string& MessageCatalogue::Text(int number) const {
  auto it = texts_.find(number);
  return it == texts_.end() ? EmptyText() : it->second;
}

TSovirAppClass::TSovirAppClass(MessageCatalogue catalogue) : catalogue_(std::move(catalogue)) {
  gApp = this;
}

TSovirAppClass::~TSovirAppClass() {
  if (gApp == this) gApp = nullptr;
}

void TSovirAppClass::WriteProtocol(int, const std::string&) {}

const std::string& CatalogueText(int number) {
  static const std::string empty;
  return SovirApp() ? SovirApp()->GetText(number) : empty;
}

TSovirAppClass* SovirApp() {
  return gApp;
}
MessageParams& Msg() {
  return gParams;
}
bool ErrorPending() {
  return gPending != 0;
}
int PendingError() {
  return gPending;
}

int TakeError() {
  int code = gPending;
  gPending = 0;
  return code;
}

void SetPendingError(int code) {
  if (gPending == 0) gPending = code;
}

void CheckError(int code) {
  if (gPending != 0) {
    // Every operation tests the pending code first, so this is a programming
    // fault: report it as the system error 999 with code 1 and stop.
    gParams.intParam = 1;
    ShowErrorBox(999);
    StopProgram();
  }
  int flags = code == 0 ? 0 : FlagsOf(TextOf(code));
  if (flags == 0) {
    gPending = code;
    return;
  }
  bool protocol = (flags & 4) != 0;
  bool box = (flags & 2) != 0;
  if (protocol && !(gApp && gApp->HasProtocol())) {
    box = true;
    protocol = false;
  }
  if (box) ShowErrorBox(code);
  if (protocol) gApp->WriteProtocol(code, StripDigit(TextOf(code)));
  if (flags & 1) {
    gPending = code;
    StopProgram();
  }
  gPending = 0;
}

std::string ExpandPlaceholders(std::string_view text) {
  // Each round replaces the first "%X" with a known letter X. A value may
  // itself contain placeholders, which are expanded again; a value that
  // reproduces its own placeholder would loop, so the rounds are bounded.
  // A "%" followed by anything else (or nothing) is left as it stands and
  // the scan goes on after it.
  std::string out(text);
  size_t from = 0;
  int rounds = 0;
  while (rounds < 256) {
    size_t p = out.find('%', from);
    if (p == std::string::npos || p + 1 >= out.size()) break;
    std::string value;
    switch (out[p + 1]) {
      case 'B':
        value = gApp ? gApp->GetKindName(gParams.currentTable) : "";
        break;
      case 'E':
        value = gApp ? gApp->GetKindName(gParams.currentFileKind) : "";
        break;
      case 'F':
        // File names are native (UTF-8); message texts are CP1251.
        value = Utf8ToCp1251(gParams.currentFile);
        break;
      case 'I':
        value = std::to_string(gParams.intParam);
        break;
      case 'K':
        value = std::to_string(gParams.currentKey);
        break;
      case 'R':
        value = FormatNumber(gParams.valueParam, 0, 3);
        break;
      case 'S':
        value = gParams.textParam;
        break;
      case 'W':
        value = std::to_string(gParams.intParam2);
        break;
      default:
        from = p + 1;
        continue;
    }
    out.replace(p, 2, value);
    ++rounds;
    from = 0;  // the scan restarts from the beginning, as the system does
  }
  return out;
}

void ShowErrorBox(int code) {
  std::string number = std::to_string(code);
  if (number.size() > 5) number = number.substr(0, 5);
  CurrentDialogs().ErrorBox(number + " -- " + ExpandPlaceholders(StripDigit(TextOf(code))));
}

void ShowInfo(std::string_view text) {
  CurrentDialogs().InfoBox(ExpandPlaceholders(text));
}

bool AskYesNo(std::string_view text) {
  return CurrentDialogs().Ask(ExpandPlaceholders(text) + "?", false) == Answer::Yes;
}

Answer AskYesNoCancel(std::string_view text) {
  return CurrentDialogs().Ask(ExpandPlaceholders(text) + "?", true);
}

void SetStopHandler(StopHandler handler) {
  gStop = std::move(handler);
}
void SetTerminateHandler(TerminateHandler handler) {
  gTerminate = std::move(handler);
}
void AddShutdownHook(void (*hook)()) {
  for (auto h : Hooks())
    if (h == hook) return;
  Hooks().push_back(hook);
}

void RunShutdownHooks() {
  for (auto h : Hooks()) h();
}

void SetExitCode(int code) {
  gExitCode = code;
}
int ExitCode() {
  return gExitCode;
}

void ExitProgram() {
  if (gExitCode != 0) {
    int code = gExitCode;
    if (gStop) gStop(code);
    RunShutdownHooks();
    std::exit(code);
  }
  if (gTerminate) {
    gTerminate();
    return;
  }
  RunShutdownHooks();
  std::exit(0);
}

void StopProgram() {
  gExitCode = 1;
  if (gStop) gStop(1);
  RunShutdownHooks();
  std::exit(1);
}

void ResetMessageState() {
  gPending = 0;
  gParams = MessageParams{};
  gExitCode = 0;
}

}  // namespace sovir
