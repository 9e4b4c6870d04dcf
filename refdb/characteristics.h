// Characteristic c of a record: the first entry with concept code c in the
// characteristics block of an equipment model (OBMOD), a tool (TOOLS), a
// material (MATERIAL) or a component (KOMPMAT). Block layout: refdb/layout.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "refdb/layout.h"

namespace sovir {

// Null when the block has no entry for `code`.
const CharacteristicEntry* FindCharacteristic(const std::vector<CharacteristicEntry>& block,
                                              uint16_t code);

// For any record struct with a `characteristics` block.
template <class R>
std::optional<Value> Characteristic(const R& record, uint16_t code) {
  const CharacteristicEntry* e = FindCharacteristic(record.characteristics, code);
  return e ? std::optional<Value>(e->value) : std::nullopt;
}

// Where a table keeps its block: the count byte and the first entry.
struct CharacteristicsPlace {
  size_t countOffset;
  size_t entriesOffset;
};
std::optional<CharacteristicsPlace> CharacteristicsPlaceOf(std::string_view table);

// The block of a stored payload of such a table, without decoding the rest
// of the record. False with the reason when the block does not fit (a count
// or length beyond the record or beyond 256 bytes).
bool ReadCharacteristics(std::string_view table, std::span<const uint8_t> payload,
                         std::vector<CharacteristicEntry>& block, std::string& error);

}  // namespace sovir
