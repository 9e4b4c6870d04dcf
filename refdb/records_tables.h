// Record layouts of common tables (COMMTAB) and allowance tables (PRTAB).
// Conventions and field kinds: refdb/layout.h. A cell is 7 bytes, a number
// payload; the empty cell is form 0 with the six-byte real 999999999. A
// criterion descriptor is comparison byte, source byte, int16 number.
//
// COMMTAB heading (key n * 10000), 145 bytes:
//    0   8   int64       n * 10000
//    8  71   string[70]  table name
//   79   1   byte        table type
//   80   1   byte        h, horizontal criteria 0..6
//   81   1   byte        v, vertical criteria 0..7
//   82  24   6 x desc    horizontal criteria
//  106  28   7 x desc    vertical criteria
//  134   2   int16       formula code
//  136   1   byte        coefficient kind: 0 value, 1 concept, 2 formula, 3 table
//  137   7   cell        kind 0: the coefficient; else int16 number + 5 bytes kept
//  144   1   byte        1 = interpolation
// COMMTAB row (key n * 10000 + r + 1): 8 + 7c bytes, c <= 49 cells.
//
// PRTAB heading (key n * 1000), 89 bytes:
//    0   8   int64       n * 1000
//    8  71   string[70]  table name
//   79   1   byte        number of criteria, 1 or 2
//   80   4   desc        additional criterion (with two criteria)
//   84   4   desc        main criterion
//   88   1   byte        table-combination flag
// PRTAB row (key n * 1000 + r + 1): 8 + 7c bytes, c <= 49 cells.
#pragma once

#include "refdb/layout.h"

namespace sovir {

constexpr size_t kMaxRowCells = 49;

struct CommtabHeading {
  static constexpr const char* kTable = "COMMTAB";
  static constexpr size_t kFixedSize = 145;

  int64_t key = 0;
  CountedText name;
  uint8_t type = 0;
  uint8_t horizontalCount = 0;
  uint8_t verticalCount = 0;
  std::array<Criterion, 6> horizontal{};
  std::array<Criterion, 7> vertical{};
  int16_t formula = 0;
  uint8_t coefficientKind = 0;
  NumberPayload coefficient;      // kind 0
  int16_t coefficientNumber = 0;  // other kinds
  Bytes coefficientSlack;         // other kinds: the 5 bytes after the number
  uint8_t interpolation = 0;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.String("name", 8, 70, name);
    v.Int("type", 79, type);
    v.Int("horizontal_count", 80, horizontalCount);
    v.Int("vertical_count", 81, verticalCount);
    v.Descriptors("horizontal", 82, std::span<Criterion>(horizontal));
    v.Descriptors("vertical", 106, std::span<Criterion>(vertical));
    v.Int("formula", 134, formula);
    v.Int("coefficient_kind", 136, coefficientKind);
    if (coefficientKind == 0) {
      v.Cell("coefficient", 137, coefficient);
    } else {
      v.Int("coefficient", 137, coefficientNumber);
      v.Reserved("coefficient_slack", 139, 5, coefficientSlack);
    }
    v.Int("interpolation", 144, interpolation);
    v.Trailing(trailing);
  }
};

struct CommtabRow {
  static constexpr const char* kTable = "COMMTAB";
  static constexpr size_t kFixedSize = 8;

  int64_t key = 0;
  std::vector<NumberPayload> cells;
  Bytes trailing;  // fewer than 7 bytes after the last cell

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Cells("cells", 8, kMaxRowCells, cells);
    v.Trailing(trailing);
  }
};

struct PrtabHeading {
  static constexpr const char* kTable = "PRTAB";
  static constexpr size_t kFixedSize = 89;

  int64_t key = 0;
  CountedText name;
  uint8_t criteriaCount = 0;
  Criterion additional;
  Criterion main;
  uint8_t combine = 0;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.String("name", 8, 70, name);
    v.Int("criteria_count", 79, criteriaCount);
    v.Descriptor("additional", 80, additional);
    v.Descriptor("main", 84, main);
    v.Int("combine", 88, combine);
    v.Trailing(trailing);
  }
};

struct PrtabRow {
  static constexpr const char* kTable = "PRTAB";
  static constexpr size_t kFixedSize = 8;

  int64_t key = 0;
  std::vector<NumberPayload> cells;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Cells("cells", 8, kMaxRowCells, cells);
    v.Trailing(trailing);
  }
};

// Which record a key names.
inline bool IsCommtabHeading(int64_t key) {
  return key % 10000 == 0;
}
inline bool IsPrtabHeading(int64_t key) {
  return key % 1000 == 0;
}

}  // namespace sovir
