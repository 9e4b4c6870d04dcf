// Output helpers of svdb: a streaming JSON writer (for output built as it
// goes; whole values use foundation/json.h, whose escaping it shares) and
// hex dumps.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"

namespace sovir {

inline std::string Hex(const uint8_t* data, size_t size) {
  return ToHex(data, size);
}

// Writes JSON as it goes; commas and nesting are tracked. Strings must be UTF-8.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view k);
  JsonWriter& String(std::string_view s);
  JsonWriter& Int(int64_t v);
  JsonWriter& Double(double v);
  JsonWriter& Bool(bool v);
  JsonWriter& Null();

 private:
  void Separate();
  std::ostream& out_;
  std::vector<bool> first_{true};
  bool afterKey_ = false;
};

}  // namespace sovir
