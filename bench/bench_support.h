// What the selection benchmarks share to write their small databases:
// records encoded, concepts described, programs compiled from their text.
// A record that does not encode, or a program that does not compile, ends
// the benchmark with exit code 1.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/language.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "refdb/programs.h"
#include "refdb/records_concepts.h"

namespace sovir::bench {

inline Payload Encoded(const auto& record) {
  Payload p;
  std::string error;
  if (!Encode(record, p, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    std::exit(1);
  }
  return p;
}

// A concept of type C, I, K or R at `level`, with wide limits.
inline Payload Concept(uint16_t code, char type, uint8_t level) {
  ConseptRecord r;
  r.key = code;
  r.type = r.typeCopy = type;
  r.keyCopy = code;
  r.level = level;
  r.name = "c" + std::to_string(code);
  if (type == 'I') {
    r.minInt = -1000000;
    r.maxInt = 1000000;
    r.limitsSlack.assign(8, 0);
  } else if (type == 'R') {
    r.minNumber = RealToNumber(-1e9);
    r.maxNumber = RealToNumber(1e9);
    r.limitsSlack.assign(2, 0);
  } else if (type == 'C') {
    r.maxLength = 254;
    r.limitsSlack.assign(14, 0);
  }
  return Encoded(r);
}

// The CODES record of program `key` from its text form (UTF-8).
inline Payload Program(int64_t key, const std::string& utf8Text) {
  ProgramSource source;
  LanguageError error;
  if (!CompileProgramText(Utf8ToCp1251(utf8Text), KindOfKey(key), source, &error)) {
    std::fprintf(stderr, "bench: program %lld: %s\n", static_cast<long long>(key),
                 Cp1251ToUtf8(error.Describe()).c_str());
    std::exit(1);
  }
  return MakeCodesPayload(key, EncodeProgram(source.program));
}

}  // namespace sovir::bench
