// The catalogue of the reference database: which tables exist, their file
// names, and the numbers each program gives them. A table's display name is
// the message 2800 + number of the program's own catalogue (%B, %E), so the
// names live in resources/*.msg, not here.
//
// A table is NAME.DAT + NAME.IDX in the database folder (KMSTRUCT also has
// KMSTRUCT2.IDX over the parent key at record offset 8). The folder (DBPath
// of the profile) is a plain prefix of the file names: a DBPath without its
// trailing '/' runs into the table name, as it always has.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sovir {

// The workstation's numbering, also used by the documents program and svdb.
namespace ws {
constexpr int kConsept = 1;
constexpr int kConsval = 2;
constexpr int kMaterial = 3;
constexpr int kOperat = 4;
constexpr int kLink = 5;
constexpr int kFirm = 6;
constexpr int kCodes = 7;
constexpr int kOborud = 8;
constexpr int kPhcont = 9;
constexpr int kPrtab = 10;
constexpr int kObmod = 11;
constexpr int kTools = 12;
constexpr int kCommtab = 13;
constexpr int kSlides = 14;
constexpr int kKompmat = 15;
constexpr int kKmstruct = 16;
constexpr int kKmlink = 17;
}  // namespace ws

// File kinds of a process plan, in the same numbering space.
constexpr int kPlanModelKind = 50;
constexpr int kPartModelKind = 51;
constexpr int kProtocolKind = 52;
constexpr int kChangeFileKind = 99;

// The administrator's numbering. 15 to 17 are sections kept inside other
// tables; they have no file of their own.
namespace adm {
constexpr int kConsept = 1;
constexpr int kConsval = 2;
constexpr int kCommtab = 3;
constexpr int kMaterial = 4;
constexpr int kFirm = 5;
constexpr int kOperat = 6;
constexpr int kLink = 7;
constexpr int kPhcont = 8;
constexpr int kOborud = 9;
constexpr int kObmod = 10;
constexpr int kPrtab = 11;
constexpr int kCodes = 12;
constexpr int kTextfun = 13;
constexpr int kTools = 14;
constexpr int kMacroTransitions = 15;
constexpr int kRegimes = 16;
constexpr int kNormTables = 17;
constexpr int kSlides = 18;
constexpr int kKompmat = 20;
constexpr int kKmstruct = 21;
constexpr int kKmlink = 22;
constexpr int kMaxNumber = 22;
}  // namespace adm

struct CatalogueEntry {
  int number;
  std::string_view file;  // upper case, no extension; empty for a section
};

// In number order.
std::span<const CatalogueEntry> WorkstationCatalogue();
std::span<const CatalogueEntry> AdminCatalogue();

// 0 when the file is not in the catalogue (names compare exactly: files are
// upper case).
int TableNumber(std::span<const CatalogueEntry> catalogue, std::string_view file);
// Empty when the number is not in the catalogue or names a section.
std::string_view TableFile(std::span<const CatalogueEntry> catalogue, int number);

// dbPath + file: the base name that OpenTable extends with ".DAT"/".IDX".
std::string TableBase(std::string_view dbPath, std::string_view file);

}  // namespace sovir
