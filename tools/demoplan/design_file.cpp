#include "tools/demoplan/design_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/tolerance.h"
#include "foundation/values.h"
#include "plan/context.h"

namespace sovir::demoplan {
namespace {

class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  PartDesign Read() {
    std::ifstream in(path_);
    if (!in) throw Failure(path_ + ": cannot be read");
    std::string line;
    while (std::getline(in, line)) {
      ++number_;
      if (const size_t hash = line.find('#'); hash != std::string::npos && !InQuotes(line, hash))
        line.resize(hash);
      std::vector<std::string> words = Split(line);
      if (!words.empty()) Statement(words);
    }
    if (design_.name.empty()) Fail("no plan statement");
    if (inside_) Fail("a sub-operation is not closed");
    return design_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw Failure(path_ + ":" + std::to_string(number_) + ": " + what);
  }

  static bool InQuotes(const std::string& line, size_t at) {
    size_t quotes = 0;
    for (size_t i = 0; i < at; ++i) quotes += line[i] == '"';
    return quotes % 2 == 1;
  }

  // Words separated by blanks; a "..." part is taken whole, without quotes.
  std::vector<std::string> Split(const std::string& line) const {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
        any = true;
      } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
        if (any) words.push_back(word);
        word.clear();
        any = false;
      } else {
        word += c;
        any = true;
      }
    }
    if (quoted) Fail("a quote is not closed");
    if (any) words.push_back(word);
    return words;
  }

  static bool Integer(const std::string& s, int64_t& v) { return ParseInteger(s, v); }

  int64_t Key(const std::string& s) const {
    int64_t v = 0;
    if (!Integer(s, v) || v < 0) Fail("\"" + s + "\" is not a key");
    return v;
  }

  double Number(const std::string& s) const {
    NumberPayload n;
    if (s.empty() || ParseNumber(s, n) != 0) Fail("\"" + s + "\" is not a number");
    return NumberToReal(n);
  }

  // "25", "25h9", "270[0;-1.3]", "56H14[0.74;0]".
  Value Size(const std::string& s) const {
    const size_t open = s.find('[');
    if (open == std::string::npos) {
      Value v;
      if (SizeValueFromText(s, v) || ParseTypedValue(s, 'O', v)) return v;
      Fail("\"" + s + "\" is not a size the tolerance table knows");
    }
    const size_t semi = s.find(';', open), close = s.find(']', open);
    if (semi == std::string::npos || close != s.size() - 1 || semi > close)
      Fail("\"" + s + "\": deviations are written [upper;lower]");
    double nominal = 0;
    std::string designation;
    if (!SplitSize(s.substr(0, open), nominal, designation))
      Fail("\"" + s + "\" does not start with a number");
    const double upper = Number(s.substr(open + 1, semi - open - 1));
    const double lower = Number(s.substr(semi + 1, close - semi - 1));
    if (lower > upper) Fail("\"" + s + "\": the lower deviation is above the upper");
    return Value::Tolerance(RealToNumber(nominal), upper, lower, designation);
  }

  Entry Assignment(const std::string& word) const {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) Fail("\"" + word + "\" is not CODE=VALUE");
    const int64_t code = Key(word.substr(0, eq));
    if (code > 65535) Fail("no concept " + std::to_string(code));
    const std::string text = word.substr(eq + 1);
    ConceptDescription d;
    if (!DescribeConcept(static_cast<uint16_t>(code), d))
      Fail("the database has no concept " + std::to_string(code));
    Value v;
    bool ok = true;
    switch (d.type) {
      case 'O':
        v = Size(text);
        break;
      case 'C': {
        bool lossless = true;
        v = Value::Text(Utf8ToCp1251(text, &lossless));
        ok = lossless;
        break;
      }
      default:
        ok = ParseTypedValue(text, d.type, v);
    }
    if (!ok) Fail("\"" + text + "\" is no value of concept " + std::to_string(code));
    return {static_cast<uint16_t>(code), v};
  }

  std::vector<Entry> Assignments(const std::vector<std::string>& words, size_t from) const {
    std::vector<Entry> out;
    for (size_t i = from; i < words.size(); ++i) out.push_back(Assignment(words[i]));
    return out;
  }

  OperationDesign& CurrentOperation() {
    if (design_.operations.empty()) Fail("a transition before the first operation");
    return design_.operations.back();
  }

  void Statement(const std::vector<std::string>& w) {
    const std::string& k = w[0];
    if (k == "plan") {
      if (w.size() != 2 || !design_.name.empty()) Fail("plan NAME, once");
      design_.name = w[1];
    } else if (k == "title") {
      for (const Entry& e : Assignments(w, 1)) {
        if (e.code == 2006)
          design_.designation = Cp1251ToUtf8(AsText(e.value));
        else if (e.code == 2007)
          design_.partName = Cp1251ToUtf8(AsText(e.value));
        else
          design_.titleData.push_back(e);
      }
    } else if (k == "material") {
      if (w.size() < 2) Fail("material KEY [ANSWER ...]");
      design_.material = Key(w[1]);
      design_.markerAnswers.assign(w.begin() + 2, w.end());
    } else if (k == "part") {
      for (const Entry& e : Assignments(w, 1)) design_.partData.push_back(e);
    } else if (k == "operation") {
      if (w.size() < 2) Fail("operation CODE");
      if (inside_) Fail("an operation inside a sub-operation");
      OperationDesign op;
      op.code = static_cast<int32_t>(Key(w[1]));
      for (const Entry& e : Assignments(w, 2)) {
        if (e.code == 82)
          op.grade = AsInteger(e.value);
        else if (e.code == 2048)
          op.coolant = Cp1251ToUtf8(AsText(e.value));
        else
          Fail("an operation takes 82 and 2048, not " + std::to_string(e.code));
      }
      design_.operations.push_back(op);
    } else if (k == "begin" || k == "end") {
      if (w.size() != 1) Fail(k + " stands alone");
      const bool begin = k == "begin";
      if (begin == inside_) Fail("sub-operation markers out of order");
      inside_ = begin;
      CurrentOperation().transitions.push_back(
          {.key = begin ? kSubOperationBegin : kSubOperationEnd});
    } else if (k == "kits") {
      for (size_t i = 1; i < w.size(); ++i) {
        const int64_t row = Key(w[i]);
        if (row < 1 || row > 1000) Fail("a kit menu row counts from 1");
        design_.kitAnswers.push_back(static_cast<int>(row));
      }
    } else if (k == "transition") {
      Transition(w);
    } else {
      Fail("unknown statement \"" + k + "\"");
    }
  }

  void Transition(const std::vector<std::string>& w) {
    if (w.size() < 2) Fail("transition KEY");
    OperationDesign& op = CurrentOperation();
    TransitionDesign t;
    t.key = Key(w[1]);
    for (size_t i = 2; i < w.size(); ++i) {
      const std::string& word = w[i];
      if (word.rfind("feed=", 0) == 0) {
        t.feedSeries = static_cast<uint16_t>(Key(word.substr(5)));
        if (t.feedSeries < 930 || t.feedSeries > 936) Fail("the feed kinds are 930 to 936");
      } else if (word.rfind("hand=", 0) == 0) {
        std::vector<std::string> parts;
        std::stringstream ss(word.substr(5));
        for (std::string p; std::getline(ss, p, '/');) parts.push_back(p);
        if (parts.size() != 4) Fail("hand=depth/passes/feed/speed");
        t.hand = HandRegime{.depth = Number(parts[0]),
                            .passes = static_cast<int32_t>(Key(parts[1])),
                            .feed = Number(parts[2]),
                            .speed = Number(parts[3])};
      } else {
        const Entry e = Assignment(word);
        if (e.code == 290)
          t.toolPosition = AsInteger(e.value);
        else
          t.values.push_back(e);
      }
    }
    op.transitions.push_back(t);
  }

  std::string path_;
  int number_ = 0;
  bool inside_ = false;
  PartDesign design_;
};

}  // namespace

PartDesign ReadDesignFile(const std::string& path) {
  return Reader(path).Read();
}

}  // namespace sovir::demoplan
