// svdb plan dump: a plan file (and its part model) as JSON, block by block.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/language.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/table.h"
#include "plan/block.h"
#include "plan/planfiles.h"
#include "refdb/concepts.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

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

int CmdPlan(const Args& a) {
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
             "    reason; the exit status is then 1.\n");

}  // namespace sovir::svdb
