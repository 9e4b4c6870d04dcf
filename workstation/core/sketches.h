// An operation's sketches and the line information views, without windows.
//
// Sketches are files of an outside drawing program in the plan's folder
// (F + N + ".KM3/"), one file per sheet: sheet k of operation n is
// "nnnn-k.ext" (n as four digits). The sheets of an operation are the files
// for k = 1, 2, ... up to the first missing one. The workstation never reads
// them; it names, copies, renames, deletes and hands them to the program.
// A plan's folder exists from the moment the plan is created, so a plan not
// saved yet keeps its sheets there too; like every sheet change they take
// effect on disk at once, not at the next save.
//
// Sheets follow their operation: when operations are renumbered, their
// sheets are renamed with them (RenameOperationSheets).
//
// Paths are native (UTF-8); the settings and the texts shown are CP1251.
// UI thread only, like the rest of the core.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/profile.h"

namespace sovir {

struct PlanLine;
struct ValueBlock;
struct TableHandle;

constexpr int kSketchViewerFailed = 1505;  // "Не удается запустить программу просмотра эскизов"
constexpr int kNoSketchTemplate = 1506;  // "Не задан шаблон нового эскиза"
constexpr int kSketchNotCreated = 1507;  // "Не удалось создать новый эскиз"
constexpr int kSheetRowText = 3414;      // "Лист"
constexpr int kNewSheetRowText = 3415;  // "(новый)"

// The clipboard format of a copied sheet: its path and a zero byte.
constexpr const char* kSketchClipboardFormat = "SOVIR0101";
constexpr size_t kSketchClipboardBlock = 256;

// "nnnn-k.ext".
std::string SheetFileName(int32_t operation, int sheet, const std::string& extension);

// The sketch viewer's command (DraftView, CP1251) for a sketch file (native)
// as an argument vector (native) for starting it without a shell: blanks
// separate arguments, double quotes group them and are removed, and the
// first "%" becomes the file path inside its argument, so that the path
// stays one argument whatever it holds; without a "%" the path is the last
// argument. A command without arguments gives an empty vector.
std::vector<std::string> SketchCommand(const std::string& draftView, const std::string& filePath);
// The sketch viewer's working folder: DraftWork (CP1251) when it is not
// blank, else the temporary folder.
std::string SketchWorkFolder(const SketchSettings& settings);

// The sheets of one operation and the sketch manager's list.
class SketchSheets {
 public:
  // `planFolder`: F + N + ".KM3/"; `extension` without dots.
  SketchSheets(std::string planFolder, int32_t operation, std::string extension);

  // Looks at the files again.
  void Refresh();
  int SheetCount() const { return count_; }
  // "Лист k" per sheet, then "Лист (count + 1) (новый)" (CP1251).
  std::vector<std::string> Rows() const;
  int RowCount() const { return count_ + 1; }
  bool IsNewSheetRow(int row) const { return row == count_; }
  // The file row i stands for: sheet i + 1.
  std::string SheetPath(int row) const;

  // The new-sheet row's file from the template (native path), replacing a
  // file of that name; 0, 1506 or 1507. The list is refreshed.
  int CreateFromTemplate(int row, const std::string& templatePath);
  // Deletes the highest sheet; false when there is none or it stays.
  bool DeleteLast();
  // Copies the file of a clipboard block into the row's sheet; 0 (the
  // list refreshed), -1 when the block holds no path (nothing done) or
  // 1507.
  int Paste(int row, std::span<const uint8_t> clipboard);

 private:
  std::string folder_;
  int32_t operation_;
  std::string extension_;
  int count_ = 0;
};

// The clipboard block of a sheet: its path and a zero byte; empty when the
// path is too long for the block.
std::vector<uint8_t> SheetClipboardBlock(const std::string& path);
// The path in a clipboard block: the text before the first zero among its
// first 256 bytes; none when there is no zero there or the text is empty.
std::optional<std::string> PathFromClipboardBlock(std::span<const uint8_t> block);

// Copies a file over `target` through a temporary file beside it, so that
// the target is either the old file or the whole copy; copying a file onto
// itself leaves it as it is. False when it failed.
bool CopySheetFile(const std::string& source, const std::string& target);

// Renames the sheets of operations whose numbers changed (old, new): every
// file "oooo-k.*" becomes "nnnn-k.*". All are moved to temporary names
// first, so that 10 -> 20 and 20 -> 30 lose nothing; sheets left under a
// new number by an operation that no longer has it are set aside as
// "~nnnn-k.*" rather than mixed with the moved ones. A number given twice
// as old moves with its first pair only. Failures leave the files as they
// are; the count of files renamed.
int RenameOperationSheets(const std::string& planFolder,
                          const std::vector<std::pair<int32_t, int32_t>>& moves);
// The same for the open plan's folder.
int RenameOpenPlanSheets(const std::vector<std::pair<int32_t, int32_t>>& moves);

// The operation's number (1961) and the open plan's sketch folder.
std::optional<int32_t> OperationNumberOf(const PlanLine* operation);
std::string OpenPlanSketchFolder();
// The sketch manager's operation text: "nnnn - " + the first 30 characters
// of the operation's name (2040).
std::string SketchOperationText(const PlanLine* operation);

// One line per entry of a block: "(code) name = value", a text value in
// double quotes; a concept without a description shows as "(code)".
std::vector<std::string> BlockInfoLines(TableHandle& consept, const ValueBlock& block);
// The equipment information of an operation: the title (its number as
// four digits or five blanks, " " + its name when it has one) and the
// lines of its second line's block.
struct EquipmentInfo {
  std::string title;
  std::vector<std::string> lines;
};
EquipmentInfo EquipmentInfoOf(const PlanLine* operation);
std::vector<std::string> TransitionInfoOf(const PlanLine* transition);

}  // namespace sovir
