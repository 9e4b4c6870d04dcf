/*
 * Reads concept descriptions from CONSEPT and builds a concept's list of admissible values from
 * consecutive CONSVAL records. Each list entry is the value's text padded to a width set by the
 * concept's type and limits, then its comment, along with the record number for reading the value
 * back. Reads give up while an error is pending, and ReadValueList saves Msg().currentKey and
 * restores it on every exit after the save.
 */
#include "refdb/concepts.h"

#include <algorithm>

#include "foundation/messages.h"
#include "foundation/values.h"

namespace sovir {
namespace {

constexpr int kRealListWidth = 15;
constexpr int kListDecimals = 5;

ConseptRecord TechnicalConcept() {
  ConseptRecord c;
  c.key = c.keyCopy = kTechnicalConcept;
  c.type = c.typeCopy = 'I';
  c.standardLimits = 1;
  c.minInt = 0;
  c.maxInt = 2147483647;
  return c;
}

std::string EntryText(const ConseptRecord& description, const ConsvalRecord& r) {
  // R and O values show only their number part with five decimals; other types go through
  // ValueToText.
  const char letter = r.value.Letter();
  std::string text = letter == 'R' || letter == 'O'
                         ? FormatNumber(r.value.NumberPart(), 0, kListDecimals)
                         : ValueToText(r.value);
  text = PadRight(text, ' ', ValueListWidth(description));
  // Text concepts never show a comment; others show it trimmed after a "| " separator.
  if (description.type != 'C' && r.comment && !r.comment->empty())
    text += "| " + TrimBlanks(*r.comment);
  return text;
}

}  // namespace

std::optional<ConseptRecord> ReadConcept(TableHandle& consept, int64_t code) {
  if (code == kTechnicalConcept) return TechnicalConcept();
  // FindExactKey positions the cursor on the record that ReadRecord then reads.
  if (ErrorPending() || !FindExactKey(consept, code, 0)) return std::nullopt;
  uint8_t buffer[kConceptBufferSize];
  size_t size = sizeof buffer;
  // size goes in as the buffer's capacity and comes back as the bytes read, which bounds the span
  // handed to Decode.
  ReadRecord(consept, buffer, size);
  if (ErrorPending()) return std::nullopt;
  ConseptRecord r;
  std::string why;
  if (!Decode(std::span<const uint8_t>(buffer, size), r, why)) return std::nullopt;
  return r;
}

std::string ConceptName(TableHandle& consept, int64_t code) {
  std::optional<ConseptRecord> r = ReadConcept(consept, code);
  return r ? r->name : std::string();
}

std::string ConceptLabel(TableHandle& consept, int64_t code) {
  return "(" + std::to_string(code) + ") " + ConceptName(consept, code);
}

int ValueListWidth(const ConseptRecord& description) {
  switch (description.type) {
    // Example: limits 0 and 2147483647 give 1 + max(1, 10) = 11.
    case 'I':
      return 1 + static_cast<int>(std::max(std::to_string(description.minInt).size(),
                                           std::to_string(description.maxInt).size()));
    case 'K':
      return 1 + static_cast<int>(std::max(std::to_string(description.minLong).size(),
                                           std::to_string(description.maxLong).size()));
    case 'R':
    case 'O':
      return kRealListWidth;
    default:
      return 0;
  }
}

std::optional<std::vector<ValueListEntry>> ReadValueList(TableHandle& consval,
                                                         const ConseptRecord& description) {
  if (!description.HasValueList() || ErrorPending()) return std::nullopt;
  const int64_t keepKey = Msg().currentKey;
  // Keys run from code * 1000 upward; concept 140 starts at 140000, then 140001, 140002.
  int64_t expected = description.key * 1000;
  if (!FindExactKey(consval, expected, 0)) {
    Msg().currentKey = keepKey;
    return std::nullopt;
  }
  std::vector<ValueListEntry> list;
  while (!ErrorPending() && !TableAtEnd(consval)) {
    // Taken before the read so the entry can point back at this exact record.
    const int64_t recordNo = RecordNo(consval);
    uint8_t buffer[kValueListBufferSize];
    size_t size = sizeof buffer;
    ReadRecord(consval, buffer, size);
    if (ErrorPending()) break;
    ConsvalRecord r;
    std::string why;
    // A damaged record or a key out of sequence ends the list quietly; entries gathered so far are
    // returned.
    if (!Decode(std::span<const uint8_t>(buffer, size), r, why) || r.key != expected) break;
    list.push_back({EntryText(description, r), recordNo});
    ++expected;
  }
  Msg().currentKey = keepKey;
  return list;
}

}  // namespace sovir
