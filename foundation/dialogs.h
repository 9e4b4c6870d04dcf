// The core's way of talking to the user. Core code never shows a window: it
// calls the current Dialogs object. The Qt programs install one built on real
// message boxes; svdb installs ConsoleDialogs; tests install ScriptedDialogs
// and read back what was shown.
//
// All texts passed here are CP1251 byte strings, already expanded.
// Not thread-safe: used by one thread at a time, like the rest of the core.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace sovir {

enum class Answer { Yes, No, Cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Error box: error icon, OK button.
  virtual void ErrorBox(const std::string& text) = 0;
  // Information box with an OK button.
  virtual void InfoBox(const std::string& text) = 0;
  // Confirmation box; `text` already ends with "?". With `withCancel` the
  // answer may be Cancel, otherwise only Yes or No.
  virtual Answer Ask(const std::string& text, bool withCancel) = 0;
  // Input of one value: `caption` says what is asked (for a concept's value
  // message 3009, or the caller's ValueCaption), `code` is its number (the
  // concept's code), `label` names it ("(code) name"), `type` is the value's
  // letter (C I K R O). `text` comes in as the current value (blank for
  // none). True with the entered text; false when the user cancels or aborts.
  // A size (O) is answered as "25H7" or with its deviations in millimetres
  // after blanks, upper then lower ("10P9 -0.015 -0.051", "40 0.1 0";
  // SizeValueFromText reads both). The default has no way to ask and
  // returns false.
  virtual bool AskValue(const std::string& caption, int64_t code, const std::string& label,
                        char type, std::string& text);
  // A Yes/No question with a check box below the text (`checkLabel`) that
  // starts as `checked` and tells its state after the answer. The default
  // asks without the box and leaves `checked` as it was.
  virtual Answer AskWithCheckBox(const std::string& text, const std::string& checkLabel,
                                 bool& checked);
  // A choice of one row from a list: `columns` are the column captions,
  // each row has a text per column (cells beyond the captions are not
  // shown), `initial` is the row current at first. The chosen row's index,
  // or nothing when the user cancels (always for an empty list). The
  // default has no way to ask and cancels.
  virtual std::optional<int> ChooseFromList(const std::string& caption,
                                            const std::vector<std::string>& columns,
                                            const std::vector<std::vector<std::string>>& rows,
                                            int initial);
};

// The caption of the concept value dialogs asked while a caller's
// computation runs (the blank mass formula asks under 3014): set for the
// object's lifetime, the previous one restored after it.
class ValueCaption {
 public:
  explicit ValueCaption(std::string caption);
  ~ValueCaption();
  ValueCaption(const ValueCaption&) = delete;
  ValueCaption& operator=(const ValueCaption&) = delete;
  // The caption set now, or `fallback` when none is.
  static std::string Current(const std::string& fallback);

 private:
  std::optional<std::string> previous_;
};

// The current implementation; never null (a ConsoleDialogs on stderr/stdin
// until a program installs its own). The caller keeps ownership.
Dialogs& CurrentDialogs();
void SetDialogs(Dialogs* dialogs);  // nullptr restores the default

// Scripted answers for tests: every box is recorded; questions take the next
// queued answer, or `defaultAnswer` when the queue is empty.
class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    enum Kind { Error, Info, Question, Input, Choice } kind;
    std::string text;  // a choice: its caption
  };
  std::vector<Shown> shown;
  std::deque<Answer> answers;
  // Answers of AskValue in order; an empty optional (or none left) cancels.
  std::deque<std::optional<std::string>> values;
  // Answers of ChooseFromList in order; an empty optional, none left or a
  // row the list does not have cancels.
  std::deque<std::optional<int>> choices;
  Answer defaultAnswer = Answer::No;
  // States the check box of AskWithCheckBox is left in, in order; none left:
  // as it started.
  std::deque<bool> checks;

  void ErrorBox(const std::string& text) override;
  void InfoBox(const std::string& text) override;
  Answer Ask(const std::string& text, bool withCancel) override;
  bool AskValue(const std::string& caption, int64_t code, const std::string& label, char type,
                std::string& text) override;
  Answer AskWithCheckBox(const std::string& text, const std::string& checkLabel,
                         bool& checked) override;
  std::optional<int> ChooseFromList(const std::string& caption,
                                    const std::vector<std::string>& columns,
                                    const std::vector<std::vector<std::string>>& rows,
                                    int initial) override;
};

// Console dialogs for the command-line tool: boxes go to `out` in UTF-8;
// questions read "y"/"n"/"c" from `in` when interactive, otherwise they take
// `defaultAnswer` (a tool run from a script never hangs on a question).
class ConsoleDialogs : public Dialogs {
 public:
  ConsoleDialogs(std::ostream& out, std::istream& in, bool interactive);
  Answer defaultAnswer = Answer::No;

  void ErrorBox(const std::string& text) override;
  void InfoBox(const std::string& text) override;
  Answer Ask(const std::string& text, bool withCancel) override;
  // Interactive: reads one line (an empty line cancels); otherwise false.
  bool AskValue(const std::string& caption, int64_t code, const std::string& label, char type,
                std::string& text) override;
  // The rows numbered from 1, cells separated by " | "; interactive: reads
  // a number (an empty line cancels, anything else asks again); otherwise
  // cancels.
  std::optional<int> ChooseFromList(const std::string& caption,
                                    const std::vector<std::string>& columns,
                                    const std::vector<std::vector<std::string>>& rows,
                                    int initial) override;

 private:
  std::ostream& out_;
  std::istream& in_;
  bool interactive_;
};

}  // namespace sovir
