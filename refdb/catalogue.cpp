/*
 * Holds the workstation and administrator numberings of the reference database as constant arrays
 * and answers lookups in either direction over whichever array the caller passes. TableNumber and
 * TableFile are linear scans that return the first match, and TableBase joins a database folder
 * and a file name into the base name used to open a table.
 */
#include "refdb/catalogue.h"

#include <algorithm>

namespace sovir {
namespace {

// Seventeen entries, numbers 1 to 17 in order, each with a file of its own.
constexpr CatalogueEntry kWorkstation[] = {
    {ws::kConsept, "CONSEPT"},   {ws::kConsval, "CONSVAL"}, {ws::kMaterial, "MATERIAL"},
    {ws::kOperat, "OPERAT"},     {ws::kLink, "LINK"},       {ws::kFirm, "FIRM"},
    {ws::kCodes, "CODES"},       {ws::kOborud, "OBORUD"},   {ws::kPhcont, "PHCONT"},
    {ws::kPrtab, "PRTAB"},       {ws::kObmod, "OBMOD"},     {ws::kTools, "TOOLS"},
    {ws::kCommtab, "COMMTAB"},   {ws::kSlides, "SLIDES"},   {ws::kKompmat, "KOMPMAT"},
    {ws::kKmstruct, "KMSTRUCT"}, {ws::kKmlink, "KMLINK"},
};

// Sections 15 to 17 have an empty file, so TableFile gives empty text for them; number 19 is
// absent, so TableFile finds nothing for it.
constexpr CatalogueEntry kAdmin[] = {
    {adm::kConsept, "CONSEPT"},   {adm::kConsval, "CONSVAL"},   {adm::kCommtab, "COMMTAB"},
    {adm::kMaterial, "MATERIAL"}, {adm::kFirm, "FIRM"},         {adm::kOperat, "OPERAT"},
    {adm::kLink, "LINK"},         {adm::kPhcont, "PHCONT"},     {adm::kOborud, "OBORUD"},
    {adm::kObmod, "OBMOD"},       {adm::kPrtab, "PRTAB"},       {adm::kCodes, "CODES"},
    {adm::kTextfun, "TEXTFUN"},   {adm::kTools, "TOOLS"},       {adm::kMacroTransitions, ""},
    {adm::kRegimes, ""},          {adm::kNormTables, ""},       {adm::kSlides, "SLIDES"},
    {adm::kKompmat, "KOMPMAT"},   {adm::kKmstruct, "KMSTRUCT"}, {adm::kKmlink, "KMLINK"},
};

}  // namespace

std::span<const CatalogueEntry> WorkstationCatalogue() {
  return kWorkstation;
}

std::span<const CatalogueEntry> AdminCatalogue() {
  return kAdmin;
}

int TableNumber(std::span<const CatalogueEntry> catalogue, std::string_view file) {
  // Returning 0 before the scan keeps an empty name from matching the sections' empty file
  // entries.
  if (file.empty()) return 0;
  auto it = std::find_if(catalogue.begin(), catalogue.end(),
                         [&](const CatalogueEntry& e) { return e.file == file; });
  // 0 means not found; no entry in either array uses 0.
  return it == catalogue.end() ? 0 : it->number;
}

std::string_view TableFile(std::span<const CatalogueEntry> catalogue, int number) {
  auto it = std::find_if(catalogue.begin(), catalogue.end(),
                         [&](const CatalogueEntry& e) { return e.number == number; });
  return it == catalogue.end() ? std::string_view{} : it->file;
}

std::string TableBase(std::string_view dbPath, std::string_view file) {
  // No separator is added: "db/" + "FIRM" gives "db/FIRM", while "db" + "FIRM" gives "dbFIRM".
  return std::string(dbPath) + std::string(file);
}

}  // namespace sovir
