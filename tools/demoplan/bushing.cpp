// Втулка ДМЗ.741124.002, steel 45, from a round bar Ø50 cut to 44 mm:
// outside Ø48h11, bore Ø32H11 (drilled Ø25, bored), length 40h14, Ra 6.3,
// turned in the chuck from both ends.
#include "tools/demoplan/parts.h"

namespace sovir::demoplan {
namespace {

TransitionDesign Facing(const char* text, Entry length, double d, double l) {
  return {
      .key = 101,
      .text = text,
      .values = {length, R(94, d), R(93, l), R(5007, 2), I(5017, 1), I(5008, 14), R(5009, 12.5)},
      .toolPosition = 2,
      .feedSeries = 931};
}

TransitionDesign Outside(const char* text, double length) {
  const Entry size = O(5001, 48, 0, -0.16, "h11");
  return {.key = 103,
          .text = text,
          .values = {size,
                     {110, size.value},
                     O(5002, length),
                     R(5009, 6.3),
                     R(94, 50),
                     R(93, length),
                     R(5006, 50),
                     R(5007, 1),
                     I(5017, 3),
                     I(5008, 11)},
          .toolPosition = 1,
          .feedSeries = 930};
}

TransitionDesign Chamfer() {
  return {.key = 104,
          .text = "Точить фаску 1х45°",
          .values = {R(5014, 1), R(5015, 45), R(94, 48), R(93, 1), I(5008, 14)},
          .toolPosition = 3,
          .feedSeries = 931,
          .hand = HandRegime{.depth = 1, .passes = 1, .feed = 0.15, .speed = 630}};
}

OperationDesign Cutting() {
  return {8810, 2, "", {{.key = 70, .text = "Отрезать заготовку, выдерживая длину 44"}}};
}

OperationDesign Turning() {
  return {4110,
          3,
          "Эмульсия 5 %",
          {
              {.key = 1, .text = "Установить заготовку в патрон"},
              Facing("Подрезать торец, выдерживая размер 42", O(5002, 42), 50, 25),
              Outside("Точить наружную поверхность окончательно, выдерживая размер 48[-0.16] на "
                      "длину 30",
                      30),
              {.key = 151,
               .text = "Сверлить отверстие диаметром 25 насквозь",
               .values = {O(5005, 25), I(117, 1), R(94, 25), R(93, 42), I(5017, 1), I(5008, 12),
                          R(5009, 12.5)},
               .toolPosition = 4,
               .feedSeries = 930},
              {.key = 107,
               .text = "Расточить отверстие до диаметра 32[+0.16] на глубину 42",
               .values = {O(5005, 32, 0.16, 0, "H11"), O(5004, 42), R(94, 32), R(93, 42),
                          R(5006, 25), R(5007, 3.5), I(5017, 2), I(5008, 11), R(5009, 6.3)},
               .toolPosition = 3,
               .feedSeries = 930},
              Chamfer(),
              TurnOver(kHeldInChuck),
              Facing("Подрезать торец, выдерживая размер 40[-0.62]", O(5002, 40, 0, -0.62, "h14"),
                     50, 9),
              Outside("Точить наружную поверхность окончательно, выдерживая размер 48[-0.16] на "
                      "длину 12",
                      12),
              Chamfer(),
              {.key = 4, .text = "Снять деталь"},
          }};
}

OperationDesign Inspection() {
  return {200,
          4,
          "",
          {
              {.key = 20,
               .text = "Контролировать наружный диаметр 48[-0.16]",
               .values = {O(5001, 48, 0, -0.16, "h11")}},
              {.key = 21,
               .text = "Контролировать диаметр отверстия 32[+0.16]",
               .values = {O(5005, 32, 0.16, 0, "H11")}},
              {.key = 22,
               .text = "Контролировать линейные размеры 40[-0.62]",
               .values = {O(5002, 40, 0, -0.62, "h14")}},
              {.key = 28, .text = "Предъявить деталь ОТК"},
          }};
}

}  // namespace

PartDesign BushingPlan() {
  return {.name = "DMZ741124002",
          .designation = "ДМЗ.741124.002",
          .partName = "Втулка",
          .material = 1013012045,
          .partData = {R(5101, 50), R(5102, 44)},
          .titleData = {R(73, 0.32), R(31, 48), R(33, 40), I(5505, 3), C(2032, "741124")},
          .operations = {Cutting(), Turning(), Inspection()}};
}

}  // namespace sovir::demoplan
