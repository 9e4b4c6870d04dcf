// An operation's sketches: the sheet list with its gaps, new sheets from the
// template, deleting the last one, the clipboard block and pasting (onto
// itself too), the viewer's argument vector and working folder, sheets
// following renumbered operations; the line information views.
#include "workstation/core/sketches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/cp1251.h"
#include "plan/block.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "resources/catalogues.h"
#include "tests/foundation/test_support.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {
namespace {

namespace fs = std::filesystem;

// Writes the string's bytes unchanged, so a file's content can be checked against the same text
// later.
void Put(const std::string& path, const std::string& content) {
  WriteAll(path, std::vector<uint8_t>(content.begin(), content.end()));
}
// Reads the file back byte for byte as a string, the reverse of Put.
std::string Content(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}
// Converts each CP1251 text to UTF-8, so row captions and info lines can be compared with the
// UTF-8 literals in these tests.
std::vector<std::string> Utf8(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(Cp1251ToUtf8(t));
  return out;
}
// The files of a folder, sorted.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted to compare the whole folder
  // with one list.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets the catalogue and an empty P.KM3 folder holding the sheets; a sheet's file name
// is its operation number padded to four digits, a dash, the sheet number and the extension.
class SketchSheetsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(app_->Catalogue().Load(resources::svpwCatalogue()));
    fs::create_directories(Folder());
  }
  // Ends with a slash because the tests append file names to it directly.
  std::string Folder() const { return dir_ + "/P.KM3/"; }
};

// Operation 15 has sheets 1 and 3, but the list stops at the missing sheet 2, so only sheet 1 and
// the new-sheet row show; sheets of operation 16 are never listed.
TEST_F(SketchSheetsTest, TheListEndsAtTheFirstGapAndNewSheetsComeFromTheTemplate) {
  Put(Folder() + "0015-1.dwg", "one");
  Put(Folder() + "0015-3.dwg", "three");
  Put(Folder() + "0016-2.dwg", "other operation");
  Put(Path("template.dwg"), "template");
  SketchSheets sheets(Folder(), 15, "dwg");
  EXPECT_EQ(Utf8(sheets.Rows()), (std::vector<std::string>{"Лист 1", "Лист 2 (новый)"}));
  EXPECT_TRUE(sheets.IsNewSheetRow(1));

  // A blank template name and a template that does not exist both fail before any file is written,
  // so the count stays at 1.
  EXPECT_EQ(sheets.CreateFromTemplate(1, "  "), kNoSketchTemplate);
  EXPECT_EQ(sheets.CreateFromTemplate(1, Path("missing.dwg")), kSketchNotCreated);
  EXPECT_EQ(sheets.SheetCount(), 1);
  // Filling row 1 writes 0015-2.dwg and closes the gap, so the existing sheet 3 joins the list:
  // three sheets plus the new row 4.
  ASSERT_EQ(sheets.CreateFromTemplate(1, Path("template.dwg")), 0);
  EXPECT_EQ(Content(Folder() + "0015-2.dwg"), "template");
  EXPECT_EQ(Utf8(sheets.Rows()),
            (std::vector<std::string>{"Лист 1", "Лист 2", "Лист 3", "Лист 4 (новый)"}));

  // The last sheet goes; with none left nothing does.
  EXPECT_TRUE(sheets.DeleteLast());
  EXPECT_FALSE(FileExists(Folder() + "0015-3.dwg"));
  EXPECT_EQ(sheets.SheetCount(), 2);
  // Operation 20 has no sheets: only the new-sheet row remains and there is nothing to delete.
  SketchSheets none(Folder(), 20, "dwg");
  EXPECT_EQ(none.RowCount(), 1);
  EXPECT_FALSE(none.DeleteLast());
  EXPECT_EQ(Files(Folder()), (std::vector<std::string>{"0015-1.dwg", "0015-2.dwg", "0016-2.dwg"}));
}

TEST_F(SketchSheetsTest, PastingCopiesTheClipboardsSheetAndNeverTruncatesItsOwnFile) {
  Put(Folder() + "0015-1.dwg", "drawing of 15");
  Put(Folder() + "0020-1.dwg", "drawing of 20");
  SketchSheets target(Folder(), 20, "dwg");

  // Onto itself: the file stays whole.
  const std::vector<uint8_t> own = SheetClipboardBlock(Folder() + "0020-1.dwg");
  EXPECT_EQ(target.Paste(0, own), 0);
  EXPECT_EQ(Content(Folder() + "0020-1.dwg"), "drawing of 20");
  // The same file by another spelling of its path.
  EXPECT_EQ(target.Paste(0, SheetClipboardBlock(Folder() + "./../P.KM3/0020-1.dwg")), 0);
  EXPECT_EQ(Content(Folder() + "0020-1.dwg"), "drawing of 20");

  // Onto an existing sheet and onto the new-sheet row.
  const std::vector<uint8_t> block = SheetClipboardBlock(Folder() + "0015-1.dwg");
  ASSERT_EQ(block.back(), 0);
  EXPECT_EQ(target.Paste(0, block), 0);
  EXPECT_EQ(Content(Folder() + "0020-1.dwg"), "drawing of 15");
  // Row 1 is the new-sheet row, so the paste creates 0020-2.dwg, and the source file stays
  // unchanged.
  EXPECT_EQ(target.Paste(1, block), 0);
  EXPECT_EQ(target.SheetCount(), 2);
  EXPECT_EQ(Content(Folder() + "0015-1.dwg"), "drawing of 15");

  // A block without its zero within 256 bytes holds no path.
  std::vector<uint8_t> unterminated(256, 'a');
  unterminated.push_back(0);
  EXPECT_EQ(target.Paste(2, unterminated), -1);
  EXPECT_EQ(target.Paste(2, {}), -1);
  EXPECT_EQ(target.SheetCount(), 2);
  // A vanished source is 1507 and changes nothing.
  EXPECT_EQ(target.Paste(0, SheetClipboardBlock(Folder() + "gone.dwg")), kSketchNotCreated);
  EXPECT_EQ(Content(Folder() + "0020-1.dwg"), "drawing of 15");
  EXPECT_EQ(Files(Folder()), (std::vector<std::string>{"0015-1.dwg", "0020-1.dwg", "0020-2.dwg"}));
}

// 255 characters plus the zero fill exactly 256 bytes and still carry a path. A 256th non-zero
// byte leaves no terminator, a leading zero gives an empty path, and bytes after the zero are
// ignored.
TEST(SketchClipboardTest, APathIsTheTextBeforeTheZeroInTheFirst256Bytes) {
  std::vector<uint8_t> block(255, 'p');
  block.push_back(0);
  EXPECT_EQ(PathFromClipboardBlock(block), std::string(255, 'p'));
  block.back() = 'p';
  EXPECT_EQ(PathFromClipboardBlock(block), std::nullopt);
  EXPECT_EQ(PathFromClipboardBlock(std::vector<uint8_t>{0, 'a', 0}), std::nullopt);
  EXPECT_EQ(PathFromClipboardBlock(std::vector<uint8_t>{'a', 0, 'b'}), "a");
  // A path the block cannot carry is not put on the clipboard.
  EXPECT_TRUE(SheetClipboardBlock(std::string(256, 'p')).empty());
}

// The path holds spaces, quotes and a semicolon, and each case must still pass it as a single
// argument. The command is split into words with double quotes grouping text, an empty pair of
// quotes giving an empty word, and an unclosed quote running to the end. Only the first "%" is
// replaced by the path, even inside a word; without one, the path is appended as the last
// argument. A blank command yields no arguments.
TEST(SketchCommandTest, ThePathIsAlwaysOneArgument) {
  const std::string path = "/home/u/my sketches/a \"b\"; rm -rf ~.dwg";
  using V = std::vector<std::string>;
  struct Case {
    std::string command;  // UTF-8, as the user typed it
    V args;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"  \t ", {}},
      {"viewer", {"viewer", path}},
      {"viewer %", {"viewer", path}},
      {"viewer -a % -b", {"viewer", "-a", path, "-b"}},
      {"  viewer   -v   %  ", {"viewer", "-v", path}},
      {"viewer /open=%", {"viewer", "/open=" + path}},
      {"\"/opt/Sketch Viewer/bin/v\" -f \"%\"", {"/opt/Sketch Viewer/bin/v", "-f", path}},
      // Only the first "%" is the path.
      {"v %;%", {"v", path + ";%"}},
      {"v --percent=50% %", {"v", "--percent=50" + path, "%"}},
      {"v \"\" x", {"v", "", "x", path}},
      {"v\t-a", {"v", "-a", path}},
      {"v \"a b", {"v", "a b", path}},
      {"v a\"b c\"d", {"v", "ab cd", path}},
      {"просмотр эскиза %", {"просмотр", "эскиза", path}},
  };
  for (const Case& c : cases) EXPECT_EQ(SketchCommand(W(c.command), path), c.args) << c.command;
}

// EnvVar sets TMPDIR for this test only. An empty or whitespace-only draftWork falls back to it;
// any other value is trimmed and returned in UTF-8.
TEST(SketchCommandTest, ABlankWorkingFolderIsTheTemporaryFolder) {
  EnvVar tmp("TMPDIR", "/var/tmp/x");
  SketchSettings s;
  for (const char* blank : {"", "   ", "\t "}) {
    s.draftWork = blank;
    EXPECT_EQ(SketchWorkFolder(s), "/var/tmp/x") << '"' << blank << '"';
  }
  s.draftWork = W(" /home/u/эскизы ");
  EXPECT_EQ(SketchWorkFolder(s), "/home/u/эскизы");
}

// Renaming follows the map of old to new operation numbers and returns the count of files renamed:
// three here, since the 10 to 10 pair moves nothing. Sheets of operation 30 that no pair moves are
// kept under a "~" prefix rather than overwritten, and P.KTP is left alone.
TEST_F(SketchSheetsTest, SheetsFollowTheirOperationsWithoutOverwritingEachOther) {
  Put(Folder() + "0010-1.dwg", "10/1");
  Put(Folder() + "0015-1.dwg", "15/1");
  Put(Folder() + "0015-2.pdf", "15/2");
  Put(Folder() + "0020-1.dwg", "20/1");
  Put(Folder() + "0030-1.dwg", "left by a deleted 30");
  Put(Folder() + "0030-2.dwg", "left by a deleted 30");
  Put(Folder() + "P.KTP", "plan");
  // 15 -> 20 and 20 -> 30 in a chain, 10 stays, 30's old sheets set aside.
  EXPECT_EQ(RenameOperationSheets(Folder(), {{10, 10}, {15, 20}, {20, 30}}), 3);
  EXPECT_EQ(Files(Folder()),
            (std::vector<std::string>{"0010-1.dwg", "0020-1.dwg", "0020-2.pdf", "0030-1.dwg",
                                      "P.KTP", "~0030-1.dwg", "~0030-2.dwg"}));
  EXPECT_EQ(Content(Folder() + "0020-1.dwg"), "15/1");
  EXPECT_EQ(Content(Folder() + "0020-2.pdf"), "15/2");
  EXPECT_EQ(Content(Folder() + "0030-1.dwg"), "20/1");
  // A swap loses nothing.
  EXPECT_EQ(RenameOperationSheets(Folder(), {{10, 20}, {20, 10}}), 3);
  EXPECT_EQ(Content(Folder() + "0010-1.dwg"), "15/1");
  EXPECT_EQ(Content(Folder() + "0010-2.pdf"), "15/2");
  EXPECT_EQ(Content(Folder() + "0020-1.dwg"), "10/1");
}

// The information views over a plan: operation 15 with its equipment, a
// transition; concept 2046 is described, 4321 is not.
class LineInfoTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    ASSERT_TRUE(App().Catalogue().Load(resources::svpwCatalogue()));
    AddTextConcept(2046, 60, kEquipmentKind);
    AddIntConcept(2047, 0, 100, kEquipmentKind);
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/plans/", "P", false));
  }
  // Appends a line of the given kind after the plan's current last line, with the entries in the
  // order given.
  PlanLine* Add(uint8_t kind, const std::vector<std::pair<uint16_t, Value>>& entries) {
    PlanLine* line = NewLine(kind, 0, 0);
    InsertLineAfter(Plan().last, line);
    ValueBlock b;
    InitBlock(b, kind);
    for (const auto& [code, v] : entries) AddEntry(b, code, v);
    WriteBackLine(line, b);
    return line;
  }
};

// The title joins the operation's number, padded to four digits, with its name. Each entry becomes
// one line in insertion order: a declared concept shows its caption, an undeclared one only its
// code in brackets, and text values are quoted.
TEST_F(LineInfoTest, EveryEntryIsListedAndAnUndescribedConceptByItsCode) {
  PlanLine* op =
      Add(kOperationKind, {{1961, Value::Integer(15)}, {2040, Value::Text(W("Токарная"))}});
  Add(kEquipmentKind, {{2046, Value::Text(W("Станок 16К20"))},
                       {4321, Value::Integer(7)},
                       {2047, Value::Integer(3)}});
  PlanLine* transition = Add(kTransitionKind, {{4321, Value::Text(W("без описания"))}});
  PlanLine* unnamed = Add(kOperationKind, {});
  Add(kEquipmentKind, {});

  const EquipmentInfo info = EquipmentInfoOf(op);
  EXPECT_EQ(Cp1251ToUtf8(info.title), "0015 Токарная");
  EXPECT_EQ(Utf8(info.lines), (std::vector<std::string>{
                                  "(2046) Понятие 2046 = \"Станок 16К20\"",
                                  "(4321) = 7",
                                  "(2047) Понятие 2047 = 3",
                              }));
  EXPECT_EQ(Utf8(TransitionInfoOf(transition)),
            (std::vector<std::string>{"(4321) = \"без описания\""}));
  // An undeclared concept is listed by its code and raises no error.
  EXPECT_FALSE(ErrorPending());
  // An operation with no entries gets a title of five spaces, and its empty equipment line yields
  // no lines.
  const EquipmentInfo none = EquipmentInfoOf(unnamed);
  EXPECT_EQ(none.title, "     ");
  EXPECT_TRUE(none.lines.empty());
}

}  // namespace
}  // namespace sovir::test
