/*
 * Converts programs between instruction lists and a line-based text and back. ProgramToText writes
 * a name line, then each instruction as an optional operand, the keyword and an optional operand,
 * then any tail bytes. ParseProgramText splits the text into lines and each line into tokens. It
 * matches keywords longest spelling first, parses operands by the shape the keyword gives each
 * position, and adds up the encoded size as it goes. ConstantText chooses the plainest spelling of
 * a constant and parses it back with ParseConstant, writing the bytes in hex when that does not
 * give the same value. CompileProgramText also runs CheckProgram and maps its error to a text
 * line.
 */
#include "engine/program_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/cp1251.h"

namespace sovir {
namespace {

// Built once on first use and shared by the writer and the reader, so both compare tokens against
// the same converted word.
const std::string& TailWord() {
  static const std::string word = W("БАЙТЫ");
  return word;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Only space and tab separate tokens; other control characters stay inside a token.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// ---- Numbers ---------------------------------------------------------------

// A strict decimal integer: an optional sign and digits.
bool ParseWhole(std::string_view s, int64_t min, int64_t max, int64_t& out) {
  // Rejects an empty string, a bare sign and any non-digit, so " 5" and "5x" fail.
  if (s.empty()) return false;
  bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), IsDigit)) return false;
  uint64_t magnitude = 0;
  // The magnitude is read unsigned so that -9223372036854775808 fits: its magnitude is INT64_MAX +
  // 1. from_chars reports an error once the digits exceed the uint64 range.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  if (negative) {
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    // INT64_MAX + 1 maps straight to INT64_MIN, because negating it as int64 would overflow.
    out = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                            : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(magnitude);
  }
  // The range is checked last, so "+7" passes with min 0; ParseCode16 rejects signs separately.
  return out >= min && out <= max;
}

// Checks only the shape, not the range, so a too-large integer still goes to ParseWhole and gets
// "beyond 64 bits" rather than being read as a real.
bool LooksWhole(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

bool Fits32(int64_t n) {
  return n >= INT32_MIN && n <= INT32_MAX;
}

// The letter a plain integer takes at a position taking `types`.
char PlainIntegerLetter(int64_t n, uint8_t types) {
  if ((types & kTypeI) && Fits32(n)) return 'I';
  if (types & kTypeK) return 'K';
  return Fits32(n) ? 'I' : 'K';
}

// The fewest significant digits that give the same six-byte real back;
// fixed notation for everyday magnitudes, else scientific. Always with a
// point or an exponent, so that it never reads as an integer.
std::string RealText(double x) {
  const Real48 target = DoubleToReal48(x);
  char buf[64];
  // Tries 1 to 17 significant digits in scientific form and compares each parsed-back value after
  // DoubleToReal48. Digits beyond what the six-byte form keeps are therefore never written.
  for (int digits = 1; digits <= 17; ++digits) {
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits - 1);
    if (ec != std::errc()) break;
    const std::string sci(buf, end);
    double back = 0;
    std::from_chars(sci.data(), sci.data() + sci.size(), back);
    if (DoubleToReal48(back) != target) continue;
    // Scientific output always has an 'e', so the exponent follows it; atoi reads "-01" as -1.
    const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
    if (exponent < -5 || exponent > 15) return sci;
    const auto fixedEnd = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed,
                                        std::max(0, digits - 1 - exponent));
    std::string fixed(buf, fixedEnd.ptr);
    if (fixed.find('.') == std::string::npos) fixed += ".0";
    return fixed;
  }
  // Reached only when to_chars fails or no digit count round-trips. ConstantText still checks the
  // result by reading it back.
  return FormatNumber(RealToNumber(x), 0, -1);
}

// A number payload: a fraction as numerator/denominator, a real by RealText.
std::string NumberText(const NumberPayload& n) {
  // A fraction is written exactly, for example 3/4, and is never turned into a real.
  if (n.IsFraction()) return std::to_string(n.Numerator()) + "/" + std::to_string(n.Denominator());
  return RealText(NumberToReal(n));
}

NumberPayload RealPayload(const uint8_t* six) {
  NumberPayload n;
  // The six bytes go to bytes[1] through bytes[6]; the rest of the payload stays
  // default-constructed.
  std::memcpy(&n.bytes[1], six, 6);
  return n;
}

std::string DeviationText(const uint8_t* six) {
  const NumberPayload n = RealPayload(six);
  std::string s = NumberText(n);
  // A positive deviation gets an explicit '+'; zero and negative values are written as NumberText
  // gives them.
  return NumberToReal(n) > 0 ? "+" + s : s;
}

bool ParseNumberText(std::string_view s, NumberPayload& out) {
  // An empty string is refused before ParseNumber, whose zero return means success here.
  return !s.empty() && ParseNumber(s, out) == 0;
}

// ---- Texts and hex ---------------------------------------------------------

std::string Quote(std::string_view text) {
  std::string s = "\"";
  for (char c : text) {
    // Each inner quote is doubled, so a"b becomes "a""b"; Unquote undoes this.
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

// Characters a quoted text cannot carry through a UTF-8 file and back: line
// breaks and other controls, and the one byte CP1251 leaves unassigned.
bool Writable(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 0x98;
  });
}

// Reads the quoted text starting at s[pos] == '"'; returns the position after
// the closing quote, or npos.
size_t Unquote(std::string_view s, size_t pos, std::string& out) {
  out.clear();
  // Starts just after the opening quote. A doubled quote yields one quote and a lone quote closes
  // the text. Callers compare the returned position with the token's size to allow nothing after
  // the closing quote.
  for (size_t i = pos + 1; i < s.size(); ++i) {
    if (s[i] != '"') {
      out += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      return i + 1;
    }
  }
  // The text ran out inside the quotes.
  return std::string_view::npos;
}

std::string HexText(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    // High nibble first, lowercase, two characters per byte.
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  // An odd length is refused. An empty string gives an empty vector and true, so callers refuse
  // emptiness themselves.
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

// ---- Constants -------------------------------------------------------------

bool Refuse(std::string* reason, std::string why) {
  // The reason is optional and the result is always false, so callers can write return
  // Refuse(...).
  if (reason) *reason = std::move(why);
  return false;
}

bool ParseTolerance(std::string_view body, Value& out, std::string* reason) {
  // The nominal runs up to the first '[' or '"', or to the end if there is neither. For
  // 10[-0.05,+0.1]"h7", end is 2 and the nominal is "10".
  const size_t end = std::min(body.find('['), body.find('"'));
  NumberPayload nominal;
  if (!ParseNumberText(body.substr(0, end), nominal))
    return Refuse(reason, "O: the nominal is not a number");
  double lower = 0, upper = 0;
  size_t pos = end;
  if (pos < body.size() && body[pos] == '[') {
    const size_t close = body.find(']', pos);
    const size_t comma = body.find(',', pos);
    NumberPayload a, b;
    // The comma must come before the closing bracket; a missing comma gives npos, which is greater
    // than close.
    if (close == std::string_view::npos || comma > close ||
        !ParseNumberText(body.substr(pos + 1, comma - pos - 1), a) ||
        !ParseNumberText(body.substr(comma + 1, close - comma - 1), b))
      return Refuse(reason, "O: the deviations are written [lower,upper]");
    // The text gives lower before upper, but Value::Tolerance takes upper before lower.
    lower = NumberToReal(a);
    upper = NumberToReal(b);
    pos = close + 1;
  }
  std::string designation;
  if (pos < body.size()) {
    // The designation must be the last thing in the body: Unquote must end exactly at its end.
    if (body[pos] != '"' || Unquote(body, pos, designation) != body.size())
      return Refuse(reason, "O: a quoted designation may follow the deviations, nothing else");
    // At most 10 bytes and no zero byte.
    if (designation.size() > 10 || designation.find('\0') != std::string::npos)
      return Refuse(reason, "O: a designation has at most 10 characters");
  }
  out = Value::Tolerance(nominal, upper, lower, designation);
  return true;
}

bool ParseText(std::string_view token, Value& out, std::string* reason) {
  std::string text;
  // The closing quote must be the token's last character.
  if (Unquote(token, 0, text) != token.size())
    return Refuse(reason, "a text constant is one quoted token");
  // The limit is kMaxValueSize minus 2 bytes of text.
  if (text.size() > kMaxValueSize - 2 || text.find('\0') != std::string::npos)
    return Refuse(reason, "a text constant has at most 254 characters and no zero byte");
  out = Value::Text(text);
  return true;
}

bool ParseWholeValue(std::string_view body, char letter, Value& out, std::string* reason) {
  int64_t n = 0;
  if (letter == 'I') {
    if (!ParseWhole(body, INT32_MIN, INT32_MAX, n))
      return Refuse(reason, "I: an integer of 32 bits expected");
    out = Value::Integer(static_cast<int32_t>(n));
  } else {
    if (!ParseWhole(body, INT64_MIN, INT64_MAX, n))
      return Refuse(reason, "K: an integer of 64 bits expected");
    out = Value::Long(n);
  }
  return true;
}

// ---- Keywords --------------------------------------------------------------

struct Spelling {
  std::vector<std::string> words;
  Op opcode;
};

std::vector<std::string> SplitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  // Runs of blanks separate words, so leading, trailing and repeated blanks give no empty words.
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// Longest spellings first, so that a keyword is never taken for a shorter one.
const std::vector<Spelling>& Spellings() {
  // Built once. A spelling of more words is tried before one of fewer words it starts with, and
  // stable_sort keeps table order among spellings of equal length.
  static const std::vector<Spelling> list = [] {
    std::vector<Spelling> l;
    for (const Keyword& k : KeywordTable()) l.push_back({SplitWords(k.mnemonic), k.opcode});
    std::stable_sort(l.begin(), l.end(), [](const Spelling& a, const Spelling& b) {
      return a.words.size() > b.words.size();
    });
    return l;
  }();
  return list;
}

// Splits a line into tokens; a quoted text (with "" inside) stays one token.
bool Tokenize(std::string_view line, std::vector<std::string>& tokens) {
  tokens.clear();
  size_t i = 0;
  // A blank ends a token only outside quotes. Quotes may start mid-token, as in C:"a b" or
  // O:10"h7", and the quotes stay in the token for Unquote to remove later.
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string token;
    bool quoted = false;
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
      token += line[i];
      if (line[i] != '"') continue;
      // Inside quotes, a doubled quote is kept as both characters and the text stays open.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        token += line[++i];
      } else {
        quoted = !quoted;
      }
    }
    // The line ended inside quotes.
    if (quoted) return false;
    tokens.push_back(std::move(token));
  }
  return true;
}

// Whether a token is written as an operand rather than a keyword.
bool IsOperandToken(const std::string& t) {
  // Tokenize never yields an empty token, so t[0] exists. A one-character token has next '\0', so
  // a bare "+", "-" or "@" counts as a keyword while "-3", "-.5" and "@12" count as operands.
  const char c = t[0];
  const char next = t.size() > 1 ? t[1] : '\0';
  if (c == '#' || c == '$' || c == '"' || c == '.' || IsDigit(c)) return true;
  if (c == '@') return IsDigit(next);
  if (c == '+' || c == '-') return IsDigit(next) || next == '.';
  // A type letter before a colon, as in I:5, marks a typed constant.
  return next == ':' && std::strchr("CIKOR", c) != nullptr;
}

bool ParseCode16(std::string_view body, int64_t& out) {
  // The range is 0 to 65535 and a sign is refused even though ParseWhole allows one. body[0] is
  // read only after ParseWhole succeeds, so body is not empty then.
  return ParseWhole(body, 0, 0xFFFF, out) && body[0] != '+' && body[0] != '-';
}

bool ParseOperand(const std::string& token, const OperandShape& shape, Operand& out,
                  std::string& why) {
  int64_t n = 0;
  // Raw positions take a bare number whose meaning comes from the shape's kind. A Concept kind
  // needs '@', a Code kind takes 32 bits, and any other kind is a 64-bit key.
  if (shape.Raw()) {
    switch (shape.RawKind()) {
      case OperandKind::Concept:
        if (token[0] != '@' || !ParseCode16(std::string_view(token).substr(1), n))
          return Refuse(&why, "'" + token + "': a concept code @0..@65535 expected");
        out = Operand::Concept(static_cast<int>(n));
        return true;
      case OperandKind::Code:
        if (!ParseWhole(token, INT32_MIN, INT32_MAX, n))
          return Refuse(&why, "'" + token + "': a code of 32 bits expected");
        out = Operand::Code(static_cast<int32_t>(n));
        return true;
      default:
        if (!ParseWhole(token, INT64_MIN, INT64_MAX, n))
          return Refuse(&why, "'" + token + "': a key of 64 bits expected");
        out = Operand::Key(n);
        return true;
    }
  }
  // At other positions, '#' is a line's result and '@' a concept's value; any other token is a
  // constant typed by shape.types.
  if (token[0] == '#' || token[0] == '@') {
    if (!ParseCode16(std::string_view(token).substr(1), n))
      return Refuse(&why, "'" + token + "': " + token[0] + "0.." + token[0] + "65535 expected");
    out = token[0] == '#' ? Operand::LineResult(static_cast<int>(n))
                          : Operand::ConceptValue(static_cast<int>(n));
    return true;
  }
  Value v;
  std::string reason;
  if (!ParseConstant(token, shape.types, v, &reason))
    return Refuse(&why, "'" + token + "': " + reason);
  out = Operand::Constant(v);
  return true;
}

std::string OperandText(const Operand& op, const OperandShape& shape) {
  // Mirrors ParseOperand: Concept and ConceptValue are both written with '@', and raw codes and
  // keys are written as bare numbers.
  switch (op.kind) {
    case OperandKind::LineResult:
      return "#" + std::to_string(op.number);
    case OperandKind::ConceptValue:
    case OperandKind::Concept:
      return "@" + std::to_string(op.number);
    case OperandKind::Constant:
      return ConstantText(op.value, shape.types);
    default:
      return std::to_string(op.number);
  }
}

// Reads one instruction line; `why` says what is wrong.
bool ParseInstruction(const std::vector<std::string>& tokens, Instruction& out, std::string& why) {
  // Blank lines never reach here, so tokens is not empty. A leading operand token is operand 1,
  // and the keyword then starts at token 1.
  const size_t at = IsOperandToken(tokens[0]) ? 1 : 0;
  const Spelling* found = nullptr;
  for (const Spelling& s : Spellings()) {
    if (at + s.words.size() > tokens.size()) continue;
    // Spellings are tried longest first, so the first match is the longest keyword written at this
    // point.
    if (std::equal(s.words.begin(), s.words.end(), tokens.begin() + static_cast<ptrdiff_t>(at))) {
      found = &s;
      break;
    }
  }
  if (!found) {
    // The line holds only one operand token.
    if (at == tokens.size()) return Refuse(&why, "a keyword is missing");
    return Refuse(&why, "unknown keyword '" + tokens[at] + "'");
  }
  const Keyword& k = *FindKeyword(found->opcode);
  const size_t after = at + found->words.size();
  // At most one token may follow the keyword; tokens.size() == after + 1 means operand 2 is
  // present.
  if (tokens.size() > after + 1) return Refuse(&why, "unexpected '" + tokens[after + 1] + "'");
  const bool hasFirst = at == 1, hasSecond = after < tokens.size();
  // Each operand must be present exactly when the keyword's shape says so, in both directions.
  if (k.first.Present() != hasFirst)
    return Refuse(&why, k.mnemonic + (hasFirst ? " takes no operand before it"
                                               : " needs an operand before it"));
  if (k.second.Present() != hasSecond)
    return Refuse(&why, k.mnemonic + (hasSecond ? " takes no operand after it"
                                                : " needs an operand after it"));
  // Resets the instruction so that an absent operand keeps its default.
  out = Instruction{};
  out.opcode = k.opcode;
  if (hasFirst && !ParseOperand(tokens[0], k.first, out.first, why)) return false;
  if (hasSecond && !ParseOperand(tokens[after], k.second, out.second, why)) return false;
  return true;
}

}  // namespace

std::string ConstantText(const Value& v, uint8_t types) {
  std::string text;
  // Builds a candidate text from the value's type letter. Any other letter leaves the text empty,
  // which forces hex below.
  switch (v.Letter()) {
    case 'I':
    case 'K': {
      const int64_t n = v.Letter() == 'I' ? v.IntegerPart() : v.LongPart();
      text = std::to_string(n);
      if (PlainIntegerLetter(n, types) != v.Letter())
        text = std::string(1, v.Letter()) + ":" + text;
      break;
    }
    case 'R':
      text = NumberText(v.NumberPart());
      break;
    case 'O': {
      text = "O:" + NumberText(v.NumberPart());
      const uint8_t* b = v.bytes.data();
      // The bracket is written only when any of bytes 8 through 19 is nonzero. The bytes at 14
      // come first and those at 8 second, the order ParseTolerance reads as lower, upper.
      if (std::any_of(b + 8, b + 20, [](uint8_t x) { return x != 0; }))
        text += "[" + DeviationText(b + 14) + "," + DeviationText(b + 8) + "]";
      const std::string designation = v.Designation();
      // A designation that cannot be written is left out; the round-trip check below then decides
      // whether the text stands.
      if (!designation.empty()) text += Writable(designation) ? Quote(designation) : "";
      break;
    }
    case 'C':
      // A text that cannot be written leaves the candidate empty, which forces hex.
      if (Writable(v.TextPart())) text = Quote(v.TextPart());
      break;
  }
  // Whatever does not read back byte for byte is written as bytes.
  Value back;
  // What this returns is the text whose reading SameValue accepts, or else the hex of all
  // ValueLength bytes.
  if (text.empty() || !ParseConstant(text, types, back) || !SameValue(back, v))
    text = "$" + HexText(v.bytes.data(), static_cast<size_t>(ValueLength(v)));
  return text;
}

bool ParseConstant(std::string_view token, uint8_t types, Value& out, std::string* reason) {
  // Forms are tried in order: hex, quoted text, letter prefix, plain integer, then plain number.
  // out is reset first, so a failure leaves a default Value.
  out = Value{};
  if (token.empty()) return Refuse(reason, "a constant is missing");
  if (token[0] == '$') {
    std::vector<uint8_t> bytes;
    Value v;
    // The hex must decode to exactly one value: FromBytes must succeed and its length must equal
    // the byte count, so trailing bytes are refused.
    if (!ParseHex(token.substr(1), bytes) || bytes.empty() ||
        !Value::FromBytes(bytes.data(), bytes.size(), v) ||
        static_cast<size_t>(ValueLength(v)) != bytes.size())
      return Refuse(reason, "$ is followed by the hex bytes of one whole typed value");
    out = v;
    return true;
  }
  if (token[0] == '"') return ParseText(token, out, reason);
  // A letter other than C, I, K, R or O before the colon falls through to the plain forms below.
  if (token.size() >= 2 && token[1] == ':') {
    const std::string_view body = token.substr(2);
    switch (token[0]) {
      case 'C':
        return ParseText(body, out, reason);
      case 'I':
      case 'K':
        return ParseWholeValue(body, token[0], out, reason);
      case 'R': {
        NumberPayload n;
        if (!ParseNumberText(body, n)) return Refuse(reason, "R: a number expected");
        out = Value::Number(n);
        return true;
      }
      case 'O':
        return ParseTolerance(body, out, reason);
    }
  }
  if (LooksWhole(token)) {
    int64_t n = 0;
    if (!ParseWhole(token, INT64_MIN, INT64_MAX, n))
      return Refuse(reason, "an integer beyond 64 bits");
    // A plain integer is typed by PlainIntegerLetter, so 3000000000 becomes K even at an I-only
    // position.
    if (PlainIntegerLetter(n, types) == 'I')
      out = Value::Integer(static_cast<int32_t>(n));
    else
      out = Value::Long(n);
    return true;
  }
  NumberPayload n;
  // Anything else that ParseNumber accepts, such as 2.5 or 3/4, becomes R.
  if (!ParseNumberText(token, n)) return Refuse(reason, "not a constant");
  out = Value::Number(n);
  return true;
}

std::string ProgramToText(std::string_view name, const Program& p) {
  std::string text = "!";
  // Control characters become blanks so the name stays on one line; such a name does not read back
  // unchanged.
  for (char c : name) text += static_cast<unsigned char>(c) < 32 ? ' ' : c;
  text += '\n';
  for (const Instruction& in : p.lines) {
    const Keyword* k = FindKeyword(in.opcode);
    // An instruction whose opcode has no keyword is left out silently.
    if (!k) continue;
    if (in.first.Present()) text += OperandText(in.first, k->first) + " ";
    text += k->mnemonic;
    if (in.second.Present()) text += " " + OperandText(in.second, k->second);
    text += '\n';
  }
  // All tail bytes go on one final line.
  if (!p.tail.empty()) text += TailWord() + " " + HexText(p.tail.data(), p.tail.size()) + "\n";
  return text;
}

bool ParseProgramText(std::string_view text, ProgramSource& out, LanguageError* error) {
  out = ProgramSource{};
  int lineNo = 0;
  // Records the line with column -1 and clears out, so a partial result never escapes a failure.
  auto fail = [&](std::string why) {
    if (error) *error = {lineNo, -1, std::move(why)};
    out = ProgramSource{};
    return false;
  };
  bool named = false, ended = false;
  // Starts at 1 for the marker byte, then adds each instruction's encoded size and the tail
  // length. It is checked after every line, so the error names the line where the limit is
  // crossed.
  size_t size = 1;  // the marker
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    // Accepts CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    // Blank lines and ';' lines are skipped before the name, between instructions and after the
    // tail.
    if (first == line.size() || line[first] == ';') continue;
    if (!named) {
      if (line[first] != '!') return fail("the first line is \"!\" and the program's name");
      // The name is everything after '!', including blanks right after it and at the end.
      out.name = std::string(line.substr(first + 1));
      if (out.name.find('\0') != std::string::npos) return fail("a name holds no zero byte");
      named = true;
      continue;
    }
    // Once a tail is read, any further line that is not skipped fails.
    if (!out.program.tail.empty()) return fail("nothing but comments may follow " + TailWord());
    if (!Tokenize(line, tokens)) return fail("a quote is not closed");
    // Allowed only after some End instruction earlier in the text. The hex may be split over
    // several tokens, which are joined.
    if (tokens[0] == TailWord()) {
      if (!ended) return fail(TailWord() + " may only follow a line with the end opcode 255");
      std::string hex;
      for (size_t i = 1; i < tokens.size(); ++i) hex += tokens[i];
      std::vector<uint8_t> bytes;
      if (!ParseHex(hex, bytes) || bytes.empty())
        return fail(TailWord() + " is followed by bytes in hex");
      Instruction probe;
      // Bytes that decode as an instruction at offset 0 are refused, so instructions are always
      // written as lines.
      if (DecodeInstruction(bytes, 0, probe))
        return fail(TailWord() + ": these bytes begin with an instruction; write it as a line");
      out.program.tail = std::move(bytes);
      size += out.program.tail.size();
    } else {
      Instruction in;
      std::string why;
      if (!ParseInstruction(tokens, in, why)) return fail(why);
      if (in.opcode == Op::End) ended = true;
      size += EncodedSize(in);
      out.program.lines.push_back(in);
      // Runs parallel to program.lines; CompileProgramText uses it to turn an instruction index
      // into a text line.
      out.textLines.push_back(lineNo);
    }
    if (size > static_cast<size_t>(kMaxCodeBytes))
      return fail("the code grows beyond " + std::to_string(kMaxCodeBytes) + " bytes here");
  }
  if (!named) {
    // No line is at fault, so 0 is reported.
    lineNo = 0;
    return fail("the text has no name line (\"!\" and the program's name)");
  }
  return true;
}

bool CompileProgramText(std::string_view text, ProgramKind kind, ProgramSource& out,
                        LanguageError* error) {
  if (!ParseProgramText(text, out, error)) return false;
  LanguageError e;
  if (CheckProgram(out.program, kind, &e)) return true;
  if (e.line > 0) e.line = out.textLines[static_cast<size_t>(e.line) - 1];
  if (error) *error = e;
  out = ProgramSource{};
  return false;
}

}  // namespace sovir
