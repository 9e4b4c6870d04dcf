#include "documents/core/changeregister.h"

#include <algorithm>

#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "plan/planformat.h"

namespace sovir::documents {
namespace {

constexpr size_t kPrefix = 2;

// Where each field's length byte is in a record.
constexpr std::array<size_t, kRegisterFields> Offsets() {
  std::array<size_t, kRegisterFields> at{};
  size_t o = 0;
  for (int f = 0; f < kRegisterFields; ++f) {
    at[f] = o;
    o += 1 + kRegisterWidths[f];
  }
  return at;
}
constexpr std::array<size_t, kRegisterFields> kOffsets = Offsets();
static_assert(kOffsets[6] + 1 + kRegisterWidths[6] + 20 == kRegisterRecordSize);

std::string Cut(std::string text, int field) {
  if (text.size() > kRegisterWidths[field]) text.resize(kRegisterWidths[field]);
  return text;
}

// The pending code of a failed step, with the temporary file gone.
int Failed(RecordFile& temp) {
  const int code = TakeError();
  if (temp.IsOpen()) {
    EraseRecordFile(temp);
    TakeError();
  }
  return code;
}

}  // namespace

std::string RegisterPath(const PlanLocation& plan) {
  return plan.PlanFolder() + "/" + plan.name + ".lri";
}

int DecodeRegister(const std::vector<uint8_t>& bytes, std::vector<RegisterRow>& rows) {
  rows.clear();
  if (bytes.size() < static_cast<size_t>(kDataHeaderSize)) return kRegisterDamaged;
  if (bytes[0] + 256 * bytes[1] != kFormatVersion) return kRegisterDamaged;
  for (size_t at = kDataHeaderSize; at < bytes.size();) {
    if (bytes.size() - at < kPrefix + kRegisterRecordSize) return kRegisterDamaged;
    if (bytes[at] + 256u * bytes[at + 1] != kRegisterRecordSize) return kRegisterDamaged;
    const uint8_t* record = bytes.data() + at + kPrefix;
    RegisterRow row;
    for (int f = 0; f < kRegisterFields; ++f) {
      const uint8_t length = record[kOffsets[f]];
      if (length > kRegisterWidths[f]) return kRegisterDamaged;
      row[f].assign(reinterpret_cast<const char*>(record + kOffsets[f] + 1), length);
    }
    rows.push_back(std::move(row));
    at += kPrefix + kRegisterRecordSize;
  }
  return 0;
}

std::vector<uint8_t> EncodeRegister(const std::vector<RegisterRow>& rows) {
  std::vector<uint8_t> bytes(kDataHeaderSize, 0);
  bytes[0] = kFormatVersion & 0xff;
  bytes[1] = kFormatVersion >> 8;
  for (const RegisterRow& row : rows) {
    bytes.push_back(kRegisterRecordSize & 0xff);
    bytes.push_back(kRegisterRecordSize >> 8);
    const size_t start = bytes.size();
    bytes.resize(start + kRegisterRecordSize, 0);
    for (int f = 0; f < kRegisterFields; ++f) {
      const std::string text = Cut(row[f], f);
      bytes[start + kOffsets[f]] = static_cast<uint8_t>(text.size());
      std::copy(text.begin(), text.end(), bytes.begin() + start + kOffsets[f] + 1);
    }
  }
  return bytes;
}

int ReadRegister(const std::string& path, std::vector<RegisterRow>& rows) {
  rows.clear();
  if (ErrorPending()) return TakeError();
  if (!FileExists(path)) return WriteRegister(path, {});
  RecordFile f;
  {
    ShareModeScope shared(ShareMode::SharedRead);
    OpenRecordFile(f, kRegisterFileKind, path, 1, 0);
  }
  std::vector<uint8_t> bytes;
  if (!ErrorPending()) ReadWholeFile(f, bytes);
  CloseRecordFile(f);
  if (ErrorPending()) return TakeError();
  return DecodeRegister(bytes, rows);
}

int WriteRegister(const std::string& path, const std::vector<RegisterRow>& rows) {
  if (ErrorPending()) return TakeError();
  const std::vector<uint8_t> bytes = EncodeRegister(rows);
  if (!FileExists(path)) return WriteNewFile(kRegisterFileKind, path, bytes) ? 0 : TakeError();
  RecordFile target, temp;
  OpenRecordFile(target, kRegisterFileKind, path, 1, 0);
  CreateTempRecordFile(temp, FolderOf(path), 1, 0);
  WriteBytes(temp, bytes.data(), bytes.size());
  if (ErrorPending()) {
    CloseRecordFile(target);
    return Failed(temp);
  }
  ReplaceFile(target, temp);
  const int code = ErrorPending() ? Failed(temp) : 0;
  CloseRecordFile(target);
  return code ? code : TakeError();
}

int RegisterEditor::Open(const std::string& path) {
  path_ = path;
  std::vector<RegisterRow> rows;
  const int code = ReadRegister(path, rows);
  damaged_ = code != 0;
  SetRows(std::move(rows));
  return code;
}

void RegisterEditor::SetRows(std::vector<RegisterRow> rows) {
  rows_ = std::move(rows);
  if (rows_.empty()) rows_.emplace_back();
  current_ = 0;
  changed_ = false;
}

void RegisterEditor::SetCurrent(size_t row) {
  current_ = std::min(row, rows_.size() - 1);
}

bool RegisterEditor::SetCell(size_t row, int field, const std::string& utf8) {
  if (row >= rows_.size() || field < 0 || field >= kRegisterFields) return false;
  bool lossless = true;
  std::string text = Utf8ToCp1251(utf8, &lossless);
  if (!lossless) return false;
  text = Cut(std::move(text), field);
  if (rows_[row][field] != text) {
    rows_[row][field] = std::move(text);
    changed_ = true;
  }
  return true;
}

void RegisterEditor::Insert(bool atStart) {
  const size_t at = current_ == 0 && atStart ? 0 : current_ + 1;
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), RegisterRow{});
  current_ = at;
  changed_ = true;
}

void RegisterEditor::Delete() {
  changed_ = true;
  if (rows_.size() == 1) {
    rows_[0] = RegisterRow{};
    return;
  }
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(current_));
  if (current_ >= rows_.size()) current_ = rows_.size() - 1;
}

int RegisterEditor::Save() {
  if (damaged_) return kRegisterDamaged;
  const int code = WriteRegister(path_, rows_);
  if (code == 0) changed_ = false;
  return code;
}

}  // namespace sovir::documents
