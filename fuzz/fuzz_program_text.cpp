// Compiles arbitrary text as a program in our text form.
//
// Input: the text (CP1251 bytes, as the compiler takes it); the first byte
// chooses the program kind.
// Properties:
//   - compiling either refuses the text with a reason, or gives a program
//     whose code decodes back to the same instructions;
//   - such a program, written as text again and compiled, gives the same
//     instructions and the same code (the text form is exact).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/language.h"
#include "engine/program_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const ProgramKind kind = kAllProgramKinds[data[0] % std::size(kAllProgramKinds)];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ProgramSource source;
  LanguageError error;
  if (!CompileProgramText(text, kind, source, &error)) {
    if (error.reason.empty()) Fail("refused without a reason");
    return 0;
  }
  std::vector<uint8_t> code = EncodeProgram(source.program);
  if (code.size() > static_cast<size_t>(kMaxCodeBytes)) Fail("code too long", code.size());
  Program decoded;
  if (!DecodeProgram(code, decoded)) Fail("compiled code does not decode");
  if (!(decoded == source.program)) Fail("decoded code differs");
  ProgramSource again;
  std::string written = ProgramToText(source.name, source.program);
  if (!CompileProgramText(written, kind, again)) Fail("written text does not compile");
  if (!(again.program == source.program)) Fail("text round trip changed the program");
  if (EncodeProgram(again.program) != code) Fail("text round trip changed the code");
  return 0;
}
