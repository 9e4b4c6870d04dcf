// Вал ДМЗ.711141.001, steel 45, from a round bar Ø50 cut to 274 mm.
//
// Surfaces from the left end (length 270 h14):
//   А  Ø30k6, 45 long, Ra 0.8 (bearing)       ground
//   Б  Ø45h12, 25 long, Ra 6.3 (collar)        finish turned
//   В  Ø35k6, 80 long, Ra 0.8, key slot 10P9 × 5 × 56
//   Г  Ø30k6, 45 long, Ra 0.8 (bearing)       ground
//   Д  Ø25h9, 75 long, Ra 3.2                  finish turned
// Sizes between the stages follow the demo's allowance tables: finish
// turning before grinding leaves table 2's allowance (0.4 up to Ø30,
// 0.45 above), rough turning table 1's (1.4 up to Ø30, 1.5 above), each
// with its tolerance: А and Г 31.9 → 30.4 → 30k6, В 36.95 → 35.45 → 35k6,
// Б 46.5 → 45, Д 26.4 → 25.
#include "tools/demoplan/parts.h"

namespace sovir::demoplan {
namespace {

// Sizes of the drawing and of the stages.
Entry Journal30(uint16_t code) {
  return O(code, 30, 0.015, 0.002, "k6");
}
Entry Journal35(uint16_t code) {
  return O(code, 35, 0.018, 0.002, "k6");
}

OperationDesign Cutting() {
  return {8810,
          2,
          "",
          {
              {.key = 70, .text = "Отрезать заготовку, выдерживая длину 274"},
              {.key = 41, .text = "Нанести на торец заготовки марку материала краской"},
          }};
}

// Both ends faced to the length and centred, in the chuck.
OperationDesign FacingAndCentring() {
  auto facing = [](const char* text, Entry length) {
    return TransitionDesign{.key = 101,
                            .text = text,
                            .values = {length, R(94, 50), R(93, 25), R(5007, 2), I(5017, 1),
                                       I(5008, 14), R(5009, 12.5)},
                            .toolPosition = 2,
                            .feedSeries = 931};
  };
  const TransitionDesign centring{
      .key = 109,
      .text = "Центровать торец, выдерживая центровое отверстие А3,15 ГОСТ 14034-74",
      .values = {I(117, 2), R(94, 3.15), R(93, 7), I(5008, 14), R(5009, 6.3)},
      .toolPosition = 1,
      .feedSeries = 930,
      .hand = HandRegime{.depth = 1.575, .passes = 1, .feed = 0.05, .speed = 1000}};
  return {4110,
          3,
          "Эмульсия 5 %",
          {
              {.key = 1, .text = "Установить заготовку в патрон"},
              facing("Подрезать торец, выдерживая размер 272", O(5002, 272)),
              centring,
              TurnOver(kHeldInChuck),
              facing("Подрезать торец, выдерживая размер 270[-1.3]", O(5002, 270, 0, -1.3, "h14")),
              centring,
              {.key = 4, .text = "Снять деталь"},
          }};
}

TransitionDesign RoughTurning(const char* text, Entry size, Entry allowance, double before,
                              double after, double length, const char* surface) {
  return {.key = 102,
          .text = text,
          .values = {size,
                     allowance,
                     {110, size.value},
                     O(5002, length),
                     C(2067, surface),
                     R(94, before),
                     R(93, length),
                     R(5006, before),
                     R(5007, (before - after) / 2),
                     I(5017, 1),
                     I(5008, 12),
                     R(5009, 12.5)},
          .toolPosition = 1,
          .feedSeries = 930};
}

// Rough turning of the steps in centres, the left end first.
OperationDesign RoughTurningOperation() {
  const Entry t1Small = O(17, 1.4, 0, -0.21), t1 = O(17, 1.5, 0, -0.25);
  return {
      4110,
      3,
      "Эмульсия 5 %",
      {
          {.key = 2, .text = "Установить заготовку в центрах"},
          RoughTurning("Точить наружную поверхность предварительно, выдерживая размер 46.5[-0.25] "
                       "на длину 70",
                       O(5001, 45, 0, -0.25), t1, 50, 46.5, 70, "Б"),
          RoughTurning("Точить наружную поверхность предварительно, выдерживая размер 31.9[-0.25] "
                       "на длину 45",
                       O(5001, 30.4, 0, -0.084), t1, 46.5, 31.9, 45, "А"),
          TurnOver(kHeldInCentres),
          RoughTurning("Точить наружную поверхность предварительно, выдерживая размер 36.95[-0.25] "
                       "на длину 200",
                       O(5001, 35.45, 0, -0.1), t1, 50, 36.95, 200, "В"),
          RoughTurning("Точить наружную поверхность предварительно, выдерживая размер 31.9[-0.25] "
                       "на длину 120",
                       O(5001, 30.4, 0, -0.084), t1, 36.95, 31.9, 120, "Г"),
          RoughTurning("Точить наружную поверхность предварительно, выдерживая размер 26.4[-0.21] "
                       "на длину 75",
                       O(5001, 25, 0, -0.052), t1Small, 31.9, 26.4, 75, "Д"),
          {.key = 4, .text = "Снять деталь"},
      }};
}

TransitionDesign FinishTurning(const char* text, Entry size, double before, double length,
                               double roughness, int grade, const char* surface) {
  const double after = NumberToReal(size.value.NumberPart());
  return {.key = 103,
          .text = text,
          .values = {size,
                     {110, size.value},
                     O(5002, length),
                     R(5009, roughness),
                     C(2067, surface),
                     R(94, before),
                     R(93, length),
                     R(5006, before),
                     R(5007, (before - after) / 2),
                     I(5017, 3),
                     I(5008, grade)},
          .toolPosition = 2,
          .feedSeries = 930};
}

TransitionDesign BeforeGrinding(const char* text, Entry size, Entry allowance, double before,
                                double after, double length, const char* surface) {
  return {
      .key = 117,
      .text = text,
      .values = {size,
                 allowance,
                 {110, size.value},
                 O(5002, length),
                 C(2067, surface),
                 R(94, before),
                 R(93, length),
                 R(5006, before),
                 R(5007, (before - after) / 2),
                 I(5017, 2),
                 I(5008, 10),
                 R(5009, 3.2)},
      .toolPosition = 2,
      .feedSeries = 930,
      .hand = HandRegime{.depth = (before - after) / 2, .passes = 1, .feed = 0.2, .speed = 800}};
}

TransitionDesign Chamfer(const char* text, double size, double diameter) {
  return {.key = 104,
          .text = text,
          .values = {R(5014, size), R(5015, 45), R(94, diameter), R(93, size), I(5008, 14)},
          .toolPosition = 3,
          .feedSeries = 931,
          .hand = HandRegime{.depth = size, .passes = 1, .feed = 0.15, .speed = 630}};
}

// Finish turning in centres: the collar and its chamfer in one pass of the
// cutter (a sub-operation), the journals before grinding, the turned end.
OperationDesign FinishTurningOperation() {
  const Entry t2 = O(17, 0.4, 0, -0.084), t2Large = O(17, 0.45, 0, -0.1);
  return {
      4110,
      4,
      "Эмульсия 5 %",
      {
          {.key = 2, .text = "Установить заготовку в центрах"},
          {.key = kSubOperationBegin},
          FinishTurning("Точить наружную поверхность окончательно, выдерживая размер 45[-0.25] "
                        "на длину 25",
                        O(5001, 45, 0, -0.25, "h12"), 46.5, 25, 6.3, 12, "Б"),
          Chamfer("Точить фаску 1.6х45°", 1.6, 45),
          {.key = kSubOperationEnd},
          BeforeGrinding("Точить поверхность А под шлифование, выдерживая размер 30.4[-0.084] на "
                         "длину 45",
                         Journal30(5001), t2, 31.9, 30.4, 45, "А"),
          TurnOver(kHeldInCentres),
          BeforeGrinding("Точить поверхность В под шлифование, выдерживая размер 35.45[-0.1] на "
                         "длину 80",
                         Journal35(5001), t2Large, 36.95, 35.45, 80, "В"),
          BeforeGrinding("Точить поверхность Г под шлифование, выдерживая размер 30.4[-0.084] на "
                         "длину 45",
                         Journal30(5001), t2, 31.9, 30.4, 45, "Г"),
          FinishTurning("Точить наружную поверхность окончательно, выдерживая размер 25[-0.052] "
                        "на длину 75",
                        O(5001, 25, 0, -0.052, "h9"), 26.4, 75, 3.2, 9, "Д"),
          Chamfer("Точить фаску 1х45°", 1, 25),
          {.key = 4, .text = "Снять деталь"},
      }};
}

OperationDesign KeySlot() {
  return {4260,
          4,
          "Эмульсия 5 %",
          {
              {.key = 6, .text = "Установить заготовку в машинные тиски"},
              {.key = 202,
               .text = "Фрезеровать шпоночный паз, выдерживая ширину 10[-0.051-0.015], глубину "
                       "5[+0.2] и длину 56[+0.74]",
               .values = {O(5003, 10, -0.015, -0.051, "P9"), O(5004, 5, 0.2, 0),
                          O(5002, 56, 0.74, 0, "H14"), C(2067, "В"), R(94, 10), R(93, 46),
                          I(5017, 2), I(5008, 9), R(5009, 3.2)},
               .toolPosition = 1,
               .feedSeries = 933},
              {.key = 4, .text = "Снять деталь"},
          }};
}

TransitionDesign Grinding(const char* text, Entry size, double before, double length,
                          const char* surface) {
  const double after = NumberToReal(size.value.NumberPart());
  return {.key = 252,
          .text = text,
          .values = {size,
                     {110, size.value},
                     O(5002, length),
                     R(5009, 0.8),
                     C(2067, surface),
                     R(94, before),
                     R(93, length),
                     R(5006, before),
                     R(5007, (before - after) / 2),
                     I(5017, 4),
                     I(5008, 6)},
          .toolPosition = 1};
}

OperationDesign GrindingOperation() {
  return {4131,
          5,
          "Эмульсия 3 %",
          {
              {.key = 2, .text = "Установить заготовку в центрах"},
              Grinding("Шлифовать наружную поверхность окончательно, выдерживая размер "
                       "30[+0.002+0.015] на длину 45",
                       Journal30(5001), 30.4, 45, "А"),
              TurnOver(kHeldInCentres),
              Grinding("Шлифовать наружную поверхность окончательно, выдерживая размер "
                       "35[+0.002+0.018] на длину 80",
                       Journal35(5001), 35.45, 80, "В"),
              Grinding("Шлифовать наружную поверхность окончательно, выдерживая размер "
                       "30[+0.002+0.015] на длину 45",
                       Journal30(5001), 30.4, 45, "Г"),
              {.key = 4, .text = "Снять деталь"},
          }};
}

OperationDesign Deburring() {
  return {108,
          2,
          "",
          {
              {.key = 60, .text = "Притупить острые кромки"},
              {.key = 61, .text = "Зачистить заусенцы по контуру детали"},
          }};
}

OperationDesign Washing() {
  return {125,
          2,
          "",
          {
              {.key = 30, .text = "Промыть деталь в моечной машине", .values = {I(117, 1)}},
              {.key = 31, .text = "Обдуть деталь сжатым воздухом"},
          }};
}

OperationDesign Inspection() {
  return {200,
          4,
          "",
          {
              {.key = 20,
               .text = "Контролировать наружный диаметр 30[+0.002+0.015]",
               .values = {Journal30(5001), C(2067, "А")}},
              {.key = 20,
               .text = "Контролировать наружный диаметр 35[+0.002+0.018]",
               .values = {Journal35(5001), C(2067, "В")}},
              {.key = 22,
               .text = "Контролировать линейные размеры 270[-1.3]",
               .values = {O(5002, 270, 0, -1.3, "h14")}},
              {.key = 27,
               .text = "Контролировать радиальное биение поверхности В относительно оси центров",
               .values = {C(2067, "В")}},
              {.key = 24,
               .text = "Контролировать шероховатость поверхности Ra 0.8 по образцам шероховатости",
               .values = {R(5009, 0.8)}},
              {.key = 29, .text = "Нанести клеймо ОТК"},
          }};
}

}  // namespace

PartDesign ShaftPlan() {
  return {.name = "DMZ711141001",
          .designation = "ДМЗ.711141.001",
          .partName = "Вал",
          .material = 1013012045,
          .partData = {R(5101, 50), R(5102, 274)},
          .titleData = {R(73, 1.68), R(31, 45), R(33, 270), I(5505, 3), C(2032, "711141")},
          .operations = {Cutting(), FacingAndCentring(), RoughTurningOperation(),
                         FinishTurningOperation(), KeySlot(), GrindingOperation(), Deburring(),
                         Washing(), Inspection()}};
}

}  // namespace sovir::demoplan
