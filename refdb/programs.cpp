#include "refdb/programs.h"

#include <algorithm>

#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/platform.h"

namespace sovir {
namespace {

constexpr int kReadError = 100;
constexpr int kIndexMismatch = 251;
constexpr int kBadFormat = 252;
constexpr uint8_t kTextfunMark = 32;  // byte 29 of every TEXTFUN the administrator writes

bool Damaged(RecordFile& f, int code) {
  Msg().currentFile = f.name;
  CheckError(code);
  return false;
}

// Reads the record found for `key` into `out`; checks that it holds at least
// `minimum` bytes and begins with the key.
bool ReadFound(TableHandle& t, int64_t key, size_t minimum, size_t maximum, Payload& out) {
  out.assign(maximum, 0);
  size_t size = out.size();
  ReadRecord(t, out.data(), size);
  if (ErrorPending()) return false;
  out.resize(size);
  if (size < minimum) return Damaged(t.data, kReadError);
  if (GetI64(out.data()) != key) return Damaged(t.data, kIndexMismatch);
  return true;
}

// A data file of one of the program tables, held exclusively, and its records.
struct HeldFile {
  RecordFile file;
  std::vector<Payload> records;
};

bool Hold(const std::string& name, HeldFile& h) {
  if (ErrorPending()) return false;
  ShareMode keep = CurrentShareMode();
  SetShareMode(ShareMode::Exclusive);
  const bool exists = FileExists(name);
  if (exists)
    OpenDataFile(h.file, 0, name);
  else
    CreateRecordFile(h.file, 0, name, 1, 0);
  SetShareMode(keep);
  if (ErrorPending() || !exists) return !ErrorPending();
  DataHeader header;
  ReadDataHeader(h.file, header);
  if (ErrorPending()) return false;
  if (header.version != kFormatVersion || header.recordSize != 0)
    return Damaged(h.file, kBadFormat);
  h.records = ReadAllPayloads(h.file);
  if (ErrorPending()) return false;
  for (const Payload& p : h.records)
    if (p.size() < 8) return Damaged(h.file, kReadError);
  return true;
}

// Rewrites both files from the new record lists, CODES first.
void Replace(HeldFile& codes, const std::vector<Payload>& newCodes, HeldFile& textfun,
             const std::vector<Payload>& newTextfun) {
  RewriteTable(codes.file, newCodes);
  RewriteTable(textfun.file, newTextfun);
  if (ErrorPending()) return;
  CloseRecordFile(codes.file);
  CloseRecordFile(textfun.file);
}

bool WellMade(const ProgramPair& p) {
  return p.codes.size() >= 8 && p.textfun.size() >= static_cast<size_t>(kTextfunHeadSize) &&
         GetI64(p.codes.data()) == p.key && GetI64(p.textfun.data()) == p.key;
}

int64_t KeyOf(const Payload& p) {
  return GetI64(p.data());
}

// One pass over one file's old records with the (sorted, one per key) changes.
std::vector<Payload> Merge(const std::vector<Payload>& old,
                           const std::vector<const ProgramChange*>& changes, bool codes) {
  std::vector<Payload> out;
  out.reserve(old.size() + changes.size());
  auto emit = [&](const ProgramChange& c) {
    if (c.mark == ChangeMark::Write) out.push_back(codes ? c.pair.codes : c.pair.textfun);
  };
  size_t j = 0;
  bool replaced = false;
  int64_t replacedKey = 0;
  for (const Payload& p : old) {
    const int64_t key = KeyOf(p);
    while (j < changes.size() && changes[j]->pair.key < key) emit(*changes[j++]);
    if (j < changes.size() && changes[j]->pair.key == key) {
      emit(*changes[j++]);
      replaced = true;
      replacedKey = key;
      continue;
    }
    // A second record under a key just replaced or deleted goes with the first.
    if (replaced && key == replacedKey) continue;
    out.push_back(p);
  }
  while (j < changes.size()) emit(*changes[j++]);
  return out;
}

std::string DataName(const std::string& dbDir, const char* base) {
  if (dbDir.empty()) return base;
  return dbDir.back() == '/' ? dbDir + base : dbDir + "/" + base;
}

}  // namespace

Payload MakeCodesPayload(int64_t key, std::span<const uint8_t> code) {
  Payload p(8 + code.size());
  PutI64(p.data(), key);
  std::copy(code.begin(), code.end(), p.begin() + 8);
  return p;
}

Payload MakeTextfunPayload(int64_t key, std::string_view text) {
  Payload p(kTextfunHeadSize + text.size(), 0);
  PutI64(p.data(), key);
  p[kTextfunHeadSize - 1] = kTextfunMark;
  std::copy(text.begin(), text.end(), p.begin() + kTextfunHeadSize);
  return p;
}

std::string MakeProgramText(std::string_view name, const std::vector<std::string>& lines) {
  std::string text = "!";
  text += name;
  text += '\0';
  for (const std::string& line : lines) {
    text += line;
    text += '\0';
  }
  return text;
}

ProgramPair NewProgramPair(int64_t key) {
  return {key, MakeCodesPayload(key, {}), MakeTextfunPayload(key, "!")};
}

bool MakeProgramPair(int64_t key, std::span<const uint8_t> code, std::string_view text,
                     ProgramPair& out) {
  if (code.size() > static_cast<size_t>(kMaxProgramCode) ||
      text.size() > static_cast<size_t>(kMaxProgramText))
    return false;
  out = {key, MakeCodesPayload(key, code), MakeTextfunPayload(key, text)};
  return true;
}

ProgramText SplitProgramText(std::string_view text) {
  ProgramText out;
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t zero = text.find('\0', start);
    const size_t end = zero == std::string_view::npos ? text.size() : zero;
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (!pieces.empty() && !pieces[0].empty() && pieces[0][0] == '!') {
    out.named = true;
    out.name = pieces[0].substr(1);
    pieces.erase(pieces.begin());
  }
  out.lines = std::move(pieces);
  return out;
}

bool ReadProgram(TableHandle& codes, TableHandle& textfun, int64_t key, ProgramRecord& out) {
  out = ProgramRecord{};
  if (ErrorPending()) return false;
  Payload p;
  if (FindExactKey(codes, key, 0)) {
    if (!ReadFound(codes, key, 8, 8 + kMaxProgramCode, p)) return false;
    out.inCodes = true;
    out.code.assign(p.begin() + 8, p.end());
  }
  if (ErrorPending()) return false;
  if (FindExactKey(textfun, key, 0)) {
    if (!ReadFound(textfun, key, kTextfunHeadSize, kTextfunHeadSize + kMaxProgramText, p))
      return false;
    out.inTextfun = true;
    out.text.assign(p.begin() + kTextfunHeadSize, p.end());
  }
  if (ErrorPending()) return false;
  return out.inCodes || out.inTextfun;
}

bool WriteFormulaList(const std::string& dbDir, const std::vector<ProgramPair>& formulas) {
  if (ErrorPending()) return false;
  int64_t previous = kFirstFormulaKey - 1;
  for (const ProgramPair& f : formulas) {
    if (f.key <= previous || f.key > kLastFormulaKey || !WellMade(f)) return false;
    previous = f.key;
  }
  HeldFile codes, textfun;
  if (!Hold(DataName(dbDir, "CODES.DAT"), codes) || !Hold(DataName(dbDir, "TEXTFUN.DAT"), textfun))
    return false;
  auto rebuild = [&](const std::vector<Payload>& old, bool isCodes) {
    std::vector<Payload> out;
    out.reserve(formulas.size() + old.size());
    for (const ProgramPair& f : formulas) out.push_back(isCodes ? f.codes : f.textfun);
    auto from = std::find_if(old.begin(), old.end(),
                             [](const Payload& p) { return KeyOf(p) >= kFirstOtherProgramKey; });
    out.insert(out.end(), from, old.end());
    return out;
  };
  Replace(codes, rebuild(codes.records, true), textfun, rebuild(textfun.records, false));
  return !ErrorPending();
}

bool MergeProgramChanges(const std::string& dbDir, const std::vector<ProgramChange>& changes) {
  if (ErrorPending()) return false;
  if (changes.empty()) return true;
  std::vector<const ProgramChange*> sorted;
  for (const ProgramChange& c : changes) {
    if (c.mark == ChangeMark::Write && !WellMade(c.pair)) return false;
    sorted.push_back(&c);
  }
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const ProgramChange* a, const ProgramChange* b) { return a->pair.key < b->pair.key; });
  // Of several entries with one key the last (in list order) counts.
  std::vector<const ProgramChange*> unique;
  for (const ProgramChange* c : sorted) {
    if (!unique.empty() && unique.back()->pair.key == c->pair.key)
      unique.back() = c;
    else
      unique.push_back(c);
  }
  HeldFile codes, textfun;
  if (!Hold(DataName(dbDir, "CODES.DAT"), codes) || !Hold(DataName(dbDir, "TEXTFUN.DAT"), textfun))
    return false;
  Replace(codes, Merge(codes.records, unique, true), textfun,
          Merge(textfun.records, unique, false));
  return !ErrorPending();
}

}  // namespace sovir
