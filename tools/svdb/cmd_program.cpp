// svdb program show / compile: a program of CODES and TEXTFUN as text, and
// a text compiled back into both records.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/language.h"
#include "engine/program_forms.h"
#include "engine/program_text.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/platform.h"
#include "foundation/table.h"
#include "foundation/values.h"
#include "refdb/programs.h"
#include "tools/svdb/command.h"
#include "tools/svdb/output.h"

namespace sovir::svdb {
namespace {

constexpr int kConceptNameOffset = 38;
// The size of the buffer one CONSEPT record is read into; the name loop below stops at whatever
// size holds after the read, so a record is never read past this bound.
constexpr size_t kConceptRecordMax = 99;

// Prints the reason on standard error and gives exit status 1, for failures that are not usage
// errors.
int Failed(const std::string& what) {
  std::cerr << "svdb: " << what << "\n";
  return 1;
}

// Concept names from CONSEPT, when the folder has it; read once per code.
class ConceptNames {
 public:
  // A folder without CONSEPT.DAT leaves open_ false, so every name is empty; an open error is
  // taken here so it is not left pending for the program table reads that follow.
  explicit ConceptNames(const std::string& dbDir) {
    const std::string base = Join(dbDir, "CONSEPT");
    if (!FileExists(base + ".DAT")) return;
    OpenTable(table_, 1, base);
    open_ = !ErrorPending();
    TakeError();  // a folder without a usable CONSEPT shows codes only
  }

  // A cached name is returned at once; otherwise the record with that exact key is read and its
  // bytes from kConceptNameOffset up to the first zero byte form the name. Empty names are cached
  // too, so a missing code is looked up only once.
  std::string Name(int code) {
    auto it = cache_.find(code);
    if (it != cache_.end()) return it->second;
    std::string name;
    if (open_ && FindExactKey(table_, code, 0)) {
      // Zeroed, so a short read still ends the name at a zero byte inside the buffer.
      uint8_t buf[kConceptRecordMax] = {};
      size_t size = sizeof buf;
      ReadRecord(table_, buf, size);
      for (size_t i = kConceptNameOffset; i < size && buf[i] != 0; ++i)
        name += static_cast<char>(buf[i]);
    }
    TakeError();
    return cache_[code] = name;
  }

 private:
  TableHandle table_;
  bool open_ = false;
  std::map<int, std::string> cache_;
};

// Constants carry their type letter, their text and the hex of their first ValueLength bytes;
// every other operand kind carries only its number.
void OperandJson(JsonWriter& j, const Operand& op) {
  j.BeginObject();
  j.Key("kind").Int(static_cast<int>(op.kind));
  if (op.kind == OperandKind::Constant) {
    j.Key("type").String(std::string(1, op.value.Letter()));
    j.Key("text").String(Cp1251ToUtf8(ValueToText(op.value)));
    j.Key("bytes").String(Hex(op.value.bytes.data(), static_cast<size_t>(ValueLength(op.value))));
  } else {
    j.Key("number").Int(op.number);
  }
  j.EndObject();
}

// Each line, the last included, ends with a newline; an empty list gives an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Reads program KEY from CODES and TEXTFUN in shared-read mode, decodes its code and prints it in
// one of three forms. The name always comes from the stored text, even when the printed form is
// built from the code.
int Show(const Args& a) {
  if (a.positional.size() != 4) return Usage("program show needs DBDIR KEY");
  int64_t key = 0;
  if (!ParseInteger(a.positional[3], key)) return Usage("KEY must be a signed 64-bit integer");
  // The flags add up as bools, so giving two or three of them is a usage error; none gives the
  // text form.
  const int forms = a.Flag("--verbal") + a.Flag("--listing") + a.Flag("--text");
  if (forms > 1) return Usage("choose one of --verbal, --listing, --text");
  const std::string& dir = a.positional[2];

  SetShareMode(ShareMode::SharedRead);
  TableHandle codes, textfun;
  OpenTable(codes, kCodesTableNumber, Join(dir, "CODES"));
  OpenTable(textfun, kTextfunTableNumber, Join(dir, "TEXTFUN"));
  // One check covers both opens: an error from either table stops here.
  if (ErrorPending()) return ReportPending("cannot open the program tables in " + dir);
  ProgramRecord record;
  const bool found = ReadProgram(codes, textfun, key, record);
  if (ErrorPending()) return ReportPending("cannot read program " + std::to_string(key));
  if (!found) return Failed("no program with key " + std::to_string(key));

  const std::string name = SplitProgramText(record.text).name;
  Program program;
  LanguageError error;
  // A record with no code is not decoded. The program stays empty, and the text form then says
  // that compiling it writes an empty program.
  if (!record.code.empty() && !DecodeProgram(record.code, program, &error))
    return Failed("program " + std::to_string(key) + ": " + Cp1251ToUtf8(error.Describe()));

  ConceptNames names(dir);
  ConceptLookup lookup;
  // The lambda holds names by reference; names lives until Show returns, after every use of
  // lookup.
  lookup.name = [&names](int code) { return names.Name(code); };
  std::string text;
  if (a.Flag("--verbal")) {
    text = JoinLines(VerbalLines(program, lookup));
  } else if (a.Flag("--listing")) {
    text = JoinLines(ListingLines(program, lookup));
  } else {
    text = ProgramToText(name, program);
    if (record.code.empty()) text += "; no code yet: compiling this text writes an empty program\n";
  }

  // Without --json only the formatted text goes out, converted from CP1251 to UTF-8.
  if (!a.Json()) {
    std::cout << Cp1251ToUtf8(text);
    return 0;
  }
  JsonWriter j(std::cout);
  j.BeginObject();
  j.Key("key").Int(key);
  j.Key("kind").Int(static_cast<int>(KindOfKey(key)));
  j.Key("name").String(Cp1251ToUtf8(name));
  j.Key("text").String(Cp1251ToUtf8(text));
  j.Key("instructions").BeginArray();
  for (const Instruction& in : program.lines) {
    j.BeginObject();
    j.Key("opcode").Int(OpByte(in.opcode));
    j.Key("keyword").String(Cp1251ToUtf8(FindKeyword(in.opcode)->mnemonic));
    j.Key("operands").BeginArray();
    if (in.first.Present()) OperandJson(j, in.first);
    if (in.second.Present()) OperandJson(j, in.second);
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  // Printed in hex, and only when it is not empty.
  if (!program.tail.empty()) j.Key("tail").String(Hex(program.tail.data(), program.tail.size()));
  j.EndObject();
  std::cout << "\n";
  return 0;
}

// Reads FILE as UTF-8, converts it to CP1251, compiles it for the program kind KEY gives, and
// writes the code and its text copy as one pair.
int Compile(const Args& a) {
  if (a.positional.size() != 5) return Usage("program compile needs DBDIR KEY FILE");
  int64_t key = 0;
  // Unlike show, keys below 1 are refused here.
  if (!ParseInteger(a.positional[3], key) || key < 1)
    return Usage("KEY must be a program key, 1 or more");
  const std::string& dir = a.positional[2];
  const std::string& file = a.positional[4];

  std::string utf8;
  if (!ReadInputFile(file, utf8)) return 1;
  // A leading UTF-8 byte order mark is dropped, so it does not reach the compiler as text.
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
  bool lossless = true;
  const std::string source = Utf8ToCp1251(utf8, &lossless);
  // A character CP1251 lacks stops the compile, rather than being stored altered.
  if (!lossless) return Failed(file + ": holds characters that Windows-1251 does not have");

  const ProgramKind kind = KindOfKey(key);
  ProgramSource compiled;
  LanguageError error;
  if (!CompileProgramText(source, kind, compiled, &error))
    return Failed(file + ":" + std::to_string(error.line) + ": " + Cp1251ToUtf8(error.reason));
  const std::vector<uint8_t> code = EncodeProgram(compiled.program);
  const std::string text = TextfunText(compiled.name, compiled.program);
  ProgramPair pair;
  // The pair is refused when the text copy is longer than kMaxProgramText; nothing is written
  // then.
  if (!MakeProgramPair(key, code, text, pair))
    return Failed(file + ": the text copy of the program takes " + std::to_string(text.size()) +
                  " bytes, more than " + std::to_string(kMaxProgramText));
  // Both records go in one merge as a single Write change, so CODES and TEXTFUN are replaced
  // together.
  MergeProgramChanges(dir, {{ChangeMark::Write, pair}});
  if (ErrorPending()) return ReportPending("cannot write the program tables in " + dir);

  if (a.Json()) {
    JsonWriter j(std::cout);
    j.BeginObject();
    j.Key("key").Int(key);
    j.Key("kind").Int(static_cast<int>(kind));
    j.Key("name").String(Cp1251ToUtf8(compiled.name));
    j.Key("code_bytes").Int(static_cast<int64_t>(code.size()));
    j.Key("lines").Int(static_cast<int64_t>(compiled.program.lines.size()));
    j.EndObject();
    std::cout << "\n";
  } else {
    std::cout << "program " << key << " (kind " << static_cast<int>(kind)
              << "): " << compiled.program.lines.size() << " lines, " << code.size()
              << " bytes of code written to CODES and TEXTFUN\n";
  }
  return 0;
}

int CmdProgram(const Args& a) {
  // A missing subcommand gives an empty sub, which falls through to the usage message.
  const std::string sub = a.positional.size() > 1 ? a.positional[1] : "";
  if (sub == "show") return Show(a);
  if (sub == "compile") return Compile(a);
  return Usage("program needs 'show' or 'compile'");
}

}  // namespace
}  // namespace sovir::svdb

namespace sovir::svdb {
SVDB_COMMAND("program", CmdProgram,
             "svdb program show DBDIR KEY [--text | --verbal | --listing] [--json]\n"
             "    Print program KEY of CODES/TEXTFUN: in the text form of\n"
             "    docs/program-text.md (the default), in words (--verbal) or as the\n"
             "    administrator's numbered listing (--listing); concept names come from\n"
             "    CONSEPT when the folder has it. --json prints {\"key\": ..., \"kind\": ...,\n"
             "    \"name\": ..., \"text\": ..., \"instructions\": [{\"opcode\": ...,\n"
             "    \"keyword\": ..., \"operands\": [...]}]}.\n"
             "  svdb program compile DBDIR KEY FILE [--json]\n"
             "    Compile the text form in FILE (UTF-8) for the kind of program KEY and\n"
             "    write its CODES and TEXTFUN records together, replacing the old ones.\n");
}  // namespace sovir::svdb
