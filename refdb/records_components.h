// Record layouts of components (KOMPMAT), the kit tree (KMSTRUCT), the
// components of transitions (KMLINK), the enterprise questionnaire (FIRM)
// and the slide library (SLIDES). Conventions and field kinds:
// refdb/layout.h.
//
// KOMPMAT, 296 + entries:
//    0   8   int64        key
//    8   4   int32        consumption-norm formula
//   12   1   letter       К component, М material
//   13   8   int64        classifier code
//   21   4   string[3]    unit of quantity
//   25   4   int32        unit of normalization
//   29   4   int32        production batch volume
//   33   6   real         consumption norm
//   39 128   string[127]  name
//  167  41   string[40]   designation
//  208  87   string[86]   note
//  295   1   byte         characteristics count; entries from 296
//
// KMSTRUCT, 38 + name length (second index over offset 8):
//    0   8   int64        node key       8  8  int64  parent key, 0 top level
//   16   8   int64        KOMPMAT key, 0 for a kit or group
//   24   1   byte         1 group, 0 kit (nodes without KOMPMAT key)
//   25   4   int32        consumption-norm formula
//   29   6   real         consumption norm
//   35   2   uint16       order among siblings
//   37 n+1   name         zero-terminated, at most 127 characters
//
// KMLINK, 26 bytes:
//    0   8   int64        transition * 100000 + i
//    8   8   int64        top-level KMSTRUCT node
//   16   4   int32        consumption-norm formula
//   20   6   real         fixed consumption norm
//
// FIRM, 67 bytes:
//    0   8   int64        item number
//    8  19   string[18]   answer
//   27  40   string[39]   item name
//
// SLIDES (4-byte length prefixes), 218 + picture:
//    0   8   int64        slide key
//    8 128   string[127]  slide name
//  136  81   string[80]   file name without ".bmp"
//  217   1   -            zero, kept
//  218   *   bytes        the bitmap file
#pragma once

#include "refdb/layout.h"

namespace sovir {

struct KompmatRecord {
  static constexpr const char* kTable = "KOMPMAT";
  static constexpr size_t kFixedSize = 296;

  int64_t key = 0;
  int32_t formula = 0;
  char kind = 0;  // CP1251 'К' or 'М'
  int64_t classifier = 0;
  CountedText unit;
  int32_t normUnit = 0;
  int32_t batch = 0;
  Real48 norm{};
  CountedText name;
  CountedText designation;
  CountedText note;
  std::vector<CharacteristicEntry> characteristics;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Int("formula", 8, formula);
    v.Letter("kind", 12, kind);
    v.Int("classifier", 13, classifier);
    v.String("unit", 21, 3, unit);
    v.Int("norm_unit", 25, normUnit);
    v.Int("batch", 29, batch);
    v.Real("norm", 33, norm);
    v.String("name", 39, 127, name);
    v.String("designation", 167, 40, designation);
    v.String("note", 208, 86, note);
    v.Characteristics("characteristics", 295, 296, characteristics);
    v.Trailing(trailing);
  }
};

struct KmstructRecord {
  static constexpr const char* kTable = "KMSTRUCT";
  static constexpr size_t kFixedSize = 37;
  static constexpr size_t kMaxName = 127;

  int64_t key = 0;
  int64_t parent = 0;
  int64_t component = 0;
  uint8_t group = 0;
  int32_t formula = 0;
  Real48 norm{};
  uint16_t order = 0;
  std::string name;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Int("parent", 8, parent);
    v.Int("component", 16, component);
    v.Int("group", 24, group);
    v.Int("formula", 25, formula);
    v.Real("norm", 29, norm);
    v.Int("order", 35, order);
    v.Name("name", 37, kMaxName, name);
    v.Trailing(trailing);
  }
};

struct KmlinkRecord {
  static constexpr const char* kTable = "KMLINK";
  static constexpr size_t kFixedSize = 26;

  int64_t key = 0;
  int64_t kit = 0;
  int32_t formula = 0;
  Real48 norm{};
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.Int("kit", 8, kit);
    v.Int("formula", 16, formula);
    v.Real("norm", 20, norm);
    v.Trailing(trailing);
  }
};

struct FirmRecord {
  static constexpr const char* kTable = "FIRM";
  static constexpr size_t kFixedSize = 67;

  int64_t key = 0;
  CountedText answer;
  CountedText name;
  Bytes trailing;

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.String("answer", 8, 18, answer);
    v.String("name", 27, 39, name);
    v.Trailing(trailing);
  }
};

struct SlideRecord {
  static constexpr const char* kTable = "SLIDES";
  static constexpr size_t kFixedSize = 218;

  int64_t key = 0;
  CountedText name;
  CountedText file;
  Bytes reserved;
  Bytes picture;
  Bytes trailing;  // always empty: the picture runs to the end

  template <class V>
  void Visit(V& v) {
    v.Int("key", 0, key);
    v.String("name", 8, 127, name);
    v.String("file", 136, 80, file);
    v.Reserved("reserved", 217, 1, reserved);
    v.Picture("picture", 218, picture);
    v.Trailing(trailing);
  }
};

}  // namespace sovir
