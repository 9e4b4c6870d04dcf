// The spreadsheet export of a page model: each page a worksheet laid out as
// on paper (column and row edges at the boxes' edges, a text in the merged
// cells its box covers, frames as cell borders), A4 landscape, no grid
// lines, every cell text. Written through a temporary file and a rename.
#pragma once

#include <QString>

#include "documents/report/pagemodel.h"

namespace sovir {

bool ExportReportXlsx(const report::Document& doc, const QString& path, QString* error = nullptr);

}  // namespace sovir
