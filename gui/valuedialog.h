// The concept value dialog (QtDialogs::AskValue), a TSovForm named
// "ValueInput" built per question:
//
// - the prompt ("valueLabel"): the concept's name while the session's
//   database is open, else the label the caller gave; a code the database
//   does not describe is reported with 1000 and nothing is asked;
// - the value field "VALUE": a TSovComboBox of the concept's value list
//   (entries as ReadValueList formats them), else a TSovEdit, validated by
//   ValueValidator and pre-filled with `text`, selected;
// - for a size (O) the deviation fields "HI" (3010) and "LO" (3011): typing
//   a nominal with a designation fills them from the tolerance table; typed
//   ones are checked by TDefValidator, and the lower must lie below the upper
//   (else a beep keeps the focus, unless it goes to "CANCEL");
// - the buttons "OK" and "CANCEL" (also Escape).
//
// The answer is what foundation/valueinput.h makes of the fields; cancelled
// or aborted (Ctrl+X) the dialog answers nothing. UI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace sovir {

bool RunValueDialog(const std::string& caption, int64_t code, const std::string& label, char type,
                    std::string& text);

}  // namespace sovir
