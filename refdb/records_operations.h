// Record layouts of operations (OPERAT), transitions (PHCONT) and the link
// file (LINK). Conventions and field kinds: refdb/layout.h.
//
// OPERAT, 152 bytes:
//    0   8   int64       operation code (key), 1..99999
//    8  41   string[40]  name
//   49  17   string[16]  profession code
//   66   1   byte        1 = equipment only from the menu
//   67   8   -           unused, kept
//   75  77   string[76]  number of the safety instruction
//
// PHCONT, 843 bytes:
//    0   8   int64       transition code (key)
//    8   1   -           unused, kept
//    9  56   7 x int64   tool table numbers by tool kind (9980 = computed by
//                        the program transition + 200000000)
//   65   2   int16       time-norm table (999 = program transition + 400000000)
//   67   8   int64       cutting-regime program key
//   75 256   text area   transition text
//  331 512   text area   additional text
//
// LINK, 266 + 9n bytes, at most 8186:
//    0   8   int64       key (menus, macro-transitions, equipment lists)
//    8 256   string[255] name of the list
//  264   2   uint16      n, 0..880
//  266  9n   entries     int64 referenced key, byte kind
#pragma once

#include "refdb/layout.h"

namespace sovir {

struct OperatRecord {
  static constexpr const char* kTable = "OPERAT";
  static constexpr size_t kFixedSize = 152;

  int64_t key = 0;
  CountedText name;
  CountedText profession;
  uint8_t equipmentFromMenu = 0;
  Bytes reserved;
  CountedText safetyInstruction;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.String("name", 8, 40, name);
    v.String("profession", 49, 16, profession);
    v.Int("equipment_from_menu", 66, equipmentFromMenu);
    v.Reserved("reserved", 67, 8, reserved);
    v.String("safety_instruction", 75, 76, safetyInstruction);
    v.Trailing(trailing);
  }
};

// The seven tool kinds, in the order of PHCONT's table numbers.
constexpr int kToolKinds = 7;

struct PhcontRecord {
  static constexpr const char* kTable = "PHCONT";
  static constexpr size_t kFixedSize = 843;
  static constexpr int64_t kComputedToolTable = 9980;

  int64_t key = 0;
  Bytes reserved;
  std::array<int64_t, kToolKinds> toolTables{};
  int16_t timeNormTable = 0;
  int64_t regimeProgram = 0;
  AreaText text;
  AreaText extraText;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    static const char* const kNames[kToolKinds] = {"stands_table",          "fixtures_table",
                                                   "auxiliary_tools_table", "fitting_tools_table",
                                                   "cutting_tools_table",   "special_tools_table",
                                                   "measuring_tools_table"};
    v.Int("key", 0, key);
    v.Reserved("reserved", 8, 1, reserved);
    for (int i = 0; i < kToolKinds; ++i) v.Int(kNames[i], 9 + 8 * i, toolTables[i]);
    v.Int("time_norm_table", 65, timeNormTable);
    v.Int("regime_program", 67, regimeProgram);
    v.Area("text", 75, 256, text);
    v.Area("extra_text", 331, 512, extraText);
    v.Trailing(trailing);
  }
};

struct LinkRecord {
  static constexpr const char* kTable = "LINK";
  static constexpr size_t kFixedSize = 266;

  int64_t key = 0;
  CountedText name;
  std::vector<LinkEntry> entries;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.String("name", 8, 255, name);
    v.LinkEntries("entries", 264, 266, entries);
    v.Trailing(trailing);
  }
};

}  // namespace sovir
