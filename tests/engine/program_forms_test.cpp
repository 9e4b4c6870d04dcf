// The forms the system shows: the verbal form of a tool condition, the
// administrator's listing, and the TEXTFUN copy in its 20-character columns.
#include "engine/program_forms.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/cp1251.h"

namespace sovir {
namespace {

Instruction Line(Op opcode, Operand a = {}, Operand b = {}) {
  return {opcode, a, b};
}
Operand C(int code) {
  return Operand::ConceptValue(code);
}
Operand I(int32_t v) {
  return Operand::Constant(Value::Integer(v));
}

ConceptLookup Names() {
  ConceptLookup l;
  l.name = [](int code) {
    static const std::map<int, std::string> names = {
        {12, W("Диаметр")}, {13, W("Длина")}, {40, W("Материал")}};
    auto it = names.find(code);
    return it == names.end() ? std::string() : it->second;
  };
  l.valueEntry = [](int code, const Value& v) -> std::optional<std::string> {
    if (code == 40 && v.Letter() == 'I' && v.IntegerPart() == 2) return W("2 | сталь");
    return std::nullopt;
  };
  return l;
}

TEST(ProgramFormsTest, VerbalFormInWords) {
  struct Case {
    Instruction in;
    const char* line;
  } cases[] = {
      {Line(Op::Gt, C(12), I(10)), "(12) Диаметр БОЛЬШЕ 10"},
      {Line(Op::Eq, C(12), Operand::Constant(Value::Real(2.5))), "(12) Диаметр РАВНО 2.5"},
      {Line(Op::Sub, C(13), C(99)), "(13) Длина ВЫЧЕСТЬ (99) "},
      {Line(Op::Or), "ИЛИ"},
      {Line(Op::Open), "ЛЕВАЯ СКОБКА"},
      {Line(Op::End), "КОНЕЦ ВЫЧИСЛЕНИЙ"},
      {Line(Op::Jump, {}, Operand::Key(200000123)), "ПЕРЕХОД 200000123"},
      {Line(Op::Sqrt, {}, C(12)), "ИЗВЛЕЧЬ КВАДРАТНЫЙ КОРЕНЬ ИЗ (12) Диаметр"},
      {Line(Op::Disregard, {}, C(12)), "ИГНОРИРОВАТЬ (12) Диаметр"},
      {Line(Op::Optimize, {}, I(17)), "ОПТИМИЗАЦИЯ ПО ФОРМУЛЕ 17"},
      {Line(Op::Optimize, {}, C(12)), "ОПТИМИЗАЦИЯ ПО ПОНЯТИЮ (12) Диаметр"},
      {Line(Op::Set, Operand::Concept(13), I(4)), "(13) Длина УСТАНОВИТЬ 4"},
      {Line(Op::Table, Operand::Concept(13), I(5)), "(13) Длина ВЫЧИСЛИТЬ ЗНАЧКНИЕ ПО ТАБЛИЦЕ 5"},
      {Line(Op::Replace, Operand::Concept(12), Operand::Concept(13)),
       "(12) Диаметр ЗАМЕНИТЬ ПОНЯТИЕ НА (13) Длина"},
      {Line(Op::ReplaceFormula, Operand::Code(17), Operand::Code(18)), "ЗАМЕНИТЬ ФОРМУЛУ 17 НА 18"},
      // Instructions that tool programs do not hold use their keyword.
      {Line(Op::Operation, {}, Operand::Code(12)), "ОПЕРАЦИЯ 12"},
      {Line(Op::AddFromTable, Operand::Concept(13), I(7)), "(13) Длина ДОБАВИТЬ ИЗ ТАБЛИЦЫ 7"},
  };
  Program p;
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1251ToUtf8(VerbalLine(c.in, Names())), c.line);
    p.lines.push_back(c.in);
  }
  EXPECT_EQ(VerbalLines(p, Names()).size(), p.lines.size());
}

TEST(ProgramFormsTest, ListingNumbersTheLinesInTheAdministratorsWords) {
  Program p{{
                Line(Op::Gt, C(12), I(10)),
                Line(Op::Or),
                Line(Op::Sqrt, {}, C(12)),
                Line(Op::Eq, C(40), I(2)),
                Line(Op::Eq, C(40), I(3)),
                Line(Op::Mul, Operand::LineResult(1), I(2)),
                Line(Op::Ne, C(99), I(1)),
                Line(Op::End),
            },
            {}};
  std::vector<std::string> lines;
  for (const std::string& l : ListingLines(p, Names())) lines.push_back(Cp1251ToUtf8(l));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1.  Диаметр  больше  10",
                       "2.  ИЛИ",
                       "3.  извлечь квадратный корень  Диаметр",
                       "4.  Материал  равно  2 | сталь",  // the value list's entry
                       "5.  Материал  равно  3",
                       "6.  Результат строки  1  умножить  2",
                       "7.  @99  не равно  1",  // a concept without a name
                       "8.  конец вычислений",
                   }));
}

TEST(ProgramFormsTest, TextfunLinesStandInTwentyCharacterColumns) {
  Program p{{
                Line(Op::Eq, C(12), I(5)),
                Line(Op::Or),
                Line(Op::Sqrt, {}, C(12)),
                Line(Op::Jump, {}, Operand::Key(200000123)),
                Line(Op::Formula, Operand::Concept(7), Operand::Constant(Value::Real(1.5))),
            },
            {}};
  const std::string blanks(20, ' ');
  const std::vector<std::string> expected = {
      "@12                 =    | равно        5",
      blanks + "ИЛИ                 ",
      blanks + "SQRT | извлечь квадратный корень@12",
      blanks + "ПЕРЕХОД             200000123",
      "@7                  ФОРМУЛА| вычислить значение по формуле1.5",
  };
  std::string text = W("!Сверло");
  text += '\0';
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Cp1251ToUtf8(TextfunLine(p.lines[i])), expected[i]);
    text += W(expected[i]);
    text += '\0';
  }
  EXPECT_EQ(TextfunText(W("Сверло"), p), text);
  // A name of seven characters and no lines: "!", the name, one zero.
  EXPECT_EQ(TextfunText("Abcdefg", Program{}), std::string("!Abcdefg\0", 9));
}

}  // namespace
}  // namespace sovir
