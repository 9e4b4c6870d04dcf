#include "workstation/core/sketches.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/values.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"

namespace sovir {

namespace fs = std::filesystem;
namespace c = concepts;

namespace {

constexpr size_t kOperationTextName = 30;
constexpr char kSetAsidePrefix = '~';
constexpr const char* kRenumberPrefix = "~renumber-";

std::string Number4(int32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(n));
  return buffer;
}

// The operation number of a sheet's file name "nnnn-k.*"; none for other
// names.
std::optional<int32_t> SheetNumber(const std::string& name) {
  if (name.size() < 8 || name[4] != '-') return std::nullopt;
  for (size_t i = 0; i < 4; ++i)
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  size_t i = 5;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == 5 || i + 1 >= name.size() || name[i] != '.') return std::nullopt;
  return std::stoi(name.substr(0, 4));
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyInto(const std::string& source, int out) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  return ok && ::fsync(out) == 0;
}

std::string ValueTextQuoted(const Value& v) {
  const std::string text = ValueToText(v);
  return v.Letter() == 'C' ? "\"" + text + "\"" : text;
}

}  // namespace

std::string SheetFileName(int32_t operation, int sheet, const std::string& extension) {
  return Number4(operation) + "-" + std::to_string(sheet) + "." + extension;
}

std::vector<std::string> SketchCommand(const std::string& draftView, const std::string& filePath) {
  const std::string command = Cp1251ToUtf8(draftView);
  std::vector<std::string> args;
  std::string current;
  bool started = false;  // "" is an argument too
  bool quoted = false;
  bool marked = false;
  for (char ch : command) {
    if (ch == '"') {
      quoted = !quoted;
      started = true;
    } else if ((ch == ' ' || ch == '\t') && !quoted) {
      if (started) args.push_back(current);
      current.clear();
      started = false;
    } else if (ch == '%' && !marked) {
      current += filePath;
      started = true;
      marked = true;
    } else {
      current.push_back(ch);
      started = true;
    }
  }
  if (started) args.push_back(current);
  if (args.empty()) return args;
  if (!marked) args.push_back(filePath);
  return args;
}

std::string SketchWorkFolder(const SketchSettings& settings) {
  const std::string work = TrimBlanks(settings.draftWork);
  return work.empty() ? TempFolder() : Cp1251ToUtf8(work);
}

// --- the sheets of an operation ---

SketchSheets::SketchSheets(std::string planFolder, int32_t operation, std::string extension)
    : folder_(WithSlash(std::move(planFolder))),
      operation_(operation),
      extension_(std::move(extension)) {
  Refresh();
}

void SketchSheets::Refresh() {
  count_ = 0;
  while (FileExists(SheetPath(count_))) ++count_;
}

std::vector<std::string> SketchSheets::Rows() const {
  const std::string sheet = CatalogueText(kSheetRowText) + " ";
  std::vector<std::string> rows;
  for (int k = 1; k <= count_; ++k) rows.push_back(sheet + std::to_string(k));
  rows.push_back(sheet + std::to_string(count_ + 1) + " " + CatalogueText(kNewSheetRowText));
  return rows;
}

std::string SketchSheets::SheetPath(int row) const {
  return folder_ + SheetFileName(operation_, row + 1, extension_);
}

int SketchSheets::CreateFromTemplate(int row, const std::string& templatePath) {
  if (TrimBlanks(templatePath).empty()) return kNoSketchTemplate;
  const bool copied = CopySheetFile(templatePath, SheetPath(row));
  Refresh();
  return copied ? 0 : kSketchNotCreated;
}

bool SketchSheets::DeleteLast() {
  if (count_ == 0) return false;
  if (::unlink(SheetPath(count_ - 1).c_str()) != 0) return false;
  Refresh();
  return true;
}

int SketchSheets::Paste(int row, std::span<const uint8_t> clipboard) {
  const std::optional<std::string> source = PathFromClipboardBlock(clipboard);
  if (!source) return -1;
  const bool copied = CopySheetFile(*source, SheetPath(row));
  Refresh();
  return copied ? 0 : kSketchNotCreated;
}

// --- clipboard ---

std::vector<uint8_t> SheetClipboardBlock(const std::string& path) {
  if (path.empty() || path.size() >= kSketchClipboardBlock) return {};
  std::vector<uint8_t> block(path.begin(), path.end());
  block.push_back(0);
  return block;
}

std::optional<std::string> PathFromClipboardBlock(std::span<const uint8_t> block) {
  const auto head = block.first(std::min(block.size(), kSketchClipboardBlock));
  const auto zero = std::find(head.begin(), head.end(), uint8_t{0});
  if (zero == head.end() || zero == head.begin()) return std::nullopt;
  return std::string(head.begin(), zero);
}

// --- files ---

bool CopySheetFile(const std::string& source, const std::string& target) {
  std::error_code ec;
  if (!FileExists(source)) return false;
  // Opening the target for writing would empty the source first.
  if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) return true;
  std::string temporary;
  int code = 0;
  const int fd = CreateTempFile(FolderOf(target), temporary, code);
  if (fd < 0) return false;
  MatchFileMode(fd, target);
  const bool copied = CopyInto(source, fd);
  ::close(fd);
  if (!copied || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(FolderOf(target));
  return true;
}

int RenameOperationSheets(const std::string& planFolder,
                          const std::vector<std::pair<int32_t, int32_t>>& moves) {
  std::map<int32_t, int32_t> renumbered;  // old -> new
  for (auto [from, to] : moves)
    if (from != to) renumbered.emplace(from, to);
  if (renumbered.empty()) return 0;
  std::vector<int32_t> targets;
  for (auto [from, to] : renumbered) targets.push_back(to);

  const std::string folder = WithSlash(planFolder);
  std::error_code ec;
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());

  // Each moving sheet to a temporary name holding its new name; the rest of
  // the sheets under a new number set aside.
  std::vector<std::string> moved;  // new names
  int count = 0;
  for (const std::string& name : names) {
    const std::optional<int32_t> n = SheetNumber(name);
    if (!n) continue;
    const auto it = renumbered.find(*n);
    if (it == renumbered.end()) continue;
    const std::string to = Number4(it->second) + name.substr(4);
    if (::rename((folder + name).c_str(), (folder + kRenumberPrefix + to).c_str()) == 0)
      moved.push_back(to);
  }
  for (const std::string& name : names) {
    const std::optional<int32_t> n = SheetNumber(name);
    if (!n || renumbered.count(*n) ||
        std::find(targets.begin(), targets.end(), *n) == targets.end())
      continue;
    ::rename((folder + name).c_str(), (folder + kSetAsidePrefix + name).c_str());
  }
  for (const std::string& to : moved)
    if (::rename((folder + kRenumberPrefix + to).c_str(), (folder + to).c_str()) == 0) ++count;
  SyncFolder(folder);
  return count;
}

int RenameOpenPlanSheets(const std::vector<std::pair<int32_t, int32_t>>& moves) {
  const std::string folder = OpenPlanSketchFolder();
  return folder.empty() ? 0 : RenameOperationSheets(folder, moves);
}

// --- the open plan ---

std::optional<int32_t> OperationNumberOf(const PlanLine* operation) {
  ValueBlock b;
  if (!operation || !ReadLineBlock(operation, b)) return std::nullopt;
  std::optional<Value> v = FindEntry(b, c::kOperationNumber);
  if (!v || v->Letter() == 'C') return std::nullopt;
  return AsInteger(*v);
}

std::string OpenPlanSketchFolder() {
  const PlanState& p = Plan();
  return p.name.empty() ? std::string() : PlanFolder(p.folder, p.name);
}

std::string SketchOperationText(const PlanLine* operation) {
  ValueBlock b;
  if (!operation || !ReadLineBlock(operation, b)) return {};
  std::optional<Value> name = FindEntry(b, c::kOperationName);
  return Number4(OperationNumberOf(operation).value_or(0)) + " - " +
         (name ? AsText(*name).substr(0, kOperationTextName) : std::string());
}

// --- information views ---

std::vector<std::string> BlockInfoLines(TableHandle& consept, const ValueBlock& block) {
  std::vector<std::string> lines;
  for (std::optional<BlockEntry> e = NextEntry(block, nullptr); e; e = NextEntry(block, &*e)) {
    // A concept the database does not describe is still worth its value.
    const std::string label = ReadConcept(consept, e->code) ? ConceptLabel(consept, e->code)
                                                            : "(" + std::to_string(e->code) + ")";
    lines.push_back(label + " = " + ValueTextQuoted(e->value));
  }
  return lines;
}

EquipmentInfo EquipmentInfoOf(const PlanLine* operation) {
  EquipmentInfo info;
  ValueBlock b;
  if (!operation || !ReadLineBlock(operation, b)) return info;
  const std::optional<int32_t> number = OperationNumberOf(operation);
  info.title = number ? Number4(*number) : std::string(5, ' ');
  if (std::optional<Value> name = FindEntry(b, c::kOperationName))
    info.title += " " + AsText(*name);
  const PlanLine* second = operation->next;
  ValueBlock equipment;
  if (second && second->kind == kEquipmentKind && ReadLineBlock(second, equipment))
    info.lines = BlockInfoLines(Session().tables.consept, equipment);
  return info;
}

std::vector<std::string> TransitionInfoOf(const PlanLine* transition) {
  ValueBlock b;
  if (!transition || !ReadLineBlock(transition, b)) return {};
  return BlockInfoLines(Session().tables.consept, b);
}

}  // namespace sovir
