// Painting the report layer's page model: onto any QPainter (the preview,
// a printer, a PDF writer, an image), and the file exports built on it.
// Every text is set in the document's family (Liberation Serif) at the
// size and horizontal stretch the layout chose, so what is painted matches
// what was measured.
#pragma once

#include <QString>

#include "documents/report/pagemodel.h"

class QPainter;
class QPrinter;

namespace sovir {

// Paints one page with its top left corner at the painter's origin, with
// `dotsPerMm` device pixels per millimetre.
void PaintReportPage(QPainter& painter, const report::Page& page, const std::string& family,
                     double dotsPerMm);

// PDF: one A4 (or the pages' own size) page per page, fonts embedded.
// Written to a temporary file beside `path` and renamed over it. False with
// `error` set when it cannot be written.
bool ExportReportPdf(const report::Document& doc, const QString& path, QString* error = nullptr);

// PNG of one page (from 0) at `dpi`.
bool ExportReportPng(const report::Document& doc, int page, int dpi, const QString& path,
                     QString* error = nullptr);

// Prints pages `from`..`to` (from 1, inclusive) on a printer already set up.
bool PrintReport(const report::Document& doc, QPrinter& printer, int from, int to);

}  // namespace sovir
