#include "plan/context.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/tolerance.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/concepts.h"

namespace sovir {
namespace {

// Message numbers.
constexpr int kPoolFull = 998;
constexpr int kSystemError = 999;
constexpr int kNoDescription = 1000;
constexpr int kOutOfLimits = 1013;
constexpr int kEnterValue = 3009;
constexpr int kBrokenChain = 31;  // %I of 999: the frame chain does not lead where it should

constexpr uint32_t kNone = 0xFFFFFFFF;
// Frame head fields (offsets from the frame's start).
constexpr size_t kNextField = 0;
constexpr size_t kOwnerField = 4;
constexpr size_t kModifiedField = 8;
constexpr size_t kLevelField = 9;
constexpr size_t kLengthField = 10;
// Every frame takes at least its head, which bounds the number of frames.
constexpr int kMaxFrames = static_cast<int>(kConceptPoolSize / kFrameHeadSize);
constexpr size_t kCacheSize = 64;
constexpr size_t kMaxOwners = 255;

// The pool and its side tables: where each frame starts and the owner line
// each frame's owner slot names (the slot is the frame's index).
struct ContextState {
  alignas(8) uint8_t pool[kConceptPoolSize];
  uint32_t offset[kMaxFrames];
  PlanLine* owner[kMaxFrames];
  int count = 0;
  size_t used = 0;  // bytes from the start of the pool to the end of the top frame
  int defaultLevel = 0;
  SurfaceLookup surface = nullptr;

  ConceptDescription cache[kCacheSize];
  size_t cached = 0;

  // Per frame: a bit for each hashed code of its entries.
  std::array<uint64_t, 4> codes[kMaxFrames];
};

ContextState& State() {
  static ContextState state;  // the pool lives as long as the program
  return state;
}

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Valid(FrameId f) {
  return f >= 0 && f < State().count;
}
uint8_t* Head(FrameId f) {
  return State().pool + State().offset[f];
}
uint16_t Length(FrameId f) {
  return Get16(Head(f) + kLengthField);
}
uint8_t* Entries(FrameId f) {
  return Head(f) + kFrameHeadSize;
}

// The filter bit of a code: the top byte of a multiplicative hash, which
// spreads neighbouring and 256-apart codes alike.
unsigned CodeBit(uint16_t code) {
  return static_cast<uint16_t>(code * 40503u) >> 8;
}
void MarkCode(FrameId f, uint16_t code) {
  const unsigned bit = CodeBit(code);
  State().codes[f][bit >> 6] |= uint64_t{1} << (bit & 63);
}
bool MayHold(FrameId f, uint16_t code) {
  const unsigned bit = CodeBit(code);
  return (State().codes[f][bit >> 6] >> (bit & 63) & 1) != 0;
}
// Sets the frame's filter from its entries, as far as LocateEntry walks.
void IndexFrame(FrameId f) {
  State().codes[f] = {};
  const uint8_t* e = Entries(f);
  const size_t length = Length(f);
  size_t at = 0;
  while (length - at >= kEntryHeadSize) {
    const uint16_t size = Get16(e + at);
    if (size < kEntryHeadSize || size > length - at) return;
    MarkCode(f, Get16(e + at + 2));
    at += size;
  }
}

// An entry located in a frame: its offset from the frame's entries and its size.
struct EntryPlace {
  size_t at = 0;
  uint16_t size = 0;
};

// Finds the entry with the code. The walk ends at an entry whose size is
// below 4 or runs past the frame's length (a damaged block read from a file).
bool LocateEntry(FrameId f, uint16_t code, EntryPlace& place) {
  if (!MayHold(f, code)) return false;
  const uint8_t* e = Entries(f);
  const size_t length = Length(f);
  size_t at = 0;
  while (length - at >= kEntryHeadSize) {
    const uint16_t size = Get16(e + at);
    if (size < kEntryHeadSize || size > length - at) return false;
    if (Get16(e + at + 2) == code) {
      place = {at, size};
      return true;
    }
    at += size;
  }
  return false;
}

// The value of the entry with the code, when its bytes make a whole value.
bool ReadEntry(FrameId f, uint16_t code, Value& out) {
  EntryPlace place;
  if (!LocateEntry(f, code, place)) return false;
  const size_t valueLength = place.size - kEntryHeadSize;
  if (valueLength > static_cast<size_t>(kMaxValueSize)) return false;
  return Value::FromBytes(Entries(f) + place.at + kEntryHeadSize, valueLength, out);
}

void FixNextFields(FrameId from) {
  ContextState& s = State();
  for (FrameId g = std::max(from, 1); g < s.count; ++g)
    Put32(s.pool + s.offset[g] + kNextField, s.offset[g - 1]);
}

// Makes the `oldSize` bytes at `at` (a pool offset inside or at the end of
// frame f's entries) `newSize` bytes long by moving everything above them;
// the frame's length follows. The new bytes are left as they come. The
// caller has checked room.
void ResizeSpan(FrameId f, size_t at, size_t oldSize, size_t newSize) {
  ContextState& s = State();
  std::memmove(s.pool + at + newSize, s.pool + at + oldSize, s.used - at - oldSize);
  s.used = s.used - oldSize + newSize;
  for (FrameId g = f + 1; g < s.count; ++g)
    s.offset[g] = static_cast<uint32_t>(s.offset[g] - oldSize + newSize);
  FixNextFields(f + 1);
  Put16(Head(f) + kLengthField, static_cast<uint16_t>(Length(f) - oldSize + newSize));
}

// Opens a gap of `size` bytes at `at`.
void OpenGap(FrameId f, size_t at, size_t size) {
  ResizeSpan(f, at, 0, size);
}

void DeleteEntryAt(FrameId f, const EntryPlace& place) {
  ResizeSpan(f, State().offset[f] + kFrameHeadSize + place.at, place.size, 0);
  Head(f)[kModifiedField] = 1;
  IndexFrame(f);
}

// Bytes of a block's entries up to the first entry whose size does not fit
// (a damaged block): what a frame takes of it.
size_t SoundLength(std::span<const uint8_t> entries) {
  size_t length = 0;
  while (entries.size() - length >= kEntryHeadSize) {
    const uint16_t size = Get16(entries.data() + length);
    if (size < kEntryHeadSize || size > entries.size() - length) break;
    length += size;
  }
  return length;
}

// Reports a full pool (box, then the program stops) when `more` bytes do not fit.
bool Room(size_t more) {
  if (State().used + more <= kConceptPoolSize) return true;
  CheckError(kPoolFull);
  return false;
}

FrameId Topmost(uint8_t level) {
  const ContextState& s = State();
  for (FrameId f = s.count - 1; f >= 0; --f)
    if (s.pool[s.offset[f] + kLevelField] == level) return f;
  return kNoFrame;
}

// Removes the top frame; with `writeBack` a modified frame with an owner is
// written into its line first.
void RemoveTop(bool writeBack) {
  ContextState& s = State();
  const FrameId top = s.count - 1;
  PlanLine* line = s.owner[top];
  if (line && writeBack && FrameModified(top)) WriteBackLine(line, FrameBlock(top));
  s.owner[top] = nullptr;
  s.used = s.offset[top];
  s.count = top;
  // A line loaded twice is still in the context while its lower frame stays.
  if (line) line->inContext = FrameOfLine(line) != kNoFrame ? 1 : 0;
}

// Writes a modified frame with an owner into its line; the frame stays, no
// longer marked modified.
void WriteBackFrame(FrameId f) {
  ContextState& s = State();
  if (!s.owner[f] || !FrameModified(f)) return;
  WriteBackLine(s.owner[f], FrameBlock(f));
  Head(f)[kModifiedField] = 0;  // written: a later pop need not write it again
}

// The frame takes the entries of its line's current block and is no longer
// marked modified: it holds what the line holds.
void RefreshFrame(FrameId f) {
  static ValueBlock block;  // reused: its buffer keeps its capacity
  if (!ReadLineBlock(State().owner[f], block)) return;
  const std::span<const uint8_t> entries = block.Entries();
  const size_t length = SoundLength(entries);
  const size_t old = Length(f);
  if (length > old && !Room(length - old)) return;
  const size_t at = State().offset[f] + kFrameHeadSize;
  ResizeSpan(f, at, old, length);
  std::memcpy(State().pool + at, entries.data(), length);
  Head(f)[kModifiedField] = 0;
  IndexFrame(f);
}

// Removes the frames above the topmost frame of the level; false when no
// frame has the level (nothing removed) or the chain of frames is broken.
bool RemoveAbove(uint8_t level, bool writeBack) {
  ContextState& s = State();
  if (Topmost(level) == kNoFrame) return false;
  for (;;) {
    const FrameId top = s.count - 1;
    const uint32_t expected = top > 0 ? s.offset[top - 1] : kNone;
    if (top < 0 || Get32(Head(top) + kNextField) != expected) {
      Msg().intParam = kBrokenChain;
      CheckError(kSystemError);
      return false;
    }
    if (FrameLevel(top) == level) return true;
    RemoveTop(writeBack);
  }
}

// Removes the topmost frame of the level and the frames above it, then with
// `sameLevelToo` the frames of that level right below it.
void RemoveLevel(uint8_t level, bool writeBack, bool sameLevelToo) {
  if (!RemoveAbove(level, writeBack)) return;
  RemoveTop(writeBack);
  if (!sameLevelToo) return;
  while (State().count > 0 && FrameLevel(TopFrame()) == level) RemoveTop(writeBack);
}

void Describe(const ConseptRecord& r, ConceptDescription& d) {
  d = ConceptDescription{};
  d.code = static_cast<uint16_t>(r.key);
  d.homeLevel = r.level;
  d.type = r.type;
  d.minInt = r.minInt;
  d.maxInt = r.maxInt;
  d.minNumber = r.minNumber;
  d.maxNumber = r.maxNumber;
  d.maxLength = r.maxLength;
}

bool IsTypeLetter(char c) {
  return c == 'C' || c == 'I' || c == 'K' || c == 'R' || c == 'O';
}

// Message 1013 (protocol only) when the value passes the concept's limits.
void CheckLimits(const ConceptDescription& d, const Value& v) {
  double x = 0;
  switch (d.type) {
    case 'I':
      if (v.IntegerPart() >= d.minInt && v.IntegerPart() <= d.maxInt) return;
      x = v.IntegerPart();
      break;
    case 'R':
    case 'O':
      x = NumberToReal(v.NumberPart());
      if (x >= NumberToReal(d.minNumber) && x <= NumberToReal(d.maxNumber)) return;
      break;
    default:
      return;
  }
  Msg().valueParam = RealToNumber(x);
  Msg().intParam2 = d.code;
  CheckError(kOutOfLimits);
}

// The value a store left in the context; `v` itself when nothing was stored.
std::optional<Value> StoreAndRead(uint16_t code, const Value& v) {
  if (!StoreConcept(code, v)) return v;
  std::optional<Value> stored = FindInContexts(code);
  return stored ? stored : v;
}

}  // namespace

// --- descriptions ---

bool DescribeConcept(uint16_t code, ConceptDescription& out) {
  if (code == kTechnicalConcept) {
    out = ConceptDescription{};
    out.code = code;
    out.type = 'I';
    out.minInt = 0;
    out.maxInt = 2147483647;
    return true;
  }
  ContextState& s = State();
  for (size_t i = 0; i < s.cached; ++i) {
    if (s.cache[i].code != code) continue;
    std::rotate(s.cache, s.cache + i, s.cache + i + 1);
    out = s.cache[0];
    return true;
  }
  std::optional<ConseptRecord> record = ReadConcept(Session().tables.consept, code);
  if (!record) {
    // A read error stays pending for the caller; a missing record stops.
    if (ErrorPending()) return false;
    Msg().currentKey = code;
    CheckError(kNoDescription);
    return false;
  }
  if (s.cached < kCacheSize) ++s.cached;
  std::move_backward(s.cache, s.cache + s.cached - 1, s.cache + s.cached);
  Describe(*record, s.cache[0]);
  out = s.cache[0];
  return true;
}

void ClearDescriptionCache() {
  State().cached = 0;
}

// --- frames ---

FrameId PushContext(uint8_t level, PlanLine* owner) {
  ContextState& s = State();
  if (!Room(kFrameHeadSize)) return kNoFrame;
  const FrameId f = s.count;
  s.offset[f] = static_cast<uint32_t>(s.used);
  uint8_t* h = s.pool + s.used;
  Put32(h + kNextField, f > 0 ? s.offset[f - 1] : kNone);
  Put32(h + kOwnerField, owner ? static_cast<uint32_t>(f) : kNone);
  h[kModifiedField] = 0;
  h[kLevelField] = level;
  Put16(h + kLengthField, 0);
  s.owner[f] = owner;
  s.codes[f] = {};
  if (owner) owner->inContext = 1;
  s.used += kFrameHeadSize;
  s.count = f + 1;
  return f;
}

FrameId LoadLineContext(PlanLine* line) {
  if (!line) return kNoFrame;
  static ValueBlock block;  // reused: its buffer keeps its capacity
  if (!ReadLineBlock(line, block)) return kNoFrame;
  return PushBlockContext(line->kind, block, line);
}

FrameId PushBlockContext(uint8_t level, const ValueBlock& block, PlanLine* owner) {
  // Entries that do not walk (a damaged size) are left out with all after them.
  const std::span<const uint8_t> entries = block.Entries();
  const size_t length = SoundLength(entries);
  if (!Room(kFrameHeadSize + length)) return kNoFrame;
  const FrameId f = PushContext(level, owner);
  std::memcpy(Entries(f), entries.data(), length);
  Put16(Head(f) + kLengthField, static_cast<uint16_t>(length));
  State().used += length;
  IndexFrame(f);
  return f;
}

FrameId FindContext(uint8_t level) {
  return level == 0 ? TopFrame() : Topmost(level);
}
FrameId TopFrame() {
  return State().count - 1;
}
int FrameCount() {
  return State().count;
}
uint8_t FrameLevel(FrameId f) {
  return Valid(f) ? Head(f)[kLevelField] : 0;
}
PlanLine* FrameOwner(FrameId f) {
  return Valid(f) ? State().owner[f] : nullptr;
}
bool FrameModified(FrameId f) {
  return Valid(f) && Head(f)[kModifiedField] != 0;
}

ValueBlock FrameBlock(FrameId f) {
  ValueBlock b;
  if (!Valid(f)) return b;
  const uint8_t* from = Head(f) + kLevelField;
  b.bytes.assign(from, from + kBlockHeadSize + Length(f));
  return b;
}

FrameId FrameOfLine(const PlanLine* line) {
  const ContextState& s = State();
  for (FrameId f = s.count - 1; line && f >= 0; --f)
    if (s.owner[f] == line) return f;
  return kNoFrame;
}

void PopContext() {
  if (State().count > 0) RemoveTop(true);
}

void PopToContext(uint8_t level) {
  RemoveAbove(level, true);
}
void PopLevel(uint8_t level) {
  RemoveLevel(level, true, true);
}
void DiscardContexts(uint8_t level, bool sameLevelToo) {
  RemoveLevel(level, false, sameLevelToo);
}

void SaveAllContexts() {
  for (FrameId f = State().count - 1; f >= 0; --f) WriteBackFrame(f);
}

void ResetContexts() {
  ContextState& s = State();
  std::fill(s.owner, s.owner + s.count, nullptr);
  s.count = 0;
  s.used = 0;
  s.defaultLevel = 0;
}

std::vector<PlanLine*> FrameOwners() {
  const ContextState& s = State();
  std::vector<PlanLine*> lines;
  for (FrameId f = s.count - 1; f >= 0 && lines.size() < kMaxOwners; --f)
    if (s.owner[f]) lines.push_back(s.owner[f]);
  return lines;
}

// --- a line's frame for a computation ---

LineFrame::LineFrame(PlanLine* line) : line_(line) {
  if (!line) return;
  const FrameId found = FrameOfLine(line);
  if (found != kNoFrame && found == TopFrame()) {
    frame_ = found;
    return;
  }
  // The new frame must start from the line's values as the lower frames
  // have them, and those frames take the line's block again at the end.
  for (FrameId f = 0; found != kNoFrame && f <= found; ++f)
    if (State().owner[f] == line) WriteBackFrame(f);
  before_ = {line->fileFlag, line->position};
  frame_ = LoadLineContext(line);
  pushed_ = frame_ != kNoFrame;
}

LineFrame::~LineFrame() noexcept(false) {
  ContextState& s = State();
  // Gone already: removed by the work in its scope (or a rollback).
  if (frame_ == kNoFrame || frame_ >= s.count || s.owner[frame_] != line_) return;
  // Frames the work in its scope pushed and left.
  while (s.count > frame_ + 1) RemoveTop(true);
  if (!pushed_) {
    WriteBackFrame(frame_);
    return;
  }
  RemoveTop(true);
  if (std::pair(line_->fileFlag, line_->position) == before_) return;
  for (FrameId f = 0; f < s.count; ++f)
    if (s.owner[f] == line_) RefreshFrame(f);
}

// --- stores ---

bool SetValueIn(FrameId f, uint16_t code, const Value& v) {
  if (!Valid(f)) return false;
  EntryPlace place;
  bool exists = LocateEntry(f, code, place);
  const int newLength = ValueLength(v);
  if (exists && newLength > 0 && place.size == newLength + kEntryHeadSize &&
      std::memcmp(Entries(f) + place.at + kEntryHeadSize, v.bytes.data(),
                  static_cast<size_t>(newLength)) == 0)
    return true;

  const uint8_t level = FrameLevel(f);
  if (level == kPartDataKind || level == kTitleKind) Plan().modified = true;

  ConceptDescription d;
  if (!DescribeConcept(code, d)) return false;

  Value converted;
  if (IsTypeLetter(d.type)) {
    ConvertValue(v, d.type, converted);
  } else {
    if (newLength <= 0) return false;  // neither the value nor the concept has a type
    converted = v;
  }
  if (d.type == 'C' && ValueLength(converted) > d.maxLength + 2) {
    std::fill(converted.bytes.begin() + 1 + d.maxLength, converted.bytes.end(), 0);
  } else {
    CheckLimits(d, converted);
  }
  const size_t valueLength = static_cast<size_t>(ValueLength(converted));
  const uint16_t size = static_cast<uint16_t>(valueLength + kEntryHeadSize);

  if (exists && place.size != size) {
    // Room is checked before the old entry goes, so that a full pool leaves
    // the frame as it was.
    if (State().used - place.size + size > kConceptPoolSize) {
      CheckError(kPoolFull);
      return false;
    }
    DeleteEntryAt(f, place);
    exists = false;
  }
  if (!exists) {
    if (!Room(size)) return false;
    place = {Length(f), size};
    OpenGap(f, State().offset[f] + kFrameHeadSize + place.at, size);
    uint8_t* e = Entries(f) + place.at;
    Put16(e, size);
    Put16(e + 2, code);
    MarkCode(f, code);
  }
  std::memcpy(Entries(f) + place.at + kEntryHeadSize, converted.bytes.data(), valueLength);
  Head(f)[kModifiedField] = 1;
  return true;
}

bool StoreConcept(uint16_t code, const Value& v) {
  ConceptDescription d;
  if (!DescribeConcept(code, d)) return false;
  FrameId f = d.homeLevel != 0 ? Topmost(d.homeLevel) : kNoFrame;
  const int defaultLevel = State().defaultLevel;
  if (f == kNoFrame && defaultLevel > 0 && defaultLevel <= 255)
    f = Topmost(static_cast<uint8_t>(defaultLevel));
  if (f == kNoFrame) f = TopFrame();
  return SetValueIn(f, code, v);
}

bool StoreConceptAt(uint16_t code, const Value& v, uint8_t level) {
  return SetValueIn(Topmost(level), code, v);
}

// --- reads ---

namespace {

// The topmost frame holding a whole value of the code, the value in `out`.
FrameId FindValue(uint16_t code, Value& out) {
  for (FrameId f = State().count - 1; f >= 0; --f)
    if (ReadEntry(f, code, out)) return f;
  return kNoFrame;
}

}  // namespace

std::optional<Value> FindInContexts(uint16_t code, FrameId* frame) {
  std::optional<Value> v(std::in_place);
  const FrameId f = FindValue(code, *v);
  if (frame) *frame = f;
  if (f == kNoFrame) v.reset();
  return v;
}

bool ReadContextValue(uint16_t code, Value& out) {
  if (FindValue(code, out) != kNoFrame) return true;
  out = Value{};
  return false;
}

std::optional<Value> FindInLevel(uint16_t code, uint8_t level) {
  const FrameId f = Topmost(level);
  Value v;
  if (f == kNoFrame || !ReadEntry(f, code, v)) return std::nullopt;
  return v;
}

std::optional<Value> FetchConcept(uint16_t code) {
  if (std::optional<Value> v = FindInContexts(code)) return v;
  SurfaceLookup surface = State().surface;
  if (!surface) return std::nullopt;
  std::optional<Value> v = surface(code);
  if (!v) return std::nullopt;
  return StoreAndRead(code, *v);
}

std::optional<Value> LookUpConcept(uint16_t code) {
  if (std::optional<Value> v = FetchConcept(code)) return v;
  ConceptDescription d;
  if (!DescribeConcept(code, d)) return std::nullopt;
  const std::string caption = ValueCaption::Current(CatalogueText(kEnterValue));
  const std::string label = ConceptLabel(Session().tables.consept, code);
  std::string text;
  if (!CurrentDialogs().AskValue(caption, code, label, d.type, text)) return std::nullopt;
  // A text that does not give a value of the concept's type counts as no
  // answer: nothing is stored, and the caller treats the value as missing.
  // A size may carry a tolerance designation ("25H7"), whose deviations come
  // from the tolerance table, or the deviations typed in the dialog.
  Value v;
  if (!(d.type == 'O' && SizeValueFromText(text, v)) && !ParseTypedValue(text, d.type, v))
    return std::nullopt;
  return StoreAndRead(code, v);
}

// --- removals and settings ---

void RemoveConcept(uint16_t code) {
  EntryPlace place;
  for (FrameId f = State().count - 1; f >= 0; --f) {
    if (!LocateEntry(f, code, place)) continue;
    DeleteEntryAt(f, place);
    return;
  }
}

void RemoveConceptAt(uint16_t code, uint8_t level) {
  const FrameId f = Topmost(level);
  EntryPlace place;
  if (f != kNoFrame && LocateEntry(f, code, place)) DeleteEntryAt(f, place);
}

void ClearFrame(uint8_t level) {
  const FrameId f = Topmost(level);
  if (f == kNoFrame || Length(f) == 0) return;
  DeleteEntryAt(f, {0, Length(f)});  // every entry at once
}

void SetDefaultLevel(int level) {
  State().defaultLevel = std::max(level, 0);
}
int DefaultLevel() {
  return State().defaultLevel;
}

size_t PoolBytesInUse() {
  return State().used;
}

void SetSurfaceLookup(SurfaceLookup lookup) {
  State().surface = lookup;
}

}  // namespace sovir
