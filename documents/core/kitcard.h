// The lines of the kit card ("Комплектовочная карта"): one line per
// component or material entry of the plan (the kit entries under the
// transitions), in route order, with the place of its operation. Texts are
// CP1251, each cut to its field's width.
#pragma once

#include <vector>

#include "documents/core/headervalues.h"
#include "documents/core/planimage.h"
#include "documents/core/routecard.h"

namespace sovir::documents {

struct KitLine {
  // St, Ceh, Уч, Рм, Опер, Pos, Naim, Obozn, OPP, Ev, En, KI, NRas, RazP,
  // ObshP, TaktP.
  Variables fields;
  // RazP, ObshP and TaktP all have values: they are printed on a line "Я"
  // of their own after the entry's line.
  bool extraLine = false;
};

// The widths of the fields, in characters.
struct KitField {
  const char* name;
  size_t width;
};
extern const std::vector<KitField> kKitFields;

// `ops` are the plan's operations (ReadRouteOperations), in the same order.
std::vector<KitLine> KitLines(const PlanImage& plan, const std::vector<RouteOperation>& ops);

}  // namespace sovir::documents
