/*
 * Routes every user prompt through one global Dialogs pointer. When that pointer is null, a
 * console dialog on stderr and stdin stands in; it is not interactive, so questions never wait for
 * input. ValueCaption keeps a stack of captions: each object saves the one before it and puts it
 * back when destroyed. The base class gives AskValue, AskWithCheckBox and ChooseFromList fallbacks
 * that cancel or drop the box. ScriptedDialogs records each box and takes its answers from queues,
 * one entry per call. ConsoleDialogs prints in UTF-8 and reads lines only when it is interactive.
 */
#include "foundation/dialogs.h"

#include <iomanip>
#include <iostream>
#include <utility>

#include "foundation/cp1251.h"
#include "foundation/values.h"

namespace sovir {
namespace {

// Created on first use. With interactive set to false it answers with defaultAnswer and never
// reads std::cin.
Dialogs& DefaultDialogs() {
  static ConsoleDialogs console(std::cerr, std::cin, false);
  return console;
}

// Only SetDialogs sets this pointer and nothing here frees it, so the installed object must
// outlive its use.
Dialogs* gDialogs = nullptr;
std::optional<std::string> gValueCaption;

}  // namespace

// Nesting unwinds in reverse order: with an outer A and an inner B, destroying B brings A back and
// destroying A leaves no caption. Objects must therefore be destroyed in reverse order of
// creation.
ValueCaption::ValueCaption(std::string caption) : previous_(std::move(gValueCaption)) {
  gValueCaption = std::move(caption);
}
ValueCaption::~ValueCaption() {
  gValueCaption = std::move(previous_);
}
std::string ValueCaption::Current(const std::string& fallback) {
  return gValueCaption ? *gValueCaption : fallback;
}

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

std::optional<int> Dialogs::ChooseFromList(const std::string&, const std::vector<std::string>&,
                                           const std::vector<std::vector<std::string>>&, int) {
  return std::nullopt;
}

void ScriptedDialogs::ErrorBox(const std::string& text) {
  shown.push_back({Shown::Error, text});
}
void ScriptedDialogs::InfoBox(const std::string& text) {
  shown.push_back({Shown::Info, text});
}

// The question is recorded even when no answer is queued. A queued Cancel turns into No when
// Cancel is not allowed, so a test always gets a legal answer.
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

// Ask records the text as a Question, and checkLabel is not recorded. A check state is taken from
// the queue only after the answer.
Answer ScriptedDialogs::AskWithCheckBox(const std::string& text, const std::string&,
                                        bool& checked) {
  Answer a = Ask(text, false);
  if (!checks.empty()) {
    checked = checks.front();
    checks.pop_front();
  }
  return a;
}

// The queue entry is used up even when it is an empty optional, which cancels.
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

std::optional<int> ScriptedDialogs::ChooseFromList(
    const std::string& caption, const std::vector<std::string>&,
    const std::vector<std::vector<std::string>>& rows, int) {
  shown.push_back({Shown::Choice, caption});
  if (choices.empty()) return std::nullopt;
  std::optional<int> row = choices.front();
  choices.pop_front();
  // A row outside the list also cancels but still uses up its entry. For example, a queued 5
  // against three rows gives nullopt.
  if (row && (*row < 0 || *row >= static_cast<int>(rows.size()))) return std::nullopt;
  return row;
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
  // Texts arrive as CP1251 and are converted for the console.
  out_ << Cp1251ToUtf8(text) << (withCancel ? " [y/n/c] " : " [y/n] ");
  if (!interactive_) {
    // Echoes the chosen letter so that a transcript shows how the question was answered.
    Answer a = (!withCancel && defaultAnswer == Answer::Cancel) ? Answer::No : defaultAnswer;
    out_ << (a == Answer::Yes ? "y" : a == Answer::No ? "n" : "c") << std::endl;
    return a;
  }
  std::string line;
  while (std::getline(in_, line)) {
    // Only exact lines count: " y" or "yes" brings the prompt again.
    if (line == "y" || line == "Y" || line == "д") return Answer::Yes;
    if (line == "n" || line == "N" || line == "н") return Answer::No;
    if (withCancel && (line == "c" || line == "C")) return Answer::Cancel;
    out_ << (withCancel ? "[y/n/c] " : "[y/n] ");
  }
  // When input ends, the answer is Cancel or No, so a closed stdin cannot loop forever.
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
  // An empty line or end of input cancels. Other text is converted to CP1251, and any character it
  // cannot hold becomes '?'.
  if (!std::getline(in_, line) || line.empty()) return false;
  text = Utf8ToCp1251(line);
  return true;
}

std::optional<int> ConsoleDialogs::ChooseFromList(const std::string& caption,
                                                  const std::vector<std::string>& columns,
                                                  const std::vector<std::vector<std::string>>& rows,
                                                  int initial) {
  // Prints at most one cell per column caption and drops extra cells. The caption row is indented
  // six spaces to match the marker, the four-wide number and a blank on each row below.
  auto cells = [this, &columns](const std::vector<std::string>& texts) {
    for (size_t i = 0; i < columns.size() && i < texts.size(); ++i)
      out_ << (i ? " | " : "") << Cp1251ToUtf8(texts[i]);
    out_ << "\n";
  };
  out_ << Cp1251ToUtf8(caption) << "\n      ";
  cells(columns);
  const int count = static_cast<int>(rows.size());
  for (int i = 0; i < count; ++i) {
    // With initial 2, the third row starts "*   3 ".
    out_ << (i == initial ? '*' : ' ') << std::setw(4) << i + 1 << ' ';
    cells(rows[static_cast<size_t>(i)]);
  }
  // The list is printed first, so a run that is not interactive still shows it.
  if (count == 0 || !interactive_) {
    out_ << "(no choice)" << std::endl;
    return std::nullopt;
  }
  std::string answer;
  for (;;) {
    out_ << "[1-" << count << "]: " << std::flush;
    if (!std::getline(in_, answer) || answer.empty()) return std::nullopt;
    int32_t n = 0;
    // Rows are shown from 1 and returned from 0, so "3" returns 2. Blanks around the number are
    // trimmed first. A non-number or an out-of-range number asks again.
    if (ParseInteger(TrimBlanks(answer), n) && n >= 1 && n <= count) return n - 1;
  }
}

}  // namespace sovir
