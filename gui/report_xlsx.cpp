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
// edge of a text, frame or rule, so each box covers whole cells and each
// rule runs along cell borders.
std::vector<int> Edges(const report::Page& page, bool columns) {
  const int end = columns ? page.width : page.height;
  std::set<int> edges{0, end};
  auto Box = [&](const report::Box& b) {
    edges.insert(columns ? b.x : b.y);
    edges.insert(columns ? b.Right() : b.Bottom());
  };
  for (const report::TextItem& t : page.texts) Box(t.box);
  for (const report::RectItem& r : page.rects) Box(r.box);
  for (const report::LineItem& l : page.lines) {
    edges.insert(columns ? l.x1 : l.y1);
    edges.insert(columns ? l.x2 : l.y2);
  }
  std::vector<int> v;
  for (int e : edges)
    if (e >= 0 && e <= end) v.push_back(e);
  return v;
}

// Borders of the cells: the page's rules and frames, one bit per side.
enum Side : uint8_t { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8, kHeavy = 16 };

class Borders {
 public:
  Borders(const std::vector<int>& cols, const std::vector<int>& rows)
      : cols_(cols), rows_(rows), nc_(cols.size() - 1), nr_(rows.size() - 1), mask_(nc_ * nr_) {}

  void Line(int x1, int y1, int x2, int y2, int weight) {
    const uint8_t heavy = weight > 3 ? kHeavy : 0;
    if (y1 == y2) {
      const size_t r = Index(rows_, y1);
      for (size_t c = Index(cols_, std::min(x1, x2)); c < Index(cols_, std::max(x1, x2)); ++c) {
        if (r < nr_) At(r, c) |= kTop | heavy;
        if (r > 0) At(r - 1, c) |= kBottom | heavy;
      }
    } else if (x1 == x2) {
      const size_t c = Index(cols_, x1);
      for (size_t r = Index(rows_, std::min(y1, y2)); r < Index(rows_, std::max(y1, y2)); ++r) {
        if (c < nc_) At(r, c) |= kLeft | heavy;
        if (c > 0) At(r, c - 1) |= kRight | heavy;
      }
    }
  }
  uint8_t& At(size_t r, size_t c) { return mask_[r * nc_ + c]; }
  size_t Rows() const { return nr_; }
  size_t Cols() const { return nc_; }

 private:
  static size_t Index(const std::vector<int>& edges, int at) {
    return std::lower_bound(edges.begin(), edges.end(), at) - edges.begin();
  }
  const std::vector<int>& cols_;
  const std::vector<int>& rows_;
  size_t nc_, nr_;
  std::vector<uint8_t> mask_;
};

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
  // Formats by text style and borders; a cell without text has style 0.
  std::map<std::pair<int, uint8_t>, lxw_format*> formats;
  auto Format = [&](const report::TextItem* t, uint8_t borders) {
    const int style = t ? t->size * 16 + (t->bold ? 8 : 0) + static_cast<int>(t->align) * 2 +
                              (t->vertical ? 1 : 0)
                        : 0;
    auto it = formats.find({style, borders});
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(book);
    if (t) {
      format_set_font_name(f, doc.family.c_str());
      format_set_font_size(f, t->size / 10.0);
      if (t->bold) format_set_bold(f);
      format_set_align(f, t->align == report::Align::Left     ? LXW_ALIGN_LEFT
                          : t->align == report::Align::Center ? LXW_ALIGN_CENTER
                                                              : LXW_ALIGN_RIGHT);
      format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
      if (t->vertical) format_set_rotation(f, 90);
    }
    const uint8_t pen = borders & kHeavy ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
    if (borders & kTop) format_set_top(f, pen);
    if (borders & kBottom) format_set_bottom(f, pen);
    if (borders & kLeft) format_set_left(f, pen);
    if (borders & kRight) format_set_right(f, pen);
    formats.emplace(std::make_pair(style, borders), f);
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
    Borders borders(cols, rows);
    for (const report::LineItem& l : page.lines) borders.Line(l.x1, l.y1, l.x2, l.y2, l.weight);
    for (const report::RectItem& r : page.rects) {
      const report::Box& b = r.box;
      borders.Line(b.x, b.y, b.Right(), b.y, r.weight);
      borders.Line(b.x, b.Bottom(), b.Right(), b.Bottom(), r.weight);
      borders.Line(b.x, b.y, b.x, b.Bottom(), r.weight);
      borders.Line(b.Right(), b.y, b.Right(), b.Bottom(), r.weight);
    }
    std::vector<bool> written(borders.Rows() * borders.Cols());
    for (const report::TextItem& t : page.texts) {
      int c1 = IndexOf(cols, t.box.x), c2 = IndexOf(cols, t.box.Right()) - 1;
      int r1 = IndexOf(rows, t.box.y), r2 = IndexOf(rows, t.box.Bottom()) - 1;
      if (c2 < c1 || r2 < r1) continue;
      const std::string text = Cp1251ToUtf8(t.text);
      if (c1 == c2 && r1 == r2) {
        worksheet_write_string(sheet, r1, c1, text.c_str(), Format(&t, borders.At(r1, c1)));
      } else {
        worksheet_merge_range(sheet, r1, c1, r2, c2, text.c_str(), Format(&t, borders.At(r1, c1)));
        // A merged area shows the borders of each of its cells.
        for (int r = r1; r <= r2; ++r)
          for (int c = c1; c <= c2; ++c)
            if ((r != r1 || c != c1) && borders.At(r, c))
              worksheet_write_blank(sheet, r, c, Format(&t, borders.At(r, c)));
      }
      for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) written[r * borders.Cols() + c] = true;
    }
    for (size_t r = 0; r < borders.Rows(); ++r)
      for (size_t c = 0; c < borders.Cols(); ++c)
        if (!written[r * borders.Cols() + c] && borders.At(r, c))
          worksheet_write_blank(sheet, r, c, Format(nullptr, borders.At(r, c)));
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
