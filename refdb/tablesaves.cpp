/*
 * Builds the record lists for tables whose write order follows special rules, and hands each list
 * to Rewrite. Rewrite opens or creates the data file with exclusive sharing, reads the old
 * payloads, calls the builder, and rewrites the table only when the builder reports no error.
 * Builders work on typed records and payloads and report a refusal through SaveRecords.error. File
 * errors stay in the pending-error state, and in that case Rewrite returns an empty string. Append
 * encodes one typed record, CheckKeys makes old keys readable, and SortByKey followed by
 * CheckUnique gives key order without duplicates.
 */
#include "refdb/tablesaves.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/platform.h"

namespace sovir {
namespace {

using Builder = std::function<SaveRecords(const std::vector<Payload>&)>;

// Reads the leading 8-byte key, so the caller must make sure the payload holds at least 8 bytes;
// CheckKeys does this for old records.
int64_t KeyOf(const Payload& p) {
  return GetI64(p.data());
}

// Drops any records built so far, so a refusing builder never hands back a partial list.
SaveRecords Failed(std::string error) {
  return {{}, std::move(error)};
}

// Encodes one typed record and appends it; a failed encoding names the table and the record's key
// in the error.
template <class R>
bool Append(const R& r, std::vector<Payload>& out, std::string& error) {
  Payload p;
  std::string why;
  if (!Encode(r, p, why)) {
    error = std::string(R::kTable) + " " + std::to_string(r.key) + ": " + why;
    return false;
  }
  out.push_back(std::move(p));
  return true;
}

bool CheckKeys(const char* table, const std::vector<Payload>& records, std::string& error) {
  for (const Payload& p : records) {
    if (p.size() < 8) {
      error =
          std::string(table) + ": a record of " + std::to_string(p.size()) + " bytes has no key";
      return false;
    }
  }
  return true;
}

// Two records under one key would leave the index with only one of them.
bool CheckUnique(const char* table, const std::vector<Payload>& sorted, std::string& error) {
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (KeyOf(sorted[i - 1]) == KeyOf(sorted[i])) {
      error = std::string(table) + ": key " + std::to_string(KeyOf(sorted[i])) + " given twice";
      return false;
    }
  }
  return true;
}

void SortByKey(std::vector<Payload>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const Payload& a, const Payload& b) { return KeyOf(a) < KeyOf(b); });
}

// Reads the old data file (none is an empty table), builds the new records
// and rewrites the table in place.
std::string Rewrite(const std::string& dataName, bool longPrefix, const Builder& build) {
  // An error already pending stops the save before the file is touched; the empty return means the
  // failure is reported through the pending-error state, not as a refusal.
  if (ErrorPending()) return "";
  RecordFile data;
  ShareMode keep = CurrentShareMode();
  // The open or create runs with exclusive sharing, and the caller's share mode is restored right
  // after it.
  SetShareMode(ShareMode::Exclusive);
  bool existed = FileExists(dataName);
  if (existed) {
    OpenRecordFile(data, 0, dataName, 1, 0);
  } else {
    CreateRecordFile(data, 0, dataName, 1, 0);
  }
  SetShareMode(keep);
  if (ErrorPending()) return "";
  std::vector<Payload> old;
  // A newly created file has no old records, so the builder sees an empty list.
  if (existed) old = ReadAllPayloads(data);
  std::string error;
  if (!ErrorPending()) {
    SaveRecords r = build(old);
    // On a refusal the table is not rewritten, but the file is still closed and the refusal is
    // returned.
    if (r.Ok()) {
      TableWriteOptions options;
      options.longPrefix = longPrefix;
      RewriteTable(data, r.records, options);
    }
    error = r.error;
  }
  // Closing is skipped when the open, read or rewrite left an error pending.
  if (!ErrorPending()) CloseRecordFile(data);
  return error;
}

}  // namespace

std::string MaterialKeyColumn(int64_t key) {
  char text[32];
  // Zero-padding to ten digits makes text order match numeric order for non-negative keys of up to
  // ten digits: 42 becomes 0000000042 and sorts before 0000000100.
  std::snprintf(text, sizeof text, "%010lld", static_cast<long long>(key));
  return text;
}

SaveRecords MaterialSaveRecords(const MaterialLists& lists) {
  SaveRecords r;
  // The three dictionaries are appended in the order they are given, without sorting.
  for (const auto* list : {&lists.kinds, &lists.blanks, &lists.grades}) {
    for (const MaterialRecord& m : *list)
      if (!Append(m, r.records, r.error)) return Failed(r.error);
  }
  std::vector<std::pair<std::string, const MaterialRecord*>> materials;
  for (const MaterialRecord& m : lists.materials)
    materials.emplace_back(MaterialKeyColumn(m.key), &m);
  std::stable_sort(materials.begin(), materials.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [column, m] : materials)
    if (!Append(*m, r.records, r.error)) return Failed(r.error);
  return r;
}

std::string SaveMaterials(const std::string& dataName, const MaterialLists& lists) {
  return Rewrite(dataName, false,
                 [&](const std::vector<Payload>&) { return MaterialSaveRecords(lists); });
}

SaveRecords KitStructureSaveRecords(const std::vector<KmstructRecord>& nodes,
                                    const std::vector<Payload>& old) {
  SaveRecords r;
  // Old keys must be readable before the hidden ones are picked out; r.records is still empty, so
  // returning r here carries only the error.
  if (!CheckKeys("KMSTRUCT", old, r.error)) return r;
  for (const KmstructRecord& n : nodes) {
    // An editor node in the hidden range could collide with an old hidden record that is copied
    // back unchanged.
    if (n.key >= kHiddenKitKeys)
      return Failed("KMSTRUCT: node key " + std::to_string(n.key) + " is reserved");
    KmstructRecord written = n;
    written.trailing.clear();  // a node is its fields and its name, nothing more
    if (!Append(written, r.records, r.error)) return Failed(r.error);
  }
  // Only the editor's nodes are sorted and checked for duplicates; the hidden old records are
  // appended afterwards in their old order.
  SortByKey(r.records);
  if (!CheckUnique("KMSTRUCT", r.records, r.error)) return Failed(r.error);
  for (const Payload& p : old)
    if (KeyOf(p) >= kHiddenKitKeys) r.records.push_back(p);
  return r;
}

std::string SaveKitStructure(const std::string& dataName,
                             const std::vector<KmstructRecord>& nodes) {
  return Rewrite(dataName, false, [&](const std::vector<Payload>& old) {
    return KitStructureSaveRecords(nodes, old);
  });
}

SaveRecords TransitionKitLinksSaveRecords(const std::vector<Payload>& old, int64_t transition,
                                          const std::vector<KmlinkRecord>& entries) {
  SaveRecords r;
  if (!CheckKeys("KMLINK", old, r.error)) return r;
  // For example, transition 7 owns keys 700000 through 799999.
  const int64_t first = transition * kKitLinksPerTransition;
  const int64_t last = first + kKitLinksPerTransition - 1;
  for (const KmlinkRecord& e : entries) {
    if (e.key < first || e.key > last)
      return Failed("KMLINK: key " + std::to_string(e.key) + " is not of transition " +
                    std::to_string(transition));
    if (!Append(e, r.records, r.error)) return Failed(r.error);
  }
  for (const Payload& p : old)
    if (KeyOf(p) < first || KeyOf(p) > last) r.records.push_back(p);
  // Sorting the merged list puts the new entries among the kept records; CheckUnique then refuses
  // duplicate entry keys and duplicates left among the old records.
  SortByKey(r.records);
  if (!CheckUnique("KMLINK", r.records, r.error)) return Failed(r.error);
  return r;
}

std::string SaveTransitionKitLinks(const std::string& dataName, int64_t transition,
                                   const std::vector<KmlinkRecord>& entries) {
  return Rewrite(dataName, false, [&](const std::vector<Payload>& old) {
    return TransitionKitLinksSaveRecords(old, transition, entries);
  });
}

SaveRecords SlideSaveRecords(const std::vector<Payload>& slides) {
  SaveRecords r;
  for (const Payload& p : slides) {
    // Each slide must be at least as long as a slide's head before any is written.
    if (p.size() < SlideRecord::kFixedSize)
      return Failed("SLIDES: a record of " + std::to_string(p.size()) +
                    " bytes is shorter than a slide's head");
  }
  r.records = slides;
  SortByKey(r.records);
  if (!CheckUnique("SLIDES", r.records, r.error)) return Failed(r.error);
  return r;
}

std::string SaveSlides(const std::string& dataName, const std::vector<Payload>& slides) {
  // Slides are written with 4-byte length prefixes.
  return Rewrite(dataName, true,
                 [&](const std::vector<Payload>&) { return SlideSaveRecords(slides); });
}

}  // namespace sovir
