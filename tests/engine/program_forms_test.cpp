// The forms the system shows: the verbal form of a tool condition, the
// administrator's listing, and the TEXTFUN copy in its 20-character columns.
#include "engine/program_forms.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/cp1251.h"

namespace sovir {
namespace {

Instruction Op(uint8_t opcode, Operand a = {}, Operand b = {}) {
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
      {Op(14, C(12), I(10)), "(12) Диаметр БОЛЬШЕ 10"},
      {Op(10, C(12), Operand::Constant(Value::Real(2.5))), "(12) Диаметр РАВНО 2.5"},
      {Op(31, C(13), C(99)), "(13) Длина ВЫЧЕСТЬ (99) "},
      {Op(20), "ИЛИ"},
      {Op(208), "ЛЕВАЯ СКОБКА"},
      {Op(255), "КОНЕЦ ВЫЧИСЛЕНИЙ"},
      {Op(3, {}, Operand::Key(200000123)), "ПЕРЕХОД 200000123"},
      {Op(35, {}, C(12)), "ИЗВЛЕЧЬ КВАДРАТНЫЙ КОРЕНЬ ИЗ (12) Диаметр"},
      {Op(248, {}, C(12)), "ИГНОРИРОВАТЬ (12) Диаметр"},
      {Op(205, {}, I(17)), "ОПТИМИЗАЦИЯ ПО ФОРМУЛЕ 17"},
      {Op(205, {}, C(12)), "ОПТИМИЗАЦИЯ ПО ПОНЯТИЮ (12) Диаметр"},
      {Op(210, Operand::Concept(13), I(4)), "(13) Длина УСТАНОВИТЬ 4"},
      {Op(252, Operand::Concept(13), I(5)), "(13) Длина ВЫЧИСЛИТЬ ЗНАЧКНИЕ ПО ТАБЛИЦЕ 5"},
      {Op(249, Operand::Concept(12), Operand::Concept(13)),
       "(12) Диаметр ЗАМЕНИТЬ ПОНЯТИЕ НА (13) Длина"},
      {Op(250, Operand::Code(17), Operand::Code(18)), "ЗАМЕНИТЬ ФОРМУЛУ 17 НА 18"},
      // Instructions that tool programs do not hold use their keyword.
      {Op(201, {}, Operand::Code(12)), "ОПЕРАЦИЯ 12"},
      {Op(211, Operand::Concept(13), I(7)), "(13) Длина ДОБАВИТЬ ИЗ ТАБЛИЦЫ 7"},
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
                Op(14, C(12), I(10)),
                Op(20),
                Op(35, {}, C(12)),
                Op(10, C(40), I(2)),
                Op(10, C(40), I(3)),
                Op(32, Operand::LineResult(1), I(2)),
                Op(11, C(99), I(1)),
                Op(255),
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
                Op(10, C(12), I(5)),
                Op(20),
                Op(35, {}, C(12)),
                Op(3, {}, Operand::Key(200000123)),
                Op(251, Operand::Concept(7), Operand::Constant(Value::Real(1.5))),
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
