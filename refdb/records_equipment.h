// Record layouts of equipment models (OBMOD), equipment items (OBORUD), tool
// tables (TOOLS) and materials (MATERIAL). Conventions and field kinds:
// refdb/layout.h. A characteristics block is a count byte and at most 256
// bytes of entries, each (uint16 length incl. itself, uint16 concept code,
// typed value).
//
// OBMOD, 116 + entries:
//    0   8   int64       model key
//    8  41   string[40]  designation
//   49  15   string[14]  equipment code
//   64  51   string[50]  note
//  115   1   byte        characteristics count; entries from 116
//
// OBORUD, 49 bytes:
//    0   8   int64       shop*10^7 + section*10^5 + workplace*10^3 + number
//    8   2   -           unused, kept
//   10   2   int16       operation code
//   12   2   uint16      shop          14  2  uint16  section
//   16   2   uint16      workplace     18  2  uint16  co-operation shop
//   20   2   uint16      co-operation section
//   22   8   int64       model key (OBMOD)
//   30  11   string[10]  inventory number
//   41   8   int64       selection-condition program key
//
// TOOLS, 283 + entries:
//    0   8   int64       table * 10000 + row (row 0: the table's heading)
//    8   2   int16       1 = not applicable
//   10   8   int64       selection-condition program key
//   18   8   int64       slide key
//   26 256   text area   name
//  282   1   byte        characteristics count; entries from 283
//
// MATERIAL, 273 + entries:
//    0   8   int64       key (dictionaries 100..9999, materials above)
//    8   8   int64       material code
//   16   1   byte        characteristics count
//   17 256   string[255] name
//  273   *   entries     the characteristics entries
#pragma once

#include <utility>

#include "refdb/layout.h"

namespace sovir {

struct ObmodRecord {
  static constexpr const char* kTable = "OBMOD";
  static constexpr size_t kFixedSize = 116;

  int64_t key = 0;
  CountedText designation;
  CountedText code;
  CountedText note;
  std::vector<CharacteristicEntry> characteristics;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.String("designation", 8, 40, designation);
    v.String("code", 49, 14, code);
    v.String("note", 64, 50, note);
    v.Characteristics("characteristics", 115, 116, characteristics);
    v.Trailing(trailing);
  }
};

struct OborudRecord {
  static constexpr const char* kTable = "OBORUD";
  static constexpr size_t kFixedSize = 49;

  int64_t key = 0;
  Bytes reserved;
  int16_t operation = 0;
  uint16_t shop = 0;
  uint16_t section = 0;
  uint16_t workplace = 0;
  uint16_t coopShop = 0;
  uint16_t coopSection = 0;
  int64_t model = 0;
  CountedText inventory;
  int64_t program = 0;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Reserved("reserved", 8, 2, reserved);
    v.Int("operation", 10, operation);
    v.Int("shop", 12, shop);
    v.Int("section", 14, section);
    v.Int("workplace", 16, workplace);
    v.Int("coop_shop", 18, coopShop);
    v.Int("coop_section", 20, coopSection);
    v.Int("model", 22, model);
    v.String("inventory", 30, 10, inventory);
    v.Int("program", 41, program);
    v.Trailing(trailing);
  }
};

struct ToolRecord {
  static constexpr const char* kTable = "TOOLS";
  static constexpr size_t kFixedSize = 283;

  int64_t key = 0;
  int16_t notApplicable = 0;
  int64_t program = 0;
  int64_t slide = 0;
  AreaText name;
  std::vector<CharacteristicEntry> characteristics;
  Bytes trailing;

  bool IsHeading() const { return key % 10000 == 0; }

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Int("not_applicable", 8, notApplicable);
    v.Int("program", 10, program);
    v.Int("slide", 18, slide);
    v.Area("name", 26, 256, name);
    v.Characteristics("characteristics", 282, 283, characteristics);
    v.Trailing(trailing);
  }
};

// The tool kind (1..7) of tool table `table` by the kinds' number ranges:
// 1..1000 stands, 1001..2000 fixtures, 2001..3000 auxiliary, 3001..4000
// fitting, 4001..6000 cutting, 6001..7000 special, 7001..8000 measuring;
// any other number counts as kind 1. A tool's table is its key / 10000.
constexpr int64_t kToolKindLastTable[8] = {0, 1000, 2000, 3000, 4000, 6000, 7000, 8000};
constexpr int ToolKindOfTable(int64_t table) {
  for (int kind = 1; kind <= 7; ++kind)
    if (table > kToolKindLastTable[kind - 1] && table <= kToolKindLastTable[kind]) return kind;
  return 1;
}

// The table numbers of tool kind `kind` (1..7): {first, last}; {0, 0} for
// another kind.
constexpr std::pair<int64_t, int64_t> ToolTableRange(int kind) {
  if (kind < 1 || kind > 7) return {0, 0};
  return {kToolKindLastTable[kind - 1] + 1, kToolKindLastTable[kind]};
}

struct MaterialRecord {
  static constexpr const char* kTable = "MATERIAL";
  static constexpr size_t kFixedSize = 273;

  int64_t key = 0;
  int64_t code = 0;
  CountedText name;
  std::vector<CharacteristicEntry> characteristics;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Int("code", 8, code);
    v.String("name", 17, 255, name);
    v.Characteristics("characteristics", 16, 273, characteristics);
    v.Trailing(trailing);
  }
};

}  // namespace sovir
