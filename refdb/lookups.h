// The lookups the rest of the system makes on the reference tables: a record
// by exact key, the records of a key range in key order, the operations menu,
// a kit node's children through the second index. Every function works on an
// open table, decodes through the record layouts, and leaves a record that
// does not fit its layout out (svdb check names such records).
//
// Errors of the record-file layer go through the pending error as usual.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/table.h"
#include "refdb/layout.h"
#include "refdb/records_components.h"
#include "refdb/records_equipment.h"
#include "refdb/records_operations.h"
#include "refdb/records_tables.h"

namespace sovir {

// The payload at the table's current position (after a successful search).
bool ReadPayload(TableHandle& t, Bytes& out);

template <class R>
std::optional<R> ReadExact(TableHandle& t, int64_t key) {
  Bytes p;
  R r;
  std::string error;
  if (!FindExactKey(t, key, 0) || !ReadPayload(t, p) || !Decode(p, r, error)) return std::nullopt;
  return r;
}

// Payloads of the records with keys in [from, to], in key order.
std::vector<Bytes> ReadKeyRange(TableHandle& t, int64_t from, int64_t to);

template <class R>
std::vector<R> ReadRange(TableHandle& t, int64_t from, int64_t to) {
  std::vector<R> out;
  for (const Bytes& p : ReadKeyRange(t, from, to)) {
    R r;
    std::string error;
    if (Decode(p, r, error)) out.push_back(std::move(r));
  }
  return out;
}

// OPERAT, PHCONT, LINK.
inline std::optional<OperatRecord> ReadOperation(TableHandle& operat, int64_t code) {
  return ReadExact<OperatRecord>(operat, code);
}
inline std::optional<PhcontRecord> ReadTransition(TableHandle& phcont, int64_t code) {
  return ReadExact<PhcontRecord>(phcont, code);
}
inline std::optional<LinkRecord> ReadTransitionMenu(TableHandle& link, int64_t operation) {
  return ReadExact<LinkRecord>(link, operation);
}
inline std::optional<LinkRecord> ReadEquipmentList(TableHandle& link, int64_t operation) {
  return ReadExact<LinkRecord>(link, operation + 2000000);
}
// The root 1000000 and every group reached through kind-1 entries, depth
// first in entry order; each group once, however often it is referred to.
std::vector<LinkRecord> ReadOperationsMenu(TableHandle& link);
inline std::vector<LinkRecord> ReadMacroTransitions(TableHandle& link) {
  return ReadRange<LinkRecord>(link, 100000, 999998);
}

// OBORUD, OBMOD, TOOLS, MATERIAL.
inline std::optional<OborudRecord> ReadEquipment(TableHandle& oborud, int64_t key) {
  return ReadExact<OborudRecord>(oborud, key);
}
inline std::optional<ObmodRecord> ReadModel(TableHandle& obmod, int64_t key) {
  return ReadExact<ObmodRecord>(obmod, key);
}
std::vector<OborudRecord> ReadWorkplaceEquipment(TableHandle& oborud, int shop, int section,
                                                 int workplace);
inline std::optional<ToolRecord> ReadToolTableHeading(TableHandle& tools, int64_t table) {
  return ReadExact<ToolRecord>(tools, table * 10000);
}
inline std::vector<ToolRecord> ReadToolsOfTable(TableHandle& tools, int64_t table) {
  return ReadRange<ToolRecord>(tools, table * 10000 + 1, table * 10000 + 9999);
}
// Heading records of the tool tables whose numbers lie in [first, last].
std::vector<ToolRecord> ReadToolTableHeadings(TableHandle& tools, int64_t first, int64_t last);
enum class MaterialDictionary { Kinds, BlankCodes, Grades };
std::vector<MaterialRecord> ReadMaterialDictionary(TableHandle& material, MaterialDictionary d);
inline std::optional<MaterialRecord> ReadMaterial(TableHandle& material, int kind, int blank,
                                                  int grade) {
  return ReadExact<MaterialRecord>(material,
                                   int64_t{kind} * 10000000 + int64_t{blank} * 10000 + grade);
}

// KOMPMAT, KMSTRUCT, KMLINK, FIRM.
inline std::optional<KompmatRecord> ReadComponent(TableHandle& kompmat, int64_t key) {
  return ReadExact<KompmatRecord>(kompmat, key);
}
// The records whose parent key is `node`, through the second index (the
// table needs OpenExtraIndex), in the order of that index.
std::vector<KmstructRecord> ReadKitChildren(TableHandle& kmstruct, int64_t node);
inline std::vector<KmlinkRecord> ReadTransitionComponents(TableHandle& kmlink, int64_t transition) {
  return ReadRange<KmlinkRecord>(kmlink, transition * 100000, transition * 100000 + 99999);
}
std::optional<std::string> ReadQuestionnaireAnswer(TableHandle& firm, int64_t item);

// COMMTAB, PRTAB: the heading and the rows of table n.
struct CommonTableRecords {
  CommtabHeading heading;
  std::vector<CommtabRow> rows;
};
std::optional<CommonTableRecords> ReadCommonTable(TableHandle& commtab, int64_t n);
struct AllowanceTableRecords {
  PrtabHeading heading;
  std::vector<PrtabRow> rows;
};
std::optional<AllowanceTableRecords> ReadAllowanceTable(TableHandle& prtab, int64_t n);
// Keys of the heading records (keys divisible by `unit`: 10000 for COMMTAB,
// 1000 for PRTAB), in key order.
std::vector<int64_t> ListTableHeadings(TableHandle& t, int64_t unit);

}  // namespace sovir
