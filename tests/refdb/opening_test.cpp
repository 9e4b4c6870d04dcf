// Opening the reference database in the workstation, the documents program
// and the administrator; the settings read from FIRM with their defaults.
#include "refdb/opening.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/bytes.h"
#include "foundation/cp1251.h"
#include "foundation/indexbuild.h"
#include "foundation/platform.h"
#include "foundation/tablecheck.h"
#include "refdb/catalogue.h"
#include "refdb/tablewriter.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {
namespace {

using namespace std::string_literals;

// A program's catalogue source from resources/ (the tests link only svdb's).
std::string ResourceText(const char* name) {
  std::filesystem::path p = SOVIR_SOURCE_DIR;
  std::ifstream in(p / "resources" / name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A FIRM record: key, answer with its length byte, and `claimed` overriding
// the length byte; `size` cuts the payload (a short, damaged record).
Payload Firm(int64_t key, std::string_view answer, int claimed = -1, size_t size = 67) {
  Payload p(67, 0);
  PutI64(p.data(), key);
  p[8] = static_cast<uint8_t>(claimed >= 0 ? claimed : static_cast<int>(answer.size()));
  std::memcpy(p.data() + 9, answer.data(), std::min<size_t>(answer.size(), 18));
  p[27] = 4;
  std::memcpy(p.data() + 28, "Name", 4);
  p.resize(size);
  return p;
}

Payload Rec(int64_t key) {
  Payload p(16, 0x11);
  PutI64(p.data(), key);
  PutI64(p.data() + 8, 1);  // the parent key of a KMSTRUCT record
  return p;
}

class OpeningTest : public CoreTest {
 protected:
  std::string Db(const std::string& folder = "db") { return dir_ + "/" + folder + "/"; }

  void Table(const std::string& db, std::string_view file, const std::vector<Payload>& records,
             const DataHeader* header = nullptr) {
    std::filesystem::create_directories(db);
    TableWriteOptions o;
    o.longPrefix = file == "SLIDES";
    o.header = header;
    WriteTableFile(db + std::string(file) + ".DAT", records, o);
    ASSERT_FALSE(ErrorPending()) << PendingError();
  }

  // Every table of the workstation's catalogue, FIRM with `firm` and the
  // database type in its header.
  void MakeDatabase(const std::string& db, const std::vector<Payload>& firm, uint16_t type = 0) {
    for (const CatalogueEntry& e : WorkstationCatalogue())
      if (e.number != ws::kFirm) Table(db, e.file, {Rec(1), Rec(2)});
    DataHeader h;
    h.databaseType = type;
    h.dateStamp = 0x5A8C6C21;
    Table(db, "FIRM", firm, &h);
  }

  void Remove(const std::string& db, const std::string& file) {
    ASSERT_TRUE(std::filesystem::remove(db + file)) << file;
  }

  // Opens FIRM alone, shared.
  void OpenFirm(TableHandle& firm, const std::vector<Payload>& records) {
    Table(Db(), "FIRM", records);
    OpenTable(firm, ws::kFirm, Db() + "FIRM");
    ASSERT_FALSE(ErrorPending());
  }

  void UseCatalogue(const char* file) { ASSERT_TRUE(app_->Catalogue().Load(ResourceText(file))); }

  std::vector<std::string> ErrorTexts() const {
    std::vector<std::string> t;
    for (auto& s : dialogs_.shown)
      if (s.kind == ScriptedDialogs::Shown::Error) t.push_back(s.text);
    return t;
  }
  std::vector<std::string> Questions() const {
    std::vector<std::string> t;
    for (auto& s : dialogs_.shown)
      if (s.kind == ScriptedDialogs::Shown::Question) t.push_back(s.text);
    return t;
  }
};

// --- workstation ------------------------------------------------------------

TEST_F(OpeningTest, WorkstationOpensItsTablesAndReadsTypeAndSettings) {
  MakeDatabase(Db(),
               {Firm(6, "10"), Firm(16, " 20 "), Firm(77, "x2"), Firm(308, "123456789012"),
                Firm(315, "100"), Firm(316, "199"), Firm(539, "-4")},
               7);
  SetShareMode(ShareMode::Exclusive);
  WorkstationTables t;
  DatabaseInfo info;
  OpenDatabaseAtStart(Db(), t, info);
  EXPECT_FALSE(ErrorPending());
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(CurrentShareMode(), ShareMode::Exclusive);

  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    bool onDemand = e.number == ws::kOperat || e.number == ws::kOborud || e.number == ws::kObmod;
    TableHandle& h = *t.ByNumber(e.number);
    EXPECT_EQ(IsTableOpen(h), !onDemand) << e.file;
    if (!onDemand) {
      EXPECT_EQ(h.data.mode, FileMode::Read) << e.file;
    }
  }
  EXPECT_TRUE(t.kmstruct.extraIndex.IsOpen());
  EXPECT_TRUE(info.kitAvailable);

  EXPECT_EQ(info.type, 7);
  const EnterpriseSettings& s = info.settings;
  EXPECT_EQ(s.operationStep, 10);
  EXPECT_EQ(s.firstOperation, 20);
  EXPECT_EQ(s.normingMode, 2);  // "x2" is no number: the default
  EXPECT_EQ(s.regimeKeyFrom, 123456789012);
  EXPECT_EQ(s.regimeKeyTo, 1);
  EXPECT_EQ(s.class1From, 100);
  EXPECT_EQ(s.class1To, 199);
  EXPECT_EQ(s.tableClass7From, 900);
  EXPECT_EQ(s.tableClass7To, -4);
  EXPECT_EQ(s.placesFirst, 21);
  EXPECT_EQ(s.placesLast, 41);
  EXPECT_FALSE(info.places.available);  // no record 21
  EXPECT_TRUE(info.pairs.pairs.empty());
}

TEST_F(OpeningTest, RequiredTableThatDoesNotOpenStopsWith1502) {
  struct Case {
    const char* remove;  // file removed from a complete database
    bool noSlash;        // DBPath without its trailing separator
    const char* failing;
  } cases[] = {{nullptr, true, "FIRM"},
               {"FIRM.DAT", false, "FIRM"},
               {"CONSEPT.IDX", false, "CONSEPT"},
               {"CONSVAL.DAT", false, "CONSVAL"}};
  int i = 0;
  for (const Case& c : cases) {
    dialogs_.shown.clear();
    ResetMessageState();
    ResetCursorSlots();
    std::string db = Db("db" + std::to_string(i++));
    MakeDatabase(db, {Firm(6, "10")});
    if (c.remove) Remove(db, c.remove);
    std::string path = c.noSlash ? db.substr(0, db.size() - 1) : db;
    WorkstationTables t;
    DatabaseInfo info;
    EXPECT_THROW(OpenDatabaseAtStart(path, t, info), StopCalled);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(ErrorTexts()[0], "1502 -- " + W("Невозможно открыть файл базы данных: ") + "\"" +
                                   path + c.failing + "\"" + W(". Проверьте путь к базе данных."));
  }
}

TEST_F(OpeningTest, FirmHeldExclusivelyElsewhereIsASharingViolation) {
  MakeDatabase(Db(), {});
  int fd = ::open((Db() + "FIRM.IDX").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  WorkstationTables t;
  DatabaseInfo info;
  EXPECT_THROW(OpenDatabaseAtStart(Db(), t, info), StopCalled);
  ::close(fd);
  EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{32});
}

TEST_F(OpeningTest, MissingLinkLeavesItAndTheLaterTablesClosedSilently) {
  MakeDatabase(Db(), {});
  Remove(Db(), "LINK.DAT");
  WorkstationTables t;
  DatabaseInfo info;
  OpenDatabaseAtStart(Db(), t, info);
  EXPECT_FALSE(ErrorPending());
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(IsTableOpen(t.consval));
  EXPECT_TRUE(IsTableOpen(t.codes));
  for (TableHandle* h :
       {&t.link, &t.phcont, &t.prtab, &t.tools, &t.commtab, &t.slides, &t.material})
    EXPECT_FALSE(IsTableOpen(*h)) << int(h->number);
  // The error still pending from LINK keeps the kit tables closed as well.
  EXPECT_FALSE(info.kitAvailable);
  EXPECT_FALSE(IsTableOpen(t.kompmat));
}

TEST_F(OpeningTest, KitCardNeedsEveryKitFile) {
  const char* cases[] = {nullptr, "KOMPMAT.DAT", "KMSTRUCT.IDX", "KMSTRUCT2.IDX", "KMLINK.DAT"};
  int i = 0;
  for (const char* missing : cases) {
    std::string db = Db("db" + std::to_string(i++));
    MakeDatabase(db, {});
    if (missing) Remove(db, missing);
    ResetCursorSlots();
    WorkstationTables t;
    DatabaseInfo info;
    OpenDatabaseAtStart(db, t, info);
    const char* name = missing ? missing : "none";
    EXPECT_FALSE(ErrorPending()) << name;
    EXPECT_TRUE(dialogs_.shown.empty()) << name;
    EXPECT_EQ(info.kitAvailable, missing == nullptr) << name;
    EXPECT_EQ(IsTableOpen(t.kompmat), missing == nullptr) << name;
    EXPECT_EQ(IsTableOpen(t.kmstruct), missing == nullptr) << name;
    EXPECT_EQ(t.kmstruct.extraIndex.IsOpen(), missing == nullptr) << name;
    EXPECT_TRUE(IsTableOpen(t.material)) << name;
    CloseAllFiles();
  }
}

// --- settings ---------------------------------------------------------------

TEST_F(OpeningTest, SettingFormsAndTheirDefaults) {
  TableHandle firm;
  OpenFirm(firm, {Firm(1, " 42 "), Firm(2, "abc"), Firm(3, "99999999999"), Firm(4, "-7"),
                  Firm(5, "+8"), Firm(6, "1/2"), Firm(7, ""), Firm(8, "12 3"),
                  Firm(9, "123456789012345678", 200),  // length byte beyond the field
                  Firm(10, "12345", 50, 12)});         // record shorter than its length byte
  struct Case {
    int64_t key;
    int32_t asInt;
    int64_t asLong;
    std::string asText;
  } cases[] = {
      {1, 42, 42, " 42 "},
      {2, -1, -1, "abc"},
      {3, -1, 99999999999, "99999999999"},
      {4, -7, -7, "-7"},
      {5, 8, 8, "+8"},
      {6, -1, -1, "1/2"},
      {7, -1, -1, ""},
      {8, -1, -1, "12 3"},
      {9, -1, 123456789012345678, "123456789012345678"},
      {10, 123, 123, "123"},
      {11, -1, -1, "dflt"},  // no record
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadSettingInt(firm, c.key, -1), c.asInt) << c.key;
    EXPECT_EQ(ReadSettingLong(firm, c.key, -1), c.asLong) << c.key;
    EXPECT_EQ(ReadSettingText(firm, c.key, "dflt"), c.asText) << c.key;
  }
  EXPECT_EQ(ReadSettingValue(firm, 1, Value::Integer(0)).IntegerPart(), 42);
  EXPECT_EQ(ReadSettingValue(firm, 3, Value::Long(0)).LongPart(), 99999999999);
  EXPECT_EQ(ReadSettingValue(firm, 6, Value::Real(0)).NumberPart(), NumberPayload::Fraction(1, 2));
  EXPECT_EQ(ReadSettingValue(firm, 1, Value::Text("x")).TextPart(), " 42 ");
  EXPECT_EQ(ReadSettingValue(firm, 2, Value::Integer(5)).IntegerPart(), 5);
  EXPECT_EQ(ReadSettingValue(firm, 11, Value::Text("x")).TextPart(), "x");
  EXPECT_FALSE(ErrorPending());
}

TEST_F(OpeningTest, OperationCodeRangesInOneAnswerOrTwo) {
  TableHandle firm;
  OpenFirm(firm, {Firm(310, "300"), Firm(311, "399"), Firm(315, " 5000 , 5099 "), Firm(316, "7"),
                  Firm(317, "100,x"), Firm(318, "199")});
  const EnterpriseSettings s = ReadEnterpriseSettings(firm);
  EXPECT_EQ(s.class3From, 300);
  EXPECT_EQ(s.class3To, 399);
  EXPECT_EQ(s.class1From, 5000);  // the whole range in 315; 316 is not read
  EXPECT_EQ(s.class1To, 5099);
  EXPECT_EQ(s.class2From, 1);  // "100,x" is neither: the default, then 318
  EXPECT_EQ(s.class2To, 199);
  EXPECT_EQ(OperationClass(s, 5099), 1);
  EXPECT_EQ(OperationClass(s, 5100), 0);
}

TEST_F(OpeningTest, OperationPlacesRunFromTheFirstKeyToTheLast) {
  TableHandle firm;
  OpenFirm(firm, {Firm(100, "5/1/2/3"), Firm(101, "7/x/2/3"), Firm(102, " 7 / 4 / 5 / 6 "),
                  Firm(103, "8/1/1/1/1"), Firm(104, "8/1/1/1"), Firm(105, "9/9/9/9"),
                  Firm(1990, "100"), Firm(1991, "104")});
  EnterpriseSettings s = ReadEnterpriseSettings(firm);
  OperationPlaces p = FindOperationPlaces(firm, s);
  ASSERT_TRUE(p.available);
  struct Case {
    int32_t code;
    bool found;
    std::array<int32_t, 3> place;
  } cases[] = {{5, true, {1, 2, 3}},
               {7, true, {4, 5, 6}},  // 101 has a field that is no integer
               {8, true, {1, 1, 1}},  // 103 has five fields
               {9, false, {}},        // beyond the last key
               {6, false, {}}};
  for (const Case& c : cases) {
    std::array<int32_t, 3> place{};
    EXPECT_EQ(FindOperationPlace(firm, p, c.code, place), c.found) << c.code;
    if (c.found) {
      EXPECT_EQ(place, c.place) << c.code;
    }
  }

  struct Range {
    int64_t first, last;
    bool available;
  } ranges[] = {{100, 100, true}, {100, 99, false}, {99, 104, false}, {104, 1000, true}};
  for (const Range& r : ranges) {
    s.placesFirst = r.first;
    s.placesLast = r.last;
    EXPECT_EQ(FindOperationPlaces(firm, s).available, r.available) << r.first << ".." << r.last;
  }
  EXPECT_FALSE(ErrorPending());
}

TEST_F(OpeningTest, NumberPairsAndTheSeparateNumber) {
  std::vector<Payload> recs = {Firm(200, "1/2"),   Firm(201, " / 7 "), Firm(202, "junk"),
                               Firm(203, "3/4/5"), Firm(204, "3 / 4"), Firm(231, "5/6")};
  for (int i = 0; i < 25; ++i) recs.push_back(Firm(300 + i, std::to_string(i) + "/1"));
  recs.push_back(Firm(325, "/9"));
  TableHandle firm;
  OpenFirm(firm, recs);
  EnterpriseSettings s;
  s.pairsFirst = 200;
  s.pairsLast = 230;
  NumberPairs n = ReadNumberPairs(firm, s);
  EXPECT_EQ(n.pairs, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(n.hasSeparate);
  EXPECT_EQ(n.separate, 7);

  // At most 20 pairs; a separate number after them still counts.
  s.pairsFirst = 300;
  s.pairsLast = 400;
  n = ReadNumberPairs(firm, s);
  ASSERT_EQ(n.pairs.size(), NumberPairs::kMaxPairs);
  EXPECT_EQ(n.pairs.back(), std::make_pair(19, 1));
  EXPECT_EQ(n.separate, 9);

  for (auto [first, last] : {std::pair<int64_t, int64_t>{0, 230}, {200, 0}, {199, 230}}) {
    s.pairsFirst = first;
    s.pairsLast = last;
    n = ReadNumberPairs(firm, s);
    EXPECT_TRUE(n.pairs.empty() && !n.hasSeparate) << first << ".." << last;
  }
}

TEST(OperationClass, FirstMatchingRangeWins) {
  EnterpriseSettings s;
  EXPECT_EQ(OperationClass(s, 1), 1);  // every range defaults to 1..1
  EXPECT_EQ(OperationClass(s, 2), 0);
  s.class1From = 100, s.class1To = 199;
  s.class2From = 150, s.class2To = 250;
  s.class3From = 240, s.class3To = 300;
  std::pair<int32_t, int> cases[] = {{99, 0},  {100, 1}, {150, 1}, {199, 1}, {200, 2},
                                     {245, 2}, {251, 3}, {300, 3}, {301, 0}};
  for (auto [code, cls] : cases) EXPECT_EQ(OperationClass(s, code), cls) << code;
}

// --- documents program ------------------------------------------------------

TEST_F(OpeningTest, DocumentsProgramOpensOnlyFirmAndTheConcepts) {
  UseCatalogue("svprn.msg");
  MakeDatabase(Db(), {});
  WorkstationTables t;
  OpenDocumentTables(Db(), t);
  EXPECT_FALSE(ErrorPending());
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    bool wanted = e.number == ws::kFirm || e.number == ws::kConsept || e.number == ws::kConsval;
    EXPECT_EQ(IsTableOpen(*t.ByNumber(e.number)), wanted) << e.file;
  }

  CloseAllFiles();
  ResetCursorSlots();
  Remove(Db(), "CONSVAL.IDX");
  WorkstationTables again;
  EXPECT_THROW(OpenDocumentTables(Db(), again), StopCalled);
  EXPECT_EQ(ErrorTexts(),
            std::vector<std::string>{"1502 -- " + W("Невозможно открыть файл Базы Данных ") + Db() +
                                     "CONSVAL.IDX"});
}

// --- administrator ----------------------------------------------------------

class AdminOpeningTest : public OpeningTest {
 protected:
  void SetUp() override {
    OpeningTest::SetUp();
    UseCatalogue("svadm.msg");
  }
  void MakeRequired(const std::string& db, uint16_t conseptVersion = kFormatVersion) {
    Table(db, "CONSEPT", {Rec(1)});
    Table(db, "CONSVAL", {Rec(1)});
    Table(db, "FIRM", {Firm(6, "5")});
    std::vector<uint8_t> bytes = ReadAll(db + "CONSEPT.DAT");
    PutU16(bytes.data(), conseptVersion);
    WriteAll(db + "CONSEPT.DAT", bytes);
  }
};

TEST_F(AdminOpeningTest, OpensEveryTableExclusivelyAndBuildsMissingIndexes) {
  for (const CatalogueEntry& e : AdminCatalogue())
    if (!e.file.empty()) Table(Db(), e.file, {Rec(1), Rec(2)});
  for (const char* f : {"OPERAT.IDX", "KMSTRUCT.IDX", "KMSTRUCT2.IDX"}) Remove(Db(), f);
  AdminTables t;
  OpenOrCreateTables(Db(), t);
  EXPECT_FALSE(ErrorPending());
  EXPECT_TRUE(dialogs_.shown.empty());
  for (const CatalogueEntry& e : AdminCatalogue()) {
    if (e.file.empty()) continue;
    RecordFile& f = t[e.number];
    EXPECT_EQ(f.mode, FileMode::ReadWrite) << e.file;
    EXPECT_EQ(f.kind, e.number) << e.file;
  }
  // Held exclusively: a workstation cannot share it now.
  int code = 0;
  EXPECT_LT(OpenLocked(Db() + "OPERAT.DAT", ShareMode::SharedRead, false, code), 0);
  EXPECT_EQ(code, 32);
  CloseAllFiles();
  for (const CatalogueEntry& e : AdminCatalogue()) {
    if (!e.file.empty()) {
      EXPECT_TRUE(CheckTable(Db() + std::string(e.file)).Sound()) << e.file;
    }
  }
}

TEST_F(AdminOpeningTest, RequiredTableThatDoesNotOpenStops) {
  WriteAll(dir_ + "/afile", {1});
  struct Case {
    std::string db;
    const char* remove;
    uint16_t conseptVersion;
    int code;
  } cases[] = {{Db("db1"), "CONSVAL.DAT", 302, 5},
               {dir_ + "/afile/", nullptr, 302, 3},  // the folder is a file
               {Db("db2"), "FIRM.DAT", 302, 5},
               {Db("db3"), nullptr, 301, 252}};
  for (const Case& c : cases) {
    dialogs_.shown.clear();
    ResetMessageState();
    if (c.db != dir_ + "/afile/") MakeRequired(c.db, c.conseptVersion);
    if (c.remove) Remove(c.db, c.remove);
    AdminTables t;
    EXPECT_THROW(OpenOrCreateTables(c.db, t), StopCalled) << c.db;
    EXPECT_EQ(ErrorBoxCodes(), std::vector<int>{c.code}) << c.db;
    EXPECT_TRUE(Questions().empty());
  }
}

TEST_F(AdminOpeningTest, MissingTablesAreCreatedOnRequest) {
  MakeRequired(Db());
  // A LINK.DAT in the program's current folder changes the question.
  std::filesystem::path keep = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  WriteAll(Path("LINK.DAT"), {0});
  dialogs_.defaultAnswer = Answer::Yes;
  AdminTables t;
  OpenOrCreateTables(Db(), t);
  std::filesystem::current_path(keep);
  EXPECT_FALSE(ErrorPending());

  std::vector<std::string> expected;
  for (int n : {adm::kCommtab, adm::kTools, adm::kMaterial, adm::kOperat, adm::kLink, adm::kPhcont,
                adm::kOborud, adm::kObmod, adm::kPrtab, adm::kCodes, adm::kTextfun, adm::kSlides,
                adm::kKompmat, adm::kKmstruct, adm::kKmlink}) {
    std::string prefix =
        n == adm::kLink ? W("Раздел БД существует. Создать новый ") : W("Создать ");
    expected.push_back(prefix + app_->GetKindName(n) + "?");
  }
  EXPECT_EQ(Questions(), expected);
  EXPECT_EQ(Questions()[11], W("Создать Раздел \"Слайды\"?"));
  EXPECT_EQ(t[adm::kKmlink].mode, FileMode::ReadWrite);

  CloseAllFiles();
  for (const CatalogueEntry& e : AdminCatalogue()) {
    if (e.file.empty()) continue;
    std::string name = Db() + std::string(e.file);
    EXPECT_TRUE(CheckTable(name).Sound()) << e.file;
    if (e.number == adm::kConsept || e.number == adm::kConsval || e.number == adm::kFirm) continue;
    std::vector<uint8_t> bytes = ReadAll(name + ".DAT");
    ASSERT_EQ(bytes.size(), 32u) << e.file;
    DataHeader h = DataHeader::Decode(bytes.data());
    EXPECT_EQ(h.version, 302);
    EXPECT_EQ(h.recordSize, 0);
    EXPECT_EQ(h.longPrefix, e.number == adm::kSlides ? 1 : 0) << e.file;
    EXPECT_EQ(h.databaseType, 0);
    // The stamp is the new file's modification time (the file may have been
    // written a tick later than the stamp was taken).
    struct stat st {};
    ASSERT_EQ(::stat((name + ".DAT").c_str(), &st), 0);
    EXPECT_TRUE(h.dateStamp == DosDateTime(st.st_mtime) ||
                h.dateStamp == DosDateTime(st.st_mtime - 2))
        << e.file;
  }
  EXPECT_TRUE(FileExists(Db() + "KMSTRUCT2.IDX"));
}

TEST_F(AdminOpeningTest, TableNotCreatedStopsWith3102) {
  MakeRequired(Db());
  dialogs_.answers = {Answer::Yes, Answer::No};
  AdminTables t;
  EXPECT_THROW(OpenOrCreateTables(Db(), t), StopCalled);
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"3102 -- " + W("Раздел БД не создан")});
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_TRUE(FileExists(Db() + "COMMTAB.DAT"));
  EXPECT_FALSE(FileExists(Db() + "TOOLS.DAT"));
}

}  // namespace
}  // namespace sovir::test
