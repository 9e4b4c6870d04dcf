/*
 * Decodes stored record payloads into typed fields and encodes them back, one call per field at a
 * given offset. RecordDecoder checks each read against the payload length, keeps only the first
 * failure, and skips field reads once it has failed. Variable-length fields move end_, so Trailing
 * returns the bytes left after the last of them. RecordEncoder truncates out_ to a variable
 * field's offset before appending it, and sets trailingLimit_ so Trailing refuses bytes that would
 * decode as part of the preceding field.
 */
#include "refdb/layout.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "refdb/layout_detail.h"

namespace sovir {

using namespace layout_detail;

// Only this exact encoding of 999999999.0 counts as an empty cell.
NumberPayload EmptyCell() {
  return RealToNumber(999999999.0);
}

bool IsEmptyCell(const NumberPayload& n) {
  return n == EmptyCell();
}

// --- RecordDecoder -------------------------------------------------------------

RecordDecoder::RecordDecoder(const char* table, std::span<const uint8_t> payload, size_t fixedSize)
    : table_(table), p_(payload), end_(fixedSize) {
  // Fail would read the key from the first 8 bytes, so this message is set directly without one.
  if (p_.size() < 8) {
    error_ = std::string(table) + ": record of " + std::to_string(p_.size()) + " bytes has no key";
    return;
  }
  // Recorded before any field is read, so every later field call stops at Have.
  if (p_.size() < fixedSize)
    Fail("record of " + std::to_string(p_.size()) + " bytes, its layout needs " +
         std::to_string(fixedSize));
}

void RecordDecoder::Fail(const std::string& why) {
  // The key in the message is the record's first 8 bytes read as a 64-bit integer.
  if (!error_.empty()) return;
  error_ = std::string(table_) + " " + std::to_string(GetI64(p_.data())) + ": " + why;
}

bool RecordDecoder::Have(const char* name, size_t off, size_t n) {
  if (!Ok()) return false;
  // Comparing n with size - off after checking off keeps off + n from overflowing.
  if (off > p_.size() || n > p_.size() - off) {
    Fail(Quoted(name) + "runs past the end of the record");
    return false;
  }
  return true;
}

void RecordDecoder::Letter(const char* name, size_t off, char& c) {
  if (Have(name, off, 1)) c = static_cast<char>(p_[off]);
}

void RecordDecoder::String(const char* name, size_t off, size_t capacity, CountedText& t) {
  // A counted string takes a length byte plus its whole capacity, however short the text.
  if (!Have(name, off, capacity + 1)) return;
  size_t length = p_[off];
  if (length > capacity) {
    Fail(Quoted(name) + "length " + std::to_string(length) + " above its capacity " +
         std::to_string(capacity));
    return;
  }
  t.text.assign(reinterpret_cast<const char*>(At(off + 1)), length);
  // Bytes after the text within the capacity are kept as slack, so nonzero leftovers survive a
  // round trip.
  t.slack = TrimZeros(At(off + 1 + length), capacity - length);
}

void RecordDecoder::Area(const char* name, size_t off, size_t n, AreaText& t) {
  if (!Have(name, off, n)) return;
  const uint8_t* p = At(off);
  // The text runs to the first zero or the whole area; n = 10 with a zero at index 4 gives 4
  // characters and slack from the 5 bytes after the zero.
  size_t length = static_cast<size_t>(std::find(p, p + n, 0) - p);
  t.text.assign(reinterpret_cast<const char*>(p), length);
  t.slack = length < n ? TrimZeros(p + length + 1, n - length - 1) : Bytes{};
}

void RecordDecoder::Reserved(const char* name, size_t off, size_t n, Bytes& b) {
  if (!Have(name, off, n)) return;
  // An all-zero area decodes to empty bytes, which the encoder skips.
  if (AllZero(At(off), n))
    b.clear();
  else
    b.assign(At(off), At(off) + n);
}

void RecordDecoder::Real(const char* name, size_t off, Real48& r) {
  if (Have(name, off, r.size())) r = RealAt(At(off));
}

void RecordDecoder::Number(const char* name, size_t off, NumberPayload& n) {
  if (Have(name, off, n.bytes.size())) std::memcpy(n.bytes.data(), At(off), n.bytes.size());
}

void RecordDecoder::Cell(const char* name, size_t off, NumberPayload& n) {
  Number(name, off, n);
}

void RecordDecoder::Descriptor(const char* name, size_t off, Criterion& c) {
  if (!Have(name, off, 4)) return;
  c.comparison = p_[off];
  c.source = p_[off + 1];
  // The last two bytes are read unsigned, then cast to a signed 16-bit number.
  c.number = static_cast<int16_t>(GetU16(At(off + 2)));
}

void RecordDecoder::Descriptors(const char* name, size_t off, std::span<Criterion> cs) {
  for (size_t i = 0; i < cs.size(); ++i) Descriptor(name, off + 4 * i, cs[i]);
}

void RecordDecoder::Characteristics(const char* name, size_t countOff, size_t entriesOff,
                                    std::vector<CharacteristicEntry>& entries) {
  // A length of 0 only checks that the entries offset lies within the payload.
  if (!Have(name, countOff, 1) || !Have(name, entriesOff, 0)) return;
  const size_t count = p_[countOff];
  size_t pos = entriesOff;
  for (size_t i = 0; i < count; ++i) {
    const std::string entry =
        Quoted(name) + "entry " + std::to_string(i + 1) + " of " + std::to_string(count) + " ";
    // Each entry starts with a 16-bit total length and a 16-bit concept code; the length must be
    // present before it is read.
    if (p_.size() - pos < 2) {
      Fail(entry + "runs past the end of the record");
      return;
    }
    const size_t length = GetU16(At(pos));
    // The length counts the 4-byte head, so anything below 4 cannot hold a value.
    if (length < 4) {
      Fail(entry + "has length " + std::to_string(length) + ", below 4");
      return;
    }
    if (length > p_.size() - pos) {
      Fail(entry + "runs past the end of the record");
      return;
    }
    // The block may end at most kMaxCharacteristicBytes after entriesOff.
    if (pos + length - entriesOff > kMaxCharacteristicBytes) {
      Fail(entry + "takes the entries beyond 256 bytes");
      return;
    }
    CharacteristicEntry e;
    e.conceptCode = GetU16(At(pos + 2));
    if (!Value::FromBytes(At(pos + 4), length - 4, e.value)) {
      Fail(entry + "holds no typed value");
      return;
    }
    // Bytes of the entry past the value's own length become slack, so the encoder rewrites the
    // same entry length.
    const size_t used = 4 + static_cast<size_t>(ValueLength(e.value));
    e.slack.assign(At(pos) + used, At(pos) + length);
    entries.push_back(std::move(e));
    pos += length;
  }
  // Trailing will return only what follows the last entry.
  end_ = pos;
}

void RecordDecoder::LinkEntries(const char* name, size_t countOff, size_t entriesOff,
                                std::vector<LinkEntry>& entries) {
  if (!Have(name, countOff, 2) || !Have(name, entriesOff, 0)) return;
  const size_t count = GetU16(At(countOff));
  // The 16-bit count is capped before the vector is sized.
  if (count > kMaxLinkEntries) {
    Fail(Quoted(name) + "count " + std::to_string(count) + " above 880");
    return;
  }
  if (count * kLinkEntrySize > p_.size() - entriesOff) {
    Fail(Quoted(name) + std::to_string(count) + " entries run past the end of the record (" +
         std::to_string(p_.size()) + " bytes)");
    return;
  }
  entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = At(entriesOff + kLinkEntrySize * i);
    // Each entry holds its key in the first 8 bytes and its kind in the ninth.
    entries[i] = LinkEntry{GetI64(e), e[8]};
  }
  end_ = entriesOff + count * kLinkEntrySize;
}

void RecordDecoder::Cells(const char* name, size_t off, size_t maxCells,
                          std::vector<NumberPayload>& cells) {
  if (!Have(name, off, 0)) return;
  // Cells fill the rest of the payload; a remainder shorter than one cell stays for Trailing.
  const size_t count = (p_.size() - off) / kCellSize;
  if (count > maxCells) {
    Fail(Quoted(name) + std::to_string(count) + " cells, above " + std::to_string(maxCells));
    return;
  }
  cells.resize(count);
  for (size_t i = 0; i < count; ++i)
    std::memcpy(cells[i].bytes.data(), At(off + kCellSize * i), kCellSize);
  end_ = off + count * kCellSize;
}

void RecordDecoder::Name(const char* name, size_t off, size_t maxChars, std::string& s) {
  if (!Have(name, off, 0)) return;
  const uint8_t* p = At(off);
  const uint8_t* end = p_.data() + p_.size();
  // The name ends at the first zero, and end_ goes just past that zero.
  const uint8_t* zero = std::find(p, end, 0);
  if (zero == end) {
    Fail(Quoted(name) + "has no terminating zero");
    return;
  }
  if (static_cast<size_t>(zero - p) > maxChars) {
    Fail(Quoted(name) + std::to_string(zero - p) + " characters, above " +
         std::to_string(maxChars));
    return;
  }
  s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(zero - p));
  end_ = off + s.size() + 1;
}

void RecordDecoder::ListValue(size_t off, Value& v, std::optional<std::string>& comment) {
  if (!Have("value", off, 1)) return;
  const char letter = static_cast<char>(p_[off]);
  size_t length = 0;
  // The type letter fixes the length: C runs to its zero through Value::FromBytes, I, K and R take
  // the length ValueLength gives for the letter alone, and O is 8 bytes.
  switch (letter) {
    case 'C':
      if (!Value::FromBytes(At(off), p_.size() - off, v)) {
        Fail("the text value has no terminating zero");
        return;
      }
      length = static_cast<size_t>(ValueLength(v));
      break;
    case 'I':
    case 'K':
    case 'R': {
      Value probe;
      probe.bytes[0] = p_[off];
      length = static_cast<size_t>(ValueLength(probe));
      break;
    }
    case 'O':
      length = 8;  // the list keeps only the letter and the nominal
      break;
    default:
      Fail("value of unknown type byte " + std::to_string(p_[off]));
      return;
  }
  if (letter != 'C') {
    if (!Have("value", off, length)) return;
    std::memcpy(v.bytes.data(), At(off), length);
  }
  size_t pos = off + length;
  // A comment follows only a non-text value and only if bytes remain; without one, end_ stays
  // right after the value.
  if (letter != 'C' && pos < p_.size()) {
    const uint8_t* p = At(pos);
    const uint8_t* end = p_.data() + p_.size();
    const uint8_t* zero = std::find(p, end, 0);
    if (zero == end) {
      Fail("the comment has no terminating zero");
      return;
    }
    comment.emplace(reinterpret_cast<const char*>(p), static_cast<size_t>(zero - p));
    pos += comment->size() + 1;
  }
  end_ = pos;
}

void RecordDecoder::Picture(const char* name, size_t off, Bytes& b) {
  if (!Have(name, off, 0)) return;
  // A picture takes everything to the end, so nothing is left for Trailing.
  b.assign(p_.begin() + static_cast<std::ptrdiff_t>(off), p_.end());
  end_ = p_.size();
}

void RecordDecoder::Trailing(Bytes& b) {
  if (!Ok()) return;
  b.assign(p_.begin() + static_cast<std::ptrdiff_t>(end_), p_.end());
}

// --- RecordEncoder -------------------------------------------------------------

void RecordEncoder::Fail(const char* name, const std::string& why) {
  if (error_.empty()) error_ = Quoted(name) + why;
}

void RecordEncoder::Letter(const char*, size_t off, const char& c) {
  // Fixed fields are written by index, so out_ must already span the layout's fixed part.
  out_[off] = static_cast<uint8_t>(c);
}

void RecordEncoder::String(const char* name, size_t off, size_t capacity, const CountedText& t) {
  if (t.text.size() > capacity)
    return Fail(name, "text of " + std::to_string(t.text.size()) + " characters, above " +
                          std::to_string(capacity));
  // Slack must fit the capacity left after the text: capacity 20 with 15 characters allows 5 slack
  // bytes.
  if (t.slack.size() > capacity - t.text.size())
    return Fail(name, "the slack does not fit after the text");
  out_[off] = static_cast<uint8_t>(t.text.size());
  std::memcpy(At(off + 1), t.text.data(), t.text.size());
  std::copy(t.slack.begin(), t.slack.end(),
            out_.begin() + static_cast<std::ptrdiff_t>(off + 1 + t.text.size()));
}

void RecordEncoder::Area(const char* name, size_t off, size_t n, const AreaText& t) {
  if (t.text.find('\0') != std::string::npos) return Fail(name, "the text holds a zero byte");
  if (t.text.size() > n)
    return Fail(name, "text of " + std::to_string(t.text.size()) + " characters, above " +
                          std::to_string(n));
  // A text shorter than the area leaves one byte for its terminating zero; n = 10 with 4
  // characters allows 5 slack bytes, matching the decoder.
  if (!t.slack.empty() && t.slack.size() > n - t.text.size() - (t.text.size() < n ? 1 : 0))
    return Fail(name, "the slack does not fit after the text");
  std::memcpy(At(off), t.text.data(), t.text.size());
  std::copy(t.slack.begin(), t.slack.end(),
            out_.begin() + static_cast<std::ptrdiff_t>(off + t.text.size() + 1));
}

void RecordEncoder::Reserved(const char* name, size_t off, size_t n, const Bytes& b) {
  // Empty stands for all zero: the bytes already in out_ are left as they are.
  if (b.empty()) return;
  if (b.size() != n) return Fail(name, std::to_string(n) + " bytes expected");
  std::copy(b.begin(), b.end(), out_.begin() + static_cast<std::ptrdiff_t>(off));
}

void RecordEncoder::Real(const char*, size_t off, const Real48& r) {
  std::memcpy(At(off), r.data(), r.size());
}

void RecordEncoder::Number(const char*, size_t off, const NumberPayload& n) {
  std::memcpy(At(off), n.bytes.data(), n.bytes.size());
}

void RecordEncoder::Cell(const char* name, size_t off, const NumberPayload& n) {
  Number(name, off, n);
}

void RecordEncoder::Descriptor(const char*, size_t off, const Criterion& c) {
  out_[off] = c.comparison;
  out_[off + 1] = c.source;
  PutU16(At(off + 2), static_cast<uint16_t>(c.number));
}

void RecordEncoder::Descriptors(const char* name, size_t off, std::span<const Criterion> cs) {
  for (size_t i = 0; i < cs.size(); ++i) Descriptor(name, off + 4 * i, cs[i]);
}

void RecordEncoder::Characteristics(const char* name, size_t countOff, size_t entriesOff,
                                    const std::vector<CharacteristicEntry>& entries) {
  // The count is stored in one byte.
  if (entries.size() > 255) return Fail(name, "more than 255 entries");
  size_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CharacteristicEntry& e = entries[i];
    const int length = ValueLength(e.value);
    if (length == 0) return Fail(name, "entry " + std::to_string(i + 1) + " has no typed value");
    // Each entry takes a 4-byte head, its value and its slack; the sum is checked before anything
    // is written.
    total += 4 + static_cast<size_t>(length) + e.slack.size();
  }
  if (total > kMaxCharacteristicBytes)
    return Fail(name, "the entries take " + std::to_string(total) + " bytes, above 256");
  out_[countOff] = static_cast<uint8_t>(entries.size());
  // Truncating drops whatever followed in out_, so variable fields must be encoded after the fixed
  // ones.
  out_.resize(entriesOff);
  for (const CharacteristicEntry& e : entries) {
    const size_t length = static_cast<size_t>(ValueLength(e.value));
    uint8_t head[4];
    // The stored length includes head and slack, which is the step the decoder takes.
    PutU16(head, static_cast<uint16_t>(4 + length + e.slack.size()));
    PutU16(head + 2, e.conceptCode);
    Append(head, 4);
    Append(e.value.bytes.data(), length);
    Append(e.slack.data(), e.slack.size());
  }
}

void RecordEncoder::LinkEntries(const char* name, size_t countOff, size_t entriesOff,
                                const std::vector<LinkEntry>& entries) {
  if (entries.size() > kMaxLinkEntries) return Fail(name, "more than 880 entries");
  PutU16(At(countOff), static_cast<uint16_t>(entries.size()));
  out_.resize(entriesOff);
  for (const LinkEntry& e : entries) {
    uint8_t b[kLinkEntrySize];
    PutI64(b, e.key);
    b[8] = e.kind;
    Append(b, sizeof b);
  }
}

void RecordEncoder::Cells(const char* name, size_t off, size_t maxCells,
                          const std::vector<NumberPayload>& cells) {
  if (cells.size() > maxCells)
    return Fail(name, "more than " + std::to_string(maxCells) + " cells");
  out_.resize(off);
  for (const NumberPayload& c : cells) Append(c.bytes.data(), c.bytes.size());
  // Fewer bytes than one cell may follow; a full cell would decode as another cell.
  trailingLimit_ = kCellSize - 1;
}

void RecordEncoder::Name(const char* name, size_t off, size_t maxChars, const std::string& s) {
  if (s.find('\0') != std::string::npos) return Fail(name, "the text holds a zero byte");
  if (s.size() > maxChars)
    return Fail(name, "text of " + std::to_string(s.size()) + " characters, above " +
                          std::to_string(maxChars));
  out_.resize(off);
  Append(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  out_.push_back(0);
}

void RecordEncoder::ListValue(size_t off, const Value& v,
                              const std::optional<std::string>& comment) {
  const char letter = v.Letter();
  size_t length = static_cast<size_t>(ValueLength(v));
  if (length == 0) return Fail("type", "not a typed value");
  if (letter == 'O') {
    // A list keeps only the first 8 bytes of an O value, so the next 23 must be zero for it to
    // read back the same.
    if (!AllZero(&v.bytes[8], 23))
      return Fail("value", "a value list keeps only the nominal of an O value");
    length = 8;
  }
  if (letter == 'C' && comment) return Fail("comment", "a text value has no comment");
  if (comment && comment->find('\0') != std::string::npos)
    return Fail("comment", "the text holds a zero byte");
  out_.resize(off);
  Append(v.bytes.data(), length);
  if (comment) {
    Append(reinterpret_cast<const uint8_t*>(comment->data()), comment->size());
    out_.push_back(0);
  } else if (letter != 'C') {
    // Without a comment, any byte after a non-text value would decode as a comment.
    trailingLimit_ = 0;
  }
}

void RecordEncoder::Picture(const char*, size_t off, const Bytes& b) {
  out_.resize(off);
  Append(b.data(), b.size());
  // The decoder reads a picture to the end of the record, so nothing may follow it.
  trailingLimit_ = 0;
}

void RecordEncoder::Trailing(const Bytes& b) {
  if (b.size() > trailingLimit_)
    return Fail("trailing", "the bytes would read back as part of the field before them");
  Append(b.data(), b.size());
}

}  // namespace sovir
