// The profile store: the reading rules of every program, the INI file's
// escaping (every byte string round-trips), damaged files, atomic and
// concurrent writes, where the file lives, and adding, deleting and
// choosing profiles.
#include "foundation/profile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "foundation/cp1251.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

using namespace std::string_literals;

const std::string kIntegrator(kIntegratorKey);
const std::string kProfile1 = kIntegrator + "\\Profiles\\001";

class ProfileTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    file_ = Path("cfg/registry.ini");
    env_.emplace("SOVIR_REGISTRY", file_.c_str());
  }
  void TearDown() override {
    env_.reset();
    CoreTest::TearDown();
  }

  std::string FileText() const {
    std::vector<uint8_t> b = ReadAll(file_);
    return std::string(b.begin(), b.end());
  }
  void SetFileText(const std::string& text) {
    std::filesystem::create_directories(Path("cfg"));
    WriteAll(file_, std::vector<uint8_t>(text.begin(), text.end()));
  }

  std::string file_;
  std::optional<EnvVar> env_;
};

TEST_F(ProfileTest, WithoutCurrentProfileTheIntegratorKeyHoldsTheSettings) {
  ProfileSettings s = ReadProfile(ProfileReader::Workstation);
  EXPECT_EQ(s.key, kIntegrator);
  EXPECT_EQ(s.dbPath, "");
  EXPECT_EQ(s.tpPath, "");
  EXPECT_TRUE(s.selectTools && s.normFlag && s.regimes && s.autoConc);
  // Every value read was created, with its type.
  EXPECT_EQ(FileText(),
            "[Software\\Pelsar\\SOVIR\\Sovir Integrator]\n"
            "DBPath=\"\"\n"
            "TPPath=\"\"\n"
            "SelectTools=true\n"
            "NormFlag=true\n"
            "Regimes=true\n"
            "AutoConc=true\n");

  ASSERT_TRUE(WriteProfileValue(s.key, "TPPath", "/plans/P1"));
  ASSERT_TRUE(WriteProfileValue(s.key, "Regimes", false));
  ProfileSettings again = ReadProfile(ProfileReader::Workstation);
  EXPECT_EQ(again.tpPath, "/plans/P1");
  EXPECT_FALSE(again.regimes);
  EXPECT_TRUE(again.normFlag);
}

TEST_F(ProfileTest, EachProgramCreatesOnlyTheValuesItReads) {
  struct Case {
    ProfileReader reader;
    bool flagsCreated;
  } cases[] = {{ProfileReader::Workstation, true},
               {ProfileReader::Administrator, false},
               {ProfileReader::Documents, false}};
  for (const Case& c : cases) {
    std::filesystem::remove(file_);
    // The current profile names a key that does not exist yet.
    ASSERT_TRUE(WriteProfileValue(kIntegrator, "CurrentProfile", "001"));
    ProfileSettings s = ReadProfile(c.reader);
    EXPECT_EQ(s.key, kProfile1);
    Registry r = LoadRegistry();
    EXPECT_EQ(r.ReadText(kProfile1, "DBPath"), "");
    EXPECT_EQ(r.ReadText(kProfile1, "TPPath"), "");
    for (const char* flag : {"SelectTools", "NormFlag", "Regimes", "AutoConc"})
      EXPECT_EQ(r.ReadBool(kProfile1, flag).has_value(), c.flagsCreated) << flag;
    // Nothing leaks into the integrator key.
    EXPECT_EQ(r.Find(kIntegrator, "DBPath"), nullptr);
  }
}

TEST_F(ProfileTest, ExistingValuesAreReadNotReplaced) {
  SetFileText(
      "[Software\\Pelsar\\SOVIR\\Sovir Integrator]\n"
      "CurrentProfile=\"001\"\n"
      "DBPath=\"/wrong/\"\n"
      "\n"
      "; hand-edited: names are case-blind, bare text and 0/1 flags are read\n"
      "[software\\pelsar\\sovir\\sovir integrator\\profiles\\001]\n"
      "dbpath = /db/\n"
      "TPPath=\"/plans/P1\"\n"
      "SelectTools=false\n"
      "NormFlag=\"0\"\n"
      "Regimes=\"maybe\"\n");
  ProfileSettings s = ReadProfile(ProfileReader::Workstation);
  EXPECT_EQ(s.dbPath, "/db/");
  EXPECT_EQ(s.tpPath, "/plans/P1");
  EXPECT_FALSE(s.selectTools);
  EXPECT_FALSE(s.normFlag);
  // A value that is no flag counts as missing and is written as true.
  EXPECT_TRUE(s.regimes);
  EXPECT_TRUE(s.autoConc);
  Registry r = LoadRegistry();
  EXPECT_EQ(r.ReadBool(s.key, "Regimes"), true);
  EXPECT_EQ(r.ReadText(s.key, "NormFlag"), "0");
  EXPECT_NE(FileText().find("; hand-edited"), std::string::npos);
  EXPECT_NE(FileText().find("dbpath = /db/\n"), std::string::npos);
}

TEST_F(ProfileTest, SketchSettingsDefaultsAndExtensionWithoutDots) {
  SketchSettings s = ReadSketchSettings();
  EXPECT_EQ(s.draftExtension, "dwg");
  EXPECT_EQ(s.draftView, "");
  Registry r = LoadRegistry();
  for (const char* name : {"DraftView", "DraftTemplate", "DraftWork"})
    EXPECT_EQ(r.ReadText(kOptionsKey, name), "") << name;
  EXPECT_EQ(r.ReadText(kOptionsKey, "DraftExtension"), "dwg");

  ASSERT_TRUE(WriteProfileValue(kOptionsKey, "DraftExtension", ".d.xf"));
  EXPECT_EQ(ReadSketchSettings().draftExtension, "dxf");
  EXPECT_EQ(LoadRegistry().ReadText(kOptionsKey, "DraftExtension"), ".d.xf");
}

TEST(SplitPlanPath, FolderKeepsItsSeparator) {
  struct Case {
    const char *path, *folder, *name;
  } cases[] = {{"/plans/P1", "/plans/", "P1"},
               {"/plans/sub/P1", "/plans/sub/", "P1"},
               {"P1", "", "P1"},
               {"/plans/", "/plans/", ""},
               {"", "", ""}};
  for (const Case& c : cases) {
    PlanPath p = SplitPlanPath(c.path);
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
  }
}

TEST_F(ProfileTest, EveryTextRoundTripsThroughTheFile) {
  std::string allBytes;
  for (int b = 1; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  const std::string texts[] = {"",
                               "a=b;c",
                               "  leading and trailing  ",
                               "line1\nline2\r\n",
                               "\"quoted\" \\x41",
                               "back\\",
                               "[Section]",
                               "; not a comment",
                               "true",
                               W("Цех №1 — сборка"),
                               "\x98",
                               std::string("nul\0inside", 10),
                               allBytes};
  const std::string names[] = {"Plain", " Blank", "Na=me", W("Имя"), "[x", "#x"};
  const std::string keys[] = {kProfile1, kIntegrator + "\\Profiles\\a]b", std::string("\"odd\"")};
  Registry r;
  int i = 0;
  for (const std::string& key : keys)
    for (const std::string& name : names)
      for (const std::string& text : texts)
        r.Write(key, name + std::to_string(i++), RegValue::OfText(text));
  r.Write(kProfile1, "Flag", RegValue::OfBool(false));

  std::string file = r.Serialize();
  // UTF-8 in the file, one line per value.
  EXPECT_NE(file.find("Цех №1 — сборка"), std::string::npos);
  Registry back;
  back.Parse(file);
  i = 0;
  for (const std::string& key : keys)
    for (const std::string& name : names)
      for (const std::string& text : texts) {
        std::string n = name + std::to_string(i++);
        EXPECT_EQ(back.ReadText(key, n), text) << Cp1251ToUtf8(key) << " " << Cp1251ToUtf8(n);
      }
  EXPECT_EQ(back.ReadBool(kProfile1, "Flag"), false);
  EXPECT_EQ(back.Serialize(), file);
}

TEST_F(ProfileTest, DamagedFileIsReadLenientlyAndKeptWhole) {
  const std::string damaged =
      "garbage before any section\n"
      "Orphan=\"no key\"\n"
      "[Software\\Pelsar\\SOVIR\\Sovir Integrator]\n"
      "CurrentProfile=\"001\"\n"
      "Broken=\"never closed\n"
      "\x01\xFF\xFE binary \x00 junk\n"
      "no equals sign here\n"
      "[Software\\Pelsar\\SOVIR\\Sovir Integrator\\Profiles\\002\n"
      "DBPath=\"/under/a/damaged/header/\"\n"
      "[Software\\Pelsar\\SOVIR\\Sovir Integrator\\Profiles\\001]\n"
      "DBPath=\"/db/\"\n"s;
  ASSERT_NE(damaged.find("junk"), std::string::npos);
  SetFileText(damaged);
  // The value under the damaged header belongs to no key: it must not be
  // taken for the integrator key's.
  Registry before = LoadRegistry();
  EXPECT_EQ(before.Find(kIntegrator, "DBPath"), nullptr);
  EXPECT_EQ(before.Find(kIntegrator, "Broken"), nullptr);
  EXPECT_EQ(before.Find(kIntegrator, "Orphan"), nullptr);

  ProfileSettings s = ReadProfile(ProfileReader::Workstation);
  EXPECT_EQ(s.key, kProfile1);
  EXPECT_EQ(s.dbPath, "/db/");
  ASSERT_TRUE(WriteProfileValue(s.key, "TPPath", "/plans/P2"));

  // Every line of the old file is still there, in its order.
  std::string now = FileText();
  size_t at = 0;
  size_t start = 0;
  while (start < damaged.size()) {
    size_t end = damaged.find('\n', start);
    std::string line = damaged.substr(start, end - start + 1);
    size_t found = now.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + line.size();
    start = end + 1;
  }
  EXPECT_EQ(LoadRegistry().ReadText(kProfile1, "TPPath"), "/plans/P2");
}

TEST_F(ProfileTest, WritesAreAtomicAndConcurrentWritersLoseNothing) {
  ASSERT_TRUE(WriteProfileValue(kIntegrator, "DBPath", "/db/"));
  constexpr int kWriters = 4, kWrites = 8;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kWrites; ++i)
        ok = WriteProfileValue(kIntegrator, "W" + std::to_string(w) + "_" + std::to_string(i),
                               "v") &&
             ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry r = LoadRegistry();
  EXPECT_EQ(r.ReadText(kIntegrator, "DBPath"), "/db/");
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kWrites; ++i)
      EXPECT_TRUE(r.ReadText(kIntegrator, "W" + std::to_string(w) + "_" + std::to_string(i)));
  // Only the store and its lock remain: no temporary file left behind.
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(Path("cfg")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
}

TEST_F(ProfileTest, UnreadableStoreIsNeverOverwritten) {
  // A folder where the file should be, and a file too big to be ours:
  // reading gives the defaults, writing fails and leaves them alone.
  std::filesystem::create_directories(file_);
  ProfileSettings s = ReadProfile(ProfileReader::Workstation);
  EXPECT_EQ(s.key, kIntegrator);
  EXPECT_TRUE(s.selectTools);
  EXPECT_FALSE(WriteProfileValue(kIntegrator, "DBPath", "/db/"));
  EXPECT_TRUE(std::filesystem::is_directory(file_));

  std::filesystem::remove(file_);
  SetFileText("[Software\\Pelsar\\SOVIR\\Sovir Integrator]\nDBPath=\"/db/\"\n");
  const uintmax_t huge = 17u << 20;
  std::filesystem::resize_file(file_, huge);  // sparse
  EXPECT_EQ(ReadProfile(ProfileReader::Documents).dbPath, "");
  EXPECT_FALSE(WriteProfileValue(kIntegrator, "DBPath", "/other/"));
  EXPECT_EQ(std::filesystem::file_size(file_), huge);
}

TEST_F(ProfileTest, WriteKeepsTheFilesModeAndFollowsALink) {
  SetFileText("[A]\nx=\"1\"\n");
  ::chmod(file_.c_str(), 0640);
  std::string link = Path("link.ini");
  std::filesystem::create_symlink(file_, link);
  EnvVar viaLink("SOVIR_REGISTRY", link.c_str());
  ASSERT_TRUE(WriteProfileValue("A", "y", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FileText(), "[A]\nx=\"1\"\ny=\"2\"\n");
}

TEST_F(ProfileTest, ProfilesAreTheDecimalSubkeys) {
  Registry r;
  for (const char* key : {"003", "001", "abc", "002x"})
    r.Write(kIntegrator + "\\Profiles\\" + key, "ProfName", RegValue::OfText(W("Профиль ") + key));
  r.CreateKey(kIntegrator + "\\Profiles\\007\\Deeper");
  SetFileText(r.Serialize());
  std::vector<ProfileEntry> list = ListProfiles();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].keyName, "001");
  EXPECT_EQ(list[0].profName, W("Профиль 001"));
  EXPECT_EQ(list[1].keyName, "003");
  EXPECT_EQ(list[2].keyName, "007");  // a key that exists through its subkey
  EXPECT_EQ(list[2].profName, "");

  ASSERT_TRUE(
      UpdateRegistry([](Registry& reg) { reg.DeleteKey(kIntegrator + "\\Profiles\\007"); }));
  EXPECT_EQ(ListProfiles().size(), 2u);
}

// Adding, deleting and choosing profiles, as the integrator and svdb do.
class ProfileListTest : public RegistryTest {};
const std::string kProfiles = kIntegrator + "\\Profiles\\";

TEST_F(ProfileListTest, ANewProfileTakesTheSmallestFreeNumber) {
  Put(kProfiles + "001", "ProfName", RegValue::OfText(W("Цех 1")));
  Put(kProfiles + "003", "ProfName", RegValue::OfText(W("Цех 3")));
  Put(kProfiles + "Backup", "ProfName", RegValue::OfText("not a profile"));

  std::string key;
  EXPECT_EQ(AddProfile(W("  Участок 2 "), key), 0);
  EXPECT_EQ(key, "002");
  EXPECT_EQ(Text(kProfiles + "002", "ProfName"), W("Участок 2"));
  EXPECT_EQ(AddProfile(W("Участок 4"), key), 0);
  EXPECT_EQ(key, "004");

  struct Refusal {
    std::string name;
    int code;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {"", 1600}, {"  \t ", 1600}, {W("Цех 1"), 1601}, {W(" Участок 2  "), 1601}}) {
    std::string untouched = "-";
    EXPECT_EQ(AddProfile(r.name, untouched), r.code) << Cp1251ToUtf8(r.name);
    EXPECT_EQ(untouched, "-");
  }
  EXPECT_EQ(ListProfiles().size(), 4u);
}

TEST_F(ProfileListTest, TheCurrentProfileCannotBeDeleted) {
  std::string a, b;
  ASSERT_EQ(AddProfile("A", a), 0);
  ASSERT_EQ(AddProfile("B", b), 0);
  EXPECT_EQ(CurrentProfileName(), "");
  MakeProfileCurrent(a);
  EXPECT_EQ(CurrentProfileName(), "001");

  EXPECT_EQ(DeleteProfile(a), 1602);
  EXPECT_EQ(DeleteProfile(b), 0);
  std::vector<ProfileEntry> left = ListProfiles();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].keyName, "001");
  // Names that are not profile numbers never reach another key.
  EXPECT_EQ(DeleteProfile(""), 0);
  EXPECT_EQ(DeleteProfile("..\\..\\"), 0);
  EXPECT_EQ(ListProfiles().size(), 1u);
  // A freed number is taken again.
  ASSERT_EQ(AddProfile("C", b), 0);
  EXPECT_EQ(b, "002");
}

TEST(NormalizeDbPathTest, ASeparatorUnlessEmptyOrADriveOrOneAlready) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {"C:", "C:"},
      {" D: ", "D:"},
      {"/data/db", "/data/db/"},
      {" /data/db/ ", "/data/db/"},
      {"db", "db/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeDbPath(in), out) << '"' << in << '"';
}

TEST(RegistryPath, ExplicitThenXdgThenHome) {
  struct Case {
    const char *explicitPath, *xdg, *home, *expected;
  } cases[] = {
      {"/x/reg.ini", "/cfg", "/home/u", "/x/reg.ini"},
      {nullptr, "/cfg", "/home/u", "/cfg/sovir/registry.ini"},
      {"", "/cfg", "/home/u", "/cfg/sovir/registry.ini"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/sovir/registry.ini"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/sovir/registry.ini"},
  };
  for (const Case& c : cases) {
    EnvVar e("SOVIR_REGISTRY", c.explicitPath);
    EnvVar x("XDG_CONFIG_HOME", c.xdg);
    EnvVar h("HOME", c.home);
    EXPECT_EQ(RegistryPath(), c.expected);
  }
}

TEST(RegistryText, WritingBackIsStable) {
  // Stray CRs and repeated byte-order marks must not change the text each
  // time the store is written back.
  for (std::string text : {"[A]\r\r\nx=\"1\"\r\n"s, "\xEF\xBB\xBF\xEF\xBB\xBF[A]\n"s, "x\r"s}) {
    Registry once;
    once.Parse(text);
    Registry twice;
    twice.Parse(once.Serialize());
    EXPECT_EQ(twice.Serialize(), once.Serialize());
  }
}

}  // namespace
}  // namespace sovir::test
