#include "tools/svdb/answers.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "foundation/cp1251.h"
#include "foundation/values.h"
#include "tools/svdb/command.h"

namespace sovir::svdb {

bool AnswerDialogs::AskValue(const std::string&, int64_t code, const std::string&, char,
                             std::string& text) {
  asked.push_back(code);
  auto it = answers.find(code);
  if (it == answers.end()) return false;
  text = it->second;
  return true;
}

std::optional<int> AnswerDialogs::ChooseFromList(const std::string& caption,
                                                 const std::vector<std::string>& columns,
                                                 const std::vector<std::vector<std::string>>& rows,
                                                 int initial) {
  if (!listChoice) return console_.ChooseFromList(caption, columns, rows, initial);
  if (*listChoice < 0 || *listChoice >= static_cast<int>(rows.size())) return std::nullopt;
  return listChoice;
}

std::vector<int64_t> AnswerDialogs::Unanswered() const {
  std::vector<int64_t> codes;
  for (int64_t code : asked)
    if (!answers.count(code) && std::find(codes.begin(), codes.end(), code) == codes.end())
      codes.push_back(code);
  return codes;
}

bool SplitSetting(const std::string& s, uint16_t& code, std::string& value) {
  size_t eq = s.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  int32_t c = 0;
  if (!ParseInteger(s.substr(0, eq), c) || c < 1 || c > 65535) return false;
  code = static_cast<uint16_t>(c);
  value = Utf8ToCp1251(s.substr(eq + 1));
  return true;
}

std::optional<int> ReadAnswersFile(const std::string& path,
                                   std::map<int64_t, std::string>& answers) {
  std::string text;
  if (!ReadInputFile(path, text)) return 1;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    uint16_t code = 0;
    std::string value;
    if (!SplitSetting(line, code, value)) {
      std::cerr << "svdb: " << path << ":" << n << ": expected CODE=VALUE\n";
      return 2;
    }
    answers[code] = value;
  }
  return std::nullopt;
}

}  // namespace sovir::svdb
