// Answers to the questions a run asks without a user: value requests
// answered from a file of "CODE=VALUE" lines (svdb eval, table, allowance
// and plan recompute), every other box going to the console.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dialogs.h"

namespace sovir::svdb {

// Value requests are answered from `answers`; a code with none is declined.
// An answer is the text the value dialog would give: a size as "25H7" or
// with its deviations, "40 0.1 -0.2" (foundation/dialogs.h).
// Every request is remembered in `asked`. A list choice takes
// `listChoice` when set (a row the list does not have declines), otherwise
// goes to the console.
class AnswerDialogs : public Dialogs {
 public:
  explicit AnswerDialogs(Dialogs& console) : console_(console) {}
  std::map<int64_t, std::string> answers;
  std::vector<int64_t> asked;
  std::optional<int> listChoice;

  void ErrorBox(const std::string& text) override { console_.ErrorBox(text); }
  void InfoBox(const std::string& text) override { console_.InfoBox(text); }
  Answer Ask(const std::string& text, bool withCancel) override {
    return console_.Ask(text, withCancel);
  }
  bool AskValue(const std::string& caption, int64_t code, const std::string& label, char type,
                std::string& text) override;
  std::optional<int> ChooseFromList(const std::string& caption,
                                    const std::vector<std::string>& columns,
                                    const std::vector<std::vector<std::string>>& rows,
                                    int initial) override;
  // The codes asked for without an answer, each once, in the order asked.
  std::vector<int64_t> Unanswered() const;

 private:
  Dialogs& console_;
};

// "CODE=VALUE" (VALUE UTF-8) into its parts, the value in CP1251; false when
// malformed.
bool SplitSetting(const std::string& s, uint16_t& code, std::string& value);

// Reads an --answers FILE ("CODE=VALUE" lines, "#" comments) into
// `answers`. An exit status when it cannot be used (1 unreadable, 2 a
// malformed line, named on standard error).
std::optional<int> ReadAnswersFile(const std::string& path,
                                   std::map<int64_t, std::string>& answers);

}  // namespace sovir::svdb
