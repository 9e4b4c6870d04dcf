// The integrator's logic without its window: the fields of the main window
// and how they go to and from the current profile, the plan's options and
// part, and the workstation's argument vector. Adding, deleting and
// choosing profiles is the profile store's (foundation/profile.h).
//
// Texts are CP1251 as in the profile store; paths in the profile are CP1251
// texts too and are converted to native names only where a file is opened.
// Not thread-safe, like the rest of the core.
#pragma once

#include <string>
#include <vector>

namespace sovir {

// What the main window shows of the current profile.
struct IntegratorFields {
  std::string dbPath;  // "База данных:"
  std::string tpPath;  // "Технологический процесс:" (folder + name, no extension)
  bool tools = true;           // "Выбор инструмента"
  bool norming = true;         // "Нормирование"
  bool regimes = true;         // "Режимы обработки"
  bool concretization = true;  // "Автоконкретизация"
  std::string partText;  // "Обозначение и наименование детали:" (read only)
  std::string planFolder;  // the chosen plan, remembered (native, ends with '/')
  std::string planName;
};

// Loads the current profile into the fields: DBPath and TPPath (a missing
// value is written from the field's text), then either the plan's options
// and part (a plan path is set) or the four flags (created true when
// missing). A plan file with a wrong header is reported (1101).
void LoadCurrentProfile(IntegratorFields& fields);
// Writes DBPath, TPPath and the four flags into the current profile.
void SaveCurrentProfile(const IntegratorFields& fields);
// The plan field was left or a plan was chosen: expands the text to a full
// path, splits it, reads the plan's options and part into the fields and
// writes TPPath.
void SetPlanPath(IntegratorFields& fields, const std::string& text);

// The workstation's arguments (after the program name): none without a
// chosen plan; else "--", folder, name, "/T", "/N", "/R", "/C", each switch
// with "-" when its option is off. Passed as a vector: no shell ever sees
// them, and "--" keeps a plan named like an option from being one.
std::vector<std::string> WorkstationArguments(const IntegratorFields& fields);

}  // namespace sovir
