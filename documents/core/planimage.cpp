#include "documents/core/planimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "engine/arithmetic.h"
#include "foundation/platform.h"
#include "plan/planformat.h"

namespace sovir::documents {
namespace {

bool EndsWithFolded(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tail[i]) return false;
  }
  return true;
}

std::string DropSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Folder (with its separator) and the name up to its last '.'.
std::pair<std::string, std::string> SplitFolderName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return {folder, name.substr(0, name.rfind('.'))};
}

}  // namespace

PlanLocation LocatePlan(const std::string& argument) {
  const std::string path = DropSlashes(argument);
  if (EndsWithFolded(path, ".KTP")) {
    // F N.KM3/N.KTP: the plan folder is the file's folder.
    const size_t slash = path.rfind('/');
    const std::string km3 = slash == std::string::npos ? "." : path.substr(0, slash);
    auto [folder, name] = SplitFolderName(km3);
    return {folder, name};
  }
  if (EndsWithFolded(path, ".KM3")) {
    auto [folder, name] = SplitFolderName(path);
    return {folder, name};
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

int LoadPlanFile(const std::string& path, PlanImage& out) {
  // Not OpenLocked: the workstation's exclusive lock would refuse us, and
  // the file under the name is always a whole saved plan.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return MapErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  int code = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = MapErrno(errno);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (code != 0) return code;
  bytes.resize(got);
  return LoadPlanBytes(bytes, out);
}

int LoadPlanBytes(const std::vector<uint8_t>& bytes, PlanImage& out) {
  out = PlanImage{};
  PlanFileReader reader(bytes);
  if (!reader.HeaderSound()) return kNotAPlanFile;
  std::vector<PlanNode> nodes;
  bool operationRead = false;
  BlockView view;
  while (reader.Next(view)) {
    if (view.Kind() == kOptionsKind) continue;
    if (view.Kind() == kOperationKind) {
      if (operationRead) nodes.push_back({kOperationEndKind, 0, {}});
      operationRead = true;
    }
    PlanNode node{view.Kind(), view.position, {}};
    if (!BlockFromBytes(view.bytes, node.block)) return kDamagedBlock;
    nodes.push_back(std::move(node));
  }
  if (reader.Fault() != PlanFileFault::None) return kDamagedBlock;
  if (!nodes.empty()) nodes.push_back({kOperationEndKind, 0, {}});
  if (nodes.size() > 0 && nodes[0].kind == kPartDataKind) {
    out.design = nodes[0].block;
    if (nodes.size() > 1 && nodes[1].kind == kTitleKind) out.common = nodes[1].block;
  }
  out.nodes = std::move(nodes);
  return 0;
}

bool PlanHeldByAnother(const std::string& path) {
  if (!FileExists(path)) return false;
  int code = 0;
  const int fd = OpenLocked(path, ShareMode::SharedRead, false, code);
  if (fd >= 0) ::close(fd);
  return fd < 0 && code == 32;
}

std::optional<Value> Find(const ValueBlock& b, uint16_t code) {
  return FindEntry(b, code);
}

std::optional<double> FindNumber(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  if (!v || v->Letter() == 'C') return std::nullopt;
  return AsReal(*v);
}

std::optional<int64_t> FindWhole(const ValueBlock& b, uint16_t code) {
  std::optional<double> v = FindNumber(b, code);
  if (!v) return std::nullopt;
  return static_cast<int64_t>(std::llround(*v));
}

std::string FindText(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  if (!v) return {};
  return v->Letter() == 'C' ? v->TextPart() : AsText(*v);
}

std::string UpToThreeDecimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace sovir::documents
