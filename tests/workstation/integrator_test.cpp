// The integrator's logic: the fields loaded from and saved into the current
// profile with the chosen plan's options and part, and the workstation's
// argument vector.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "foundation/profile.h"
#include "integrator/core/integrator_core.h"
#include "plan/block.h"
#include "plan/planfiles.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

namespace fs = std::filesystem;

const std::string kIntegrator(kIntegratorKey);
const std::string kProfiles = kIntegrator + "\\Profiles\\";

class IntegratorTest : public RegistryTest {
 protected:
  // A plan file P in <dir>/plans/P.KM3 with options 4..7 and a title block.
  std::string WritePlan(std::array<int, 4> options, std::optional<std::string> designation,
                        std::optional<std::string> name, bool damageHeader = false) {
    std::vector<ValueBlock> blocks(2);
    InitBlock(blocks[0], kOptionsKind);
    for (int i = 0; i < 4; ++i)
      AddEntry(blocks[0], static_cast<uint16_t>(4 + i),
               Value::Integer(options[static_cast<size_t>(i)]));
    InitBlock(blocks[1], kTitleKind);
    if (designation) AddEntry(blocks[1], 2006, Value::Text(W(*designation)));
    if (name) AddEntry(blocks[1], 2007, Value::Text(W(*name)));
    std::vector<uint8_t> bytes(kPlanHeaderSize, 0);
    PutU16(bytes.data() + 6, 302);
    PutU16(bytes.data() + 8, static_cast<uint16_t>(302 % 256 + 302 / 256 + (damageHeader ? 1 : 0)));
    for (const ValueBlock& b : blocks) {
      bytes.insert(bytes.end(), b.bytes.begin(), b.bytes.end());
      uint8_t c[2];
      PutU16(c, BlockChecksum(b.bytes));
      bytes.insert(bytes.end(), c, c + 2);
    }
    const std::string folder = Path("plans/");
    fs::create_directories(PlanFolder(folder, "P"));
    WriteAll(PlanFilePath(folder, "P", ".KTP"), bytes);
    return folder + "P";
  }
};

TEST(WorkstationArgumentsTest, FolderNameAndTheFourSwitches) {
  IntegratorFields f;
  EXPECT_TRUE(WorkstationArguments(f).empty());
  f.tpPath = "/plans/P";  // typed, but no plan was read from it
  EXPECT_TRUE(WorkstationArguments(f).empty());

  f.planFolder = "/plans/Цех 1/";
  f.planName = "P 1";
  using V = std::vector<std::string>;
  EXPECT_EQ(WorkstationArguments(f), (V{"--", "/plans/Цех 1/", "P 1", "/T", "/N", "/R", "/C"}));
  f.norming = false;
  EXPECT_EQ(WorkstationArguments(f), (V{"--", "/plans/Цех 1/", "P 1", "/T", "/N-", "/R", "/C"}));
  f.tools = f.regimes = f.concretization = false;
  EXPECT_EQ(WorkstationArguments(f), (V{"--", "/plans/Цех 1/", "P 1", "/T-", "/N-", "/R-", "/C-"}));
  // A plan named like one of the workstation's options stays a name.
  f.planName = "--screenshot";
  EXPECT_EQ(WorkstationArguments(f),
            (V{"--", "/plans/Цех 1/", "--screenshot", "/T-", "/N-", "/R-", "/C-"}));
}

TEST_F(IntegratorTest, WithoutProfilesTheIntegratorKeyHoldsTheFields) {
  IntegratorFields f;
  f.dbPath = W("/база/");
  LoadCurrentProfile(f);
  // Missing values are written from the fields; the flags are created on.
  EXPECT_EQ(Text(kIntegrator, "DBPath"), W("/база/"));
  EXPECT_EQ(Text(kIntegrator, "TPPath"), "");
  for (const char* name : {"SelectTools", "NormFlag", "Regimes", "AutoConc"})
    EXPECT_EQ(Flag(kIntegrator, name), true) << name;
  EXPECT_FALSE(LoadRegistry().KeyExists(kIntegrator + "\\Profiles"));

  f.norming = false;
  f.dbPath = "/db2/";
  SaveCurrentProfile(f);
  EXPECT_EQ(Flag(kIntegrator, "NormFlag"), false);
  EXPECT_EQ(Text(kIntegrator, "DBPath"), "/db2/");
  IntegratorFields again;
  LoadCurrentProfile(again);
  EXPECT_EQ(again.dbPath, "/db2/");
  EXPECT_FALSE(again.norming);
  EXPECT_TRUE(again.tools);
}

TEST_F(IntegratorTest, ProfilesAreLoadedAndSavedSeparately) {
  std::string one, two;
  ASSERT_EQ(AddProfile("one", one), 0);
  ASSERT_EQ(AddProfile("two", two), 0);
  Put(kProfiles + one, "DBPath", RegValue::OfText("/db1/"));
  Put(kProfiles + one, "Regimes", RegValue::OfBool(false));
  MakeProfileCurrent(one);

  IntegratorFields f;
  LoadCurrentProfile(f);
  EXPECT_EQ(f.dbPath, "/db1/");
  EXPECT_FALSE(f.regimes);
  EXPECT_TRUE(f.tools);

  // Choosing another profile: save into the old one, load the new one.
  f.concretization = false;
  SaveCurrentProfile(f);
  MakeProfileCurrent(two);
  LoadCurrentProfile(f);
  EXPECT_EQ(f.dbPath, "/db1/");  // the new profile had none: written from the field
  EXPECT_TRUE(f.regimes && f.concretization);
  EXPECT_EQ(Text(kProfiles + two, "DBPath"), "/db1/");
  EXPECT_EQ(Flag(kProfiles + one, "AutoConc"), false);
  EXPECT_EQ(Flag(kIntegrator, "AutoConc"), std::nullopt);
}

TEST_F(IntegratorTest, APlanPathReadsThePlanInsteadOfTheFlags) {
  struct Case {
    const char* what;
    std::array<int, 4> options;
    std::optional<std::string> designation, name;
    bool damaged;
    std::array<bool, 4> flags;  // before: all off except norming
    std::string partText;
    std::vector<int> boxes;
  };
  const std::vector<Case> cases = {
      {"options and part",
       {1, 0, 1, 1},
       "ДМЗ.711141.001",
       "Вал",
       false,
       {true, false, true, true},
       "ДМЗ.711141.001 - Вал",
       {}},
      {"no designation",
       {0, 1, 0, 0},
       std::nullopt,
       std::nullopt,
       false,
       {false, true, false, false},
       "",
       {}},
      {"damaged header", {1, 1, 1, 1}, "Д", "Н", true, {false, true, false, false}, "", {1101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.shown.clear();
    const std::string plan = WritePlan(c.options, c.designation, c.name, c.damaged);
    Put(kIntegrator, "TPPath", RegValue::OfText(Utf8ToCp1251(plan)));
    Put(kIntegrator, "SelectTools", RegValue::OfBool(true));
    IntegratorFields f;
    f.tools = f.regimes = f.concretization = false;
    LoadCurrentProfile(f);
    EXPECT_EQ((std::array<bool, 4>{f.tools, f.norming, f.regimes, f.concretization}), c.flags);
    EXPECT_EQ(Cp1251ToUtf8(f.partText), c.partText);
    EXPECT_EQ(f.planFolder, Path("plans/"));
    EXPECT_EQ(f.planName, "P");
    EXPECT_EQ(ErrorBoxCodes(), c.boxes);
  }
}

TEST_F(IntegratorTest, AMissingPlanFileLeavesTheFlags) {
  Put(kIntegrator, "TPPath", RegValue::OfText(Path("plans/NONE")));
  IntegratorFields f;
  f.tools = false;
  f.partText = "old";
  LoadCurrentProfile(f);
  EXPECT_FALSE(f.tools);
  EXPECT_TRUE(f.norming);
  EXPECT_EQ(f.partText, "");
  EXPECT_EQ(f.planName, "NONE");
  EXPECT_TRUE(ErrorBoxCodes().empty());
  // The flags were not read, so not created either.
  EXPECT_EQ(Flag(kIntegrator, "SelectTools"), std::nullopt);
}

TEST_F(IntegratorTest, SettingThePlanPathExpandsItAndWritesTheText) {
  WritePlan({0, 0, 0, 0}, "ДМЗ.2", "Втулка");
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  struct Case {
    std::string text;
    std::string folder, name, partText;
    bool tools;  // off in the plan's options, on before
  };
  const std::vector<Case> cases = {
      {"plans/P", Path("plans/"), "P", "ДМЗ.2 - Втулка", false},
      {Path("plans/P.km3"), Path("plans/"), "P", "ДМЗ.2 - Втулка", false},
      {"plans/Q", Path("plans/"), "Q", "", true},
      {"", "", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IntegratorFields f;
    f.partText = "old";
    SetPlanPath(f, c.text);
    EXPECT_EQ(f.tpPath, c.text);
    EXPECT_EQ(f.planFolder, c.folder);
    EXPECT_EQ(f.planName, c.name);
    EXPECT_EQ(Cp1251ToUtf8(f.partText), c.partText);
    EXPECT_EQ(Text(kIntegrator, "TPPath"), c.text);
    EXPECT_EQ(f.tools, c.tools);
  }
  ASSERT_EQ(::chdir(cwd), 0);
  std::free(cwd);
}

}  // namespace
}  // namespace sovir::test
