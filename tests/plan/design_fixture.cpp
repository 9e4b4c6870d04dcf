#include "tests/plan/design_fixture.h"

#include <filesystem>

#include "engine/language.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/programs.h"
#include "refdb/records_components.h"
#include "resources/catalogues.h"

namespace sovir::test {

void DesignTest::SetUp() {
  CoreTest::SetUp();
  app_.reset();
  MessageCatalogue c;
  ASSERT_TRUE(c.Load(resources::svdbCatalogue()));
  auto app = std::make_unique<TSovirApp>(std::move(c));
  app->echo = [this](const std::string& line) { protocol_.push_back(Cp1251ToUtf8(line)); };
  app_ = std::move(app);
  std::filesystem::create_directories(DbPath());
}

void DesignTest::TearDown() {
  ResetMessageState();
  ClosePlanFiles();
  SetPlanOpenHooks({});
  ResetContexts();
  ClearPlan();
  ClearDescriptionCache();
  CloseSessionDatabase();
  // The tables hold open-file records and cannot be assigned: reset the rest.
  DesignSession& s = Session();
  s.dbPath.clear();
  s.db = DatabaseInfo{};
  s.options = PlanOptions{};
  s.databaseOpen = false;
  CoreTest::TearDown();
}

ConseptRecord& DesignTest::AddConcept(uint16_t code, char type, uint8_t level) {
  ConseptRecord& r = concepts_[code];
  r = ConseptRecord{};
  r.key = code;
  r.type = type;
  r.typeCopy = type;
  r.keyCopy = code;
  r.level = level;
  r.name = Utf8ToCp1251("Понятие " + std::to_string(code));
  switch (type) {
    case 'C':
      r.maxLength = 254;
      r.limitsSlack.assign(14, 0);
      break;
    case 'I':
      r.minInt = INT32_MIN;
      r.maxInt = INT32_MAX;
      r.limitsSlack.assign(8, 0);
      break;
    case 'K':
      r.minLong = INT64_MIN;
      r.maxLong = INT64_MAX;
      break;
    case 'R':
    case 'O':
      r.minNumber = RealToNumber(-1e30);
      r.maxNumber = RealToNumber(1e30);
      r.limitsSlack.assign(2, 0);
      break;
    default:
      r.limitsSlack.assign(16, 0);
      break;
  }
  return r;
}

ConseptRecord& DesignTest::AddIntConcept(uint16_t code, int32_t min, int32_t max, uint8_t level) {
  ConseptRecord& r = AddConcept(code, 'I', level);
  r.minInt = min;
  r.maxInt = max;
  return r;
}

ConseptRecord& DesignTest::AddRealConcept(uint16_t code, double min, double max, uint8_t level,
                                          char type) {
  ConseptRecord& r = AddConcept(code, type, level);
  r.minNumber = RealToNumber(min);
  r.maxNumber = RealToNumber(max);
  return r;
}

ConseptRecord& DesignTest::AddTextConcept(uint16_t code, uint16_t maxLength, uint8_t level) {
  ConseptRecord& r = AddConcept(code, 'C', level);
  r.maxLength = maxLength;
  return r;
}

void DesignTest::AddProgram(int64_t key, const std::string& utf8Text) {
  ProgramSource source;
  LanguageError error;
  ASSERT_TRUE(CompileProgramText(Utf8ToCp1251(utf8Text), KindOfKey(key), source, &error))
      << Cp1251ToUtf8(error.Describe()) << "\n"
      << utf8Text;
  std::vector<uint8_t> code = EncodeProgram(source.program);
  AddRecord("CODES", MakeCodesPayload(key, code));
}

void DesignTest::AddCode(int64_t key, const std::vector<uint8_t>& code) {
  AddRecord("CODES", MakeCodesPayload(key, code));
}

void DesignTest::AddRecord(const std::string& table, const Payload& payload) {
  ASSERT_GE(payload.size(), 8u);
  int64_t key = 0;
  for (int i = 7; i >= 0; --i) key = (key << 8) | payload[static_cast<size_t>(i)];
  records_[table][key] = payload;
}

void DesignTest::AddSetting(int64_t item, const std::string& utf8Answer) {
  FirmRecord r;
  r.key = item;
  r.answer.text = Utf8ToCp1251(utf8Answer);
  r.name.text = "item";
  Add(r);
}

void DesignTest::OpenDatabase(uint16_t databaseType) {
  for (auto& [code, r] : concepts_) Add(r);
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    if (e.file.empty()) continue;
    std::string file(e.file);
    std::vector<Payload> payloads;
    for (auto& [key, p] : records_[file]) payloads.push_back(p);
    TableWriteOptions options;
    DataHeader header;
    header.databaseType = databaseType;
    if (file == "FIRM") options.header = &header;
    WriteTableFile(TableBase(DbPath(), file) + ".DAT", payloads, options);
    ASSERT_FALSE(ErrorPending()) << file << ": " << PendingError();
  }
  OpenSessionDatabase(DbPath());
  ASSERT_FALSE(ErrorPending()) << PendingError();
}

int DesignTest::ProtocolErrors(int code) const {
  char mark[16];
  std::snprintf(mark, sizeof mark, "*%04d*", code);
  int n = 0;
  for (const std::string& line : protocol_)
    if (line.find(mark) != std::string::npos) ++n;
  return n;
}

}  // namespace sovir::test
