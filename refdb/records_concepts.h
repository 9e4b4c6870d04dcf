// Record layouts of the concepts (CONSEPT) and their value lists (CONSVAL).
// Conventions and field kinds: refdb/layout.h.
//
// CONSEPT, at most 99 bytes (39 + name length):
//   off size
//    0   8   int64   concept code (key; codes fit 16 bits)
//    8   1   letter  type: C, R, I, K or O
//    9   1   byte    home level (a plan line kind), 0 none
//   10   1   byte    2 = has a value list in CONSVAL
//   11   1   letter  copy of the type
//   12   1   byte    0 = only listed values, 1 = the list only offers
//   13   8   int64   copy of the key
//   21   1   byte    1 = the limits are the type's standard ones
//   22  16   limits  by type: C uint16 maximum length;
//                    I int32 min, max; K int64 min, max;
//                    R, O number payloads min at 22, max at 29
//   38  n+1  name    zero-terminated, at most 60 characters
//
// CONSVAL, at most 146 bytes:
//    0   8   int64   concept code * 1000 + position in the list
//    8   *   value   typed value; an O keeps only letter and nominal (8
//                    bytes), so its comment starts at 16 like an R's
//    *   *   comment zero-terminated, non-text types only; may be absent
#pragma once

#include <optional>

#include "refdb/layout.h"

namespace sovir {

struct ConseptRecord {
  static constexpr const char* kTable = "CONSEPT";
  static constexpr size_t kFixedSize = 38;
  static constexpr size_t kMaxName = 60;

  int64_t key = 0;
  char type = 0;
  uint8_t level = 0;
  uint8_t list = 0;
  char typeCopy = 0;
  uint8_t strictness = 0;
  int64_t keyCopy = 0;
  uint8_t standardLimits = 0;
  // Limits; which of them the record holds depends on `type`.
  uint16_t maxLength = 0;              // C
  int32_t minInt = 0, maxInt = 0;      // I
  int64_t minLong = 0, maxLong = 0;    // K
  NumberPayload minNumber, maxNumber;  // R, O
  Bytes limitsSlack;  // the limit bytes the type leaves unused (all 16 for another type)
  std::string name;
  Bytes trailing;

  bool HasValueList() const { return list == 2; }

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Letter("type", 8, type);
    v.Int("level", 9, level);
    v.Int("list", 10, list);
    v.Letter("type_copy", 11, typeCopy);
    v.Int("strictness", 12, strictness);
    v.Int("key_copy", 13, keyCopy);
    v.Int("standard_limits", 21, standardLimits);
    switch (type) {
      case 'C':
        v.Int("max_length", 22, maxLength);
        v.Reserved("limits_slack", 24, 14, limitsSlack);
        break;
      case 'I':
        v.Int("min", 22, minInt);
        v.Int("max", 26, maxInt);
        v.Reserved("limits_slack", 30, 8, limitsSlack);
        break;
      case 'K':
        v.Int("min", 22, minLong);
        v.Int("max", 30, maxLong);
        break;
      case 'R':
      case 'O':
        v.Number("min", 22, minNumber);
        v.Number("max", 29, maxNumber);
        v.Reserved("limits_slack", 36, 2, limitsSlack);
        break;
      default:
        v.Reserved("limits", 22, 16, limitsSlack);
        break;
    }
    v.Name("name", 38, kMaxName, name);
    v.Trailing(trailing);
  }
};

struct ConsvalRecord {
  static constexpr const char* kTable = "CONSVAL";
  static constexpr size_t kFixedSize = 8;

  int64_t key = 0;
  Value value;
  std::optional<std::string> comment;  // absent: the record ends after the value
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.ListValue(8, value, comment);
    v.Trailing(trailing);
  }
};

}  // namespace sovir
