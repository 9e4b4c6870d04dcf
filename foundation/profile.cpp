/*
 * Keeps the programs' shared settings in one INI file that acts as a registry, and reads and edits
 * profiles in it. Registry::Parse splits the file into sections of lines and keeps each line's
 * original text, so Serialize writes back exactly what was read, except for lines that edits
 * replaced or added. Text is CP1251 inside the API and UTF-8 in the file; Quote, Unquote and the
 * Parse helpers convert at that boundary. UpdateRegistry is the only write path: it takes a lock
 * on "<store>.lock", reads and parses the file again, runs the edit, and replaces the file through
 * a temporary copy only if something changed. LoadRegistry reads without the lock, and the profile
 * functions below are built on these two.
 */
#include "foundation/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>

#include "foundation/cp1251.h"
#include "foundation/values.h"

namespace sovir {
namespace {

// ReadStore reports a larger file as Unreadable, so UpdateRegistry never overwrites it.
constexpr size_t kMaxStoreSize = 16u << 20;  // a bigger "registry" is not ours
// When the tries run out, LockStore returns -1 and UpdateRegistry saves no change.
constexpr int kLockTries = 200;              // x 25 ms: give up after 5 s
constexpr int kBadProfileName = 1600;
constexpr int kProfileNameUsed = 1601;
constexpr int kCannotDeleteCurrent = 1602;

// Only numbered keys under Profiles are profiles.
bool IsProfileNumber(std::string_view name) {
  // "001" counts as a number; "" and "1a" do not.
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ProfilesKey() {
  return std::string(kIntegratorKey) + "\\Profiles";
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A-Z are folded, so CP1251 letters above 0x7F must match byte for byte.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// True when `path` is `key` itself or a key below it.
bool AtOrBelow(std::string_view path, std::string_view key) {
  // For key "A", the path "a\B" is below it, but "AB" is not: the byte after the prefix must be a
  // backslash, so a sibling with a longer name is never matched.
  if (path.size() == key.size()) return SameName(path, key);
  return path.size() > key.size() && path[key.size()] == '\\' &&
         SameName(path.substr(0, key.size()), key);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Quote writes these bytes as \xHH, and Bare refuses names that contain them.
bool Unsafe(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == 0x98;  // 0x98 has no Unicode counterpart
}

// CP1251 text to a double-quoted UTF-8 string.
std::string Quote(std::string_view s) {
  // Plain bytes gather in `run` and are converted as whole runs, not one byte at a time.
  std::string out = "\"", run;
  auto flush = [&] {
    out += Cp1251ToUtf8(run);
    run.clear();
  };
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    const char* esc = c == '\\'   ? "\\\\"
                      : c == '"'  ? "\\\""
                      : c == '\n' ? "\\n"
                      : c == '\r' ? "\\r"
                      : c == '\t' ? "\\t"
                                  : nullptr;
    if (!esc && !Unsafe(c)) {
      run.push_back(ch);
      continue;
    }
    flush();
    if (esc) {
      out += esc;
    } else {
      // Holds "\x", two hex digits and the NUL; byte 0x01 becomes "\x01".
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  flush();
  return out + '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads the quoted string starting at s[pos] == '"' into CP1251 `out`; `pos`
// ends after the closing quote. False when the quote is not closed.
bool Unquote(std::string_view s, size_t& pos, std::string& out) {
  out.clear();
  std::string run;
  auto flush = [&] {
    out += Utf8ToCp1251(run);
    run.clear();
  };
  // Starts after the opening quote; reaching the end of the text without a closing quote returns
  // false.
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      flush();
      pos = i + 1;
      return true;
    }
    // A backslash that is the last byte is kept as plain text.
    if (c != '\\' || i + 1 >= s.size()) {
      run.push_back(c);
      continue;
    }
    flush();
    char e = s[++i];
    if (e == 'n') {
      out.push_back('\n');
    } else if (e == 'r') {
      out.push_back('\r');
    } else if (e == 't') {
      out.push_back('\t');
    } else if (e == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      // The byte goes straight into the CP1251 output without conversion, just as Quote wrote it.
      out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      run.push_back(e);  // \\, \" and anything unknown stand for themselves
    }
  }
  return false;
}

// Whether a name or key path can be written without quotes and read back
// the same.
bool Bare(std::string_view s, bool isPath) {
  // Leading or trailing blanks would be trimmed away on reading, and a leading quote would make
  // the reader treat the text as quoted.
  if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.front() == '"') return false;
  // A bare name starting with '[' would read back as a header, and one starting with ';' or '#' as
  // a comment.
  if (!isPath && (s.front() == '[' || s.front() == ';' || s.front() == '#')) return false;
  for (char ch : s) {
    if (Unsafe(static_cast<unsigned char>(ch))) return false;
    // ']' closes a bare header and '=' ends a bare name.
    if (ch == (isPath ? ']' : '=')) return false;
  }
  return true;
}

std::string HeaderLine(std::string_view path) {
  return "[" + (Bare(path, true) ? Cp1251ToUtf8(path) : Quote(path)) + "]";
}

// Text is always quoted, so the text "true" reads back as text, not as a boolean.
std::string ValueLine(std::string_view name, const RegValue& v) {
  std::string line = Bare(name, false) ? Cp1251ToUtf8(name) : Quote(name);
  line += '=';
  if (v.type == RegValue::Bool)
    line += v.flag ? "true" : "false";
  else
    line += Quote(v.text);
  return line;
}

bool SameValue(const RegValue& a, const RegValue& b) {
  // The text of a Bool value is not compared.
  return a.type == b.type && (a.type == RegValue::Bool ? a.flag == b.flag : a.text == b.text);
}

// Parses a header line (trimmed, starting with '['); false when damaged.
bool ParseHeader(std::string_view t, std::string& path) {
  // After a quoted path, only blanks and ']' may follow.
  if (t.size() > 1 && t[1] == '"') {
    size_t p = 1;
    return Unquote(t, p, path) && Trim(t.substr(p)) == "]";
  }
  // For a bare header the last ']' closes it and anything after it is ignored: "[A\B] x" gives
  // "A\B".
  size_t close = t.rfind(']');
  if (close == std::string_view::npos) return false;
  path = Utf8ToCp1251(Trim(t.substr(1, close - 1)));
  return true;
}

// Parses a value line (trimmed); false when it is not one.
bool ParseValue(std::string_view t, std::string& name, RegValue& v) {
  size_t p = 0;
  // Parse calls this only with non-empty text.
  if (t.front() == '"') {
    if (!Unquote(t, p, name)) return false;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (p >= t.size() || t[p] != '=') return false;
  } else {
    // A bare name ends at the first '=', so "a=b=c" is the name "a" with the data "b=c".
    p = t.find('=');
    if (p == std::string_view::npos || Trim(t.substr(0, p)).empty()) return false;
    name = Utf8ToCp1251(Trim(t.substr(0, p)));
  }
  std::string_view data = Trim(t.substr(p + 1));
  // Anything but blanks after the closing quote makes the whole line unreadable.
  if (!data.empty() && data.front() == '"') {
    size_t q = 0;
    v.type = RegValue::Text;
    return Unquote(data, q, v.text) && Trim(data.substr(q)).empty();
  }
  // Bare data is a boolean in any letter case; other bare data, such as "Yes", is text.
  if (SameName(data, "true") || SameName(data, "false")) {
    v = RegValue::OfBool(SameName(data, "true"));
    return true;
  }
  v = RegValue::OfText(Utf8ToCp1251(data));
  return true;
}

// --- the file ---------------------------------------------------------------

enum class FileState { Missing, Read, Unreadable };

// Only ENOENT counts as Missing; any other failure to open, a file that is not regular, or an
// oversized file is Unreadable.
FileState ReadStore(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  struct stat st {};
  FileState state = FileState::Unreadable;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= kMaxStoreSize) {
    text.clear();
    char buf[65536];
    ssize_t r;
    // Reading stops once the text passes the limit, so a file that grew after fstat is refused.
    // Only a clean end of file (r == 0) gives Read.
    while ((r = ::read(fd, buf, sizeof buf)) > 0 && text.size() <= kMaxStoreSize)
      text.append(buf, static_cast<size_t>(r));
    if (r == 0 && text.size() <= kMaxStoreSize) state = FileState::Read;
  }
  ::close(fd);
  return state;
}

// The file a write replaces: a symbolic link is followed, so that the link
// stays in place and its target gets the new contents.
std::string StorePath() {
  std::string path = RegistryPath();
  std::error_code ec;
  // canonical fails for a name that does not exist yet; the unresolved name is used then.
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // Returns "." for a bare name, so the result can go straight to open and create_directories.
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

bool WriteStore(const std::string& path, const std::string& text) {
  // The temporary file sits in the store's own folder, so the rename stays on one file system and
  // replaces the file in one step.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    // EINTR is retried; a zero-byte write counts as failure.
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<size_t>(w);
  }
  // fsync before the rename, so the name never points at partly written contents after a crash.
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failure, so the descriptor is always released.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Syncing the folder makes the rename last through a power loss; errors are ignored because the
  // rename already happened.
  int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// Takes the store's write lock; -1 when it cannot be had.
int LockStore(const std::string& path) {
  std::error_code ec;
  // Lets the first write create the store's folder; errors here surface when the open below fails.
  std::filesystem::create_directories(FolderOf(path), ec);
  // The lock sits on a separate file because the store itself is replaced by rename, and a lock on
  // the old file would not guard the new one.
  int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  for (int i = 0; i < kLockTries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    // Errors other than contention give up at once.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    ::usleep(25000);
  }
  ::close(fd);
  return -1;
}

}  // namespace

// --- reading rules ----------------------------------------------------------

std::string TextCreated(Registry& r, std::string_view key, std::string_view name,
                        std::string_view fallback) {
  // A boolean stored under this name reads as missing here, so it is replaced by the text
  // fallback.
  std::optional<std::string> v = r.ReadText(key, name);
  if (v) return *v;
  r.Write(key, name, RegValue::OfText(fallback));
  return std::string(fallback);
}

bool FlagCreated(Registry& r, std::string_view key, std::string_view name) {
  // Text that ReadBool cannot read, such as "yes", is replaced by true.
  std::optional<bool> v = r.ReadBool(key, name);
  if (v) return *v;
  r.Write(key, name, RegValue::OfBool(true));
  return true;
}

std::string CurrentProfileKey(Registry& r) {
  // The integrator key is created even when no profile is current.
  r.CreateKey(kIntegratorKey);
  std::string name = r.ReadText(kIntegratorKey, "CurrentProfile").value_or("");
  if (name.empty()) return std::string(kIntegratorKey);
  // The stored name is appended as it stands.
  std::string key = ProfilesKey() + "\\" + name;
  r.CreateKey(key);
  return key;
}

namespace {

bool WriteOne(std::string_view key, std::string_view name, const RegValue& v) {
  // Each call is a separate locked read-modify-write of the whole store.
  return UpdateRegistry([&](Registry& r) { r.Write(key, name, v); });
}

}  // namespace

std::string RegistryPath() {
  // A non-empty SOVIR_REGISTRY overrides everything else.
  const char* explicitPath = std::getenv("SOVIR_REGISTRY");
  if (explicitPath && *explicitPath) return explicitPath;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      // Without HOME, the password entry's home folder is used, and "." as a last resort.
      home = pw && pw->pw_dir ? pw->pw_dir : ".";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/sovir/registry.ini";
}

// --- Registry ---------------------------------------------------------------

void Registry::Parse(std::string_view text) {
  // sections_[0] is the unreadable section that holds the lines before the first header.
  sections_.assign(1, Section{});
  changed_ = false;
  // Byte-order marks an editor put in front (repeatedly, if it was careless).
  size_t pos = 0;
  while (text.substr(pos).starts_with("\xEF\xBB\xBF")) pos += 3;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // Text that ends with '\n' yields no extra empty line; a last line with no newline still gets
    // one from Serialize.
    pos = end + 1;
    // The line is kept as it stands (a CR of a CR LF file included), so that
    // writing the store back reproduces it; only parsing drops the CR.
    Line line = Line::Raw(std::string(raw));
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      Section s;
      // A damaged header still opens a section, so the values under it stay unreadable until the
      // next header.
      s.readable = ParseHeader(t, s.path);
      s.lines.push_back(std::move(line));
      sections_.push_back(std::move(s));
      continue;
    }
    // Blank lines and comments are kept as lines that are not values.
    if (!t.empty() && t.front() != ';' && t.front() != '#')
      line.isValue = ParseValue(t, line.name, line.value);
    sections_.back().lines.push_back(std::move(line));
  }
}

std::string Registry::Serialize() const {
  std::string out;
  for (const Section& s : sections_)
    for (const Line& l : s.lines) out += l.raw + '\n';
  return out;
}

bool Registry::KeyExists(std::string_view key) const {
  return std::any_of(sections_.begin(), sections_.end(),
                     [&](const Section& s) { return s.readable && AtOrBelow(s.path, key); });
}

void Registry::CreateKey(std::string_view key) {
  if (KeyExists(key)) return;
  // sections_ is empty only when Parse never ran, for example after loading a missing file.
  if (sections_.empty()) sections_.emplace_back();
  std::vector<Line>& last = sections_.back().lines;
  // Adds a blank line to separate the new section from text above it.
  if (!last.empty() && !Trim(last.back().raw).empty()) last.push_back(Line{});
  Section s;
  s.readable = true;
  s.path = std::string(key);
  s.lines.push_back(Line::Raw(HeaderLine(key)));
  sections_.push_back(std::move(s));
  changed_ = true;
}

void Registry::DeleteKey(std::string_view key) {
  // Removes the key and every key below it; unreadable sections always survive.
  auto gone = std::remove_if(sections_.begin(), sections_.end(), [&](const Section& s) {
    return s.readable && AtOrBelow(s.path, key);
  });
  if (gone == sections_.end()) return;
  sections_.erase(gone, sections_.end());
  changed_ = true;
}

std::vector<std::string> Registry::SubKeys(std::string_view key) const {
  std::vector<std::string> names;
  for (const Section& s : sections_) {
    // Only sections strictly below the key are counted.
    if (!s.readable || s.path.size() <= key.size() || !AtOrBelow(s.path, key)) continue;
    // For key "P" and path "P\001\X", rest is "001\X" and the name taken is "001".
    std::string_view rest = std::string_view(s.path).substr(key.size() + 1);
    std::string_view first = rest.substr(0, rest.find('\\'));
    if (!first.empty()) names.emplace_back(first);
  }
  auto less = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return LowerAscii(x) < LowerAscii(y);
    });
  };
  // Sorting and unique both ignore ASCII case, so names that differ only in case are listed once.
  std::sort(names.begin(), names.end(), less);
  names.erase(
      std::unique(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return SameName(a, b); }),
      names.end());
  return names;
}

// The first matching line in the first matching section wins when a key or name appears twice.
const Registry::Line* Registry::FindLine(std::string_view key, std::string_view name) const {
  for (const Section& s : sections_) {
    if (!s.readable || !SameName(s.path, key)) continue;
    for (const Line& l : s.lines)
      if (l.isValue && SameName(l.name, name)) return &l;
  }
  return nullptr;
}

Registry::Line* Registry::FindLine(std::string_view key, std::string_view name) {
  // The non-const overload shares the const search.
  return const_cast<Line*>(std::as_const(*this).FindLine(key, name));
}

const RegValue* Registry::Find(std::string_view key, std::string_view name) const {
  const Line* l = FindLine(key, name);
  return l ? &l->value : nullptr;
}

std::optional<std::string> Registry::ReadText(std::string_view key, std::string_view name) const {
  const RegValue* v = Find(key, name);
  if (!v || v->type != RegValue::Text) return std::nullopt;
  return v->text;
}

std::optional<bool> Registry::ReadBool(std::string_view key, std::string_view name) const {
  const RegValue* v = Find(key, name);
  if (!v) return std::nullopt;
  if (v->type == RegValue::Bool) return v->flag;
  // Text is trimmed first, so " 1 " reads as true.
  std::string_view t = Trim(v->text);
  if (t == "1" || SameName(t, "true")) return true;
  if (t == "0" || SameName(t, "false")) return false;
  return std::nullopt;
}

void Registry::Write(std::string_view key, std::string_view name, const RegValue& value) {
  if (Line* l = FindLine(key, name)) {
    // An unchanged value leaves changed_ false, so UpdateRegistry skips the write.
    if (SameValue(l->value, value)) return;
    l->value = value;
    // The line is rewritten in the standard form, with the name spelled as stored.
    l->raw = ValueLine(l->name, value);
    changed_ = true;
    return;
  }
  auto has = [&] {
    return std::find_if(sections_.begin(), sections_.end(),
                        [&](const Section& s) { return s.readable && SameName(s.path, key); });
  };
  auto it = has();
  if (it == sections_.end()) {
    // The key may exist only through keys below it: give it its own section.
    Section s;
    s.readable = true;
    s.path = std::string(key);
    s.lines.push_back(Line::Raw(HeaderLine(key)));
    // Adds a blank line to separate the new section from text above it.
    if (!sections_.empty() && !sections_.back().lines.empty() &&
        !Trim(sections_.back().lines.back().raw).empty())
      sections_.back().lines.push_back(Line{});
    sections_.push_back(std::move(s));
    it = sections_.end() - 1;
  }
  // After the last non-blank line, so that the blank line before the next
  // section stays where it is.
  std::vector<Line>& lines = it->lines;
  auto at = lines.end();
  while (at != lines.begin() + 1 && Trim((at - 1)->raw).empty()) --at;
  lines.insert(at, Line{ValueLine(name, value), true, std::string(name), value});
  changed_ = true;
}

// --- the store --------------------------------------------------------------

Registry LoadRegistry() {
  Registry r;
  std::string text;
  // A missing or unreadable file gives an empty store; no lock is taken.
  if (ReadStore(StorePath(), text) == FileState::Read) r.Parse(text);
  return r;
}

bool UpdateRegistry(const std::function<void(Registry&)>& edit) {
  std::string path = StorePath();
  // The lock may fail (-1); the edit still runs, but its changes are not saved.
  int lock = LockStore(path);
  Registry r;
  std::string text;
  FileState state = ReadStore(path, text);
  if (state == FileState::Read) r.Parse(text);
  edit(r);
  // An edit that changed nothing always succeeds. Otherwise the save needs the lock, a file that
  // was read or is missing, and a successful write; a missing file is created.
  bool ok = !r.Changed() ||
            (lock >= 0 && state != FileState::Unreadable && WriteStore(path, r.Serialize()));
  // Closing the lock file releases the flock.
  if (lock >= 0) ::close(lock);
  return ok;
}

// --- profiles ---------------------------------------------------------------

std::string OpenCurrentProfileKey() {
  std::string key;
  // Even reading may create keys, hence UpdateRegistry.
  UpdateRegistry([&](Registry& r) { key = CurrentProfileKey(r); });
  return key;
}

ProfileSettings ReadProfile(ProfileReader reader) {
  ProfileSettings s;
  UpdateRegistry([&](Registry& r) {
    s.key = CurrentProfileKey(r);
    s.dbPath = TextCreated(r, s.key, "DBPath", "");
    s.tpPath = TextCreated(r, s.key, "TPPath", "");
    // For the other readers the four flags keep their default true and are neither read nor
    // created.
    if (reader != ProfileReader::Workstation) return;
    s.selectTools = FlagCreated(r, s.key, "SelectTools");
    s.normFlag = FlagCreated(r, s.key, "NormFlag");
    s.regimes = FlagCreated(r, s.key, "Regimes");
    s.autoConc = FlagCreated(r, s.key, "AutoConc");
  });
  return s;
}

bool WriteProfileValue(std::string_view key, std::string_view name, std::string_view text) {
  return WriteOne(key, name, RegValue::OfText(text));
}

// Without this overload a string literal would convert to bool and pick the boolean overload.
bool WriteProfileValue(std::string_view key, std::string_view name, const char* text) {
  return WriteOne(key, name, RegValue::OfText(text));
}

bool WriteProfileValue(std::string_view key, std::string_view name, bool flag) {
  return WriteOne(key, name, RegValue::OfBool(flag));
}

std::vector<ProfileEntry> ListProfiles() {
  Registry r = LoadRegistry();
  const std::string profiles = ProfilesKey();
  std::vector<ProfileEntry> out;
  for (const std::string& name : r.SubKeys(profiles)) {
    // Keys under Profiles whose names are not numbers are skipped.
    if (!IsProfileNumber(name)) continue;
    out.push_back({name, r.ReadText(profiles + "\\" + name, "ProfName").value_or("")});
  }
  return out;
}

int AddProfile(const std::string& name, std::string& keyName) {
  const std::string display = TrimBlanks(name);
  if (display.empty()) return kBadProfileName;
  const std::string profiles = ProfilesKey();
  int result = 0;
  // Listing and writing under one lock: two integrators adding at once
  // cannot take the same number.
  UpdateRegistry([&](Registry& r) {
    std::set<long> used;
    for (const std::string& key : r.SubKeys(profiles)) {
      if (!IsProfileNumber(key)) continue;
      // Display names are compared byte for byte, so case matters here.
      if (r.ReadText(profiles + "\\" + key, "ProfName").value_or("") == display) {
        result = kProfileNameUsed;
        return;
      }
      // Longer numbers cannot be among the smallest free ones.
      if (key.size() <= 9) used.insert(std::stol(key));
    }
    long number = 1;
    while (used.count(number)) ++number;
    keyName = std::to_string(number);
    if (keyName.size() < 3) keyName.insert(0, 3 - keyName.size(), '0');
    // Write creates the profile's section.
    r.Write(profiles + "\\" + keyName, "ProfName", RegValue::OfText(display));
  });
  return result;
}

int DeleteProfile(const std::string& keyName) {
  int result = 0;
  UpdateRegistry([&](Registry& r) {
    // Anything but a number could name the Profiles key itself or a key
    // outside it.
    if (!IsProfileNumber(keyName)) return;
    // The comparison is exact, so "1" does not protect "001".
    if (r.ReadText(kIntegratorKey, "CurrentProfile").value_or("") == keyName) {
      result = kCannotDeleteCurrent;
      return;
    }
    // Deleting a key that does not exist changes nothing, and nothing is written.
    r.DeleteKey(ProfilesKey() + "\\" + keyName);
  });
  return result;
}

void MakeProfileCurrent(const std::string& keyName) {
  // The string_view cast selects the text overload.
  WriteProfileValue(kIntegratorKey, "CurrentProfile", std::string_view(keyName));
}

std::string CurrentProfileName() {
  return LoadRegistry().ReadText(kIntegratorKey, "CurrentProfile").value_or("");
}

std::string NormalizeDbPath(const std::string& text) {
  std::string path = TrimBlanks(text);
  // "  data " becomes "data/"; an empty name stays empty.
  if (!path.empty() && path.back() != ':' && path.back() != '/') path.push_back('/');
  return path;
}

SketchSettings ReadSketchSettings() {
  SketchSettings s;
  UpdateRegistry([&](Registry& r) {
    r.CreateKey(kOptionsKey);
    s.draftView = TextCreated(r, kOptionsKey, "DraftView", "");
    s.draftTemplate = TextCreated(r, kOptionsKey, "DraftTemplate", "");
    s.draftExtension = TextCreated(r, kOptionsKey, "DraftExtension", "dwg");
    s.draftWork = TextCreated(r, kOptionsKey, "DraftWork", "");
  });
  // Every dot is removed after reading, so ".dwg" becomes "dwg" while the store keeps its own
  // spelling.
  std::erase(s.draftExtension, '.');
  return s;
}

PlanPath SplitPlanPath(std::string_view path) {
  size_t slash = path.find_last_of('/');
  // A name with no '/' has an empty folder; "plans/a" gives "plans/" and "a".
  if (slash == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

}  // namespace sovir
