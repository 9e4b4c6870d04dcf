// The change register file's reading, from arbitrary bytes.
//
// The input is a whole register file (N.lri). Properties:
//   - a register reads whole exactly when it has the version, and whole
//     records of 113 bytes each with every text within its field: its row
//     count is then the records' count;
//   - every row read (also before a damage) has its texts within their
//     fields, and written again and read back gives the same rows;
//   - the editor keeps at least one row whatever is inserted and deleted.
#include "documents/core/changeregister.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using namespace sovir::documents;
using sovir::fuzz::Fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<RegisterRow> rows;
  const int code = DecodeRegister(bytes, rows);
  if (code != 0 && code != kRegisterDamaged) Fail("an unknown code", code);
  const size_t records = size < 32 ? 0 : (size - 32) / (2 + kRegisterRecordSize);
  if (code == 0 && (size < 32 || (size - 32) % (2 + kRegisterRecordSize) != 0))
    Fail("a register read whole from a size that is no whole number of records", size);
  if (code == 0 && rows.size() != records) Fail("rows of a whole register", rows.size(), records);
  if (rows.size() > records) Fail("more rows than records", rows.size(), records);
  for (const RegisterRow& row : rows)
    for (int f = 0; f < kRegisterFields; ++f)
      if (row[f].size() > kRegisterWidths[f]) Fail("a text wider than its field", f);

  std::vector<RegisterRow> again;
  const std::vector<uint8_t> written = EncodeRegister(rows);
  if (DecodeRegister(written, again) != 0 || again != rows) Fail("rows written and read back");
  if (written.size() != 32 + rows.size() * (2 + kRegisterRecordSize)) Fail("a written size");

  // The input's bytes as editing commands on the rows read.
  RegisterEditor e;
  e.SetRows(rows);
  for (size_t i = 0; i < size && i < 64; ++i) {
    const uint8_t b = data[i];
    e.SetCurrent(b >> 2);
    switch (b & 3) {
      case 0:
        e.Insert(b & 4);
        break;
      case 1:
        e.Delete();
        break;
      default:
        e.SetCell(e.Current(), b % kRegisterFields, std::string(b % 20, 'x'));
    }
    if (e.Rows().empty() || e.Current() >= e.Rows().size()) Fail("the editor's rows", i);
  }
  return 0;
}
