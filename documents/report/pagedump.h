// A text form of the page model, one item per line, for golden tests and
// for looking at a layout without painting it. Texts are written in UTF-8.
//
//   page 1 2970x2100
//   rect 200,50 2720x2000 w5
//   line 200,100-2920,100 w3
//   text 360,770 1000x85 s100 x85 left middle "4110 Токарная" [bold] [vertical] [overflow]
//   fit 1 condensed А.Код "..."
#pragma once

#include <string>

#include "documents/report/pagemodel.h"

namespace sovir::report {

std::string DumpDocument(const Document& doc);

}  // namespace sovir::report
