#include "plan/planfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/opening.h"

namespace sovir {
namespace fs = std::filesystem;

namespace {

constexpr int kNotAPlanFile = 1101;
constexpr int kOtherDatabase = 1104;
constexpr int kOtherDatabaseProtocol = 1105;
constexpr int kCannotOpenPlan = 1500;
constexpr int kCannotCreatePlan = 1501;
constexpr int kCannotCopySketch = 1509;
constexpr int kCannotDeleteFile = 1510;
constexpr int kSavedText = 3002;
constexpr int kReplaceQuestion = 3017;
constexpr int kOldPartModelQuestion = 3031;
constexpr int kCreatedText = 3032;
constexpr int kOldPartModelKeptText = 3033;
constexpr int kContinueQuestion = 3301;
constexpr int kCopiedFromText = 3421;

PlanOpenHooks gHooks;

// What CreatePlanFiles leaves for the protocol of the OpenPlan that follows.
struct CreationNote {
  std::string planFile;  // the plan file created
  bool justCreated = false;
  std::time_t created = 0;
  bool keptPartModel = false;
  std::time_t partModelTime = 0;
};
CreationNote gCreation;

bool gProtocolBegun = false;

void Protocol(const std::string& text) {
  if (SovirApp()) SovirApp()->WriteProtocol(0, text);
}

std::string Stamp(std::time_t t) {
  return ShortDate(t) + " " + ShortTime(t);
}

void ForgetName() {
  Plan().folder.clear();
  Plan().name.clear();
}

void BeginPlanProtocol() {
  if (TSovirApp* app = DesignApp())
    app->SetProtocolFile(PlanFilePath(Plan().folder, Plan().name, ".LOG"));
  if (SovirApp()) SovirApp()->BeginProtocol();
  gProtocolBegun = true;
}

void EndPlanProtocol() {
  if (!gProtocolBegun) return;
  gProtocolBegun = false;
  if (SovirApp()) SovirApp()->EndProtocol();
}

// The open plan's file in memory. The plan file is read whole when the plan
// is opened and its blocks are checked then; since it is ours alone until
// the plan is closed, a save copies the lines' plan-file blocks from here
// instead of reading them again. The next plan file is built in `spare`,
// which is allocated when the plan is opened so that a save does not wait
// for fresh memory; after the save the two swap roles.
struct PlanBytes {
  std::vector<uint8_t> image;  // the plan file as it is on disk
  std::vector<uint8_t> spare;  // the plan file being built (its first `used` bytes)
  size_t used = 0;
  std::vector<uint8_t> work;  // the part of the working file a save needs
};

PlanBytes& Bytes() {
  static PlanBytes bytes;
  return bytes;
}

void ReleaseBytes() {
  Bytes() = PlanBytes{};
}

std::vector<uint8_t> OptionsBlock(const PlanOptions& options) {
  ValueBlock b;
  InitBlock(b, kOptionsKind);
  for (int code = 1; code <= 7; ++code)
    AddEntry(b, static_cast<uint16_t>(code), Value::Integer(options.Get(code)));
  return b.bytes;
}

// --- the title block of a new plan ---

std::string Setting(int64_t key, const std::string& fallback = {}) {
  TableHandle& firm = Session().tables.firm;
  if (!Session().databaseOpen || !IsTableOpen(firm)) return fallback;
  return ReadSettingText(firm, key, fallback);
}

int32_t SettingInt(int64_t key, int32_t fallback) {
  TableHandle& firm = Session().tables.firm;
  if (!Session().databaseOpen || !IsTableOpen(firm)) return fallback;
  return ReadSettingInt(firm, key, fallback);
}

std::string JoinedSettings(std::initializer_list<int64_t> keys) {
  std::string s;
  for (int64_t k : keys) s += Setting(k);
  return TrimBlanks(s);
}

ValueBlock TitleBlock(std::time_t today) {
  ValueBlock b;
  InitBlock(b, kTitleKind);
  auto text = [&](uint16_t code, const std::string& t) { AddEntry(b, code, Value::Text(t)); };
  auto setting = [&](uint16_t code, int64_t key) { text(code, TrimBlanks(Setting(key))); };
  text(concepts::kEnterpriseName, JoinedSettings({2, 3, 4}));
  setting(concepts::kDevelopedBy, 10);
  setting(concepts::kCheckedBy, 11);
  setting(concepts::kApprovedBy, 12);
  setting(concepts::kMetrologyBy, 13);
  setting(concepts::kStandardsBy, 14);
  text(concepts::kDate, ShortDate(today));
  setting(concepts::kLiteral, 5);
  setting(concepts::kMassUnit, 41);
  text(concepts::kSpecialInstructions, JoinedSettings({42, 43, 44, 45}).substr(0, 255));
  setting(concepts::kDocumentSetNumber, 46);
  setting(concepts::kDocumentListNumber, 71);
  setting(concepts::kRouteCardNumber, 15);
  setting(concepts::kOperationCardNumber, 67);
  setting(concepts::kToolingListNumber, 69);
  setting(concepts::kControlCardNumber, 68);
  setting(concepts::kSketchCardNumber, 70);
  setting(concepts::kFitterCardNumber, 17);
  setting(concepts::kPartsListTtpNumber, 47);
  setting(concepts::kKitCardNumber, 50);
  setting(concepts::kPartsListToNumber, 49);
  const std::string dots = "........";
  text(concepts::kCheckedRole, TrimBlanks(Setting(56, dots)));
  text(concepts::kApprovedRole, TrimBlanks(Setting(57, dots)));
  text(concepts::kMetrologyRole, TrimBlanks(Setting(58, dots)));
  text(concepts::kStandardsRole, TrimBlanks(Setting(59, dots)));
  AddEntry(b, concepts::kPartCount, Value::Integer(1));
  AddEntry(b, concepts::kNormMode, Value::Integer(SettingInt(77, 2)));
  AddEntry(b, concepts::kNormUnit, Value::Integer(SettingInt(65, 1)));
  AddEntry(b, concepts::kBatchSize, Value::Integer(SettingInt(66, 1)));
  AddEntry(b, concepts::kNormCoefficient, Value::Integer(1));
  return b;
}

// The number formed by the last five characters of a text entry; 0 when the
// entry is missing or they are not a number.
int32_t DocumentCounter(const ValueBlock& b, uint16_t code) {
  auto v = FindEntry(b, code);
  if (!v) return 0;
  std::string t = AsText(*v);
  if (t.size() > 5) t = t.substr(t.size() - 5);
  t = TrimBlanks(t);
  int32_t n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  return ec == std::errc() && end == t.data() + t.size() ? n : 0;
}

// --- writing a plan ---

// Calls `visit(line)` for every line with a block, in file order: the list
// without end lines, each transition's kit card entries after it.
template <class F>
void ForEachBlockLine(F&& visit) {
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind == kOperationEndKind) continue;
    if (!visit(l)) return;
    if (l->kind != kTransitionKind) continue;
    for (PlanLine* c = l->firstChild; c; c = c->next)
      if (!visit(c)) return;
  }
}

void Put(PlanBytes& pb, std::span<const uint8_t> bytes) {
  if (pb.used + bytes.size() > pb.spare.size())
    pb.spare.resize(std::max(pb.used + bytes.size(), pb.spare.size() + pb.spare.size() / 2));
  std::memcpy(pb.spare.data() + pb.used, bytes.data(), bytes.size());
  pb.used += bytes.size();
}

// Builds the whole new plan file in one buffer (Bytes().spare): header,
// options, every line's current block. Plan-file copies come from the
// plan's image; the working-file copies are read with one read, from the
// first of them to the end of the file, and checked. False after an error
// (reported or pending).
bool BuildPlanFile() {
  PlanState& p = Plan();
  PlanBytes& pb = Bytes();
  uint64_t workFrom = UINT64_MAX;
  ForEachBlockLine([&](PlanLine* l) {
    if (l->fileFlag) workFrom = std::min<uint64_t>(workFrom, l->position);
    return true;
  });
  pb.work.clear();
  if (workFrom != UINT64_MAX && workFrom < p.workFile.size) {
    pb.work.resize(p.workFile.size - workFrom);
    p.workFile.pos = workFrom;
    ReadBytesExact(p.workFile, pb.work.data(), pb.work.size());
    if (ErrorPending()) return false;
  }
  const std::span<const uint8_t> image(pb.image), work(pb.work);

  pb.used = 0;
  Put(pb, PlanHeaderBytes(p.reserved, Session().db.type));
  std::vector<uint8_t> options = OptionsBlock(p.options);
  uint8_t sum[2];
  PutU16(sum, BlockChecksum(options));
  Put(pb, options);
  Put(pb, sum);
  bool ok = true;
  ForEachBlockLine([&](PlanLine* l) {
    // The image's blocks were checked when the plan was read.
    std::span<const uint8_t> block = l->fileFlag ? StoredBlock(work, l->position - workFrom, true)
                                                 : StoredBlock(image, l->position, false);
    ok = !block.empty();
    if (ok)
      Put(pb, block);
    else
      ReportDamagedBlock(l->fileFlag ? p.workFile.name : p.planFile.name);
    return ok;
  });
  if (ok && pb.used > UINT32_MAX) {
    Msg().currentFile = p.planFile.name;
    CheckError(101);
    ok = false;
  }
  return ok && !ErrorPending();
}

// The new file (Bytes().spare) is the plan file now: every line points at
// its copy there, and the buffers swap roles.
void TakeNewPlanFile() {
  PlanBytes& pb = Bytes();
  const std::span<const uint8_t> file(pb.spare.data(), pb.used);
  uint64_t position = kPlanHeaderSize;
  position += StoredSize(file, position);  // the options
  ForEachBlockLine([&](PlanLine* l) {
    l->fileFlag = 0;
    l->position = static_cast<uint32_t>(position);
    position += StoredSize(file, position);
    return true;
  });
  std::swap(pb.image, pb.spare);
  pb.image.resize(pb.used);
  pb.work.clear();
  PlanState& p = Plan();
  p.modified = false;
  p.version = kFormatVersion;
  p.databaseType = Session().db.type;
}

// A file of the plan folder written whole into a temporary file beside it,
// complete and flushed, waiting to be swapped in for its target. A plan and
// its part model are both prepared before either is renamed in, so that the
// two renames follow each other with nothing built or written between. (Writing a plan over its old
// file in place would leave a half-written plan behind a crash, and with it every design since the
// last save.)
void (*gSaveHook)(const char*) = nullptr;

void SaveReached(const char* point) {
  if (gSaveHook) gSaveHook(point);
}

struct PreparedFile {
  RecordFile temp;

  // False after an error, which stays pending when it was not reported.
  bool Prepare(std::span<const uint8_t> bytes) {
    CreateTempRecordFile(temp, PlanFolder(Plan().folder, Plan().name), 1, 0);
    WriteBytes(temp, bytes.data(), bytes.size());
    FlushRecordFile(temp);
    return !Failed();
  }
  // The rename: atomic, so the target is the old or the new file whole.
  bool SwapIn(RecordFile& target) {
    ReplaceFile(target, temp);
    return !Failed();
  }
  void Discard() {
    if (!temp.IsOpen()) return;
    int code = TakeError();
    EraseRecordFile(temp);
    TakeError();
    SetPendingError(code);
  }

 private:
  bool Failed() {
    if (!ErrorPending()) return false;
    Discard();
    return true;
  }
};

void RemoveIfPresent(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

void SetPlanOpenHooks(PlanOpenHooks hooks) {
  gHooks = std::move(hooks);
}

bool SplitPlanPath(const std::string& path, std::string& folder, std::string& name) {
  size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() >= 4) {
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".km3") name = name.substr(0, name.find_last_of('.'));
  }
  return !name.empty();
}

std::string PlanFolder(const std::string& folder, const std::string& name) {
  return WithSlash(folder) + name + ".KM3/";
}

std::string PlanFilePath(const std::string& folder, const std::string& name,
                         const std::string& extension) {
  return PlanFolder(folder, name) + name + extension;
}

// --- creating and opening ---

bool CreatePlanFiles(const std::string& folder, const std::string& name) {
  gCreation = CreationNote{};
  std::string dir = PlanFolder(folder, name);
  std::error_code ec;
  if (fs::exists(dir, ec) && !AskYesNo(CatalogueText(kReplaceQuestion))) {
    ForgetName();
    return false;
  }
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    CheckError(kCannotCreatePlan);
    ForgetName();
    return false;
  }
  CreationNote note;
  std::string det = PlanFilePath(folder, name, ".DET");
  if (FileExists(det)) {
    Answer a = AskYesNoCancel(CatalogueText(kOldPartModelQuestion));
    if (a == Answer::Cancel) return false;
    if (a == Answer::Yes) {
      RemoveIfPresent(det);
    } else {
      struct stat st {};
      if (::stat(det.c_str(), &st) == 0) note.partModelTime = st.st_mtime;
      note.keptPartModel = true;
    }
  }
  RemoveIfPresent(PlanFilePath(folder, name, ".LOG"));
  note.created = std::time(nullptr);

  std::vector<uint8_t> bytes = PlanHeaderBytes(0, Session().db.type);
  AppendWithChecksum(bytes, OptionsBlock(Session().options));
  ValueBlock part;
  InitBlock(part, kPartDataKind);
  AppendWithChecksum(bytes, part.bytes);
  AppendWithChecksum(bytes, TitleBlock(note.created).bytes);
  if (!WriteNewFile(0, PlanFilePath(folder, name, ".KTP"), bytes)) {
    TakeError();
    CheckError(kCannotCreatePlan);
    ForgetName();
    return false;
  }
  note.planFile = PlanFilePath(folder, name, ".KTP");
  note.justCreated = true;
  gCreation = note;
  return true;
}

bool OpenPlan(const std::string& folder, const std::string& name, bool fromCommandLine) {
  ClosePlanFiles();
  PlanState& p = Plan();
  p.folder = WithSlash(folder);
  p.name = name;
  const std::string path = PlanFilePath(p.folder, name, ".KTP");

  // A plan that cannot be opened for writing (a read-only folder, a plan
  // open in another workstation) abandons only this open: the record-file
  // layer would report its code as a stop of the program.
  {
    int code = 0;
    const int fd = OpenLocked(path, ShareMode::Exclusive, false, code);
    if (fd >= 0) {
      ::close(fd);
    } else if (code != 2 && code != 3) {
      Msg().currentFile = path;
      CheckError(kCannotOpenPlan);
      ForgetName();
      return false;
    }
  }

  // 1-2. The plan file, exclusive; a missing one is created.
  {
    ShareModeScope exclusive(ShareMode::Exclusive);
    OpenRecordFile(p.planFile, kPlanFileKind, path, 1, 0);
    if (PendingError() == 2 || PendingError() == 3) {
      TakeError();
      if (!CreatePlanFiles(p.folder, name)) {
        ForgetName();
        return false;
      }
      p.folder = WithSlash(folder);
      p.name = name;
      OpenRecordFile(p.planFile, kPlanFileKind, path, 1, 0);
    }
  }
  CreationNote creation = gCreation;
  gCreation = CreationNote{};
  if (ErrorPending()) {
    TakeError();
    Msg().currentFile = path;
    CheckError(kCannotOpenPlan);
    ForgetName();
    return false;
  }

  // 3. The whole file in one read; the header.
  PlanBytes& pb = Bytes();
  if (!ReadWholeFile(p.planFile, pb.image)) {
    ClosePlanFiles();
    return false;
  }
  pb.spare.resize(pb.image.size() + pb.image.size() / 8);
  PlanFileReader reader(pb.image);
  if (!reader.HeaderSound()) {
    CheckError(kNotAPlanFile);
    ClosePlanFiles();
    return false;
  }
  p.reserved = reader.Header().reserved;
  p.databaseType = reader.Header().databaseType;
  p.version = reader.Header().version;

  // 4-5. The protocol; a plan of another database.
  BeginPlanProtocol();
  if (p.version != kFormatVersion || p.databaseType != Session().db.type) {
    CheckError(kOtherDatabase);
    if (!AskYesNo(CatalogueText(kContinueQuestion))) {
      ClosePlanFiles();
      return false;
    }
    Msg().intParam2 = p.version;
    Msg().intParam = p.databaseType;
    CheckError(kOtherDatabaseProtocol);
    p.version = kFormatVersion;
    p.databaseType = Session().db.type;
  }

  // 6-8. The line list, from the blocks the reader gives.
  ResetContexts();
  ClearPlan();
  p.modified = false;
  p.options = Session().options;
  p.normingForm = Session().db.settings.normingMode;
  std::fill(std::begin(p.documentCounters), std::end(p.documentCounters), 0);
  PlanLine* lastTransition = nullptr;
  bool operationRead = false;
  auto appendLine = [&](PlanLine* line) {
    AppendLine(line);
    if (gHooks.lineRead) gHooks.lineRead(line);
  };
  BlockView block;
  while (reader.Next(block)) {
    const uint8_t kind = block.Kind();
    if (kind == kOptionsKind) {
      ValueBlock b;
      BlockFromBytes(block.bytes, b);
      for (int code = 1; code <= 7; ++code) {
        auto v = FindEntry(b, static_cast<uint16_t>(code));
        if (!v) continue;
        int32_t value = AsInteger(*v);
        if (code >= 4 && fromCommandLine) {
          if (value != p.options.Get(code)) p.modified = true;
          continue;
        }
        p.options.Set(code, value);
      }
      continue;
    }
    if (kind == kKitEntryKind) {
      if (lastTransition) AppendChild(lastTransition, NewLine(kind, 0, block.position));
      continue;
    }
    if (kind == kOperationKind) {
      if (operationRead) appendLine(NewLine(kOperationEndKind, 0, 0));
      operationRead = true;
    }
    PlanLine* line = NewLine(kind, 0, block.position);
    appendLine(line);
    if (kind == kTransitionKind) lastTransition = line;
    if (kind == kTitleKind) {
      ValueBlock b;
      BlockFromBytes(block.bytes, b);
      if (auto v = FindEntry(b, concepts::kNormMode)) p.normingForm = AsInteger(*v);
      p.documentCounters[1] = DocumentCounter(b, concepts::kControlCardNumber);
      p.documentCounters[2] = DocumentCounter(b, concepts::kFitterCardNumber);
      p.documentCounters[3] = DocumentCounter(b, concepts::kOperationCardNumber);
    }
  }
  if (reader.Fault() != PlanFileFault::None) {
    ReportDamagedBlock(p.planFile.name);
    ClosePlanFiles();
    return false;
  }
  if (operationRead) appendLine(NewLine(kOperationEndKind, 0, 0));
  Session().options = p.options;

  // 9-10. The context: the base frame, then the common data of the part.
  ResetContexts();
  PushContext(kBaseLevel, nullptr);
  PlanLine* first = p.first;
  while (first && first->kind == kOptionsKind) first = first->next;
  if (first && first->kind == kPartDataKind) {
    LoadLineContext(first);
    if (first->next) LoadLineContext(first->next);
  }

  // 11. The part model and the working file.
  p.open = true;
  OpenPartModel();
  // Working files of workstations that were stopped are never read again.
  RemoveStaleTempFiles(TempFolder());
  CreateTempRecordFile(p.workFile, "", 1, 0);
  if (ErrorPending()) {
    int code = TakeError();
    ClosePlanFiles();
    SetPendingError(code);
    return false;
  }

  // 12. What CreatePlanFiles found.
  if (creation.justCreated && creation.planFile == path) {
    Msg().textParam = Stamp(creation.created);
    Protocol(CatalogueText(kCreatedText));
    if (creation.keptPartModel) {
      Msg().textParam = Stamp(creation.partModelTime);
      Protocol(CatalogueText(kOldPartModelKeptText));
    }
  }
  if (gHooks.opened) gHooks.opened();
  return true;
}

void ClosePlanFiles() {
  PlanState& p = Plan();
  ResetContexts();
  ClearPlan();
  ClosePartModel();
  if (!ErrorPending()) {
    if (p.workFile.IsOpen()) EraseRecordFile(p.workFile);
    if (p.planFile.IsOpen()) CloseRecordFile(p.planFile);
  }
  ReleaseBytes();
  EndPlanProtocol();
  ForgetName();
  p.open = false;
  p.modified = false;
}

// --- saving ---

void SetPlanSaveHook(void (*hook)(const char* point)) {
  gSaveHook = hook;
}

void SavePlan() {
  PlanState& p = Plan();
  if (!p.open) return;
  if (TSovirApp* app = DesignApp()) app->FlushProtocol();
  SaveAllContexts();
  if (gHooks.beforeSave) gHooks.beforeSave();
  bool modelChanged = PartModel().open && PartModel().changed;
  // A committed part model is saved even when no line changed: its
  // surfaces would otherwise be lost with the working file.
  if (!p.modified && !modelChanged) return;

  // Temporary files that a stopped save left in the plan's folder go first.
  RemoveStaleTempFiles(PlanFolder(p.folder, p.name));
  PlanBytes& pb = Bytes();
  std::vector<uint8_t> model;
  std::vector<int64_t> positions;
  if (!BuildPlanFile()) return;
  if (modelChanged && !BuildPartModelFile(model, positions)) return;
  PreparedFile newPlan, newModel;
  if (!newPlan.Prepare({pb.spare.data(), pb.used})) return;
  if (modelChanged && !newModel.Prepare(model)) {
    newPlan.Discard();
    return;
  }
  SaveReached("files prepared");
  // Back to back: nothing is built or written between the two renames. The
  // part model goes first: a stop between the two then leaves the new
  // surfaces beside the old plan, whose lines need none of them, never a new
  // plan whose lines were made with surfaces the old part model lacks.
  if (modelChanged) {
    if (!newModel.SwapIn(PartModelFile())) {
      newPlan.Discard();
      return;
    }
    PointSurfacesAt(positions);
    SaveReached("part model renamed");
  }
  if (!newPlan.SwapIn(p.planFile)) return;
  TakeNewPlanFile();
  RemoveIfPresent(PlanFilePath(p.folder, p.name, ".AUT"));
  Protocol(CatalogueText(kSavedText));
}

bool SavePlanAs(const std::string& folder2, const std::string& name2) {
  PlanState& p = Plan();
  if (!p.open) return false;
  std::string f2 = WithSlash(folder2);
  if (f2 == p.folder && name2 == p.name) {
    SavePlan();
    return !ErrorPending();
  }
  std::string dir2 = PlanFolder(f2, name2);
  if (FileExists(PlanFilePath(f2, name2, ".KTP")) && !AskYesNo(CatalogueText(kReplaceQuestion)))
    return false;
  std::error_code ec;
  fs::create_directories(dir2, ec);
  if (!fs::is_directory(dir2, ec)) {
    CheckError(kCannotCreatePlan);
    return false;
  }
  std::vector<fs::path> old;
  for (const fs::directory_entry& e : fs::directory_iterator(dir2, ec)) {
    std::error_code rec;
    if (!e.is_directory(rec)) old.push_back(e.path());
  }
  for (const fs::path& file : old) {
    std::error_code rec;
    if (!fs::remove(file, rec) || rec) {
      Msg().textParam = Utf8ToCp1251(file.string());
      CheckError(kCannotDeleteFile);
      return false;
    }
  }
  // The sketches and other attachments; the plan's own files are written anew.
  for (const fs::directory_entry& e : fs::directory_iterator(PlanFolder(p.folder, p.name), ec)) {
    std::error_code rec;
    if (!e.is_regular_file(rec)) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (ext == ".LOG" || ext == ".KTP" || ext == ".DET") continue;
    if (!fs::copy_file(e.path(), dir2 + e.path().filename().string(),
                       fs::copy_options::overwrite_existing, rec) ||
        rec) {
      Msg().textParam = Utf8ToCp1251(e.path().string());
      CheckError(kCannotCopySketch);
      return false;
    }
  }

  SaveAllContexts();
  if (gHooks.beforeSave) gHooks.beforeSave();
  PlanBytes& pb = Bytes();
  std::string plan2 = PlanFilePath(f2, name2, ".KTP");
  if (!BuildPlanFile() || !WriteNewFile(kPlanFileKind, plan2, {pb.spare.data(), pb.used}))
    return false;
  CloseRecordFile(p.planFile);
  {
    ShareModeScope exclusive(ShareMode::Exclusive);
    OpenRecordFile(p.planFile, kPlanFileKind, plan2, 1, 0);
  }
  if (ErrorPending()) return false;
  TakeNewPlanFile();

  if (PartModel().open) {
    std::vector<uint8_t> model;
    std::vector<int64_t> positions;
    std::string model2 = PlanFilePath(f2, name2, ".DET");
    if (!BuildPartModelFile(model, positions) || !WriteNewFile(kPartModelFileKind, model2, model))
      return false;
    CloseRecordFile(PartModelFile());
    {
      ShareModeScope exclusive(ShareMode::Exclusive);
      OpenRecordFile(PartModelFile(), kPartModelFileKind, model2, 1, 0);
    }
    if (ErrorPending()) return false;
    PointSurfacesAt(positions);
  }

  EndPlanProtocol();
  RemoveIfPresent(PlanFilePath(p.folder, p.name, ".AUT"));
  std::string oldPlan = p.folder + p.name;
  p.folder = f2;
  p.name = name2;
  BeginPlanProtocol();
  Protocol(CatalogueText(kCopiedFromText) + oldPlan);
  if (gHooks.savedAs) gHooks.savedAs();
  return true;
}

}  // namespace sovir
