// Plan files written byte by byte for the documents tests, so that a case
// shows the one thing it is about (a damaged block, a tool without a kind).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "foundation/values.h"
#include "plan/block.h"
#include "plan/planformat.h"

namespace sovir::documents::test {

using Entries = std::vector<std::pair<uint16_t, Value>>;

inline Value T(const char* utf8) {
  return Value::Text(W(utf8));
}
inline Value I(int32_t v) {
  return Value::Integer(v);
}
inline Value R(double v) {
  return Value::Real(v);
}

class PlanBytes {
 public:
  PlanBytes() : bytes_(PlanHeaderBytes(0, 4)) { Block(kOptionsKind, {}); }

  PlanBytes& Block(uint8_t kind, const Entries& entries) {
    ValueBlock b;
    InitBlock(b, kind);
    for (const auto& [code, value] : entries) AddEntry(b, code, value);
    AppendWithChecksum(bytes_, b.bytes);
    return *this;
  }
  // Design data and common data, as every plan starts.
  PlanBytes& Title(const Entries& design = {}, const Entries& common = {}) {
    return Block(kPartDataKind, design).Block(kTitleKind, common);
  }
  PlanBytes& Operation(const Entries& op, const Entries& equipment = {}) {
    return Block(kOperationKind, op).Block(kEquipmentKind, equipment);
  }
  PlanBytes& Transition(const char* text, const Entries& more = {}) {
    Entries e{{2056, T(text)}};
    e.insert(e.end(), more.begin(), more.end());
    return Block(kTransitionKind, e);
  }
  PlanBytes& Tool(const char* designation, int kind) {
    return Block(kToolKind, {{2059, T(designation)}, {1980, I(kind)}});
  }
  PlanBytes& ToolWithoutKind(const char* designation, int64_t key) {
    return Block(kToolKind, {{770, Value::Long(key)}, {2059, T(designation)}});
  }

  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace sovir::documents::test
