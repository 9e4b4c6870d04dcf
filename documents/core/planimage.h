// The plan as the documents program holds it: the plan file read once into
// memory, its lines as nodes in file order, and the plan's operations.
//
// The plan file is read without a lock: a workstation that has the plan
// open holds it exclusively, but it only ever replaces the file whole by a
// rename, so the file under the name is always the last saved plan.
// Every reading goes through the plan file reader (plan/planformat.h); a
// damaged block refuses the whole plan, never prints the blocks before it.
//
// Texts are CP1251; paths are native file names. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plan/block.h"

namespace sovir::documents {

// Codes of a failed load (besides the system's codes of a failed opening).
constexpr int kNotAPlanFile = 1101;    // header checksum, or shorter than the header
constexpr int kDamagedBlock = 261;     // a block's checksum, or a block cut short
constexpr int kCannotOpenPlan = 1500;  // %F: the plan file

// One line of the plan: every block of non-zero kind in file order, and an
// end line (kind 255, no block) before each operation but the first and one
// at the end.
struct PlanNode {
  uint8_t kind = 0;
  uint32_t position = 0;  // in the file; 0 for an end line
  ValueBlock block;
};

struct PlanImage {
  std::vector<PlanNode> nodes;
  // The first node's block when it is the design data (kind 10), the next
  // one's when it is the common data (kind 11); empty blocks otherwise.
  ValueBlock design, common;
};

// Where a plan's files are: folder F (with its separator) and name N; the
// plan file is F N.KM3/N.KTP.
struct PlanLocation {
  std::string folder, name;
  std::string PlanFolder() const { return folder + name + ".KM3"; }
  std::string PlanFile() const { return PlanFolder() + "/" + name + ".KTP"; }
};

// A plan named on a command line: the plan's full name as a profile holds
// it (folder and name), its N.KM3 folder (any letter case), or its N.KTP
// file inside that folder.
PlanLocation LocatePlan(const std::string& argument);

// Reads the plan file into `out`; 0, kNotAPlanFile, kDamagedBlock or the
// system's code of a failed opening (2, 3, 5, ...).
int LoadPlanFile(const std::string& path, PlanImage& out);
// The same over the file's bytes.
int LoadPlanBytes(const std::vector<uint8_t>& bytes, PlanImage& out);
// Whether another program holds the plan file for writing (a workstation
// that has the plan open): what is printed is then its last saved state.
bool PlanHeldByAnother(const std::string& path);

// A value of the block by concept code.
std::optional<Value> Find(const ValueBlock& b, uint16_t code);
// Whole numbers and reals of any numeric type; nothing for a text.
std::optional<double> FindNumber(const ValueBlock& b, uint16_t code);
std::optional<int64_t> FindWhole(const ValueBlock& b, uint16_t code);
// The text of a 'C' value (others as text); empty when missing.
std::string FindText(const ValueBlock& b, uint16_t code);

// "0.###": up to three decimals, no trailing zeros.
std::string UpToThreeDecimals(double v);

}  // namespace sovir::documents
