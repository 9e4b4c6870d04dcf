/*
 * Builds each editor's new set of LINK records from the old file's payloads plus that editor's
 * edits, returning them ordered by key, or an error with no records. Each writer first makes sure
 * every old payload carries its 8-byte key. It then copies records outside its own range
 * unchanged, passes range records through CopyRemoving when entries must go, and encodes the
 * editor's own LinkRecords through EncodeAs or EncodeRange. RewriteLink ties a writer to the open
 * file: it reads all payloads, runs the builder, and rewrites the table only when the builder
 * succeeds.
 */
#include "refdb/linkwriters.h"

#include <algorithm>
#include <set>

#include "foundation/bytes.h"
#include "foundation/messages.h"

namespace sovir {
namespace {

// Reads the leading 64-bit key, so it must only see payloads that passed CheckKeys (at least 8
// bytes).
int64_t KeyOf(const Payload& p) {
  return GetI64(p.data());
}

bool InRange(int64_t k, int64_t first, int64_t last) {
  return k >= first && k <= last;
}

// Transition menus sit at the operation code itself, 1..99999; the operation 42 menu is key 42.
bool IsTransitionMenu(int64_t k) {
  return InRange(k, 1, kOperationLast);
}

// Equipment lists sit at the base plus the operation code, 2000001..2099999; the operation 42 list
// is key 2000042.
bool IsEquipmentList(int64_t k) {
  return InRange(k, kEquipmentListBase + 1, kEquipmentListBase + kOperationLast);
}

// Every old record must at least carry its key, or nothing can be kept right.
bool CheckKeys(const std::vector<Payload>& old, std::string& error) {
  for (const Payload& p : old) {
    if (p.size() < 8) {
      error = "LINK: a record of " + std::to_string(p.size()) + " bytes has no key";
      return false;
    }
  }
  return true;
}

// Encodes a re-keyed copy, so the caller's record keeps its own key; on failure the error names
// the target key.
bool EncodeAs(const LinkRecord& r, int64_t key, std::vector<Payload>& out, std::string& error) {
  LinkRecord copy = r;
  copy.key = key;
  Payload p;
  std::string why;
  if (!Encode(copy, p, why)) {
    error = "LINK " + std::to_string(key) + ": " + why;
    return false;
  }
  out.push_back(std::move(p));
  return true;
}

// Copies `p`, re-encoded only when an entry was actually removed, so that a
// record left alone stays byte-identical. A record that does not decode is
// kept as it is: losing it would be worse than a dangling entry, which the
// readers already show as missing.
void CopyRemoving(const Payload& p, const std::vector<int64_t>& removed,
                  std::optional<uint8_t> onlyKind, std::vector<Payload>& out) {
  LinkRecord r;
  std::string why;
  // Short-circuits in order: an empty removal list skips decoding, and a record where nothing
  // matched is pushed as the original bytes.
  if (removed.empty() || !Decode(p, r, why) || RemoveLinkEntries(r, removed, onlyKind) == 0) {
    out.push_back(p);
    return;
  }
  Payload q;
  // If re-encoding fails, the original payload is kept rather than dropping the record.
  if (Encode(r, q, why)) {
    out.push_back(std::move(q));
  } else {
    out.push_back(p);
  }
}

LinkWriteResult Sorted(std::vector<Payload> records) {
  // Stable, so records with equal keys keep the order in which the writer produced them.
  std::stable_sort(records.begin(), records.end(),
                   [](const Payload& a, const Payload& b) { return KeyOf(a) < KeyOf(b); });
  return {std::move(records), ""};
}

LinkWriteResult Failed(std::string error) {
  return {{}, std::move(error)};
}

// Encodes the editor's records of one range, refusing keys outside it and
// keys given twice.
bool EncodeRange(const std::vector<LinkRecord>& records, int64_t first, int64_t last,
                 const char* what, std::vector<Payload>& out, std::string& error) {
  // Stops at the first bad key; `out` may then hold part of the range, but every caller discards
  // it through Failed.
  std::set<int64_t> seen;
  for (const LinkRecord& r : records) {
    if (!InRange(r.key, first, last)) {
      error = std::string("LINK: ") + what + " key " + std::to_string(r.key) + " is outside " +
              std::to_string(first) + ".." + std::to_string(last);
      return false;
    }
    if (!seen.insert(r.key).second) {
      error = std::string("LINK: ") + what + " key " + std::to_string(r.key) + " given twice";
      return false;
    }
    if (!EncodeAs(r, r.key, out, error)) return false;
  }
  return true;
}

}  // namespace

// `at` past the end appends. Only when the size passes kMaxLinkEntries is the last entry cut and
// returned; for example, inserting at 0 into a full record pushes out its former last entry.
std::optional<LinkEntry> InsertLinkEntry(LinkRecord& record, size_t at, const LinkEntry& entry) {
  auto& e = record.entries;
  e.insert(e.begin() + static_cast<std::ptrdiff_t>(std::min(at, e.size())), entry);
  if (e.size() <= kMaxLinkEntries) return std::nullopt;
  LinkEntry dropped = e.back();
  e.resize(kMaxLinkEntries);
  return dropped;
}

// Each key removes at most one entry, the first match, so a key listed twice removes two matching
// entries if both exist.
size_t RemoveLinkEntries(LinkRecord& record, const std::vector<int64_t>& removed,
                         std::optional<uint8_t> onlyKind) {
  size_t count = 0;
  for (int64_t key : removed) {
    auto it = std::find_if(record.entries.begin(), record.entries.end(), [&](const LinkEntry& e) {
      return e.key == key && (!onlyKind || e.kind == *onlyKind);
    });
    if (it == record.entries.end()) continue;
    record.entries.erase(it);
    ++count;
  }
  return count;
}

LinkWriteResult WriteOperationListLinks(const std::vector<Payload>& old,
                                        const OperationListLinks& edit) {
  std::string error;
  if (!CheckKeys(old, error)) return Failed(error);
  std::map<int64_t, const Payload*> oldByKey;
  std::vector<Payload> out;
  for (const Payload& p : old) {
    int64_t k = KeyOf(p);
    oldByKey.emplace(k, &p);
    // Old menus and lists are not copied here; only operations still in `listed` get them back
    // below, so those of deleted operations vanish.
    if (IsTransitionMenu(k) || IsEquipmentList(k)) continue;  // written below, if still listed
    if (InRange(k, kMenuRoot, kMenuGroupLast)) {
      // Menu groups lose only their kind-0 entries for deleted operations; entries of other kinds
      // with the same key stay.
      CopyRemoving(p, edit.deleted, uint8_t{0}, out);
    } else {
      out.push_back(p);
    }
  }
  // The set drops duplicate codes and visits them in ascending order.
  std::set<int64_t> listed(edit.operations.begin(), edit.operations.end());
  for (int64_t op : listed) {
    if (!IsTransitionMenu(op))
      return Failed("LINK: operation code " + std::to_string(op) + " is outside 1.." +
                    std::to_string(kOperationLast));
    auto from = edit.copiedFrom.find(op);
    // Each operation yields two keys. For example, 42 copied from 7 writes key 42 from changed[42]
    // or else changed[7] or else old record 7, and key 2000042 likewise from 2000042 or 2000007.
    // When none of these exists, no record is written.
    for (int64_t base : {int64_t{0}, kEquipmentListBase}) {
      int64_t key = op + base;
      if (auto c = edit.changed.find(key); c != edit.changed.end()) {
        if (!EncodeAs(c->second, key, out, error)) return Failed(error);
        continue;
      }
      int64_t source = from != edit.copiedFrom.end() ? from->second + base : key;
      if (auto c = edit.changed.find(source); c != edit.changed.end()) {
        if (!EncodeAs(c->second, key, out, error)) return Failed(error);
      } else if (auto o = oldByKey.find(source); o != oldByKey.end()) {
        Payload p = *o->second;
        // Only the key bytes are overwritten; the rest of the copied payload stays byte-identical.
        PutI64(p.data(), key);
        out.push_back(std::move(p));
      }
    }
  }
  return Sorted(std::move(out));
}

LinkWriteResult WriteTransitionListLinks(const std::vector<Payload>& old,
                                         const std::vector<int64_t>& deletedTransitions) {
  std::string error;
  if (!CheckKeys(old, error)) return Failed(error);
  std::vector<Payload> out;
  for (const Payload& p : old) {
    // Keys 1..999998 cover both transition menus and macro-transitions; entries of any kind with a
    // deleted key are removed.
    if (InRange(KeyOf(p), 1, kMacroLast)) {
      CopyRemoving(p, deletedTransitions, std::nullopt, out);
    } else {
      out.push_back(p);
    }
  }
  return Sorted(std::move(out));
}

LinkWriteResult WriteEquipmentListLinks(const std::vector<Payload>& old,
                                        const std::vector<int64_t>& deletedEquipment) {
  std::string error;
  if (!CheckKeys(old, error)) return Failed(error);
  std::vector<Payload> out;
  for (const Payload& p : old) {
    // Every key from the base upward is treated, not only the equipment lists of valid operation
    // codes.
    if (KeyOf(p) >= kEquipmentListBase) {
      CopyRemoving(p, deletedEquipment, std::nullopt, out);
    } else {
      out.push_back(p);
    }
  }
  return Sorted(std::move(out));
}

LinkWriteResult WriteMacroLinks(const std::vector<Payload>& old,
                                const std::vector<LinkRecord>& macros) {
  std::string error;
  if (!CheckKeys(old, error)) return Failed(error);
  std::vector<Payload> out;
  // The editor's list replaces the whole macro range: an old macro record missing from `macros` is
  // dropped.
  if (!EncodeRange(macros, kMacroFirst, kMacroLast, "macro-transition", out, error))
    return Failed(error);
  for (const Payload& p : old) {
    if (!InRange(KeyOf(p), kMacroFirst, kMacroLast)) out.push_back(p);
  }
  return Sorted(std::move(out));
}

LinkWriteResult WriteOperationsMenuLinks(const std::vector<Payload>& old,
                                         const std::vector<LinkRecord>& menu,
                                         const std::vector<LinkRecord>& changedMenus) {
  std::string error;
  if (!CheckKeys(old, error)) return Failed(error);
  std::vector<Payload> out;
  // Menu groups replace their whole range, but only the transition menus named in `changedMenus`
  // are replaced; the others are copied below.
  if (!EncodeRange(menu, kMenuRoot, kMenuGroupLast, "menu group", out, error) ||
      !EncodeRange(changedMenus, 1, kOperationLast, "transition menu", out, error))
    return Failed(error);
  std::set<int64_t> replaced;
  for (const LinkRecord& r : changedMenus) replaced.insert(r.key);
  for (const Payload& p : old) {
    int64_t k = KeyOf(p);
    // Skips old records that were just encoded, so that no key appears twice.
    if (InRange(k, kMenuRoot, kMenuGroupLast) || replaced.count(k)) continue;
    out.push_back(p);
  }
  return Sorted(std::move(out));
}

std::string RewriteLink(RecordFile& link,
                        const std::function<LinkWriteResult(const std::vector<Payload>&)>& build) {
  std::vector<Payload> old = ReadAllPayloads(link);
  // A read failure returns an empty string and leaves the error pending for the caller, with
  // nothing written.
  if (ErrorPending()) return "";
  LinkWriteResult r = build(old);
  if (!r.Ok()) return r.error;
  RewriteTable(link, r.records);
  return "";
}

}  // namespace sovir
