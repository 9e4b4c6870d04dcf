#include "gui/report_xlsx.h"

#include <xlsxwriter.h>

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "foundation/cp1251.h"
#include "gui/guitext.h"

namespace sovir {

namespace {

// The sheet's column (row) edges: every left and right (top and bottom)
// edge of a text or frame, so each box covers whole cells.
std::vector<int> Edges(const report::Page& page, bool columns) {
  std::set<int> edges{0, columns ? page.width : page.height};
  for (const report::TextItem& t : page.texts) {
    edges.insert(columns ? t.box.x : t.box.y);
    edges.insert(columns ? t.box.Right() : t.box.Bottom());
  }
  for (const report::RectItem& r : page.rects) {
    edges.insert(columns ? r.box.x : r.box.y);
    edges.insert(columns ? r.box.Right() : r.box.Bottom());
  }
  std::vector<int> v;
  for (int e : edges)
    if (e >= 0 && e <= (columns ? page.width : page.height)) v.push_back(e);
  return v;
}

int IndexOf(const std::vector<int>& edges, int at) {
  return static_cast<int>(std::lower_bound(edges.begin(), edges.end(), at) - edges.begin());
}

}  // namespace

bool ExportReportXlsx(const report::Document& doc, const QString& path, QString* error) {
  // Written beside the target and renamed over it: a reader never sees half
  // a workbook.
  const std::string target = PathFromQ(path);
  const std::string part = target + ".part";
  lxw_workbook* book = workbook_new(part.c_str());
  if (!book) {
    if (error) *error = QStringLiteral("cannot create %1").arg(path);
    return false;
  }
  std::map<int, lxw_format*> formats;  // by size, bold and alignment
  auto Format = [&](const report::TextItem& t) {
    int key = t.size * 16 + (t.bold ? 8 : 0) + static_cast<int>(t.align) * 2 + (t.vertical ? 1 : 0);
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(book);
    format_set_font_name(f, doc.family.c_str());
    format_set_font_size(f, t.size / 10.0);
    if (t.bold) format_set_bold(f);
    format_set_align(f, t.align == report::Align::Left     ? LXW_ALIGN_LEFT
                        : t.align == report::Align::Center ? LXW_ALIGN_CENTER
                                                           : LXW_ALIGN_RIGHT);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (t.vertical) format_set_rotation(f, 90);
    formats.emplace(key, f);
    return f;
  };
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    const report::Page& page = doc.pages[p];
    const std::string name = Utf8ToCp1251("Лист ") + std::to_string(p + 1);
    lxw_worksheet* sheet = workbook_add_worksheet(book, Cp1251ToUtf8(name).c_str());
    worksheet_set_paper(sheet, 9);  // A4
    if (page.width > page.height)
      worksheet_set_landscape(sheet);
    else
      worksheet_set_portrait(sheet);
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_margins(sheet, 0, 0, 0, 0);
    const std::vector<int> cols = Edges(page, true), rows = Edges(page, false);
    // Widths in characters of the default font (7 pixels at 96 dpi, plus 5).
    for (size_t c = 0; c + 1 < cols.size(); ++c) {
      double mm = (cols[c + 1] - cols[c]) / 10.0;
      worksheet_set_column(sheet, c, c, std::max(0.1, (mm * 96 / 25.4 - 5) / 7), nullptr);
    }
    for (size_t r = 0; r + 1 < rows.size(); ++r)
      worksheet_set_row(sheet, r, (rows[r + 1] - rows[r]) / 10.0 * 72 / 25.4, nullptr);
    for (const report::TextItem& t : page.texts) {
      int c1 = IndexOf(cols, t.box.x), c2 = IndexOf(cols, t.box.Right()) - 1;
      int r1 = IndexOf(rows, t.box.y), r2 = IndexOf(rows, t.box.Bottom()) - 1;
      if (c2 < c1 || r2 < r1) continue;
      const std::string text = Cp1251ToUtf8(t.text);
      if (c1 == c2 && r1 == r2)
        worksheet_write_string(sheet, r1, c1, text.c_str(), Format(t));
      else
        worksheet_merge_range(sheet, r1, c1, r2, c2, text.c_str(), Format(t));
    }
  }
  lxw_error result = workbook_close(book);
  if (result != LXW_NO_ERROR || std::rename(part.c_str(), target.c_str()) != 0) {
    std::remove(part.c_str());
    if (error) *error = QString::fromUtf8(lxw_strerror(result));
    return false;
  }
  return true;
}

}  // namespace sovir
