#include "documents/core/textbreak.h"

namespace sovir::documents {
namespace {

constexpr char kLetterKa = '\xCA';  // К
constexpr char kLetterA = '\xC0';   // А

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool BreaksBefore(char c) {
  return c == '!' || c == '(' || c == ',' || c == '-';
}

size_t Digits(std::string_view t, size_t at) {
  size_t n = 0;
  while (at + n < t.size() && IsDigit(t[at + n])) ++n;
  return n;
}

// Length of the reference "(d[,d...][-]Ld" at `at`, 0 when there is none.
size_t ReferenceAt(std::string_view t, size_t at) {
  if (t[at] != '(') return 0;
  size_t i = at + 1, n = Digits(t, i);
  if (n == 0) return 0;
  i += n;
  while (i < t.size() && t[i] == ',' && (n = Digits(t, i + 1)) > 0) i += 1 + n;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size() || (t[i] != kLetterKa && t[i] != kLetterA)) return 0;
  n = Digits(t, i + 1);
  return n == 0 ? 0 : i + 1 + n - at;
}

struct Word {
  std::string text;
  bool afterBlank = false;
};

std::vector<Word> Words(std::string_view t) {
  std::vector<Word> words;
  Word current;
  bool blank = false;
  auto finish = [&] {
    if (!current.text.empty()) words.push_back(std::move(current));
    current = Word{};
  };
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (c == ' ') {
      finish();
      blank = true;
      ++i;
      continue;
    }
    if (BreaksBefore(c) || current.text.empty()) {
      finish();
      current.afterBlank = blank;
      blank = false;
      if (size_t n = ReferenceAt(t, i)) {
        current.text.assign(t.substr(i, n));
        i += n;
        continue;
      }
    }
    current.text += c;
    ++i;
  }
  finish();
  return words;
}

}  // namespace

std::vector<std::string> BreakText(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  std::string line;
  for (const Word& w : Words(text)) {
    const size_t joined = line.size() + (w.afterBlank ? 1 : 0) + w.text.size();
    if (!line.empty() && joined <= width) {
      if (w.afterBlank) line += ' ';
      line += w.text;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    std::string_view rest = w.text;
    while (rest.size() > width) {
      lines.emplace_back(rest.substr(0, width));
      rest.remove_prefix(width);
    }
    line.assign(rest);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace sovir::documents
