#include "foundation/dialogs.h"

#include <iostream>

#include "foundation/cp1251.h"

namespace sovir {
namespace {

Dialogs& DefaultDialogs() {
  static ConsoleDialogs console(std::cerr, std::cin, false);
  return console;
}

Dialogs* gDialogs = nullptr;

}  // namespace

Dialogs& CurrentDialogs() {
  return gDialogs ? *gDialogs : DefaultDialogs();
}
void SetDialogs(Dialogs* dialogs) {
  gDialogs = dialogs;
}

Answer Dialogs::AskWithCheckBox(const std::string& text, const std::string&, bool&) {
  return Ask(text, false);
}

bool Dialogs::AskValue(const std::string&, int64_t, const std::string&, char, std::string&) {
  return false;
}

void ScriptedDialogs::ErrorBox(const std::string& text) {
  shown.push_back({Shown::Error, text});
}
void ScriptedDialogs::InfoBox(const std::string& text) {
  shown.push_back({Shown::Info, text});
}

Answer ScriptedDialogs::Ask(const std::string& text, bool withCancel) {
  shown.push_back({Shown::Question, text});
  Answer a = defaultAnswer;
  if (!answers.empty()) {
    a = answers.front();
    answers.pop_front();
  }
  if (!withCancel && a == Answer::Cancel) a = Answer::No;
  return a;
}

Answer ScriptedDialogs::AskWithCheckBox(const std::string& text, const std::string&,
                                        bool& checked) {
  Answer a = Ask(text, false);
  if (!checks.empty()) {
    checked = checks.front();
    checks.pop_front();
  }
  return a;
}

bool ScriptedDialogs::AskValue(const std::string& caption, int64_t, const std::string& label, char,
                               std::string& text) {
  shown.push_back({Shown::Input, caption + " " + label});
  if (values.empty()) return false;
  std::optional<std::string> v = values.front();
  values.pop_front();
  if (!v) return false;
  text = *v;
  return true;
}

ConsoleDialogs::ConsoleDialogs(std::ostream& out, std::istream& in, bool interactive)
    : out_(out), in_(in), interactive_(interactive) {}

void ConsoleDialogs::ErrorBox(const std::string& text) {
  out_ << "error: " << Cp1251ToUtf8(text) << std::endl;
}

void ConsoleDialogs::InfoBox(const std::string& text) {
  out_ << Cp1251ToUtf8(text) << std::endl;
}

Answer ConsoleDialogs::Ask(const std::string& text, bool withCancel) {
  out_ << Cp1251ToUtf8(text) << (withCancel ? " [y/n/c] " : " [y/n] ");
  if (!interactive_) {
    Answer a = (!withCancel && defaultAnswer == Answer::Cancel) ? Answer::No : defaultAnswer;
    out_ << (a == Answer::Yes ? "y" : a == Answer::No ? "n" : "c") << std::endl;
    return a;
  }
  std::string line;
  while (std::getline(in_, line)) {
    if (line == "y" || line == "Y" || line == "д") return Answer::Yes;
    if (line == "n" || line == "N" || line == "н") return Answer::No;
    if (withCancel && (line == "c" || line == "C")) return Answer::Cancel;
    out_ << (withCancel ? "[y/n/c] " : "[y/n] ");
  }
  return withCancel ? Answer::Cancel : Answer::No;
}

bool ConsoleDialogs::AskValue(const std::string& caption, int64_t, const std::string& label,
                              char type, std::string& text) {
  out_ << Cp1251ToUtf8(caption) << " " << Cp1251ToUtf8(label) << " [" << type << "]: ";
  if (!interactive_) {
    out_ << "(no answer)" << std::endl;
    return false;
  }
  std::string line;
  if (!std::getline(in_, line) || line.empty()) return false;
  text = Utf8ToCp1251(line);
  return true;
}

}  // namespace sovir
