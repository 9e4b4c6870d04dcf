// What the open and find dialogs and the integrator read of a plan without
// opening it: status texts (busy, unreadable, damaged), version, part name
// and designation, the folder listing, the recursive search with Cyrillic
// upper-case matching, and the options and part text for the integrator.
#include "plan/plansummary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "plan/planfiles.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

namespace fs = std::filesystem;

struct Texts {
  // A missing optional leaves the entry out of the block, which is not the same as an empty text.
  std::optional<std::string> designation;  // UTF-8; none: no entry
  std::optional<std::string> name;
};

// The block always starts with entry 2000. Designation and name are added only when given, so a
// title block can exist with no part texts.
ValueBlock TitleBlock(const Texts& t) {
  ValueBlock b;
  InitBlock(b, kTitleKind);
  AddEntry(b, 2000, Value::Text(W("Завод")));
  if (t.designation) AddEntry(b, kPartDesignationCode, Value::Text(W(*t.designation)));
  if (t.name) AddEntry(b, kPartNameCode, Value::Text(W(*t.name)));
  return b;
}

// The map keeps the entries in ascending code order.
ValueBlock OptionsBlock(std::map<uint16_t, int32_t> entries) {
  ValueBlock b;
  InitBlock(b, kOptionsKind);
  for (auto [code, v] : entries) AddEntry(b, code, Value::Integer(v));
  return b;
}

ValueBlock EmptyBlock(uint8_t kind) {
  ValueBlock b;
  InitBlock(b, kind);
  return b;
}

// Same layout as the planfiles test: type 3 at offset 4, the version at 6, the sum of bytes 0 to 7
// at 8, then each block followed by its checksum. With no blocks, only the header is written.
std::vector<uint8_t> PlanBytes(const std::vector<ValueBlock>& blocks, uint16_t version = 302) {
  std::vector<uint8_t> out(kPlanHeaderSize, 0);
  PutU16(out.data() + 4, 3);
  PutU16(out.data() + 6, version);
  uint16_t sum = 0;
  for (size_t i = 0; i < 8; ++i) sum = static_cast<uint16_t>(sum + out[i]);
  PutU16(out.data() + 8, sum);
  for (const ValueBlock& b : blocks) {
    out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    uint8_t c[2];
    PutU16(c, BlockChecksum(b.bytes));
    out.insert(out.end(), c, c + 2);
  }
  return out;
}

// Options entry 4 = 1, an empty part data block, and a title with the designation and name that
// the cases expect back.
std::vector<uint8_t> ShaftPlan() {
  return PlanBytes(
      {OptionsBlock({{4, 1}}), EmptyBlock(kPartDataKind), TitleBlock({"ДМЗ.711141.001", "Вал"})});
}

class PlanSummaryTest : public DesignTest {
 protected:
  // Writes `bytes` as the plan file of <folder>/<name>.KM3 (`entry` when the
  // plan folder's name is spelled otherwise); returns the plan folder.
  std::string PutPlan(const std::string& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes, std::string entry = {}) {
    // By default the plan folder is <name>.KM3. The plan file inside is always <name>.KTP,
    // whatever case the folder's name uses.
    if (entry.empty()) entry = name + ".KM3";
    const std::string planFolder = folder + "/" + entry;
    fs::create_directories(planFolder);
    WriteAll(planFolder + "/" + name + ".KTP", bytes);
    return planFolder;
  }
};

TEST_F(PlanSummaryTest, StatusVersionAndPartFromTheFileBytes) {
  // Changing a header byte without changing the sum gives BadFormat, not ReadError.
  std::vector<uint8_t> wrongSum = ShaftPlan();
  wrongSum[4] ^= 1;
  std::vector<uint8_t> damagedAfterTitle = ShaftPlan();
  {
    // Built as a whole plan and then stripped of its header, so only the operation block and its
    // checksum are appended. Inverting the checksum damages that block.
    std::vector<uint8_t> op = PlanBytes({EmptyBlock(kOperationKind)});
    op.back() ^= 0xFF;  // the operation block's checksum
    damagedAfterTitle.insert(damagedAfterTitle.end(), op.begin() + kPlanHeaderSize, op.end());
  }
  // A lone byte after the part data cuts a block head short before any title is read. The status
  // is still Ok, but with no title.
  std::vector<uint8_t> damagedBeforeTitle = PlanBytes({EmptyBlock(kPartDataKind)});
  damagedBeforeTitle.push_back(kTitleKind);  // a block head cut short
  std::vector<uint8_t> twoTitles =
      PlanBytes({TitleBlock({"Д1", "Первая"}), TitleBlock({"Д2", "Вторая"})});

  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> file;  // none: no file
    PlanSummary::Status status;
    std::string statusText, version, name, designation;
    bool hasTitle;
  };
  // The version text is the number split into hundreds and a two-digit remainder: 302 gives
  // "3.02", 1234 gives "12.34", 7 gives "0.07". Damage after the title still keeps the part texts,
  // and of two titles the last one is used.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, PlanSummary::ReadError, "*Ошибка чтения техпроцесса*", "", "",
       "", false},
      {"shorter than the header", std::vector<uint8_t>{0, 0, 3, 0, 46}, PlanSummary::ReadError,
       "*Ошибка чтения техпроцесса*", "", "", "", false},
      {"empty file", std::vector<uint8_t>{}, PlanSummary::ReadError, "*Ошибка чтения техпроцесса*",
       "", "", "", false},
      {"header sum wrong", wrongSum, PlanSummary::BadFormat, "Неверный формат файла техпроцесса",
       "", "", "", false},
      {"sound plan", ShaftPlan(), PlanSummary::Ok, "", "3.02", "Вал", "ДМЗ.711141.001", true},
      {"four-digit version", PlanBytes({}, 1234), PlanSummary::Ok, "", "12.34", "", "", false},
      {"one-digit version", PlanBytes({}, 7), PlanSummary::Ok, "", "0.07", "", "", false},
      {"title without part entries", PlanBytes({TitleBlock({})}), PlanSummary::Ok, "", "3.02", "",
       "", true},
      {"damaged block after the title", damagedAfterTitle, PlanSummary::Ok, "", "3.02", "Вал",
       "ДМЗ.711141.001", true},
      {"damaged block before the title", damagedBeforeTitle, PlanSummary::Ok, "", "3.02", "", "",
       false},
      {"the last title counts", twoTitles, PlanSummary::Ok, "", "3.02", "Вторая", "Д2", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A separate folder per case, so that the missing-file case really has no file.
    const std::string folder = Path("plans" + std::to_string(n++));
    fs::create_directories(folder + "/P.KM3");
    if (c.file) WriteAll(folder + "/P.KM3/P.KTP", *c.file);
    PlanSummary s = ReadPlanSummary(folder + "/P.KM3/P.KTP");
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(Cp1251ToUtf8(s.StatusText()), c.statusText);
    EXPECT_EQ(s.version, c.version);
    EXPECT_EQ(Cp1251ToUtf8(s.partName), c.name);
    EXPECT_EQ(Cp1251ToUtf8(s.designation), c.designation);
    EXPECT_EQ(s.hasTitle, c.hasTitle);
  }
}

TEST_F(PlanSummaryTest, APlanOpenInAWorkstationIsBusyUntilItIsClosed) {
  OpenDatabase();
  const std::string folder = Path("plans");
  fs::create_directories(folder);
  // While this workstation holds the plan open, the listing reports it as Busy with its own status
  // text.
  ASSERT_TRUE(OpenPlan(folder + "/", "P", false));

  std::vector<PlanEntry> open = ListPlans(folder);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].name, "P");
  EXPECT_EQ(open[0].summary.status, PlanSummary::Busy);
  EXPECT_EQ(Cp1251ToUtf8(open[0].summary.StatusText()), "*Техпроцесс занят*");
  // Not found while busy: the search skips what it cannot open.
  EXPECT_TRUE(SearchPlans(folder, {}).empty());

  // Once the files are closed, the same plan lists as Ok with its version and title, and the
  // search finds it.
  ClosePlanFiles();
  std::vector<PlanEntry> closed = ListPlans(folder);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].summary.status, PlanSummary::Ok);
  EXPECT_EQ(closed[0].summary.version, "3.02");
  EXPECT_TRUE(closed[0].summary.hasTitle);
  EXPECT_EQ(SearchPlans(folder, {}).size(), 1u);
}

TEST_F(PlanSummaryTest, ListingTakesKm3FoldersOfAnyCaseAndReadsNameDotKtp) {
  const std::string folder = Path("plans");
  PutPlan(folder, "shaft", ShaftPlan(), "shaft.km3");
  PutPlan(folder, "Bush", PlanBytes({TitleBlock({"Д", "Втулка"})}), "Bush.Km3");
  // A folder with no plan file inside is still listed, with ReadError.
  fs::create_directories(folder + "/EMPTY.KM3");  // no plan file inside
  // The plan file's name is N + ".KTP" as written: a lower-case one is not it.
  fs::create_directories(folder + "/lower.KM3");
  WriteAll(folder + "/lower.KM3/lower.ktp", ShaftPlan());
  // Neither a folder whose name only starts with .KM3 nor a plain file is listed.
  fs::create_directories(folder + "/other.KM3x");
  WriteAll(folder + "/notes.txt", {1, 2, 3});
  // A pipe under the plan file's name: opening it would wait for a writer.
  fs::create_directories(folder + "/PIPE.KM3");
  ASSERT_EQ(::mkfifo((folder + "/PIPE.KM3/PIPE.KTP").c_str(), 0600), 0);

  // Names come in byte order, so upper-case "Bush", "EMPTY" and "PIPE" come before "lower" and
  // "shaft". That is why entries[0] is Bush and entries[4] is shaft.
  std::vector<PlanEntry> entries = ListPlans(folder + "/");
  std::vector<std::pair<std::string, PlanSummary::Status>> got;
  for (const PlanEntry& e : entries) got.push_back({e.name, e.summary.status});
  // The pipe is listed with ReadError, showing the listing returns instead of waiting on it.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, PlanSummary::Status>>{
                     {"Bush", PlanSummary::Ok},
                     {"EMPTY", PlanSummary::ReadError},
                     {"PIPE", PlanSummary::ReadError},
                     {"lower", PlanSummary::ReadError},
                     {"shaft", PlanSummary::Ok}}));
  EXPECT_EQ(Cp1251ToUtf8(entries[0].summary.partName), "Втулка");
  EXPECT_EQ(Cp1251ToUtf8(entries[4].summary.designation), "ДМЗ.711141.001");
  // A missing folder gives an empty listing, not an error.
  EXPECT_TRUE(ListPlans(Path("no such folder")).empty());
}

class PlanSearchTest : public PlanSummaryTest {
 protected:
  // Builds a tree of three plans with titles at different depths. It adds a plan whose header sum
  // is broken, a plan without a title, a stray file and a link back to the root. Only the three
  // titled plans are ever found.
  void SetUp() override {
    PlanSummaryTest::SetUp();
    root_ = Path("tree");
    PutPlan(root_ + "/shafts", "VAL1",
            PlanBytes({TitleBlock({" ДМЗ.711141.001 ", "ВАЛ СТУПЕНЧАТЫЙ"})}));
    PutPlan(root_ + "/shafts/deep/x", "VTULKA",
            PlanBytes({TitleBlock({"ДМЗ.741124.002", "Втулка"})}), "VTULKA.km3");
    PutPlan(root_ + "/gears", "G", PlanBytes({TitleBlock({"ДМЗ.721", "ШЕСТЕРЁНКА"})}));
    std::vector<uint8_t> bad = ShaftPlan();
    // Flipping a byte of the stored sum makes BAD unreadable, so the search leaves it out.
    bad[8] ^= 1;
    PutPlan(root_, "BAD", bad);
    PutPlan(root_, "NOTITLE", PlanBytes({OptionsBlock({{4, 1}})}));
    WriteAll(root_ + "/readme.txt", {'x'});
    // A link back up the tree: searched once, not forever.
    fs::create_directory_symlink(root_, root_ + "/shafts/loop");
  }

  // The folder names (N.KM3) found, in order.
  std::vector<std::string> Found(const FindCriteria& c) {
    // Only the last part of each found path is kept, so a plan reached a second time through the
    // loop link would show as a duplicate name.
    std::vector<std::string> names;
    for (const FoundPlan& f : SearchPlans(root_, c))
      names.push_back(fs::path(f.path).filename().string());
    return names;
  }

  std::string root_;
};

TEST_F(PlanSearchTest, CriteriaAreCaseBlindSubstringsOfTheTrimmedValues) {
  using V = std::vector<std::string>;
  // Gears come before shafts. VAL1 appears once despite the link back into the tree.
  const V all = {"G.KM3", "VAL1.KM3", "VTULKA.km3"};
  struct Case {
    const char* what;
    FindCriteria criteria;
    V found;
  };
  // A criterion counts only when its box is on and its text is not blank. Both sides are trimmed
  // and compared in upper case, so "терён" matches "ШЕСТЕРЁНКА". When both boxes are on, both
  // texts must match. The name criterion never looks at the designation.
  const std::vector<Case> cases = {
      {"both off", {}, all},
      {"texts given but boxes off", {false, W("нет такого"), false, W("нет")}, all},
      {"name box on but blank", {true, "   ", false, ""}, all},
      {"a lower-case word from the middle", {true, W("ступенч"), false, ""}, {"VAL1.KM3"}},
      {"ё in lower case", {true, W("терён"), false, ""}, {"G.KM3"}},
      {"criterion with blanks around", {true, W("  втулка "), false, ""}, {"VTULKA.km3"}},
      {"designation", {false, "", true, W("дмз.7")}, all},
      {"designation part", {false, "", true, "741"}, {"VTULKA.km3"}},
      {"both must match", {true, W("вал"), true, "741"}, {}},
      {"both match", {true, W("вал"), true, "711"}, {"VAL1.KM3"}},
      {"the name is not searched for the designation", {true, "711", false, ""}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.criteria), c.found) << c.what;
}

TEST_F(PlanSearchTest, ALineShowsThePlanFolderDesignationAndName) {
  // The root is given with a trailing slash, but the found path has no doubled slash. The line
  // shows the designation trimmed of its blanks.
  std::vector<FoundPlan> found = SearchPlans(root_ + "/", {true, W("вал"), false, ""});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, root_ + "/shafts/VAL1.KM3");
  EXPECT_EQ(Cp1251ToUtf8(found[0].text),
            "(" + root_ + "/shafts/VAL1.KM3) ДМЗ.711141.001 - ВАЛ СТУПЕНЧАТЫЙ");

  // A Cyrillic folder name is shown in the line's code page.
  PutPlan(root_ + "/цех", "N", PlanBytes({TitleBlock({"Д9", "Ось"})}));
  // The folder name "цех" appears in the line as CP1251 text, the same code page as the
  // designation and name.
  found = SearchPlans(root_, {true, W("ось"), false, ""});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(Cp1251ToUtf8(found[0].text), "(" + root_ + "/цех/N.KM3) Д9 - Ось");
}

TEST_F(PlanSummaryTest, OptionsAndPartTextForTheIntegrator) {
  std::vector<uint8_t> wrongSum = ShaftPlan();
  // Flipping a byte of the stored sum sets badHeader while exists stays true. A two-byte file is
  // treated the same way.
  wrongSum[9] ^= 1;
  using Opts = std::array<std::optional<bool>, 4>;
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> file;
    bool exists, badHeader;
    Opts options;
    std::string partText;
  };
  // options[i] comes from entry 4+i and is true only for the value 1: {4:1, 5:0, 6:1, 7:2} gives
  // true, false, true, false. Absent entries stay empty. The part text is "designation - name",
  // dropping a blank or missing half. Unlike the summary, only the first title is read.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, false, false, {}, ""},
      {"bad header", wrongSum, true, true, {}, ""},
      {"short file", std::vector<uint8_t>{1, 2}, true, true, {}, ""},
      {"options and both texts",
       PlanBytes(
           {OptionsBlock({{1, 5}, {4, 1}, {5, 0}, {6, 1}, {7, 2}}), TitleBlock({"ДМЗ.1", "Вал"})}),
       true, false, Opts{true, false, true, false}, "ДМЗ.1 - Вал"},
      {"some options missing", PlanBytes({OptionsBlock({{5, 1}})}), true, false,
       Opts{std::nullopt, true, std::nullopt, std::nullopt}, ""},
      {"name only", PlanBytes({TitleBlock({std::nullopt, "Вал"})}), true, false, {}, "Вал"},
      {"blank designation", PlanBytes({TitleBlock({"  ", "Вал"})}), true, false, {}, "Вал"},
      {"designation only",
       PlanBytes({TitleBlock({"ДМЗ.1", std::nullopt})}),
       true,
       false,
       {},
       "ДМЗ.1"},
      {"no part data", PlanBytes({TitleBlock({})}), true, false, {}, ""},
      {"reading stops at the first title",
       PlanBytes({TitleBlock({"А", "Б"}), OptionsBlock({{4, 1}}), TitleBlock({"В", "Г"})}),
       true,
       false,
       {},
       "А - Б"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Path("integrator" + std::to_string(n++));
    fs::create_directories(folder + "/P.KM3");
    if (c.file) WriteAll(folder + "/P.KM3/P.KTP", *c.file);
    PlanOptionsAndPart r = ReadPlanOptionsAndPart(folder + "/P.KM3/P.KTP");
    EXPECT_EQ(r.exists, c.exists);
    EXPECT_EQ(r.badHeader, c.badHeader);
    // All four options are compared, including which ones are missing.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.options[i], c.options[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(Cp1251ToUtf8(r.partText), c.partText);
  }
}

}  // namespace
}  // namespace sovir::test
