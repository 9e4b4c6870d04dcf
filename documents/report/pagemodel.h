// The page model: what a laid-out document is, independent of any output.
// The layout fills it; the gui layer paints it onto the preview, a printer,
// PDF and PNG, and writes it as a spreadsheet. Standard library only.
//
// Lengths are integers in 0.1 mm from the page's top left corner, y down.
// Font sizes are in 0.1 pt. Texts are CP1251 like every text of the core.
#pragma once

#include <string>
#include <vector>

namespace sovir::report {

enum class Align { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  bool operator==(const Box&) const = default;
};

// One text in one box. The text is drawn on one line at `size`, its glyph
// advances scaled horizontally by `stretch` percent (100 = as designed,
// less = condensed). `vertical` texts run bottom to top, turned a quarter.
struct TextItem {
  Box box;
  std::string text;
  int size = 100;  // 0.1 pt
  bool bold = false;
  bool italic = false;
  int stretch = 100;
  Align align = Align::Left;
  VAlign valign = VAlign::Middle;
  bool vertical = false;
  // The text is wider than its box even condensed and set smaller; the
  // layout reported it and the painter lets it run past the box.
  bool overflow = false;
};

// A straight line; `weight` is the pen width in 0.1 mm.
struct LineItem {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int weight = 3;
};

// A frame drawn round a box, never filled.
struct RectItem {
  Box box;
  int weight = 3;
};

struct Page {
  int width = 2970;
  int height = 2100;
  std::vector<RectItem> rects;
  std::vector<LineItem> lines;
  std::vector<TextItem> texts;
};

// A text the layout had to fit: condensed, set smaller, or still too wide.
struct FitNote {
  enum Kind { Condensed, Smaller, Overflow };
  Kind kind = Condensed;
  int page = 0;       // from 0
  std::string where;  // the field or caption: "А.Код", "header.ObDet"
  std::string text;   // CP1251
};

struct Document {
  std::vector<Page> pages;
  std::vector<FitNote> fitted;
  // The font family every text is set in; the layout measures with its
  // advance widths.
  std::string family = "Liberation Serif";
};

}  // namespace sovir::report
