// Reads arbitrary JSON Lines as svdb load reads a table dump.
//
// Input: the first byte chooses the table (every table with a layout, and
// one without); the rest is the dump text, header line optional.
// Properties:
//   - the reader refuses the text with "line N: reason", or gives records;
//   - records it gives, laid out as a data file under the header read (or
//     the administrator's), dump again and read back to the same records
//     and header: what load accepts, dump writes back unchanged.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/recordfile.h"
#include "fuzz/fuzz_support.h"
#include "refdb/records.h"
#include "refdb/records_dump.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;

const char* const kTables[] = {"CONSEPT",  "CONSVAL", "MATERIAL", "OPERAT", "LINK",
                               "FIRM",     "CODES",   "OBORUD",   "PHCONT", "PRTAB",
                               "OBMOD",    "TOOLS",   "COMMTAB",  "SLIDES", "KOMPMAT",
                               "KMSTRUCT", "KMLINK",  "TEXTFUN",  "OTHER"};

Bytes DataFile(const DataHeader& h, const std::vector<Bytes>& payloads) {
  Bytes file(kDataHeaderSize);
  h.Encode(file.data());
  const int width = h.longPrefix ? 4 : 2;
  for (const Bytes& p : payloads) {
    uint8_t prefix[4];
    PutU32(prefix, static_cast<uint32_t>(p.size()));
    file.insert(file.end(), prefix, prefix + width);
    file.insert(file.end(), p.begin(), p.end());
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  if (size < 1) return 0;
  const std::string table = kTables[data[0] % std::size(kTables)];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  LoadedTable loaded;
  std::string error;
  if (!ParseTableDump(table, in, loaded, error)) {
    if (error.rfind("line ", 0) != 0) Fail("refused without its line");
    sovir::fuzz::EndInput();
    return 0;
  }
  DataHeader h = loaded.header;
  if (!loaded.haveHeader) {
    const TableLayout* layout = FindTableLayout(table);
    h = DataHeader{};
    h.longPrefix = layout && layout->prefixWidth == 4;
  }
  // Only what fits its length prefix can be a data file at all; the writer
  // refuses the rest (256).
  for (const Bytes& p : loaded.payloads)
    if (!h.longPrefix && p.size() > 0xFFFF) {
      sovir::fuzz::EndInput();
      return 0;
    }
  // Only the header fields that lay out records are taken on; the version
  // must be ours for the dump to read the file.
  if (h.version != kFormatVersion || h.recordSize != 0) {
    sovir::fuzz::EndInput();
    return 0;
  }
  Bytes file = DataFile(h, loaded.payloads);
  std::ostringstream dumped;
  std::vector<std::string> notes;
  if (!DumpTable(table, file, dumped, notes, error)) Fail("a loaded table does not dump");
  std::istringstream back(dumped.str());
  LoadedTable again;
  if (!ParseTableDump(table, back, again, error)) Fail("a dump does not load");
  if (again.payloads != loaded.payloads) Fail("records changed", loaded.payloads.size());
  Bytes h1(kDataHeaderSize), h2(kDataHeaderSize);
  h.Encode(h1.data());
  again.header.Encode(h2.data());
  if (h1 != h2) Fail("header changed");
  sovir::fuzz::EndInput();
  return 0;
}
