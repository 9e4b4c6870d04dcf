/*
 * Answers key lookups on the reference tables. ReadPayload copies the record at the current
 * position, and ReadKeyRange walks forward from the first record FindKey finds for `from` until a
 * key passes `to`; the typed readers build on these and on the ReadExact and ReadRange templates.
 * Compound keys are computed from their parts, and heading records are told from rows by whether
 * the key divides evenly. ReadOperationsMenu walks groups with an explicit stack, and
 * ReadKitChildren follows the second index with a saved cursor.
 */
#include "refdb/lookups.h"

#include <memory>
#include <set>

#include "foundation/bytes.h"
#include "foundation/messages.h"

namespace sovir {

bool ReadPayload(TableHandle& t, Bytes& out) {
  // Read into a scratch buffer of the largest record and copy only what was
  // read: clearing 64 KiB for every record cost more than the read.
  constexpr size_t kLargest = 65536;
  // Allocated once per thread and reused. `size` goes in as the capacity and comes back as the
  // number of bytes read.
  thread_local const std::unique_ptr<uint8_t[]> scratch(new uint8_t[kLargest]);
  size_t size = kLargest;
  ReadRecord(t, scratch.get(), size);
  if (ErrorPending()) {
    out.clear();
    return false;
  }
  out.assign(scratch.get(), scratch.get() + size);
  return true;
}

std::vector<Bytes> ReadKeyRange(TableHandle& t, int64_t from, int64_t to) {
  std::vector<Bytes> out;
  int64_t key = from;
  // Returns empty for an inverted range, a failed search, or a first found key already beyond
  // `to`.
  if (from > to || !FindKey(t, key, 0) || key > to) return out;
  // Records are stored in key order: read on from the first one found.
  while (!TableAtEnd(t)) {
    Bytes p;
    // A failed read or a payload too short to hold a key ends the walk.
    if (!ReadPayload(t, p) || p.size() < 8) break;
    if (GetI64(p.data()) > to) break;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<LinkRecord> ReadOperationsMenu(TableHandle& link) {
  std::vector<LinkRecord> out;
  std::set<int64_t> seen;
  // The stack starts at the root. The seen set skips repeats and cycles. Only kind-1 entries keyed
  // 1000001..1999998 are followed, so a group's subgroups are visited before its later siblings.
  std::vector<int64_t> pending{1000000};
  while (!pending.empty()) {
    int64_t key = pending.back();
    pending.pop_back();
    if (!seen.insert(key).second) continue;
    std::optional<LinkRecord> r = ReadExact<LinkRecord>(link, key);
    if (!r) continue;
    // Push the groups in reverse so that they are visited in entry order.
    for (auto it = r->entries.rbegin(); it != r->entries.rend(); ++it)
      if (it->kind == 1 && it->key >= 1000001 && it->key <= 1999998) pending.push_back(it->key);
    out.push_back(std::move(*r));
  }
  return out;
}

std::vector<OborudRecord> ReadWorkplaceEquipment(TableHandle& oborud, int shop, int section,
                                                 int workplace) {
  // Example: shop 3, section 12, workplace 5 gives 30000000 + 1200000 + 5000 = 31205000, and the
  // range runs through 31205999.
  int64_t from = int64_t{shop} * 10000000 + int64_t{section} * 100000 + int64_t{workplace} * 1000;
  return ReadRange<OborudRecord>(oborud, from, from + 999);
}

std::vector<ToolRecord> ReadToolTableHeadings(TableHandle& tools, int64_t first, int64_t last) {
  std::vector<ToolRecord> out;
  // The key range also covers the rows of every table below `last`. For example, tables 2..3 read
  // keys 20000..30000, and the modulo test keeps only 20000 and 30000.
  for (const Bytes& p : ReadKeyRange(tools, first * 10000, last * 10000)) {
    ToolRecord r;
    std::string error;
    if (GetI64(p.data()) % 10000 == 0 && Decode(p, r, error)) out.push_back(std::move(r));
  }
  return out;
}

std::vector<MaterialRecord> ReadMaterialDictionary(TableHandle& material, MaterialDictionary d) {
  switch (d) {
    case MaterialDictionary::Kinds:
      return ReadRange<MaterialRecord>(material, 100, 300);
    case MaterialDictionary::BlankCodes:
      return ReadRange<MaterialRecord>(material, 301, 999);
    case MaterialDictionary::Grades:
      return ReadRange<MaterialRecord>(material, 2000, 9999);
  }
  // Reached only for a value outside the three enumerators; it yields no records.
  return {};
}

std::vector<KmstructRecord> ReadKitChildren(TableHandle& kmstruct, int64_t node) {
  std::vector<KmstructRecord> out;
  int64_t key = node;
  // Searches index 1; unless the found key equals `node` exactly, the node has no children.
  if (!FindKey(kmstruct, key, 1) || key != node) return out;
  CursorPath path;
  SaveCursor(kmstruct, path);
  for (;;) {
    Bytes p;
    if (!ReadPayload(kmstruct, p)) break;
    KmstructRecord r;
    std::string error;
    if (Decode(p, r, error)) out.push_back(std::move(r));
    // Stops at the end of the index or at the first key that differs from `node`.
    if (!NextKey(kmstruct, path) || Msg().currentKey != node) break;
  }
  return out;
}

std::optional<std::string> ReadQuestionnaireAnswer(TableHandle& firm, int64_t item) {
  std::optional<FirmRecord> r = ReadExact<FirmRecord>(firm, item);
  if (!r) return std::nullopt;
  return r->answer.text;
}

std::optional<CommonTableRecords> ReadCommonTable(TableHandle& commtab, int64_t n) {
  std::optional<CommtabHeading> h = ReadExact<CommtabHeading>(commtab, n * 10000);
  if (!h) return std::nullopt;
  // A missing heading yields nullopt even when rows exist; rows are n*10000+1 through
  // n*10000+9999.
  return CommonTableRecords{*h, ReadRange<CommtabRow>(commtab, n * 10000 + 1, n * 10000 + 9999)};
}

std::optional<AllowanceTableRecords> ReadAllowanceTable(TableHandle& prtab, int64_t n) {
  std::optional<PrtabHeading> h = ReadExact<PrtabHeading>(prtab, n * 1000);
  if (!h) return std::nullopt;
  return AllowanceTableRecords{*h, ReadRange<PrtabRow>(prtab, n * 1000 + 1, n * 1000 + 999)};
}

std::vector<int64_t> ListTableHeadings(TableHandle& t, int64_t unit) {
  std::vector<int64_t> out;
  // Rewinds to record 0 and scans the whole table in stored order.
  SeekRecordNo(t, 0);
  while (!TableAtEnd(t)) {
    Bytes p;
    if (!ReadPayload(t, p) || p.size() < 8) break;
    int64_t key = GetI64(p.data());
    if (key % unit == 0) out.push_back(key);
  }
  return out;
}

}  // namespace sovir
