// What the plan dialogs and the integrator read of a plan without opening
// it: the header and the title block of its plan file, read through the
// plan file reader (plan/planformat.h).
// Files are opened for reading while others may read (not write), so a plan
// that a workstation has open shows as busy. Only regular files are opened:
// a pipe or a device under a plan file's name reads as unreadable.
//
// Texts are CP1251; paths are native file names.
// Not thread-safe; one thread at a time, like the rest of the core.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sovir {

constexpr uint16_t kPartDesignationCode = 2006;
constexpr uint16_t kPartNameCode = 2007;

// The summary of one plan file.
struct PlanSummary {
  enum Status {
    Ok,
    Busy,       // another program holds it for writing: "*Техпроцесс занят*" (60000)
    ReadError,  // missing or unreadable: "*Ошибка чтения техпроцесса*" (60001)
    BadFormat,  // wrong header checksum: "Неверный формат файла техпроцесса" (60002)
  };
  Status status = ReadError;
  std::string version;      // "3.02" for 302
  std::string partName;     // entry 2007 of the title block, empty when absent
  std::string designation;  // entry 2006
  // The status's catalogue text (empty for Ok).
  std::string StatusText() const;
  // A title block (kind 11) was read; with several, the last one counts.
  bool hasTitle = false;
};

PlanSummary ReadPlanSummary(const std::string& planFilePath);
// The same over a plan file's bytes (a short file is ReadError). A damaged
// block ends the reading; what the blocks before it gave is kept.
PlanSummary PlanSummaryFromBytes(std::span<const uint8_t> file);

// One entry of the open dialog: a folder N.KM3 (any letter case) of the plan
// folder, with the summary of N.KTP inside it. Sorted by name.
struct PlanEntry {
  std::string name;  // N, native like the folder's entry it comes from
  PlanSummary summary;
};
std::vector<PlanEntry> ListPlans(const std::string& folder);

// The find dialog's search: every N.KM3 folder of the tree under `folder`
// whose plan file reads, has a title block and matches the criteria (trimmed,
// upper-case substrings of the trimmed values; a criterion that is off or
// blank matches everything). Folders are searched in name order, each once
// (a symbolic link back up the tree is not followed again).
struct FindCriteria {
  bool byName = false;
  std::string name;
  bool byDesignation = false;
  std::string designation;
};
struct FoundPlan {
  std::string text;  // "(" path ") " designation " - " name, CP1251
  std::string path;  // the N.KM3 folder, native
};
std::vector<FoundPlan> SearchPlans(const std::string& folder, const FindCriteria& criteria);

// The find dialog's folder, remembered between calls (empty at start).
std::string& LastSearchFolder();

// What the integrator shows of a chosen plan: the four design options of its
// options block (entries 4 to 7, 1 = on) and "designation - name" of its
// title block.
struct PlanOptionsAndPart {
  bool exists = false;             // the plan file exists
  bool badHeader = false;          // its header checksum is wrong (the integrator reports 1101)
  std::optional<bool> options[4];  // tools, norming, regimes, concretization
  std::string partText;
};
PlanOptionsAndPart ReadPlanOptionsAndPart(const std::string& planFilePath);
// The same over the bytes of a file that exists. The blocks are read in
// order up to the first title block: options blocks before it set the
// options; its part text is entry 2006, " - " and entry 2007 when that is
// not blank (2007 alone when 2006 is blank). A short file is a bad header.
PlanOptionsAndPart PlanOptionsAndPartFromBytes(std::span<const uint8_t> file);

}  // namespace sovir
