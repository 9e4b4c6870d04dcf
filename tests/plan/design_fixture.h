// Shared fixture of the plan and engine tests: CoreTest with the
// workstation's application object (design protocol lines captured), and a
// small reference database written into the temporary folder and opened as
// the session's database.
//
// Usage: add concepts, programs, tables and settings, then OpenDatabase().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plan/protocol.h"
#include "refdb/records_concepts.h"
#include "refdb/tablewriter.h"
#include "tests/foundation/test_support.h"

namespace sovir::test {

class DesignTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A concept: type letter, home level; limits by type (I: minInt..maxInt,
  // R/O: minReal..maxReal, C: maxLength). Name "Понятие <code>".
  ConseptRecord& AddConcept(uint16_t code, char type, uint8_t level = 0);
  ConseptRecord& AddIntConcept(uint16_t code, int32_t min, int32_t max, uint8_t level = 0);
  ConseptRecord& AddRealConcept(uint16_t code, double min, double max, uint8_t level = 0,
                                char type = 'R');
  ConseptRecord& AddTextConcept(uint16_t code, uint16_t maxLength, uint8_t level = 0);
  // A program or formula from its text form (UTF-8, first line "!name"),
  // compiled for the kind of its key; fails the test when it does not compile.
  void AddProgram(int64_t key, const std::string& utf8Text);
  // Raw CODES record: key, then `code` as it stands (for damaged programs).
  void AddCode(int64_t key, const std::vector<uint8_t>& code);
  // Any record of a table (by file name, e.g. "COMMTAB"), payload with key.
  void AddRecord(const std::string& table, const Payload& payload);
  template <class R>
  void Add(const R& record) {
    Bytes p;
    std::string error;
    ASSERT_TRUE(Encode(record, p, error)) << error;
    AddRecord(R::kTable, p);
  }
  void AddSetting(int64_t item, const std::string& utf8Answer);

  // Writes every workstation table (empty ones too) into DbPath() and opens
  // it as the session's database; FIRM's header carries `databaseType`.
  void OpenDatabase(uint16_t databaseType = 3);
  std::string DbPath() const { return dir_ + "/db/"; }

  // Protocol lines written so far, UTF-8.
  std::vector<std::string> protocol_;
  // Protocol lines whose error number (between asterisks) is `code`.
  int ProtocolErrors(int code) const;
  TSovirApp& App() { return *static_cast<TSovirApp*>(app_.get()); }

 private:
  std::map<uint16_t, ConseptRecord> concepts_;
  std::map<std::string, std::map<int64_t, Payload>> records_;
};

}  // namespace sovir::test
