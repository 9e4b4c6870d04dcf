// Profiles and shared settings. The four programs share them through one
// store that stands in for the current user's registry, and read them by the
// rules below (missing values are created, never an error).
//
// Store: one INI file, the same for every program:
//   $SOVIR_REGISTRY when set, else $XDG_CONFIG_HOME/sovir/registry.ini
//   (XDG_CONFIG_HOME unset or relative: ~/.config/sovir/registry.ini).
//
// File format (UTF-8; CP1251 in this API):
//   [Software\Pelsar\SOVIR\Sovir Integrator\Profiles\001]
//   ProfName="Цех 1"
//   SelectTools=true
// - A section is a key, named by its full path; a key exists when its
//   section or a section below it does. Names compare ASCII-case-blind,
//   as registry names do.
// - A value is `Name=Data`. Data in double quotes is text, with the escapes
//   \\ \" \n \r \t and \xHH (HH a CP1251 byte), so every byte string round-
//   trips; bare `true`/`false` is a boolean; other bare data is text.
// - A name or key path that would not survive bare (blanks at its ends, '=',
//   ']', control characters) is written in quotes: "Na=me"=..., ["path"].
// - Lines that do not parse, comments, and values before the first section
//   or under a damaged section header are unreadable but kept verbatim when
//   the file is written back.
//
// Writes take an advisory lock (flock on <file>.lock), read the file afresh,
// change it and replace it atomically (temporary file in the same folder,
// fsync, rename), so two programs writing at once lose nothing. A file that
// exists but cannot be read is never overwritten.
//
// Not thread-safe; one thread at a time, like the rest of the core.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sovir {

inline constexpr std::string_view kOptionsKey = "Software\\Pelsar\\SOVIR";
inline constexpr std::string_view kIntegratorKey = "Software\\Pelsar\\SOVIR\\Sovir Integrator";

// The store's file name (see above).
std::string RegistryPath();

struct RegValue {
  enum Type { Text, Bool } type = Text;
  std::string text;  // CP1251
  bool flag = false;

  static RegValue OfText(std::string_view t) { return {Text, std::string(t), false}; }
  static RegValue OfBool(bool b) { return {Bool, {}, b}; }
};

// The store in memory: a parsed INI file that remembers its lines.
class Registry {
 public:
  void Parse(std::string_view utf8);
  std::string Serialize() const;

  bool KeyExists(std::string_view key) const;
  void CreateKey(std::string_view key);
  void DeleteKey(std::string_view key);  // with every key below it
  // Names of the direct subkeys, sorted, each once.
  std::vector<std::string> SubKeys(std::string_view key) const;

  const RegValue* Find(std::string_view key, std::string_view name) const;
  // Text of a text value; nothing when missing or boolean.
  std::optional<std::string> ReadText(std::string_view key, std::string_view name) const;
  // A boolean, or a text "true"/"false"/"1"/"0"; nothing otherwise.
  std::optional<bool> ReadBool(std::string_view key, std::string_view name) const;
  // Creates the key when missing.
  void Write(std::string_view key, std::string_view name, const RegValue& value);

  bool Changed() const { return changed_; }

 private:
  struct Line {
    std::string raw;  // UTF-8, as read or as last written
    bool isValue = false;
    std::string name;
    RegValue value;

    static Line Raw(std::string raw) {
      Line l;
      l.raw = std::move(raw);
      return l;
    }
  };
  struct Section {
    bool readable = false;  // false: before the first header, or a damaged header
    std::string path;
    std::vector<Line> lines;  // lines[0] is the header line of a readable section
  };
  Line* FindLine(std::string_view key, std::string_view name);
  const Line* FindLine(std::string_view key, std::string_view name) const;

  std::vector<Section> sections_;
  bool changed_ = false;
};

// The store as its file holds it now (empty when missing or unreadable).
Registry LoadRegistry();
// Loads the store under the lock, runs `edit` once, and writes the store back
// when `edit` changed it. `edit` runs even when the file cannot be read or
// locked (on an empty store then); false when a change could not be saved.
bool UpdateRegistry(const std::function<void(Registry&)>& edit);

// The reading rules, for a caller already inside UpdateRegistry: a missing
// text is written as `fallback`, a missing flag as true; the key of the
// current profile (or the integrator key), created when missing.
std::string TextCreated(Registry& r, std::string_view key, std::string_view name,
                        std::string_view fallback);
bool FlagCreated(Registry& r, std::string_view key, std::string_view name);
std::string CurrentProfileKey(Registry& r);

// What a program holds after reading the current profile.
struct ProfileSettings {
  std::string key;     // the key read; the program writes back into this one
  std::string dbPath;  // database folder, a prefix of table file names
  std::string tpPath;  // plan folder + plan name, no extension
  bool selectTools = true;
  bool normFlag = true;
  bool regimes = true;
  bool autoConc = true;
};

// Which values a program reads (and creates when missing): the workstation
// reads the paths and the four flags; the administrator and the documents
// program only the paths.
enum class ProfileReader { Workstation, Administrator, Documents };

// The key of CurrentProfile, or the integrator key when that is empty or
// missing; both keys are created when missing.
std::string OpenCurrentProfileKey();
ProfileSettings ReadProfile(ProfileReader reader);
// Writes one value into `key`, normally ProfileSettings::key: a program keeps
// writing into the profile it started with even when the integrator has made
// another one current since. False when it could not be saved.
bool WriteProfileValue(std::string_view key, std::string_view name, std::string_view text);
bool WriteProfileValue(std::string_view key, std::string_view name, const char* text);
bool WriteProfileValue(std::string_view key, std::string_view name, bool flag);

// Profiles under the integrator key: key names that are decimal numbers, with
// their display names (ProfName), sorted by key name.
struct ProfileEntry {
  std::string keyName;
  std::string profName;
};
std::vector<ProfileEntry> ListProfiles();

// Adds a profile with the display name (trimmed); its key is the smallest
// positive number no profile uses, as at least three digits. 0, or 1600
// (name empty) or 1601 (name used); the caller reports the code.
int AddProfile(const std::string& name, std::string& keyName);
// Deletes a profile's key; 1602 for the current profile, else 0. A name
// that is not a profile number deletes nothing.
int DeleteProfile(const std::string& keyName);
// CurrentProfile := keyName.
void MakeProfileCurrent(const std::string& keyName);
// CurrentProfile as stored (empty when none).
std::string CurrentProfileName();

// A database folder as the profile keeps it (DBPath): trimmed; a '/'
// appended unless it is empty or ends with ':' or '/'.
std::string NormalizeDbPath(const std::string& text);

struct SketchSettings {
  std::string draftView;       // command line; "%" stands for the sketch file
  std::string draftTemplate;   // file copied for a new sketch
  std::string draftExtension;  // without dots
  std::string draftWork;       // working folder, may be empty
};
SketchSettings ReadSketchSettings();

// Folder: up to and including the last '/'; name: the rest.
struct PlanPath {
  std::string folder;
  std::string name;
};
PlanPath SplitPlanPath(std::string_view path);

}  // namespace sovir
