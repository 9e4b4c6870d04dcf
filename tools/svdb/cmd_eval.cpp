// svdb eval, table, allowance: run a program, a formula, a common table or an
// allowance table of a database over a concept context built from the
// command line, as the workstation would, and print what came out.
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commontables.h"
#include "engine/computer.h"
#include "engine/concretize.h"
#include "engine/equipment.h"
#include "engine/language.h"
#include "engine/norms.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/values.h"
#include "plan/concept_validator.h"
#include "plan/context.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concepts.h"
#include "refdb/lookups.h"
#include "tools/svdb/answers.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

// Levels of the frames the context is built with, bottom to top: the base
// frame, the part's common data, and one frame per plan line kind, so that a
// value given on the command line lands in its concept's home frame.
constexpr uint8_t kEvalLevels[] = {kBaseLevel, 10, 11, 20, 30, 40, 50, 70};

std::string ValueText(const Value& v) {
  return Cp1251ToUtf8(ConstantText(v, kTypeI | kTypeK | kTypeO | kTypeR));
}

class Evaluation {
 public:
  std::vector<std::string> protocol;
  std::vector<std::pair<uint16_t, Value>> assigned;

  // Opens the database, builds the context, stores the --set values and
  // reads the answers file. Returns an exit status when it cannot go on.
  std::optional<int> Prepare(const Args& a, size_t positionalCount, const char* usage) {
    if (a.positional.size() != positionalCount) return Usage(usage);
    if (std::string file = a.Option("--answers"); !file.empty())
      if (auto rc = ReadAnswersFile(file, dialogs_.answers)) return rc;
    std::vector<std::pair<uint16_t, std::string>> sets;
    if (auto it = a.options.find("--set"); it != a.options.end()) {
      for (const std::string& s : it->second) {
        uint16_t code = 0;
        std::string value;
        if (!SplitSetting(s, code, value)) return Usage("--set takes CODE=VALUE, not '" + s + "'");
        sets.emplace_back(code, value);
      }
    }
    app_ = DesignApp();
    if (app_) {
      previousEcho_ = app_->echo;
      app_->echo = [this](const std::string& line) { protocol.push_back(Cp1251ToUtf8(line)); };
    }
    OpenSessionDatabase(a.positional[1]);
    if (ErrorPending()) return ReportPending("cannot open the database " + a.positional[1]);
    for (uint8_t level : kEvalLevels) PushContext(level, nullptr);
    for (auto& [code, text] : sets) {
      ConceptDescription d;
      if (!DescribeConcept(code, d)) return ReportPending("no description of concept");
      // Russian users type a decimal comma: 50,5 is 50.5.
      if ((d.type == 'R' || d.type == 'O') && text.find('.') == std::string::npos &&
          std::count(text.begin(), text.end(), ',') == 1)
        text[text.find(',')] = '.';
      Value v;
      if (!ParseTypedValue(text, d.type, v))
        return Usage("--set " + std::to_string(code) + ": '" + Cp1251ToUtf8(text) +
                     "' is not a value of type " + std::string(1, d.type));
      // The limits and the value list of the concept, as the value dialog
      // checks them: a value the workstation would refuse is refused here.
      std::unique_ptr<TValidator> check = ValidatorForConcept(code);
      if (ErrorPending()) return ReportPending("cannot read the description of concept");
      if (check && !check->IsValid(text))
        return Usage("--set " + std::to_string(code) + ": '" + Cp1251ToUtf8(text) +
                     "' is outside the limits or the value list of concept " +
                     std::to_string(code) + " (" +
                     Cp1251ToUtf8(ConceptName(Session().tables.consept, code)) + ")");
      StoreConcept(code, v);
    }
    SetDialogs(&dialogs_);
    protocol.clear();
    return std::nullopt;
  }

  ~Evaluation() {
    SetDialogs(&previousDialogs_);
    ResetContexts();
    if (app_) app_->echo = previousEcho_;
  }

  // Prints the outcome: `result`, then `extra` fields, the values assigned,
  // the values asked for and the protocol lines.
  // The exit status is 1 when `failed`, when the design protocol got an
  // error line, or when a value asked for had no answer (every such code is
  // named, with how to give it).
  int Print(const Args& a, const std::string& what, int64_t number, int result, bool failed,
            const std::vector<std::pair<std::string, std::string>>& extra) {
    const std::vector<int64_t> unanswered = dialogs_.Unanswered();
    if (!unanswered.empty()) {
      failed = true;
      std::cerr << "svdb: no value for concept";
      for (int64_t code : unanswered) std::cerr << " " << code;
      std::cerr << "; give " << (unanswered.size() > 1 ? "them" : "it")
                << " with --set CODE=VALUE or in an --answers FILE\n";
    }
    // An error line of the design protocol ("0003: *1043* ...") fails too.
    for (const std::string& line : protocol)
      if (line.size() > 12 && line[6] == '*' && line[11] == '*') failed = true;
    const int status = failed ? 1 : 0;
    auto name = [](uint16_t code) {
      return Cp1251ToUtf8(ConceptName(Session().tables.consept, code));
    };
    if (a.Json()) {
      JsonWriter j(std::cout);
      j.BeginObject();
      j.Key(what).Int(number);
      j.Key("result").Int(result);
      for (auto& [k, v] : extra) j.Key(k).String(v);
      j.Key("assigned").BeginArray();
      for (auto& [code, v] : assigned) {
        j.BeginObject().Key("code").Int(code).Key("name").String(name(code));
        j.Key("value").String(ValueText(v)).EndObject();
      }
      j.EndArray();
      j.Key("asked").BeginArray();
      for (int64_t code : dialogs_.asked) {
        j.BeginObject().Key("code").Int(code);
        j.Key("answered").Bool(dialogs_.answers.count(code) > 0).EndObject();
      }
      j.EndArray();
      j.Key("protocol").BeginArray();
      for (const std::string& line : protocol) j.String(line);
      j.EndArray();
      j.EndObject();
      std::cout << "\n";
      return status;
    }
    std::cout << what << " " << number << "\nresult: " << result << "\n";
    for (auto& [k, v] : extra) std::cout << k << ": " << v << "\n";
    for (auto& [code, v] : assigned)
      std::cout << "assigned: (" << code << ") " << name(code) << " = " << ValueText(v) << "\n";
    for (int64_t code : dialogs_.asked)
      std::cout << "asked: (" << code << ")" << (dialogs_.answers.count(code) ? "" : " no answer")
                << "\n";
    for (const std::string& line : protocol) std::cout << "protocol: " << line << "\n";
    return status;
  }

 private:
  Dialogs& previousDialogs_ = CurrentDialogs();
  AnswerDialogs dialogs_{previousDialogs_};
  TSovirApp* app_ = nullptr;
  std::function<void(const std::string&)> previousEcho_;
};

// A computer that remembers what its runs assign, as stored (converted to
// the concept's type and cut to its length).
class RecordingComputer : public TComputer {
 public:
  explicit RecordingComputer(Evaluation& e) : e_(e) {}
  void Assign(uint16_t code, const Value& v) override {
    TComputer::Assign(code, v);
    e_.assigned.emplace_back(code, FindInContexts(code).value_or(v));
  }

 private:
  Evaluation& e_;
};

// The model's characteristics in the equipment's frame, as the equipment
// selection writes them: its series designators fit the feed and the speed.
std::optional<int> LoadMachine(const std::string& given) {
  int64_t model = 0;
  if (!ParseInteger(given, model)) return Usage("--machine takes a model's key (OBMOD)");
  EquipmentTables tables;
  std::optional<ObmodRecord> r = ReadModel(Session().tables.obmod, model);
  if (!r) {
    if (ErrorPending()) return ReportPending("cannot read the model " + given);
    std::cerr << "svdb: OBMOD has no model " << model << "\n";
    return 1;
  }
  for (const CharacteristicEntry& c : r->characteristics)
    StoreConceptAt(c.conceptCode, c.value, kEquipmentKind);
  return std::nullopt;
}

int CmdEval(const Args& a) {
  Evaluation e;
  if (auto rc = e.Prepare(a, 3, "eval needs DBDIR KEY")) return *rc;
  int64_t key = 0;
  if (!ParseInteger(a.positional[2], key)) return Usage("KEY must be a signed 64-bit integer");
  if (std::string machine = a.Option("--machine"); !machine.empty())
    if (auto rc = LoadMachine(machine)) return *rc;
  if (KindOfKey(key) == ProgramKind::Formula) {
    if (key < 1 || key > 65535) return Usage("a formula key is 1 to 65535");
    Value v = Value::EmptyTolerance();
    SubstitutionList none;
    int r = EvaluateFormula(static_cast<int32_t>(key), v, none);
    return e.Print(a, "formula", key, r, r != 0, {{"value", ValueText(v)}});
  }
  // Each kind runs with the computer the workstation gives it: a regime
  // program follows ПЕРЕХОД and fits S and n, a norm program adds from tables.
  auto record = [&e](uint16_t code) {
    e.assigned.emplace_back(code, FindInContexts(code).value_or(Value()));
  };
  int r = 0;
  uint64_t instructions = 0;
  if (KindOfKey(key) == ProgramKind::CuttingRegime) {
    ClearFeedKindChoice();
    TRegComputer c(0);
    c.observer = record;
    r = RunRegimeProgram(c, key);
    instructions = c.InstructionCount();
  } else if (KindOfKey(key) == ProgramKind::TimeNorm) {
    TNormComputer c;
    c.observer = record;
    r = c.Run(key);
    instructions = c.InstructionCount();
  } else {
    RecordingComputer c(e);
    r = c.Run(key);
    instructions = c.InstructionCount();
  }
  // 0 is a condition that does not hold, an answer like 1; below 0 the
  // program is missing, damaged or was stopped.
  return e.Print(a, "program", key, r, r < 0, {{"instructions", std::to_string(instructions)}});
}

int TableNumberArg(const Args& a, int32_t& n) {
  int64_t v = 0;
  if (!ParseInteger(a.positional[2], v) || v < 1 || v > 65535)
    return Usage("N must be a table number, 1 to 65535");
  n = static_cast<int32_t>(v);
  return 0;
}

// Which record and cell gave a table's value: the row's key, the cell's
// position in it (from 1), and whether the value was interpolated.
void AddTrace(const TableLookupTrace& t, std::vector<std::pair<std::string, std::string>>& extra) {
  if (t.rowKey == 0) return;
  extra.emplace_back("row", std::to_string(t.rowKey));
  extra.emplace_back("cell", std::to_string(t.cell));
  if (t.interpolated) extra.emplace_back("interpolated", "yes");
}

int CmdTable(const Args& a) {
  Evaluation e;
  if (auto rc = e.Prepare(a, 3, "table needs DBDIR N")) return *rc;
  int32_t n = 0;
  if (int rc = TableNumberArg(a, n)) return rc;
  double value = 0;
  SubstitutionList none;
  TableLookupTrace trace;
  int r = EvaluateCommonTable(n, value, none, &trace);
  std::vector<std::pair<std::string, std::string>> extra = {
      {"value", ValueText(Value::Real(value))}, {"class", std::to_string(TableClass(n))}};
  AddTrace(trace, extra);
  return e.Print(a, "table", n, r, r != 0, extra);
}

int CmdAllowance(const Args& a) {
  Evaluation e;
  if (auto rc = e.Prepare(a, 3, "allowance needs DBDIR N")) return *rc;
  int32_t n = 0;
  if (int rc = TableNumberArg(a, n)) return rc;
  Value v = Value::EmptyTolerance();
  TableLookupTrace trace;
  int r = LookUpAllowance(n, v, &trace);
  std::vector<std::pair<std::string, std::string>> extra = {{"value", ValueText(v)}};
  AddTrace(trace, extra);
  // 7 without an error line is a size beyond the table, which the
  // workstation then asks for: an answer, not a failure.
  return e.Print(a, "allowance", n, r, r == 2, extra);
}

int CmdConcretize(const Args& a) {
  Evaluation e;
  if (auto rc = e.Prepare(a, 3, "concretize needs DBDIR TEXT")) return *rc;
  std::string text = Utf8ToCp1251(a.positional[2]);
  int markers = 0;
  for (const TextMarker& m : FindMarkers(text)) markers += m.kind == TokenKind::Value;
  const int r = FillValueMarkers(text, true);
  return e.Print(a, "markers", markers, r, r != 1, {{"text", Cp1251ToUtf8(text)}});
}

}  // namespace

SVDB_COMMAND("eval", CmdEval,
             "svdb eval DBDIR KEY [--set CODE=VALUE ...] [--machine MODEL] [--answers FILE]\n"
             "          [--json]\n"
             "    Runs program KEY of CODES (a formula when KEY is below 80000000) over a\n"
             "    concept context holding the --set values (each in its concept's home\n"
             "    level), with the computer of its kind: a cutting-regime program\n"
             "    (300000000 on) follows ПЕРЕХОД, fits S and n to the series and\n"
             "    evaluates the cutting speed's formula last; a time-norm program\n"
             "    (400000000 on) adds from common tables. --machine puts the\n"
             "    characteristics of equipment model MODEL (OBMOD) into the context, so\n"
             "    that S and n are fitted to its series. Values the program asks for\n"
             "    are taken from FILE (CODE=VALUE lines, UTF-8) or declined. Prints the\n"
             "    result code, every value assigned, the values asked for and the\n"
             "    design protocol lines.\n");
SVDB_COMMAND("table", CmdTable,
             "svdb table DBDIR N [--set CODE=VALUE ...] [--answers FILE] [--json]\n"
             "    Looks up common table N (COMMTAB) as the workstation does; prints the\n"
             "    result code, the value, the table's class, the row (its key) and the\n"
             "    cell (its position in the row, from 1) that gave the value, whether it\n"
             "    was interpolated, and the protocol lines.\n");
SVDB_COMMAND("allowance", CmdAllowance,
             "svdb allowance DBDIR N [--set CODE=VALUE ...] [--answers FILE] [--json]\n"
             "    Looks up allowance table N (PRTAB); prints the result code (1 found,\n"
             "    2 a selecting value missing, 7 not found), the allowance with its\n"
             "    tolerance, the row and cell it was taken from, and the protocol lines.\n");
SVDB_COMMAND("concretize", CmdConcretize,
             "svdb concretize DBDIR TEXT [--set CODE=VALUE ...] [--answers FILE] [--json]\n"
             "    Fills the value markers of TEXT (a transition's template, UTF-8) as\n"
             "    the workstation's concretization does: base concepts, allowance\n"
             "    tables, formulas, added concepts. Prints the number of value markers,\n"
             "    the result code (1 all computed, 2 a value declined, 7 \"???\" left),\n"
             "    the text and the protocol lines.\n");

}  // namespace sovir::svdb
