// The rule interpreter on arbitrary code bytes.
//
// The input is the code of a CODES record (marker, instructions), run as a
// program with TComputer.RunCode over a small database (concepts of every
// type, formula 1, formula 2 calling itself, common table 5 reading
// itself) and a prepared context. Properties:
//   - the run ends, with no read outside the record, and with one of the
//     results a base computer gives (1, 0, -1, -4) or a stop of the program
//     with a message (a concept without a description);
//   - the nesting counter of formulas and tables is back to 0;
//   - the frames pushed before the run are still there, with their levels.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/computer.h"
#include "engine/language.h"
#include "foundation/messages.h"
#include "fuzz/fuzz_support.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/programs.h"
#include "refdb/records_concepts.h"
#include "refdb/records_tables.h"
#include "refdb/tablewriter.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;
using sovir::fuzz::Guard;

Payload Encoded(const auto& record) {
  Payload p;
  std::string error;
  if (!Encode(record, p, error)) Fail("fixture record does not encode");
  return p;
}

Payload Concept(uint16_t code, char type, uint8_t level) {
  ConseptRecord r;
  r.key = code;
  r.type = r.typeCopy = type;
  r.keyCopy = code;
  r.level = level;
  r.name = "c";
  switch (type) {
    case 'C':
      r.maxLength = 20;
      r.limitsSlack.assign(14, 0);
      break;
    case 'I':
      r.minInt = -1000;
      r.maxInt = 1000;
      r.limitsSlack.assign(8, 0);
      break;
    case 'K':
      r.minLong = -1;
      r.maxLong = 1LL << 40;
      break;
    default:
      r.minNumber = RealToNumber(-1e6);
      r.maxNumber = RealToNumber(1e6);
      r.limitsSlack.assign(2, 0);
      break;
  }
  return Encoded(r);
}

// Formula 1: #1 = @3 * 2.5; formula 2 calls itself through ФОРМУЛА.
std::vector<uint8_t> Formula1() {
  return {254, 32, 1, 3, 0, 2, 'R', 0, 0x81, 0, 0, 0, 0, 0x20, 255};
}
std::vector<uint8_t> Formula2() {
  return {254, 251, 3, 0, 2, 'I', 2, 0, 0, 0, 255};
}

void WriteDatabase(const std::string& dir) {
  std::map<std::string, std::vector<Payload>> tables;
  const char types[] = {'I', 'K', 'R', 'O', 'C', 'I', 'R', 'R'};
  const uint8_t levels[] = {0, 40, 70, 0, 20, 10, 40, 0};
  for (uint16_t c = 1; c <= 8; ++c)
    tables["CONSEPT"].push_back(Concept(c, types[c - 1], levels[c - 1]));
  tables["CONSEPT"].push_back(Concept(48, 'R', 0));
  tables["CONSEPT"].push_back(Concept(1957, 'I', 11));
  tables["CODES"] = {MakeCodesPayload(1, Formula1()), MakeCodesPayload(2, Formula2())};
  CommtabHeading h;
  h.key = 50000;
  h.horizontalCount = 1;
  h.verticalCount = 1;
  h.horizontal[0] = Criterion{13, 1, 3};
  h.vertical[0] = Criterion{15, 3, 5};  // the table itself: nests until the counter stops it
  h.coefficient = RealToNumber(1.0);
  h.interpolation = 1;
  CommtabRow heading{50001, {RealToNumber(0), RealToNumber(1), RealToNumber(5)}, {}};
  CommtabRow row{50002, {RealToNumber(1), RealToNumber(2), RealToNumber(3)}, {}};
  tables["COMMTAB"] = {Encoded(h), Encoded(heading), Encoded(row)};
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    if (e.file.empty()) continue;
    WriteTableFile(TableBase(dir, e.file) + ".DAT", tables[std::string(e.file)]);
  }
}

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  sovir::fuzz::InitCore();
  std::string dir = sovir::fuzz::WorkDir() + "/db/";
  std::filesystem::create_directories(dir);
  WriteDatabase(dir);
  OpenSessionDatabase(dir);
  if (ErrorPending()) Fail("the fixture database does not open", PendingError());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  ResetContexts();
  PushContext(kBaseLevel, nullptr);
  PushContext(40, nullptr);
  StoreConcept(1, Value::Integer(7));
  StoreConcept(3, Value::Real(2.5));
  StoreConcept(4, Value::Tolerance(RealToNumber(10.0), 0.1, -0.05, "h7"));
  PushContext(70, nullptr);
  int result = 99;
  Guard([&] {
    TComputer computer;
    result = computer.RunCode(300000001, {data, size});
  });
  if (result != 99 && result != 1 && result != 0 && result != -1 && result != -4)
    Fail("unexpected result", result);
  if (NestingCounter() != 0) Fail("nesting counter not restored", NestingCounter());
  if (result != 99 && (FrameCount() != 3 || FrameLevel(0) != kBaseLevel || FrameLevel(1) != 40 ||
                       FrameLevel(2) != 70))
    Fail("the run changed the frames", FrameCount());
  // The database stays open: only the per-input state goes.
  sovir::fuzz::EndInputKeepingFiles();
  return 0;
}
