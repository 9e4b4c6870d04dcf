#include "refdb/opening.h"

#include <algorithm>
#include <charconv>

#include "foundation/bytes.h"
#include "foundation/indexbuild.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "refdb/catalogue.h"
#include "refdb/tablewriter.h"

namespace sovir {
namespace {

constexpr size_t kFirmRecordSize = 67;
constexpr size_t kAnswerOffset = 8;
constexpr size_t kAnswerMax = 18;
constexpr int kSharingViolation = 32;
constexpr int kWrongVersion = 252;
constexpr int kCannotOpenDatabase = 1502;
constexpr int kAskRecreate = 3100;  // "...Создать новый %S": NAME.DAT is in the current folder
constexpr int kAskCreate = 3101;
constexpr int kSectionNotCreated = 3102;
constexpr size_t kMaxTextParam = 255;

// Step 5 of the workstation's start, in this order.
constexpr int kUncheckedTables[] = {ws::kCodes, ws::kLink,    ws::kPhcont, ws::kPrtab,
                                    ws::kTools, ws::kCommtab, ws::kSlides, ws::kMaterial};

constexpr int kAdminRequired[] = {adm::kConsept, adm::kConsval, adm::kFirm};
constexpr int kAdminOthers[] = {adm::kCommtab, adm::kTools,    adm::kMaterial, adm::kOperat,
                                adm::kLink,    adm::kPhcont,   adm::kOborud,   adm::kObmod,
                                adm::kPrtab,   adm::kCodes,    adm::kTextfun,  adm::kSlides,
                                adm::kKompmat, adm::kKmstruct, adm::kKmlink};

// Reads the FIRM record at the table's position: its key and its answer.
bool ReadFirmRecord(TableHandle& firm, int64_t& key, std::string& answer) {
  uint8_t buf[kFirmRecordSize] = {};
  size_t size = sizeof buf;
  ReadRecord(firm, buf, size);
  if (ErrorPending() || size < 8) return false;
  key = GetI64(buf);
  answer.clear();
  // The length byte is the file's word: it may claim more than the record has.
  if (size > kAnswerOffset + 1) {
    size_t length = std::min({size_t{buf[kAnswerOffset]}, kAnswerMax, size - kAnswerOffset - 1});
    answer.assign(reinterpret_cast<const char*>(buf + kAnswerOffset + 1), length);
  }
  return true;
}

bool ReadAnswer(TableHandle& firm, int64_t key, std::string& answer) {
  int64_t found = 0;
  return FindExactKey(firm, key, 0) && ReadFirmRecord(firm, found, answer);
}

// Splits "f1/f2/..." into exactly `n` integers (each trimmed).
bool SplitInts(std::string_view text, int32_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    size_t slash = i + 1 < n ? text.find('/') : std::string_view::npos;
    if (i + 1 < n && slash == std::string_view::npos) return false;
    if (!ParseInteger(TrimBlanks(text.substr(0, slash)), out[i])) return false;
    text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
  }
  return true;
}

std::string WsBase(const std::string& dbPath, int number) {
  return TableBase(dbPath, TableFile(WorkstationCatalogue(), number));
}

// FIRM, CONSEPT and CONSVAL of the workstation: a table that does not open
// stops the program with 1502 and its quoted base name.
void OpenOrStop(TableHandle& t, int number, const std::string& dbPath) {
  std::string base = WsBase(dbPath, number);
  OpenTable(t, number, base);
  if (!ErrorPending()) return;
  int code = TakeError();
  if (code == kSharingViolation) {
    CheckError(code);
    return;
  }
  Msg().textParam = ("\"" + base + "\"").substr(0, kMaxTextParam);
  CheckError(kCannotOpenDatabase);
}

// The kit card needs all of KOMPMAT, KMSTRUCT with both indexes and KMLINK.
bool OpenKitTables(const std::string& dbPath, WorkstationTables& t) {
  auto failed = [&] {
    if (!ErrorPending()) return false;
    TakeError();
    CloseTable(t.kompmat);
    CloseTable(t.kmstruct);
    TakeError();
    return true;
  };
  OpenTable(t.kompmat, ws::kKompmat, WsBase(dbPath, ws::kKompmat));
  if (failed()) return false;
  OpenTable(t.kmstruct, ws::kKmstruct, WsBase(dbPath, ws::kKmstruct));
  if (failed()) return false;
  OpenExtraIndex(t.kmstruct, IndexNameFor(WsBase(dbPath, ws::kKmstruct) + ".DAT", "2"));
  if (failed()) return false;
  OpenTable(t.kmlink, ws::kKmlink, WsBase(dbPath, ws::kKmlink));
  return !failed();
}

// The administrator's stop for a table that does not open.
void StopUnopened() {
  int code = TakeError() == 3 ? 3 : 5;
  SetPendingError(code);
  ShowErrorBox(code);
  StopProgram();
}

// Asks whether to create the missing table `number`; creates it on Yes.
void CreateOnRequest(const std::string& dataName, int number, std::string_view file) {
  bool inCurrentFolder = FileExists(std::string(file) + ".DAT");
  Msg().textParam = SovirApp() ? SovirApp()->GetKindName(number) : std::string();
  if (!AskYesNo(CatalogueText(inCurrentFolder ? kAskRecreate : kAskCreate))) {
    CheckError(kSectionNotCreated);
    return;
  }
  TableWriteOptions options;
  options.longPrefix = number == adm::kSlides;  // a slide record carries a picture
  WriteTableFile(dataName, {}, options);
}

}  // namespace

TableHandle* WorkstationTables::ByNumber(int number) {
  switch (number) {
    case ws::kConsept:
      return &consept;
    case ws::kConsval:
      return &consval;
    case ws::kMaterial:
      return &material;
    case ws::kOperat:
      return &operat;
    case ws::kLink:
      return &link;
    case ws::kFirm:
      return &firm;
    case ws::kCodes:
      return &codes;
    case ws::kOborud:
      return &oborud;
    case ws::kPhcont:
      return &phcont;
    case ws::kPrtab:
      return &prtab;
    case ws::kObmod:
      return &obmod;
    case ws::kTools:
      return &tools;
    case ws::kCommtab:
      return &commtab;
    case ws::kSlides:
      return &slides;
    case ws::kKompmat:
      return &kompmat;
    case ws::kKmstruct:
      return &kmstruct;
    case ws::kKmlink:
      return &kmlink;
    default:
      return nullptr;
  }
}

void OpenDatabaseAtStart(const std::string& dbPath, WorkstationTables& t, DatabaseInfo& info) {
  ShareModeScope mode(ShareMode::SharedRead);
  info = DatabaseInfo{};
  OpenOrStop(t.firm, ws::kFirm, dbPath);
  DataHeader header;
  ReadDataHeader(t.firm.data, header);
  info.type = header.databaseType;
  info.settings = ReadEnterpriseSettings(t.firm);
  info.places = FindOperationPlaces(t.firm, info.settings);
  info.pairs = ReadNumberPairs(t.firm, info.settings);
  OpenOrStop(t.consept, ws::kConsept, dbPath);
  OpenOrStop(t.consval, ws::kConsval, dbPath);
  // No check: a pending error leaves this table and every later one closed.
  for (int n : kUncheckedTables) OpenTable(*t.ByNumber(n), n, WsBase(dbPath, n));
  info.kitAvailable = OpenKitTables(dbPath, t);
  TakeError();
}

void OpenDocumentTables(const std::string& dbPath, WorkstationTables& t) {
  ShareModeScope mode(ShareMode::SharedRead);
  for (int n : {ws::kFirm, ws::kConsept, ws::kConsval}) {
    OpenTable(*t.ByNumber(n), n, WsBase(dbPath, n));
    if (ErrorPending()) {
      TakeError();  // %F still names the file that failed
      CheckError(kCannotOpenDatabase);
      return;
    }
  }
}

void OpenOrCreateTables(const std::string& dbPath, AdminTables& t) {
  ShareModeScope mode(ShareMode::Exclusive);
  for (int n : kAdminRequired) {
    std::string dataName = TableBase(dbPath, TableFile(AdminCatalogue(), n)) + ".DAT";
    OpenDataFile(t[n], static_cast<uint8_t>(n), dataName);
    if (ErrorPending()) return StopUnopened();
  }
  DataHeader h;
  ReadDataHeader(t[adm::kConsept], h);
  if (!ErrorPending() && h.version != kFormatVersion) {
    Msg().currentFile = t[adm::kConsept].name;
    CheckError(kWrongVersion);
    return;
  }
  for (int n : kAdminOthers) {
    if (ErrorPending()) return;
    std::string_view file = TableFile(AdminCatalogue(), n);
    std::string dataName = TableBase(dbPath, file) + ".DAT";
    if (!FileExists(dataName)) CreateOnRequest(dataName, n, file);
    if (ErrorPending()) return;
    OpenDataFile(t[n], static_cast<uint8_t>(n), dataName);
    if (ErrorPending()) return StopUnopened();
    if (!FileExists(IndexNameFor(dataName, ""))) {
      BuildIndex(t[n], 0, "");
      if (n == adm::kKmstruct) BuildIndex(t[n], 8, "2");
    }
  }
}

int32_t ReadSettingInt(TableHandle& firm, int64_t key, int32_t fallback) {
  std::string answer;
  int32_t v = 0;
  return ReadAnswer(firm, key, answer) && ParseInteger(TrimBlanks(answer), v) ? v : fallback;
}

int64_t ReadSettingLong(TableHandle& firm, int64_t key, int64_t fallback) {
  std::string answer;
  int64_t v = 0;
  return ReadAnswer(firm, key, answer) && ParseInteger(TrimBlanks(answer), v) ? v : fallback;
}

std::string ReadSettingText(TableHandle& firm, int64_t key, const std::string& fallback) {
  std::string answer;
  return ReadAnswer(firm, key, answer) ? answer : fallback;
}

Value ReadSettingValue(TableHandle& firm, int64_t key, const Value& fallback) {
  std::string answer;
  if (!ReadAnswer(firm, key, answer)) return fallback;
  Value v;
  return ParseTypedValue(answer, fallback.Letter(), v) ? v : fallback;
}

namespace {

// An operation-code range: the "from" answer, and the "to" answer after it;
// a "from" answer "a,b" holds the whole range (the questionnaire's own way
// of writing one), and the "to" answer is then not read.
void ReadCodeRange(TableHandle& firm, int64_t fromKey, int32_t& from, int32_t& to) {
  std::string answer;
  if (ReadAnswer(firm, fromKey, answer)) {
    const std::string t = TrimBlanks(answer);
    const size_t comma = t.find(',');
    int32_t a = 0, b = 0;
    if (comma != std::string::npos &&
        ParseInteger(TrimBlanks(std::string_view(t).substr(0, comma)), a) &&
        ParseInteger(TrimBlanks(std::string_view(t).substr(comma + 1)), b)) {
      from = a;
      to = b;
      return;
    }
    if (ParseInteger(t, a)) from = a;
  }
  to = ReadSettingInt(firm, fromKey + 1, to);
}

}  // namespace

EnterpriseSettings ReadEnterpriseSettings(TableHandle& firm) {
  EnterpriseSettings s;
  auto in = [&](int64_t key, int32_t& v) { v = ReadSettingInt(firm, key, v); };
  auto lg = [&](int64_t key, int64_t& v) { v = ReadSettingLong(firm, key, v); };
  in(6, s.operationStep);
  in(16, s.firstOperation);
  in(77, s.normingMode);
  in(168, s.timesInMinutes);
  lg(308, s.regimeKeyFrom);
  lg(309, s.regimeKeyTo);
  ReadCodeRange(firm, 310, s.class3From, s.class3To);
  ReadCodeRange(firm, 315, s.class1From, s.class1To);
  ReadCodeRange(firm, 317, s.class2From, s.class2To);
  in(530, s.tableClass2From);
  in(531, s.tableClass2To);
  in(532, s.tableClass3From);
  in(533, s.tableClass3To);
  in(534, s.tableClass4From);
  in(535, s.tableClass4To);
  in(538, s.tableClass7From);
  in(539, s.tableClass7To);
  lg(1990, s.placesFirst);
  lg(1991, s.placesLast);
  lg(2000, s.pairsFirst);
  lg(2001, s.pairsLast);
  return s;
}

OperationPlaces FindOperationPlaces(TableHandle& firm, const EnterpriseSettings& s) {
  OperationPlaces p;
  if (s.placesLast < s.placesFirst || !FindExactKey(firm, s.placesFirst, 0)) return p;
  p.available = true;
  p.firstRecord = RecordNo(firm);
  p.lastKey = s.placesLast;
  return p;
}

bool FindOperationPlace(TableHandle& firm, const OperationPlaces& places, int32_t code,
                        std::array<int32_t, 3>& place) {
  if (!places.available || ErrorPending()) return false;
  SeekRecordNo(firm, places.firstRecord);
  int64_t key = 0;
  std::string answer;
  while (!ErrorPending() && !TableAtEnd(firm)) {
    if (!ReadFirmRecord(firm, key, answer) || key > places.lastKey) return false;
    int32_t f[4];
    if (SplitInts(TrimBlanks(answer), f, 4) && f[0] == code) {
      place = {f[1], f[2], f[3]};
      return true;
    }
  }
  return false;
}

NumberPairs ReadNumberPairs(TableHandle& firm, const EnterpriseSettings& s) {
  NumberPairs out;
  if (s.pairsFirst == 0 || s.pairsLast == 0 || !FindExactKey(firm, s.pairsFirst, 0)) return out;
  int64_t key = 0;
  std::string answer;
  while (!ErrorPending() && !TableAtEnd(firm)) {
    if (!ReadFirmRecord(firm, key, answer) || key > s.pairsLast) break;
    std::string t = TrimBlanks(answer);
    int32_t f[2];
    if (!t.empty() && t.front() == '/') {
      if (ParseInteger(TrimBlanks(std::string_view(t).substr(1)), f[1])) {
        out.hasSeparate = true;
        out.separate = f[1];
      }
    } else if (SplitInts(t, f, 2) && out.pairs.size() < NumberPairs::kMaxPairs) {
      out.pairs.emplace_back(f[0], f[1]);
    }
  }
  return out;
}

int OperationClass(const EnterpriseSettings& s, int32_t code) {
  if (code >= s.class1From && code <= s.class1To) return 1;
  if (code >= s.class2From && code <= s.class2To) return 2;
  if (code >= s.class3From && code <= s.class3To) return 3;
  return 0;
}

}  // namespace sovir
