// Record layouts and JSON over arbitrary bytes.
//
// The first byte picks a table of the registry (TableLayouts(), in order);
// the rest is a payload of that table. One past the last table makes the
// rest a JSON text instead.
//
// Properties, payloads: one that decodes encodes to the same bytes, through
// the table's struct and through its JSON text (written, parsed, read
// back). JSON: a text that parses writes a text that parses to the same
// value; every table either refuses the value or makes a payload of it that
// decodes and comes back the same through JSON again.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "fuzz/fuzz_support.h"
#include "refdb/records.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;

// Encode(Decode(p)) == p through the struct R, when p decodes.
template <class R>
void CheckStruct(std::span<const uint8_t> p) {
  R r;
  std::string error;
  if (!Decode(p, r, error)) return;
  Bytes back;
  if (!Encode(r, back, error))
    Fail("a decoded record does not encode", static_cast<long long>(p.size()));
  if (back.size() != p.size() || !std::equal(back.begin(), back.end(), p.begin()))
    Fail("Encode(Decode(p)) differs from p", static_cast<long long>(p.size()));
}

template <class... R>
struct StructList {
  static void Check(std::string_view table, std::span<const uint8_t> p) {
    ((table == R::kTable ? CheckStruct<R>(p) : void()), ...);
  }
};

using AllStructs = StructList<ConseptRecord, ConsvalRecord, OperatRecord, PhcontRecord, LinkRecord,
                              ObmodRecord, OborudRecord, ToolRecord, MaterialRecord, KompmatRecord,
                              KmstructRecord, KmlinkRecord, FirmRecord, SlideRecord, CommtabHeading,
                              CommtabRow, PrtabHeading, PrtabRow>;

// A payload the table's JSON form holds must come back the same from it.
void CheckPayload(const TableLayout& layout, std::span<const uint8_t> p) {
  Json j;
  std::string error;
  if (!layout.codec.toJson(p, j, error)) {
    if (error.empty()) Fail("a payload refused without a reason");
    return;
  }
  const std::string text = WriteJson(j);
  std::optional<Json> parsed = ParseJson(text, &error);
  if (!parsed) {
    std::fprintf(stderr, "%s\n%s\n", text.c_str(), error.c_str());
    Fail("the JSON of a record does not parse");
  }
  Bytes back;
  if (!layout.codec.fromJson(*parsed, back, error)) {
    std::fprintf(stderr, "%s: %s\n%s\n", layout.name, error.c_str(), text.c_str());
    Fail("the JSON of a record is refused");
  }
  if (back.size() != p.size() || !std::equal(back.begin(), back.end(), p.begin())) {
    std::fprintf(stderr, "%s\n", text.c_str());
    Fail("a record does not come back the same from its JSON");
  }
}

void CheckJsonText(std::string_view text) {
  std::optional<Json> j = ParseJson(text);
  if (!j) return;
  const std::string written = WriteJson(*j);
  std::string error;
  std::optional<Json> again = ParseJson(written, &error);
  if (!again || !(*again == *j)) {
    std::fprintf(stderr, "%s\n%s\n", written.c_str(), error.c_str());
    Fail("written JSON does not read back as the same value");
  }
  for (const TableLayout& layout : TableLayouts()) {
    Bytes p;
    if (!layout.codec.fromJson(*j, p, error)) continue;
    Json back;
    if (!layout.codec.toJson(p, back, error)) {
      std::fprintf(stderr, "%s: %s\n%s\n", layout.name, error.c_str(), written.c_str());
      Fail("a payload made from JSON does not decode");
    }
    CheckPayload(layout, p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<TableLayout>& layouts = TableLayouts();
  const size_t pick = data[0] % (layouts.size() + 1);
  std::span<const uint8_t> rest(data + 1, size - 1);
  if (pick == layouts.size()) {
    CheckJsonText(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    return 0;
  }
  const TableLayout& layout = layouts[pick];
  AllStructs::Check(layout.name, rest);
  CheckPayload(layout, rest);
  return 0;
}
