// The change register of a plan: the file N.lri in the plan's N.KM3 folder
// that the documents program edits and prints ("Лист регистрации
// изменений"), and the editing of its rows without windows.
//
// The file is a record file with a 32-byte header (version 302, the rest
// zero) and one record per row, each preceded by its 16-bit length 113. A
// record holds seven texts, each a length byte and its characters, at
// fixed places, then 20 unused bytes. Texts are CP1251.
//
// Not thread-safe, like the record-file layer it writes through.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "documents/core/planimage.h"

namespace sovir::documents {

constexpr int kRegisterFields = 7;
// Characters of each field: change, changed, replaced, new and annulled
// sheets, the sheet count, the document number.
constexpr std::array<size_t, kRegisterFields> kRegisterWidths = {4, 15, 15, 15, 15, 6, 16};
constexpr size_t kRegisterRecordSize = 113;
constexpr uint8_t kRegisterFileKind = 53;

// A register that did not read whole: another version, a record of another
// length, a text longer than its field, a record cut short. It is shown to
// be damaged and never saved over.
constexpr int kRegisterDamaged = 3060;

using RegisterRow = std::array<std::string, kRegisterFields>;

// The register file of a plan.
std::string RegisterPath(const PlanLocation& plan);

// The file's bytes as rows; 0 or kRegisterDamaged (the rows read before
// the damage are kept in `rows`, to be shown, not saved).
int DecodeRegister(const std::vector<uint8_t>& bytes, std::vector<RegisterRow>& rows);
// The file's bytes of these rows (texts cut to their fields).
std::vector<uint8_t> EncodeRegister(const std::vector<RegisterRow>& rows);

// Reads the register; a missing file is created with the header alone.
// 0, kRegisterDamaged, or the code of a failed opening or writing.
int ReadRegister(const std::string& path, std::vector<RegisterRow>& rows);
// Replaces the register by these rows: the new file is written beside it
// (in the plan's folder, so the rename stays on one file system) and
// renamed over it, so the old or the new register is there whole at any
// moment. 0 or the code of the failed step.
int WriteRegister(const std::string& path, const std::vector<RegisterRow>& rows);

// The rows of the register editor: at least one row; the current row;
// whether anything changed since it was read or saved.
class RegisterEditor {
 public:
  // Reads the register; a damaged one is shown but cannot be saved.
  int Open(const std::string& path);
  // The rows as they are (tests, and an editor without a file).
  void SetRows(std::vector<RegisterRow> rows);

  const std::vector<RegisterRow>& Rows() const { return rows_; }
  size_t Current() const { return current_; }
  void SetCurrent(size_t row);
  bool Changed() const { return changed_; }
  bool Damaged() const { return damaged_; }

  // A cell's text as typed (UTF-8), cut to its field; refused (false,
  // nothing changes) when CP1251 cannot hold a character of it.
  bool SetCell(size_t row, int field, const std::string& utf8);

  // Inserting asks where only on the first row.
  bool InsertAsks() const { return current_ == 0; }
  // A new empty row after the current one; on the first row, before it
  // when `atStart`. The new row becomes current.
  void Insert(bool atStart);
  // Removes the current row (empties it when it is the only one); the
  // cursor stays, or moves up from the last row.
  void Delete();

  // Writes the rows over the register; refused (kRegisterDamaged) for a
  // damaged one. Clears the changed mark.
  int Save();

 private:
  std::string path_;
  std::vector<RegisterRow> rows_{RegisterRow{}};
  size_t current_ = 0;
  bool changed_ = false;
  bool damaged_ = false;
};

}  // namespace sovir::documents
