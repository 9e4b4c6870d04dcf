// A small form for the report layer's tests: a 100 x 100 mm page, a body of
// six 10 mm rows on the first sheet (numbered from 3) and eight on the
// following ones (from 1), a header with the sheet number and count.
#pragma once

#include <set>
#include <string>

#include "documents/report/formtemplate.h"

namespace sovir::report::testing {

inline const char* kSmallForm = R"({
  "name": "small",
  "page": {"width": 1000, "height": 1000},
  "size": 10,
  "pitch": 100,
  "number": {"field": "NomP", "digits": 2},
  "blocks": {
    "head": {"from": "estimate", "rects": [[0, 0, 1000, 200]],
             "texts": [{"box": [10, 10, 300, 80], "text": "Лист"},
                       {"box": [320, 10, 100, 80], "field": "Sheet"},
                       {"box": [430, 10, 100, 80], "field": "Sheets"},
                       {"box": [540, 10, 450, 80], "field": "Title"}]},
    "tail": {"from": "standard", "lines": [[0, 950, 1000, 950, 5]],
             "texts": [{"box": [10, 960, 500, 30], "field": "Title"}]}
  },
  "sheets": {
    "first": {"blocks": ["head", "tail"],
              "body": {"left": 0, "right": 1000, "top": 300, "bottom": 900, "firstNumber": 3}},
    "next": {"blocks": ["tail"], "body": {"left": 0, "right": 1000, "top": 100, "bottom": 900}}
  },
  "lines": {
    "A": {"from": "estimate", "rules": [100],
          "cells": [{"x": 0, "width": 100, "field": "NomP", "align": "center"},
                    {"x": 100, "width": 900, "field": "Name"}]},
    "sep": {"from": "estimate", "numbered": false, "cells": []},
    "empty": {"from": "estimate",
              "cells": [{"x": 0, "width": 100, "field": "NomP", "align": "center"}]}
  }
})";

inline Supplies SmallSupplies() {
  Supplies s;
  s.variables = {"Title"};
  s.lines["A"] = {"Name"};
  return s;
}

// What the route cards supply: the header variables and the fields of the
// operations, content lines and route-level transitions, by their names.
inline Supplies RouteCardSupplies() {
  Supplies s;
  s.variables = {"ObDet",  "NKomDoc", "FactoryName", "KodFact", "NaimDet", "Razrab", "Prov",
                 "FProv",  "Utv",     "FUtv",        "MExp",    "FMExp",   "NKontr", "FNKontr",
                 "Litera", "MarkaM",  "OsobUsl",     "Kod",     "Ev",      "Md",     "En",
                 "NRash",  "Kim",     "KodZag",      "Razmer",  "KD",      "MZ",     "ModName",
                 "Date",   "RegNMK",  "NN"};
  const std::set<std::string> operation = {"Ceh", "Уч", "Рм", "Опер", "NameOper", "Код", "OD"};
  const std::set<std::string> equipment = {
      "Код_оборудования", "См", "Проф", "Р", "Ут", "Кр", "КОИД", "Ен", "Оп", "Кшт", "Тпз", "Тшт"};
  for (const char* k : {"А", "В"}) s.lines[k] = operation;
  for (const char* k : {"Б", "Г", "Д", "Е"}) s.lines[k] = equipment;
  s.lines["Док"] = {"ObDoc"};
  s.lines["О"] = s.lines["Т"] = {"AB", "PPP"};
  s.lines["@"] = {"PP"};
  return s;
}

// The route cards' supplies with what the other documents' templates take
// (their variables and line kinds), to load every compiled-in template.
inline Supplies AllDocumentsSupplies() {
  Supplies s = RouteCardSupplies();
  for (const char* v : {"Gost", "ObKompl", "GlTehn"}) s.variables.insert(v);
  s.lines["К"] = {"St",    "Ceh", "Уч", "Рм", "Опер", "Pos", "Naim",
                  "Obozn", "OPP", "Ev", "En", "KI",   "NRas"};
  s.lines["Я"] = {"RazP", "ObshP", "TaktP"};
  s.lines["Т"].insert({"Опер", "IO", "SIO"});
  s.lines["ТТ"] = {"TT", "STT"};
  s.lines["Г"].insert({"ObDoc", "KodDoc", "NameDoc"});
  s.lines["Р"] = {"Изм", "Изменен", "Замен", "Новых", "аннулир", "всего", "НомерДок"};
  return s;
}

}  // namespace sovir::report::testing
