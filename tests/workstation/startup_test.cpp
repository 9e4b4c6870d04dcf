// The workstation's start-up settings: values created in the profile store,
// plan folder and name from the profile and the command line, the switches
// and their profile writes, the plan written back to the profile.
#include "workstation/core/startup.h"

#include <cstdlib>
#include <optional>

#include "foundation/cp1251.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

const std::string kIntegrator(kIntegratorKey);
const std::string kOptions(kOptionsKey);
const std::string kProfile1 = kIntegrator + "\\Profiles\\001";

using StartupTest = RegistryTest;

TEST_F(StartupTest, MissingValuesAreCreated) {
  EnvVar tmp("TMPDIR", nullptr);
  StartupSettings s = ReadStartupSettings({});
  EXPECT_EQ(s.profile.key, kIntegrator);
  EXPECT_EQ(s.planFolder, "");
  EXPECT_FALSE(s.nameGiven);
  EXPECT_TRUE(s.profile.selectTools && s.profile.normFlag && s.profile.regimes &&
              s.profile.autoConc);
  EXPECT_EQ(s.sketch.draftExtension, "dwg");
  EXPECT_EQ(s.tempFolder, "/tmp");

  Registry r = LoadRegistry();
  for (const char* name : {"DraftView", "DraftTemplate", "DraftWork"})
    EXPECT_EQ(r.ReadText(kOptions, name), "") << name;
  EXPECT_EQ(r.ReadText(kOptions, "DraftExtension"), "dwg");
  EXPECT_EQ(r.ReadText(kIntegrator, "DBPath"), "");
  EXPECT_EQ(r.ReadText(kIntegrator, "TPPath"), "");
  for (const char* name : {"SelectTools", "NormFlag", "Regimes", "AutoConc"})
    EXPECT_EQ(r.ReadBool(kIntegrator, name), true) << name;
}

TEST_F(StartupTest, PlanFolderFromTheProfileOrTheFirstArgument) {
  Put(kIntegrator, "CurrentProfile", RegValue::OfText("001"));
  Put(kProfile1, "TPPath", RegValue::OfText(W("/техпроцессы/цех 1/ВАЛ")));
  Put(kProfile1, "DBPath", RegValue::OfText(W("/база/")));
  Put(kOptions, "DraftExtension", RegValue::OfText(".dxf"));
  EnvVar tmp("TMPDIR", "/var/tmp/x");

  StartupSettings s = ReadStartupSettings({});
  EXPECT_EQ(s.profile.key, kProfile1);
  EXPECT_EQ(s.dbFolder, "/база/");
  EXPECT_EQ(s.planFolder, "/техпроцессы/цех 1/");
  EXPECT_EQ(s.planName, "");
  EXPECT_FALSE(s.nameGiven);
  EXPECT_EQ(s.sketch.draftExtension, "dxf");
  EXPECT_EQ(s.tempFolder, "/var/tmp/x");

  s = ReadStartupSettings({"/other/"});
  EXPECT_EQ(s.planFolder, "/other/");
  EXPECT_FALSE(s.nameGiven);
  s = ReadStartupSettings({"/other/", "P 2"});
  EXPECT_EQ(s.planFolder, "/other/");
  EXPECT_EQ(s.planName, "P 2");
  EXPECT_TRUE(s.nameGiven);
  s = ReadStartupSettings({"/other/", ""});
  EXPECT_FALSE(s.nameGiven);
}

TEST_F(StartupTest, SwitchesSetFlagsAndWriteTheChangesToTheProfileRead) {
  struct Case {
    std::vector<std::string> switches;
    bool toolsBefore;
    std::array<bool, 4> flags;  // tools, norming, regimes, concretization
  };
  const std::vector<Case> cases = {
      {{"/T-"}, true, {false, true, true, true}},
      {{"/T"}, false, {true, true, true, true}},
      {{"/T+"}, false, {true, true, true, true}},
      {{"/Tx"}, true, {false, true, true, true}},
      {{"/X"}, false, {false, true, true, true}},
      {{"/"}, false, {false, true, true, true}},
      {{"T-"}, true, {true, true, true, true}},
      {{"/t-"}, true, {true, true, true, true}},
      {{"/N-", "/R-", "/C-"}, true, {true, false, false, false}},
      {{"/T-", "/T"}, true, {true, true, true, true}},
  };
  Put(kIntegrator, "CurrentProfile", RegValue::OfText("001"));
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.switches) trace += a + " ";
    SCOPED_TRACE(trace);
    Put(kProfile1, "SelectTools", RegValue::OfBool(c.toolsBefore));
    for (const char* name : {"NormFlag", "Regimes", "AutoConc"})
      Put(kProfile1, name, RegValue::OfBool(true));

    std::vector<std::string> args = {"/plans/", "P"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    StartupSettings s = ReadStartupSettings(args);
    const ProfileSettings& p = s.profile;
    EXPECT_EQ((std::array<bool, 4>{p.selectTools, p.normFlag, p.regimes, p.autoConc}), c.flags);
    EXPECT_EQ((std::array<std::optional<bool>, 4>{
                  Flag(kProfile1, "SelectTools"), Flag(kProfile1, "NormFlag"),
                  Flag(kProfile1, "Regimes"), Flag(kProfile1, "AutoConc")}),
              (std::array<std::optional<bool>, 4>{c.flags[0], c.flags[1], c.flags[2], c.flags[3]}));
  }
  // Written into the profile that was read, never into the integrator key.
  EXPECT_EQ(Flag(kIntegrator, "SelectTools"), std::nullopt);
  // Only arguments from the third on are switches.
  StartupSettings s = ReadStartupSettings({"/T-", "/N-"});
  EXPECT_EQ(s.planFolder, "/T-");
  EXPECT_EQ(s.planName, "/N-");
  EXPECT_TRUE(s.profile.selectTools && s.profile.normFlag);
}

TEST_F(StartupTest, APlanOpenedIsWrittenBackToTheProfile) {
  Put(kIntegrator, "CurrentProfile", RegValue::OfText("001"));
  StartupSettings s = ReadStartupSettings({});
  WritePlanToProfile(s.profile.key, "/техпроцессы/цех 2", "ВАЛ", false, true, false, true);
  EXPECT_EQ(Text(kProfile1, "TPPath"), W("/техпроцессы/цех 2/ВАЛ"));
  EXPECT_EQ(Flag(kProfile1, "SelectTools"), false);
  EXPECT_EQ(Flag(kProfile1, "NormFlag"), true);
  EXPECT_EQ(Flag(kProfile1, "Regimes"), false);
  EXPECT_EQ(Flag(kProfile1, "AutoConc"), true);
  EXPECT_EQ(Text(kIntegrator, "TPPath"), std::nullopt);

  StartupSettings again = ReadStartupSettings({});
  EXPECT_EQ(again.planFolder, "/техпроцессы/цех 2/");
  EXPECT_FALSE(again.profile.selectTools);
  EXPECT_FALSE(again.profile.regimes);
}

TEST(CommandLineTest, OptionsOnlyBeforeTheArgumentsAndUntilDoubleDash) {
  using V = std::vector<std::string>;
  struct Case {
    V argv;
    V args;
    std::string screenshot;
    int width, height;
  };
  const std::vector<Case> cases = {
      {{}, {}, "", 1280, 860},
      {{"/plans/", "P", "/T-"}, {"/plans/", "P", "/T-"}, "", 1280, 860},
      {{"--screenshot", "a.png", "--size", "800x600", "/plans/", "P"},
       {"/plans/", "P"},
       "a.png",
       800,
       600},
      // A plan named like an option is a plan name.
      {{"/plans/", "--screenshot", "x.png"}, {"/plans/", "--screenshot", "x.png"}, "", 1280, 860},
      {{"--", "/plans/", "--screenshot", "/T"}, {"/plans/", "--screenshot", "/T"}, "", 1280, 860},
      {{"--", "--screenshot", "P"}, {"--screenshot", "P"}, "", 1280, 860},
      {{"--screenshot", "a.png", "--", "--size", "1x1"}, {"--size", "1x1"}, "a.png", 1280, 860},
      // An option without its value is an argument.
      {{"--screenshot"}, {"--screenshot"}, "", 1280, 860},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.argv) trace += a + " ";
    SCOPED_TRACE(trace);
    const CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ(line.args, c.args);
    EXPECT_EQ(line.screenshot, c.screenshot);
    EXPECT_EQ(line.width, c.width);
    EXPECT_EQ(line.height, c.height);
  }
}

TEST(CommandLineTest, TheIntegratorsArgumentsNeverCarryAnOption) {
  // What the integrator passes for a plan named like an option.
  const CommandLine line = ParseCommandLine({"--", "/plans/", "--screenshot", "/T", "/N-"});
  EXPECT_EQ(line.screenshot, "");
  StartupSettings s = ReadStartupSettings(line.args);
  EXPECT_EQ(s.planFolder, "/plans/");
  EXPECT_EQ(s.planName, "--screenshot");
  EXPECT_TRUE(s.nameGiven);
}

}  // namespace
}  // namespace sovir::test
