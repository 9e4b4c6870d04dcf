// Common tables, allowance tables and the enterprise settings over damaged
// records.
//
// Input: a mode byte, then records as a data file holds them after its
// header (a 2-byte length, then the payload, key first). Mode 0 writes them
// as COMMTAB and looks up common tables 1, 2, 5, 100 and 711; mode 1 as
// PRTAB and looks up allowance tables 1 to 4; mode 2 as FIRM and opens the
// database with them (the enterprise settings). The other tables are a
// small fixture: real concepts for every code the demo tables select by,
// each with a value in the context, so lookups reach the rows.
// Properties:
//   - the database opens, or its opening reports an error;
//   - a common-table lookup gives one of its results (0, -1, -2, -3) and an
//     allowance lookup one of its own (1, 2, 7), or a stop with a message;
//   - the nesting counter of formulas and tables is back to 0.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/commontables.h"
#include "engine/formula.h"
#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "fuzz/fuzz_support.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/records_concepts.h"
#include "refdb/tablewriter.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;
using sovir::fuzz::Guard;

const uint16_t kCodes[] = {1,    2,    3,    4,    5,    6,    7,    8,    31,   33,   62,   73,
                           93,   94,   96,   103,  265,  1957, 1979, 5001, 5002, 5003, 5005, 5008,
                           5009, 5017, 5106, 5207, 5209, 5301, 5302, 5303, 5306, 5505, 5506};

Payload Concept(uint16_t code) {
  ConseptRecord r;
  r.key = code;
  r.type = r.typeCopy = 'R';
  r.keyCopy = code;
  r.level = 40;
  r.name = "c";
  r.minNumber = RealToNumber(-1e6);
  r.maxNumber = RealToNumber(1e6);
  r.limitsSlack.assign(2, 0);
  Payload p;
  std::string error;
  if (!Encode(r, p, error)) Fail("fixture concept does not encode");
  return p;
}

std::string Dir() {
  return sovir::fuzz::WorkDir() + "/db/";
}

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  sovir::fuzz::InitCore();
  std::filesystem::create_directories(Dir());
  std::vector<Payload> concepts;
  for (uint16_t c : kCodes) concepts.push_back(Concept(c));
  for (const CatalogueEntry& e : WorkstationCatalogue()) {
    if (e.file.empty()) continue;
    WriteTableFile(TableBase(Dir(), e.file) + ".DAT",
                   std::string(e.file) == "CONSEPT" ? concepts : std::vector<Payload>{});
  }
  if (ErrorPending()) Fail("the fixture database cannot be written", PendingError());
}

std::vector<Payload> Records(const uint8_t* data, size_t size) {
  std::vector<Payload> out;
  size_t at = 0;
  while (at + 2 <= size && out.size() < 200) {
    size_t length = GetU16(data + at) % 512;
    at += 2;
    length = std::min(length, size - at);
    out.emplace_back(data + at, data + at + length);
    at += length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  if (size < 1) return 0;
  const int mode = data[0] % 3;
  static const char* const kFiles[] = {"COMMTAB", "PRTAB", "FIRM"};
  Guard([&] { CloseSessionDatabase(); });
  Guard([&] {
    WriteTableFile(TableBase(Dir(), kFiles[mode]) + ".DAT", Records(data + 1, size - 1));
  });
  bool open = false;
  Guard([&] {
    OpenSessionDatabase(Dir());
    open = !ErrorPending() && Session().databaseOpen;
  });
  if (open) {
    ResetContexts();
    PushContext(kBaseLevel, nullptr);
    PushContext(40, nullptr);
    double x = 1;
    for (uint16_t c : kCodes) {
      StoreConcept(c, Value::Real(x));
      x = x * 1.7 + 3;
    }
    if (mode == 0) {
      for (int32_t n : {1, 2, 5, 100, 711}) {
        int result = 99;
        double value = 0;
        Guard([&] {
          SubstitutionList none;
          result = EvaluateCommonTable(n, value, none);
        });
        if (result != 99 && (result < -4 || result > 0)) Fail("unexpected table result", result);
        if (NestingCounter() != 0) Fail("nesting counter not restored", NestingCounter());
      }
    } else if (mode == 1) {
      for (int32_t n = 1; n <= 4; ++n) {
        int result = 99;
        Value v;
        Guard([&] { result = LookUpAllowance(n, v); });
        if (result != 99 && result != 1 && result != 2 && result != 7)
          Fail("unexpected allowance result", result);
      }
    }
    ResetContexts();
  }
  sovir::fuzz::EndInputKeepingFiles();
  return 0;
}
