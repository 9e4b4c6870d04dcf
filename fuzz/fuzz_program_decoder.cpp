// Compiled programs from arbitrary bytes.
//
// The input is taken as the code of a CODES record. Properties: the decoder
// refuses with a reason or gives a program that encodes to the very same
// bytes; its text (which survives the trip through UTF-8 that svdb makes)
// parses back to the same program; for every program kind the compiler
// accepts the text exactly when the keyword table accepts the program, then
// giving the same program, else refusing for the same reason; and the forms
// the system shows are built without fault.
#include <span>
#include <string>
#include <vector>

#include "engine/language.h"
#include "engine/program_forms.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using sovir::fuzz::Fail;

void CheckForms(const Program& p) {
  ConceptLookup concepts;
  concepts.name = [](int code) { return code % 2 ? std::string("name") : std::string(); };
  concepts.valueEntry = [](int code, const Value& v) -> std::optional<std::string> {
    if (code % 3) return std::nullopt;
    return ValueToText(v);
  };
  if (VerbalLines(p, concepts).size() != p.lines.size()) Fail("verbal form lost a line");
  if (ListingLines(p, concepts).size() != p.lines.size()) Fail("listing lost a line");
  const std::string text = TextfunText("P", p);
  size_t zeros = 0;
  for (char c : text) zeros += c == '\0';
  if (zeros != p.lines.size() + 1) Fail("TEXTFUN text has the wrong number of lines", zeros);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> code(data, size);
  Program p;
  LanguageError error;
  if (!DecodeProgram(code, p, &error)) {
    if (error.reason.empty()) Fail("refused without a reason");
    if (!p.lines.empty() || !p.tail.empty()) Fail("a refused program keeps lines");
    return 0;
  }
  const std::vector<uint8_t> again = EncodeProgram(p);
  if (again != std::vector<uint8_t>(code.begin(), code.end()))
    Fail("encoding differs from the decoded bytes", static_cast<long long>(again.size()),
         static_cast<long long>(size));

  const std::string text = ProgramToText("P", p);
  bool lossless = true;
  if (Utf8ToCp1251(Cp1251ToUtf8(text), &lossless) != text || !lossless)
    Fail("the text does not survive UTF-8");
  ProgramSource parsed;
  if (!ParseProgramText(text, parsed, &error)) {
    std::fprintf(stderr, "%s\n%s\n", text.c_str(), error.Describe().c_str());
    Fail("the text of a decoded program does not parse", error.line);
  }
  if (parsed.program != p) {
    std::fprintf(stderr, "%s\n", text.c_str());
    Fail("the text parses to another program");
  }
  for (ProgramKind kind : kAllProgramKinds) {
    LanguageError checkError, compileError;
    ProgramSource compiled;
    const bool allowed = CheckProgram(p, kind, &checkError);
    if (CompileProgramText(text, kind, compiled, &compileError) != allowed)
      Fail("compiler and keyword table disagree", static_cast<int>(kind));
    if (allowed && compiled.program != p) Fail("compiled to another program");
    if (!allowed && compileError.reason != checkError.reason)
      Fail("compiler refuses for another reason", static_cast<int>(kind));
  }
  CheckForms(p);
  return 0;
}
