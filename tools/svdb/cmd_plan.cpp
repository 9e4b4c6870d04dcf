// svdb plan dump, show and recompute: a plan file (and its part model) as
// JSON block by block, as the main editor shows it, and the automatic runs
// over it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_messages.h"
#include "engine/equipment.h"
#include "engine/language.h"
#include "engine/norms.h"
#include "engine/program_text.h"
#include "engine/regimes.h"
#include "engine/toolselect.h"
#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/progress.h"
#include "foundation/table.h"
#include "foundation/values.h"
#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"
#include "resources/catalogues.h"
#include "tools/svdb/answers.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"
#include "workstation/core/displaylines.h"
#include "workstation/core/mainedit_model.h"

namespace sovir::svdb {
namespace {

namespace fs = std::filesystem;

const char* LineName(uint8_t kind) {
  switch (kind) {
    case kOptionsKind:
      return "options";
    case kSurfaceKind:
      return "surface";
    case kPartDataKind:
      return "part data";
    case kTitleKind:
      return "title data";
    case kOperationKind:
      return "operation";
    case kEquipmentKind:
      return "operation equipment";
    case kTransitionKind:
      return "transition";
    case kSubOperationBeginKind:
      return "sub-operation begin";
    case kSubOperationEndKind:
      return "sub-operation end";
    case kToolKind:
      return "tool";
    case kKitEntryKind:
      return "kit card entry";
    case kRegimeKind:
      return "cutting regimes";
    default:
      return "unknown";
  }
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const fs::path& p) {
  std::string text;
  if (!ReadInputFile(p.string(), text)) return std::nullopt;
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The plan file of PLANDIR: the folder F/N.KM3 (its N.KTP) or the file itself.
bool FindPlanFile(const std::string& arg, fs::path& ktp, fs::path& det) {
  fs::path p(arg);
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    std::string folder, name;
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (!SplitPlanPath(text, folder, name)) return false;
    ktp = p / (name + ".KTP");
    det = p / (name + ".DET");
    return true;
  }
  ktp = p;
  det = p;
  det.replace_extension(".DET");
  return true;
}

class Dumper {
 public:
  Dumper(JsonWriter& j, TableHandle* consept) : j_(j), consept_(consept) {}

  void Blocks(const std::vector<FileBlock>& blocks) {
    j_.Key("blocks").BeginArray();
    for (const FileBlock& b : blocks) {
      j_.BeginObject();
      j_.Key("position").Int(b.position);
      j_.Key("kind").Int(b.block.Kind());
      j_.Key("line").String(LineName(b.block.Kind()));
      j_.Key("length").Int(b.block.Length());
      if (!b.entriesWhole) j_.Key("damaged_entries").Bool(true);
      j_.Key("entries").BeginArray();
      // The options block holds option numbers, not concepts.
      bool named = b.block.Kind() != kOptionsKind;
      for (auto e = NextEntry(b.block, nullptr); e; e = NextEntry(b.block, &*e)) Entry(*e, named);
      j_.EndArray();
      j_.EndObject();
    }
    j_.EndArray();
  }

 private:
  void Entry(const BlockEntry& e, bool named) {
    j_.BeginObject();
    j_.Key("code").Int(e.code);
    if (consept_ && named) j_.Key("name").String(Cp1251ToUtf8(ConceptName(*consept_, e.code)));
    j_.Key("type").String(std::string(1, e.value.Letter()));
    if (e.value.Letter() == 'C')
      j_.Key("value").String(Cp1251ToUtf8(e.value.TextPart()));
    else
      j_.Key("value").String(
          Cp1251ToUtf8(ConstantText(e.value, kTypeI | kTypeK | kTypeO | kTypeR)));
    j_.EndObject();
  }

  JsonWriter& j_;
  TableHandle* consept_;
};

// The text of a display line without the list control's markup (a set
// tool's "&1" ... "&").
std::string WithoutMarkup(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '1') ++i;
  }
  return out;
}

// A copy of a plan (its .KTP and, when there, its .DET) as plan "P" in a
// temporary folder of its own, removed with the object: a look at a plan
// must neither lock it nor write its design protocol.
class PlanCopy {
 public:
  ~PlanCopy() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  // False (said on standard error) when the plan cannot be read or copied.
  bool Make(const fs::path& ktp, const fs::path& det) {
    auto bytes = ReadFileBytes(ktp);
    if (!bytes) return false;
    std::optional<std::vector<uint8_t>> model;
    std::error_code ec;
    if (fs::exists(det, ec)) {
      model = ReadFileBytes(det);
      if (!model) return false;
    }
    databaseType_ = bytes->size() >= 6 ? GetU16(bytes->data() + 4) : 0;
    std::string templ = WithSlash(TempFolder()) + "sovir-plan-XXXXXX";
    if (!::mkdtemp(templ.data())) {
      std::cerr << "svdb: cannot make a temporary folder in " << TempFolder() << "\n";
      return false;
    }
    dir_ = templ;
    folder_ = templ + "/";
    fs::create_directories(PlanFolder(folder_, "P"), ec);
    auto write = [](const std::string& path, const std::vector<uint8_t>& b) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
      return static_cast<bool>(out);
    };
    if (!write(PlanFilePath(folder_, "P", ".KTP"), *bytes) ||
        (model && !write(PlanFilePath(folder_, "P", ".DET"), *model))) {
      std::cerr << "svdb: cannot copy the plan to " << templ << "\n";
      return false;
    }
    return true;
  }
  const std::string& Folder() const { return folder_; }
  uint16_t DatabaseType() const { return databaseType_; }

 private:
  std::string dir_, folder_;
  uint16_t databaseType_ = 0;
};

// svdb plan show: the plan as the main editor shows it, from a copy.
int PlanShow(const Args& a) {
  if (a.positional.size() != 3) return Usage("plan show needs PLANDIR");
  int width = 60;
  if (a.Flag("--width")) {
    int32_t w = 0;
    if (!ParseInteger(a.Option("--width"), w) || w < 10 || w > 250)
      return Usage("--width takes 10 to 250 characters");
    width = w;
  }
  fs::path ktp, det;
  if (!FindPlanFile(a.positional[2], ktp, det)) return Usage("PLANDIR names no plan");
  PlanCopy copy;
  if (!copy.Make(ktp, det)) return 1;
  const std::string& folder = copy.Folder();
  // The headers over the text column are the workstation's texts.
  if (!SovirApp()->Catalogue().Load(resources::svpwCatalogue())) {
    std::cerr << "svdb: the workstation's texts do not load\n";
    return 1;
  }
  if (std::string db = a.Option("--db"); !db.empty()) {
    OpenSessionDatabase(db);
    if (ErrorPending()) return ReportPending("cannot open the database " + db);
  } else {
    Session().db.type = copy.DatabaseType();
  }
  // The design protocol goes with the copy; nothing of it is printed.
  if (TSovirApp* app = DesignApp()) app->echo = [](const std::string&) {};
  if (!OpenPlan(folder, "P", false)) {
    if (ErrorPending()) return ReportPending("cannot open the plan " + ktp.string());
    std::cerr << "svdb: the plan " << ktp.string() << " was not opened\n";
    return 1;
  }
  MainEditModel m;
  m.SetTextColumn(width);
  m.Build();
  std::string lastHeader;
  for (const TFullListItem& item : m.Items()) {
    // The editor lays the current line's values into its header; here the
    // values stand on their lines, under a header without them.
    TFullListItem bare = item;
    bare.values.clear();
    std::string header = DisplayHeader(bare, m.NormingMode());
    if (header != lastHeader) {
      std::cout << "  " << Cp1251ToUtf8(header) << "\n";
      lastHeader = header;
    }
    std::string line =
        std::string(1, static_cast<char>(item.shown)) + " " + WithoutMarkup(item.text);
    if (!item.values.empty()) line = PadRight(line, ' ', width + 2) + " " + item.values;
    std::cout << Cp1251ToUtf8(line) << "\n";
  }
  ClosePlanFiles();
  TakeError();
  return 0;
}

// One operation's line of plan recompute --equipment.
std::string EquipmentLine(const EquipmentOutcome& o) {
  std::string line = Cp1251ToUtf8(o.label) + ": ";
  switch (o.kind) {
    case EquipmentOutcome::Chosen:
    case EquipmentOutcome::AlreadyChosen:
      line += std::to_string(o.equipmentKey) + " " + Cp1251ToUtf8(o.equipmentCode) + " " +
              Cp1251ToUtf8(o.equipmentName);
      if (o.kind == EquipmentOutcome::AlreadyChosen) line += " (kept)";
      return line;
    case EquipmentOutcome::NoneSuitable:
      return line + "no suitable equipment";
    case EquipmentOutcome::NoList:
      return line + "no equipment list";
  }
  return line;
}

// One transition's line of plan recompute --tools: the tools its kinds
// took, in the order taken.
std::string ToolsLine(const std::vector<const ToolOutcome*>& outcomes) {
  const ToolOutcome& first = *outcomes.front();
  std::string line = Cp1251ToUtf8(first.operation) + " | " + Cp1251ToUtf8(first.text) + ": ";
  if (first.kind == 0) return line + "(kept)";
  std::string tools;
  for (const ToolOutcome* o : outcomes)
    for (const std::string& t : o->tools) tools += (tools.empty() ? "" : "; ") + Cp1251ToUtf8(t);
  return line + (tools.empty() ? "no tools" : tools);
}

// The automatic tool selection over the whole plan; false when a selection
// failed.
bool RecomputeTools(bool replace) {
  ScriptedProgress progress;
  const ToolRun run = AutoSelectTools(Plan().first, ToolScope::Plan, 0,
                                      replace ? ToolMode::Replace : ToolMode::Missing, progress);
  std::vector<const ToolOutcome*> group;
  for (const ToolOutcome& o : run.outcomes) {
    if (!group.empty() && group.front()->transition != o.transition) {
      std::cout << ToolsLine(group) << "\n";
      group.clear();
    }
    group.push_back(&o);
  }
  if (!group.empty()) std::cout << ToolsLine(group) << "\n";
  return run.result >= 0;
}

// The code of a design protocol line: "NNNN: *CCCC* text" is an error
// line, anything else 0.
int ProtocolCode(const std::string& line) {
  int32_t code = 0;
  if (line.size() <= 12 || line[6] != '*' || line[11] != '*') return 0;
  return ParseInteger(line.substr(7, 4), code) ? code : 0;
}

// The operation times the regime and norm runs change, in the order
// printed: То, Тв, Тшт, Тпз.
constexpr struct {
  uint16_t code;
  const char* name;
} kOperationTimes[] = {{concepts::kOperationMainTime, "То"},
                       {concepts::kOperationAuxTime, "Тв"},
                       {concepts::kPieceTimeTotal, "Тшт"},
                       {concepts::kOperationSetupTime, "Тпз"}};

struct OperationTimes {
  std::string label;
  std::string times[std::size(kOperationTimes)];  // "-" when there is none
};

// Every operation's times as its frames hold them.
std::vector<OperationTimes> ReadOperationTimes() {
  std::vector<OperationTimes> all;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kOperationKind) continue;
    LineFrame header(l);
    std::unique_ptr<LineFrame> second;
    if (l->next && l->next->kind == kEquipmentKind) second = std::make_unique<LineFrame>(l->next);
    OperationTimes& t = all.emplace_back();
    t.label = Cp1251ToUtf8(OperationRunLabel());
    for (size_t i = 0; i < std::size(kOperationTimes); ++i) {
      const std::optional<Value> v = FindInLevel(kOperationTimes[i].code, kOperationKind);
      t.times[i] = v ? Cp1251ToUtf8(ConstantText(*v, kTypeI | kTypeK | kTypeO | kTypeR)) : "-";
    }
  }
  TakeError();
  return all;
}

// The regime computation (norming each transition with --norms) or the
// norming alone over the whole plan, then one line per operation with its
// times before and after. False when a transition failed: a question
// cancelled or declined, or an error in the design protocol other than a
// missing feed or speed series, which leaves the value as computed.
bool RecomputeRegimesAndNorms(bool regimes, bool norms, const std::vector<std::string>& written) {
  const std::vector<OperationTimes> before = ReadOperationTimes();
  const size_t first = written.size();
  ScriptedProgress progress;
  // The regime run norms only the cutting transitions it computes; the set-up,
  // measuring and other transitions, and operations without regimes, get
  // their times from the norming of the whole plan that follows it.
  RunOutcome outcome = RunOutcome::Finished;
  if (regimes) outcome = ComputeRegimes(nullptr, RegimeScope::Plan, norms, progress);
  if (norms && outcome == RunOutcome::Finished) outcome = NormAll(nullptr, true, true, progress);
  TakeError();
  const std::vector<OperationTimes> after = ReadOperationTimes();
  for (size_t i = 0; i < after.size(); ++i) {
    std::string line = after[i].label + ":";
    for (size_t k = 0; k < std::size(kOperationTimes); ++k)
      line += std::string(k ? ";" : "") + " " + kOperationTimes[k].name + " " +
              (i < before.size() ? before[i].times[k] : "-") + " -> " + after[i].times[k];
    std::cout << line << "\n";
  }
  bool failed = outcome == RunOutcome::Cancelled || outcome == RunOutcome::Declined;
  for (size_t i = first; i < written.size(); ++i) {
    std::cout << Cp1251ToUtf8(written[i]) << "\n";
    const int code = ProtocolCode(written[i]);
    if (code != 0 && code != kNoSeriesRow && code != kSeriesWithoutValues) failed = true;
  }
  return !failed;
}

// Forgets every operation's equipment (its second line emptied, as the
// check's deletion does), so that the selection runs for all of them.
void ForgetEquipment() {
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kOperationKind || !l->next || l->next->kind != kEquipmentKind) continue;
    LineFrame header(l);
    LineFrame second(l->next);
    ClearFrame(kEquipmentKind);
  }
}

// svdb plan recompute: the workstation's automatic runs over a plan without
// windows, saved with the plan's own save. Each run is an option, in the
// order the workstation runs them: equipment, tools, regimes, norms.
int PlanRecompute(const Args& a) {
  if (a.positional.size() != 3) return Usage("plan recompute needs PLANDIR");
  const bool equipment = a.Flag("--equipment"), tools = a.Flag("--tools");
  const bool regimes = a.Flag("--regimes"), norms = a.Flag("--norms");
  if (!equipment && !tools && !regimes && !norms)
    return Usage("plan recompute needs a run to make: --equipment, --tools, --regimes or --norms");
  if (a.Flag("--all") && !equipment) return Usage("plan recompute --all goes with --equipment");
  if (a.Flag("--replace") && !tools) return Usage("plan recompute --replace goes with --tools");
  const std::string db = a.Option("--db");
  if (db.empty()) return Usage("plan recompute needs --db DBDIR");
  fs::path ktp, det;
  if (!FindPlanFile(a.positional[2], ktp, det)) return Usage("PLANDIR names no plan");
  std::string folder = ktp.parent_path().parent_path().string() + "/";
  std::string name = ktp.stem().string();
  if (fs::path(PlanFilePath(folder, name, ".KTP")).lexically_normal() != ktp.lexically_normal())
    return Usage("PLANDIR must be a plan folder N.KM3 or its N.KTP");
  Dialogs& console = CurrentDialogs();
  AnswerDialogs dialogs(console);
  if (std::string file = a.Option("--answers"); !file.empty())
    if (auto rc = ReadAnswersFile(file, dialogs.answers)) return *rc;
  if (a.Flag("--pick-first")) dialogs.listChoice = 0;

  // A dry run works on a copy, so that the plan is neither locked nor
  // given protocol lines.
  PlanCopy copy;
  const bool dry = a.Flag("--dry-run");
  if (dry) {
    if (!copy.Make(ktp, det)) return 1;
    folder = copy.Folder();
    name = "P";
  }
  OpenSessionDatabase(db);
  if (ErrorPending()) return ReportPending("cannot open the database " + db);
  // The protocol's error lines are shown as they come; all of it goes to
  // the plan's protocol file, and the regime and norm runs print the lines
  // they wrote.
  std::vector<std::string> written;
  TSovirApp* app = DesignApp();
  if (app)
    app->echo = [&written](const std::string& line) {
      if (ProtocolCode(line) != 0) std::cerr << "protocol: " << Cp1251ToUtf8(line) << "\n";
      written.push_back(line);
    };
  struct Restore {
    Dialogs& d;
    TSovirApp* app;
    ~Restore() {
      SetDialogs(&d);
      if (app) app->echo = nullptr;
    }
  } restore{console, app};
  SetDialogs(&dialogs);
  if (!OpenPlan(folder, name, false)) {
    if (ErrorPending()) return ReportPending("cannot open the plan " + ktp.string());
    std::cerr << "svdb: the plan " << ktp.string() << " was not opened\n";
    return 1;
  }
  bool incomplete = false;
  if (equipment) {
    if (a.Flag("--all")) ForgetEquipment();
    ScriptedProgress progress;
    for (const EquipmentOutcome& o : SelectAllEquipment(progress)) {
      std::cout << EquipmentLine(o) << "\n";
      if (o.kind == EquipmentOutcome::NoneSuitable || o.kind == EquipmentOutcome::NoList)
        incomplete = true;
    }
  }
  if (tools && !RecomputeTools(a.Flag("--replace"))) incomplete = true;
  if ((regimes || norms) && !RecomputeRegimesAndNorms(regimes, norms, written)) incomplete = true;
  if (const std::vector<int64_t> codes = dialogs.Unanswered(); !codes.empty()) {
    std::cerr << "svdb: no value for concept";
    for (int64_t code : codes) std::cerr << " " << code;
    std::cerr << "; give " << (codes.size() > 1 ? "them" : "it") << " in an --answers FILE\n";
    incomplete = true;
  }
  int status = incomplete ? 1 : 0;
  if (!dry && Plan().modified) {
    SavePlan();
    if (ErrorPending()) status = ReportPending("cannot save the plan " + ktp.string());
  }
  ClosePlanFiles();
  TakeError();
  return status;
}

int CmdPlan(const Args& a) {
  if (a.positional.size() >= 2 && a.positional[1] == "show") return PlanShow(a);
  if (a.positional.size() >= 2 && a.positional[1] == "recompute") return PlanRecompute(a);
  if (a.positional.size() != 3 || a.positional[1] != "dump")
    return Usage("plan dump needs PLANDIR");
  fs::path ktp, det;
  if (!FindPlanFile(a.positional[2], ktp, det)) return Usage("PLANDIR names no plan");
  auto bytes = ReadFileBytes(ktp);
  if (!bytes) return 1;
  // The part model is optional; one that is there but cannot be read fails
  // the dump before anything is printed.
  std::optional<std::vector<uint8_t>> model;
  std::error_code noModel;
  if (fs::exists(det, noModel)) {
    model = ReadFileBytes(det);
    if (!model) return 1;
  }
  TableHandle consept;
  TableHandle* names = nullptr;
  if (std::string db = a.Option("--db"); !db.empty()) {
    SetShareMode(ShareMode::SharedRead);
    OpenTable(consept, 1, Join(db, "CONSEPT"));
    if (ErrorPending()) return ReportPending("cannot open CONSEPT of " + db);
    names = &consept;
  }
  PlanFileImage image;
  std::string error;
  bool whole = ReadPlanBytes(*bytes, image, error);
  JsonWriter j(std::cout);
  Dumper dumper(j, names);
  j.BeginObject();
  j.Key("file").String(ktp.string());
  j.Key("header").BeginObject();
  j.Key("reserved").Int(image.reserved).Key("zero").Int(image.zero);
  j.Key("database_type").Int(image.databaseType).Key("version").Int(image.version);
  j.EndObject();
  if (!whole) j.Key("error").String(Cp1251ToUtf8(error));
  dumper.Blocks(image.blocks);
  bool modelWhole = true;
  if (model) {
    PlanFileImage m;
    std::string modelError;
    modelWhole = ReadPlanBytes(*model, m, modelError);
    j.Key("part_model").BeginObject();
    j.Key("file").String(det.string());
    if (!modelWhole) j.Key("error").String(Cp1251ToUtf8(modelError));
    dumper.Blocks(m.blocks);
    j.EndObject();
  }
  j.EndObject();
  std::cout << "\n";
  if (names) CloseTable(consept);
  return whole && modelWhole ? 0 : 1;
}

}  // namespace

SVDB_COMMAND("plan", CmdPlan,
             "svdb plan dump PLANDIR [--db DBDIR]\n"
             "    Prints the plan file of PLANDIR (the plan's folder F/N.KM3, or its\n"
             "    .KTP file) as JSON: the header, then every block with its position,\n"
             "    kind and entries (the options block first), and the part model's\n"
             "    surfaces when N.DET is there. With --db, each entry carries its\n"
             "    concept's name. A damaged file is dumped up to the damage, with the\n"
             "    reason; the exit status is then 1.\n"
             "svdb plan show PLANDIR [--db DBDIR] [--width N]\n"
             "    Prints the plan as the workstation's main editor shows it: one coded\n"
             "    line per display line (В operation, Г documents, Д equipment, Е norms,\n"
             "    О transition, Т tools, Р regimes, S sub-operation, - end), with the\n"
             "    column headers over them and the transition texts wrapped to N\n"
             "    characters (60). The plan is only read: a copy of it is opened.\n"
             "svdb plan recompute PLANDIR --db DBDIR [--equipment [--all]] [--tools [--replace]]\n"
             "                    [--regimes] [--norms] [--answers FILE] [--pick-first]\n"
             "                    [--dry-run]\n"
             "    Runs the workstation's automatic computations over the plan, in the\n"
             "    order equipment, tools, regimes, norms. --equipment: every operation\n"
             "    without equipment gets the first suitable item of its equipment list\n"
             "    (--all: every operation, its choice forgotten first).\n"
             "    Values the condition programs ask for come from FILE (CODE=VALUE\n"
             "    lines) or are declined; a candidate window is declined, or with\n"
             "    --pick-first its first line is taken. Prints one line per operation\n"
             "    and saves the plan (not with --dry-run). Exit status 1 when an\n"
             "    operation has no equipment or a value had no answer.\n"
             "    --tools runs the automatic tool selection for every transition without\n"
             "    tools (--replace: for all, their tools replaced kind by kind); one line\n"
             "    per transition with the tools taken. Exit status 1 when a selection\n"
             "    failed or a value had no answer.\n"
             "    --regimes computes every transition's cutting regime (with --norms\n"
             "    each computed transition is normed, then the whole plan is normed);\n"
             "    --norms alone norms every operation. One line per\n"
             "    operation with То, Тв, Тшт and Тпз before and after, then the design\n"
             "    protocol lines the run wrote. Exit status 1 when a transition failed\n"
             "    (an error in the protocol, a question cancelled or a value declined).\n");

}  // namespace sovir::svdb
