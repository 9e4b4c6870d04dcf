/*
 * Finds an entry of a decoded characteristics block by concept code, and decodes that block alone
 * from the stored payload of the four tables that have one. ReadCharacteristics looks up the
 * table's count and entry offsets, then lets RecordDecoder parse only that block.
 */
#include "refdb/characteristics.h"

#include <string>

namespace sovir {

const CharacteristicEntry* FindCharacteristic(const std::vector<CharacteristicEntry>& block,
                                              uint16_t code) {
  // Returns the first match, so a later entry with the same code is never found.
  for (const CharacteristicEntry& e : block)
    if (e.conceptCode == code) return &e;
  return nullptr;
}

std::optional<CharacteristicsPlace> CharacteristicsPlaceOf(std::string_view table) {
  struct Place {
    const char* table;
    CharacteristicsPlace place;
  };
  // Count offset first, entries offset second; table names compare exactly.
  static const Place kPlaces[] = {
      {"OBMOD", {115, 116}},
      {"TOOLS", {282, 283}},
      {"MATERIAL", {16, 273}},
      {"KOMPMAT", {295, 296}},
  };
  for (const Place& p : kPlaces)
    if (table == p.table) return p.place;
  return std::nullopt;
}

bool ReadCharacteristics(std::string_view table, std::span<const uint8_t> payload,
                         std::vector<CharacteristicEntry>& block, std::string& error) {
  block.clear();
  std::optional<CharacteristicsPlace> place = CharacteristicsPlaceOf(table);
  if (!place) {
    error = std::string(table) + " has no characteristics";
    return false;
  }
  const std::string name(table);
  // The entries offset is the decoder's fixed size, so a payload shorter than that fails before
  // the block is read.
  RecordDecoder d(name.c_str(), payload, place->entriesOffset);
  d.Characteristics("characteristics", place->countOffset, place->entriesOffset, block);
  error = d.Error();
  // A failed decode leaves no partial entries for the caller.
  if (!d.Ok()) block.clear();
  return d.Ok();
}

}  // namespace sovir
