// Our own text form of a program: one instruction per line, every program
// that decodes written exactly, so that compiling the text gives the same
// instructions again. docs/program-text.md describes it with an example.
//
//   text         = { skipped } name-line { instruction | skipped } [ tail-line ] { skipped }
//   skipped      = an empty line, or one whose first non-blank character is ";"
//   name-line    = "!" name                     the name runs to the end of the line
//   instruction  = [ operand ] keyword [ operand ]
//   keyword      = the part of the keyword before "|", its words separated
//                  by blanks: "=", "<>", "+", "**", "SQRT", "ЕСЛИ ВЫБРАН",
//                  "@", "КОНЕЦ", ...
//   tail-line    = "БАЙТЫ" hex                  bytes after a КОНЕЦ that are no
//                                               instruction; the last line only
//
// The operand before the keyword is operand 1, the one after it operand 2
// (the only operand of a one-operand instruction). Tokens are separated by
// blanks or tabs; a quoted text is one token. An operand is written:
//
//   #12            result of line 12 (formulas)
//   @2045          a concept (its value, or the code itself where the
//                  instruction takes a concept code)
//   80012005       a code or a key, where the instruction takes one
//   5  -3          a constant integer: I when it fits 32 bits and the operand
//                  takes I, else K
//   2.5  1e-3  3/4 a constant number R (a real always has a point or an
//                  exponent; a fraction is numerator/denominator)
//   "text"         a constant text C ("" stands for a quote)
//   I:5  K:5  R:7  the type letter, where the plain form would give another
//   O:10[-0.05,+0.1]"h7"
//                  a number with tolerance: the nominal, then optionally the
//                  lower and upper deviation and the designation
//   $52000000...   the constant's bytes in hex, type letter first: written for
//                  values no other form gives back byte for byte
//
// Texts are CP1251 here (files are UTF-8 at the edges). Stateless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/language.h"

namespace sovir {

// A program read from its text.
struct ProgramSource {
  std::string name;
  Program program;
  std::vector<int> textLines;  // the text line of each instruction, from 1
};

// The text of a program; lines end with "\n". Control characters in the
// name are written as blanks (a name is one line).
std::string ProgramToText(std::string_view name, const Program& p);

// Reads a text into instructions, checking only the layout (keywords, the
// operands each position takes, numbers in range, at most 1024 bytes of
// code). Errors give the text line and the reason.
bool ParseProgramText(std::string_view text, ProgramSource& out, LanguageError* error = nullptr);

// ParseProgramText, then the keyword table for a program of `kind`
// (CheckProgram); errors give the text line of the offending instruction.
bool CompileProgramText(std::string_view text, ProgramKind kind, ProgramSource& out,
                        LanguageError* error = nullptr);

// A constant as the text form writes it at a position taking `types`
// (TypeBits), and back.
std::string ConstantText(const Value& v, uint8_t types);
bool ParseConstant(std::string_view token, uint8_t types, Value& out,
                   std::string* reason = nullptr);

}  // namespace sovir
