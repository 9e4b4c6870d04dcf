#include "plan/plansummary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "plan/block.h"
#include "plan/planformat.h"

namespace sovir {
namespace fs = std::filesystem;

namespace {

constexpr int kBusyText = 60000;
constexpr int kReadErrorText = 60001;
constexpr int kBadFormatText = 60002;

// A plan file read whole while others may read it too (a workstation that
// has the plan open holds it exclusively, so the shared lock is refused).
// Read, not mapped: a plan file is small, and a mapping would fault if a
// program that ignores the lock cut the file short meanwhile.
class SharedFile {
 public:
  explicit SharedFile(const std::string& path) {
    struct stat st {};
    // Opening a pipe for reading waits for a writer: whatever a plan folder
    // holds under the plan file's name, only a regular file is opened.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      readable_ = false;
      return;
    }
    fd_ = OpenLocked(path, ShareMode::SharedRead, false, code_);
    if (fd_ < 0) return;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      readable_ = false;
      return;
    }
    bytes_.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes_.size()) {
      ssize_t n = ::read(fd_, bytes_.data() + got, bytes_.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes_.resize(got);
  }
  ~SharedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The system's code of a failed opening.
  int Code() const { return code_; }
  bool Readable() const { return readable_; }
  std::span<const uint8_t> Bytes() const { return bytes_; }

 private:
  int fd_ = -1;
  int code_ = 0;
  bool readable_ = true;
  std::vector<uint8_t> bytes_;
};

// A plan file read through the plan file reader (plan/planformat.h): its
// header, and its blocks up to the first damaged one.
PlanFileImage ReadImage(std::span<const uint8_t> file) {
  PlanFileImage image;
  std::string damage;
  ReadPlanBytes(file, image, damage);
  return image;
}

std::optional<std::string> EntryText(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  if (!v) return std::nullopt;
  return AsText(*v);
}

// "3.02" for 302: a point before the last two digits.
std::string VersionText(uint16_t version) {
  std::string digits = std::to_string(version);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  digits.insert(digits.size() - 2, 1, '.');
  return digits;
}

// N of a directory entry named N.KM3 in any letter case; none otherwise.
std::optional<std::string> PlanNameOf(const std::string& entryName) {
  constexpr std::string_view kExtension = ".KM3";
  if (entryName.size() < kExtension.size()) return std::nullopt;
  std::string tail = UpperCp1251(std::string_view(entryName).substr(entryName.size() - 4));
  if (tail != kExtension) return std::nullopt;
  return entryName.substr(0, entryName.size() - kExtension.size());
}

// Entry names of a folder, sorted; none when it cannot be read.
std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Matches(bool on, const std::string& criterion, const std::string& value) {
  std::string wanted = TrimBlanks(criterion);
  if (!on || wanted.empty()) return true;
  return UpperCp1251(TrimBlanks(value)).find(UpperCp1251(wanted)) != std::string::npos;
}

void Search(const std::string& folder, const FindCriteria& criteria,
            std::set<std::pair<dev_t, ino_t>>& visited, std::vector<FoundPlan>& found) {
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!visited.insert({st.st_dev, st.st_ino}).second) return;
  const std::string base = WithSlash(folder);
  for (const std::string& entry : SortedEntries(folder)) {
    std::optional<std::string> n = PlanNameOf(entry);
    if (!n) {
      Search(base + entry, criteria, visited, found);
      continue;
    }
    const std::string path = base + entry;
    PlanSummary s = ReadPlanSummary(path + "/" + *n + ".KTP");
    if (s.status != PlanSummary::Ok || !s.hasTitle) continue;
    if (!Matches(criteria.byName, criteria.name, s.partName) ||
        !Matches(criteria.byDesignation, criteria.designation, s.designation))
      continue;
    found.push_back({"(" + Utf8ToCp1251(path) + ") " + TrimBlanks(s.designation) + " - " +
                         TrimBlanks(s.partName),
                     path});
  }
}

}  // namespace

std::string PlanSummary::StatusText() const {
  switch (status) {
    case Ok:
      return {};
    case Busy:
      return CatalogueText(kBusyText);
    case ReadError:
      return CatalogueText(kReadErrorText);
    case BadFormat:
      return CatalogueText(kBadFormatText);
  }
  return {};
}

PlanSummary PlanSummaryFromBytes(std::span<const uint8_t> file) {
  PlanSummary s;
  const PlanFileImage image = ReadImage(file);
  switch (image.fault) {
    case PlanFileFault::Short:
      s.status = PlanSummary::ReadError;
      return s;
    case PlanFileFault::HeaderSum:
      s.status = PlanSummary::BadFormat;
      return s;
    default:
      break;
  }
  s.status = PlanSummary::Ok;
  s.version = VersionText(image.version);
  for (const FileBlock& f : image.blocks) {
    if (f.block.Kind() != kTitleKind) continue;
    s.hasTitle = true;
    s.partName = EntryText(f.block, kPartNameCode).value_or("");
    s.designation = EntryText(f.block, kPartDesignationCode).value_or("");
  }
  return s;
}

PlanSummary ReadPlanSummary(const std::string& planFilePath) {
  SharedFile f(planFilePath);
  if (!f.IsOpen()) {
    PlanSummary s;
    // A plan another program has open: it holds the file exclusively, so
    // our shared lock is refused (32); access denied (5) counts the same.
    s.status = f.Code() == 5 || f.Code() == 32 ? PlanSummary::Busy : PlanSummary::ReadError;
    return s;
  }
  if (!f.Readable()) return PlanSummary{};
  return PlanSummaryFromBytes(f.Bytes());
}

std::vector<PlanEntry> ListPlans(const std::string& folder) {
  std::vector<PlanEntry> entries;
  const std::string base = WithSlash(folder);
  for (const std::string& entry : SortedEntries(folder)) {
    std::optional<std::string> n = PlanNameOf(entry);
    if (!n) continue;
    entries.push_back({*n, ReadPlanSummary(base + entry + "/" + *n + ".KTP")});
  }
  return entries;
}

std::vector<FoundPlan> SearchPlans(const std::string& folder, const FindCriteria& criteria) {
  std::vector<FoundPlan> found;
  std::set<std::pair<dev_t, ino_t>> visited;
  Search(folder, criteria, visited, found);
  return found;
}

std::string& LastSearchFolder() {
  static std::string folder;
  return folder;
}

PlanOptionsAndPart PlanOptionsAndPartFromBytes(std::span<const uint8_t> file) {
  PlanOptionsAndPart r;
  r.exists = true;
  const PlanFileImage image = ReadImage(file);
  if (image.fault == PlanFileFault::Short || image.fault == PlanFileFault::HeaderSum) {
    r.badHeader = true;
    return r;
  }
  for (const FileBlock& f : image.blocks) {
    const ValueBlock& b = f.block;
    if (b.Kind() == kOptionsKind) {
      for (int i = 0; i < 4; ++i)
        if (std::optional<Value> v = FindEntry(b, static_cast<uint16_t>(4 + i)))
          r.options[i] = AsInteger(*v) == 1;
      continue;
    }
    if (b.Kind() != kTitleKind) continue;
    std::string designation = EntryText(b, kPartDesignationCode).value_or("");
    std::string name = EntryText(b, kPartNameCode).value_or("");
    if (TrimBlanks(name).empty())
      r.partText = designation;
    else if (TrimBlanks(designation).empty())
      r.partText = name;
    else
      r.partText = designation + " - " + name;
    break;
  }
  return r;
}

PlanOptionsAndPart ReadPlanOptionsAndPart(const std::string& planFilePath) {
  PlanOptionsAndPart r;
  if (!FileExists(planFilePath)) return r;
  SharedFile f(planFilePath);
  if (!f.IsOpen() || !f.Readable()) {
    r.exists = true;
    return r;
  }
  return PlanOptionsAndPartFromBytes(f.Bytes());
}

}  // namespace sovir
