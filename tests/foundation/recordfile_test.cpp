// The record-file layer: share modes, the list of open files, the safe
// replacement of a rewritten file, text files, and the DOS date stamp.
#include "foundation/recordfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "foundation/cp1251.h"
#include "foundation/platform.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

using RecordFileTest = CoreTest;

// With record size 4, the three records and the 22-byte file checked at the end leave 10 bytes
// before record 0.
TEST_F(RecordFileTest, RecordsAreAddressedAfterTheHeader) {
  RecordFile f;
  CreateRecordFile(f, 50, Path("PLAN.KTP"), 4, 10);
  const char data[] = "aaaabbbbcccc";
  WriteRecords(f, data, 3);
  EXPECT_EQ(RecordCount(f), 3);
  // Seeking to record 1 and reading two records gives records 1 and 2, "bbbbcccc", and leaves the
  // position at 3.
  SeekRecordNo(f, 1);
  char buf[8] = {};
  int64_t n = 2;
  ReadRecords(f, buf, n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(buf, 8), "bbbbcccc");
  EXPECT_EQ(RecordNo(f), 3);
  // Fewer records than asked: a plain read returns what there is, the exact
  // variant fails with 100.
  SeekRecordNo(f, 2);
  n = 2;
  // From record 2 only one record is left, so n comes back as 1 instead of the 2 asked for.
  ReadRecords(f, buf, n);
  EXPECT_EQ(n, 1);
  SeekRecordNo(f, 2);
  // The fixture's stop handler turns the stop into StopCalled; before the stop, the box shows 100
  // and the message state names the file.
  EXPECT_THROW(ReadRecordsExact(f, buf, 2), StopCalled);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{100});
  EXPECT_EQ(Msg().currentFile, Path("PLAN.KTP"));
  EXPECT_EQ(ReadAll(Path("PLAN.KTP")).size(), 22u);
}

TEST_F(RecordFileTest, PendingErrorStopsEveryOperation) {
  RecordFile f;
  CreateRecordFile(f, 50, Path("A"), 1, 0);
  // With code 2 already pending, the write does nothing: the file stays empty and the pending code
  // is neither cleared nor replaced.
  SetPendingError(2);
  WriteRecords(f, "xyz", 3);
  EXPECT_EQ(ReadAll(Path("A")).size(), 0u);
  EXPECT_EQ(TakeError(), 2);
}

TEST_F(RecordFileTest, ShareModesRefuseConflictingOpens) {
  RecordFile owner;
  // The owner keeps T.DAT open for the whole loop, so both opens of the other descriptor conflict
  // with it.
  CreateRecordFile(owner, 50, Path("T.DAT"), 1, 0);
  RecordFile other;
  // Reported with its own message: 32 for a shared open, 5 for an exclusive one.
  for (auto [mode, code] :
       {std::pair{ShareMode::SharedRead, 32}, std::pair{ShareMode::Exclusive, 5}}) {
    SetShareMode(mode);
    // Clearing the shown dialogs in each round means each round's check sees only its own box.
    dialogs_.shown.clear();
    EXPECT_THROW(OpenRecordFile(other, 0, Path("T.DAT"), 1, 0), StopCalled);
    EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{code});
    // Message state is reset between rounds, so the second round does not start with the first
    // round's state.
    ResetMessageState();
  }
  // Once the owner is closed, two shared-read opens of the same file exist side by side with no
  // error.
  CloseRecordFile(owner);
  SetShareMode(ShareMode::SharedRead);
  RecordFile r1, r2;
  OpenRecordFile(r1, 0, Path("T.DAT"), 1, 0);
  OpenRecordFile(r2, 0, Path("T.DAT"), 1, 0);
  EXPECT_FALSE(ErrorPending());
  // Opening a file twice through one descriptor is refused.
  EXPECT_THROW(OpenRecordFile(r1, 0, Path("T.DAT"), 1, 0), StopCalled);
}

TEST_F(RecordFileTest, CloseAllFilesDeletesTemporaryFiles) {
  RecordFile temp, kept;
  CreateTempRecordFile(temp, dir_, 12, 0);
  CreateRecordFile(kept, 52, Path("N.LOG"), 1, 0);
  ASSERT_FALSE(ErrorPending());
  // A temporary file gets a name that starts with SOV inside the given folder, and kind 255.
  EXPECT_EQ(std::filesystem::path(temp.name).filename().string().substr(0, 3), "SOV");
  EXPECT_EQ(temp.kind, 255);
  std::string tempName = temp.name;
  EXPECT_TRUE(FileExists(tempName));
  // CloseAllFiles closes every listed file, removes the temporary one from disk, keeps N.LOG and
  // empties the open-file list.
  CloseAllFiles();
  EXPECT_FALSE(FileExists(tempName));
  EXPECT_TRUE(FileExists(Path("N.LOG")));
  EXPECT_FALSE(temp.IsOpen());
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(RecordFileTest, ReplaceFileSwapsInTheCompleteNewFile) {
  RecordFile target, temp;
  CreateRecordFile(target, 4, Path("OPERAT.DAT"), 1, 0);
  WriteRecords(target, "old", 3);
  ::chmod(Path("OPERAT.DAT").c_str(), 0644);
  CreateTempRecordFile(temp, dir_, 1, 0);
  WriteRecords(temp, "new contents", 12);
  std::string tempName = temp.name;
  // The target is set to mode 0644 first. ReplaceFile then puts the temporary file's contents
  // under the target's name. The target stays open with kind 4 and 12 one-byte records, the
  // temporary descriptor is closed and its name is gone.
  ReplaceFile(target, temp);
  ASSERT_FALSE(ErrorPending());
  EXPECT_TRUE(target.IsOpen());
  EXPECT_FALSE(temp.IsOpen());
  EXPECT_FALSE(FileExists(tempName));
  EXPECT_EQ(target.kind, 4);
  EXPECT_EQ(RecordCount(target), 12);
  char buf[12];
  SeekRecordNo(target, 0);
  ReadRecordsExact(target, buf, 12);
  EXPECT_EQ(std::string(buf, 12), "new contents");
  struct stat st {};
  ASSERT_EQ(::stat(Path("OPERAT.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the old file's mode, not the temporary's
  // The replaced file is no temporary file: closing everything keeps it.
  CloseAllFiles();
  EXPECT_TRUE(FileExists(Path("OPERAT.DAT")));
}

TEST_F(RecordFileTest, TextFilesAppendLinesWithCrLf) {
  TextFile t;
  AppendTextFile(t, 52, Path("N.LOG"));  // missing: created
  // W gives the cp1251 bytes of the text, and those bytes are what reaches the disk.
  WriteTextLine(t, W("Начало сеанса"));
  CloseTextFile(t);
  // Appending to an existing file adds after the first line instead of truncating it, and every
  // line ends in CR LF.
  AppendTextFile(t, 52, Path("N.LOG"));
  WriteTextLine(t, "2");
  FlushTextFile(t);
  CloseTextFile(t);
  ASSERT_FALSE(ErrorPending());
  auto bytes = ReadAll(Path("N.LOG"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), W("Начало сеанса") + "\r\n2\r\n");
  // RewriteTextFile truncates the existing file to zero bytes.
  RewriteTextFile(t, 52, Path("N.LOG"));
  CloseTextFile(t);
  EXPECT_EQ(ReadAll(Path("N.LOG")).size(), 0u);
}

// A writer renames a new file over the name between our open and our lock:
// the lock must end up on the file that has the name, not on the old one.
TEST_F(RecordFileTest, LockIsTakenOnTheFileThatHasTheName) {
  // It is static so that the captureless hook lambda can reach it.
  static std::string replacement;
  replacement = Path("new.DAT");
  WriteAll(Path("t.DAT"), {1});
  WriteAll(replacement, {2});
  // The hook renames new.DAT over the opened path once, then clears the name so that any later
  // call does nothing.
  SetOpenLockedGapHook([](const std::string& path) {
    if (!replacement.empty()) ::rename(replacement.c_str(), path.c_str());
    replacement.clear();
  });
  for (ShareMode mode : {ShareMode::SharedRead, ShareMode::Exclusive}) {
    // Each round needs a fresh new.DAT because the last rename used it up. In the second round
    // t.DAT already holds 2, so only the inode comparison tells the two files apart.
    replacement = Path("new.DAT");
    WriteAll(replacement, {2});
    int code = -1;
    // OpenLocked returns a descriptor and sets code to 0 when it succeeds.
    int fd = OpenLocked(Path("t.DAT"), mode, false, code);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(code, 0);
    uint8_t b = 0;
    EXPECT_EQ(::pread(fd, &b, 1, 0), 1);
    EXPECT_EQ(b, 2);
    struct stat a {
    }, n{};
    ::fstat(fd, &a);
    ::stat(Path("t.DAT").c_str(), &n);
    // The descriptor's inode equals the one the name now points to, so the lock sits on the
    // renamed-in file.
    EXPECT_EQ(a.st_ino, n.st_ino);
    ::close(fd);
  }
  SetOpenLockedGapHook(nullptr);
}

TEST(Platform, DosDateTimeAndErrorCodes) {
  std::tm tm{};
  // tm_mon counts from 0, so 11 is month 12. A tm_isdst of -1 lets mktime decide on daylight
  // saving.
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 12;
  tm.tm_hour = 21;
  tm.tm_min = 35;
  tm.tm_sec = 59;
  tm.tm_isdst = -1;
  uint32_t stamp = DosDateTime(std::mktime(&tm));
  // DOS packing: the year minus 1980, here 46, at bit 25, month 12 at bit 21, day 12 at bit 16,
  // hour 21 at bit 11, minute 35 at bit 5, and the seconds halved, 59 / 2 = 29, in the low five
  // bits.
  EXPECT_EQ(stamp, (46u << 25) | (12u << 21) | (12u << 16) | (21u << 11) | (35u << 5) | 29u);
  // errno values map to the program's codes: 2 for a missing file, 3 for a non-directory in the
  // path, 5 for denied access, 101 for a full disk, 150 for a read-only file system, and 0 stays
  // 0.
  EXPECT_EQ(MapErrno(ENOENT), 2);
  EXPECT_EQ(MapErrno(ENOTDIR), 3);
  EXPECT_EQ(MapErrno(EACCES), 5);
  EXPECT_EQ(MapErrno(ENOSPC), 101);
  EXPECT_EQ(MapErrno(EROFS), 150);
  EXPECT_EQ(MapErrno(0), 0);
}

TEST(Cp1251, LatinAndCyrillicLettersOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abcxyz ABC 0-9_", "ABCXYZ ABC 0-9_"},
      {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"ВаЛ ёЁ", "ВАЛ ЁЁ"},
      {"ўіїєґђѓљњќћџјѕ", "ЎІЇЄҐЂЃЉЊЌЋЏЈЅ"},
      {"№«»—", "№«»—"},
  };
  // Each case goes to cp1251 through W, is upper-cased there and comes back to UTF-8. Only letters
  // change; digits, underscore, space, № and the quotes and dash pass through.
  for (const auto& [in, out] : cases) EXPECT_EQ(Cp1251ToUtf8(UpperCp1251(W(in))), out) << in;
}

TEST(Cp1251, RoundTripsEveryAssignedByte) {
  std::string all;
  // The string holds bytes 1 to 255, leaving out 0x98, which cp1251 does not assign.
  for (int b = 1; b < 256; ++b)
    if (b != 0x98) all.push_back(static_cast<char>(b));
  bool lossless = false;
  // A trip to UTF-8 and back must return every byte unchanged and report itself lossless.
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all), &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(W("Ёё№"), "\xA8\xB8\xB9");
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF"), "Ая");
  // The euro sign maps to 0x88. The four-byte sequence with no cp1251 byte and the lone trailing
  // 0xC3 each become ?, and lossless turns false.
  EXPECT_EQ(Utf8ToCp1251("a\xE2\x82\xAC\xF0\x9F\x98\x80z\xC3", &lossless), "a\x88?z?");
  EXPECT_FALSE(lossless);
}

}  // namespace
}  // namespace sovir::test
