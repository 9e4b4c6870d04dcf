#include "documents/report/pagedump.h"

#include "foundation/cp1251.h"

namespace sovir::report {

namespace {

const char* AlignName(Align a) {
  return a == Align::Left ? "left" : a == Align::Center ? "center" : "right";
}

const char* VAlignName(VAlign a) {
  return a == VAlign::Top ? "top" : a == VAlign::Middle ? "middle" : "bottom";
}

std::string BoxText(const report::Box& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
         std::to_string(b.height);
}

}  // namespace

std::string DumpDocument(const Document& doc) {
  std::string out;
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    const Page& page = doc.pages[p];
    out += "page " + std::to_string(p + 1) + " " + std::to_string(page.width) + "x" +
           std::to_string(page.height) + "\n";
    for (const RectItem& r : page.rects)
      out += "rect " + BoxText(r.box) + " w" + std::to_string(r.weight) + "\n";
    for (const LineItem& l : page.lines)
      out += "line " + std::to_string(l.x1) + "," + std::to_string(l.y1) + "-" +
             std::to_string(l.x2) + "," + std::to_string(l.y2) + " w" + std::to_string(l.weight) +
             "\n";
    for (const TextItem& t : page.texts) {
      out += "text " + BoxText(t.box) + " s" + std::to_string(t.size) + " x" +
             std::to_string(t.stretch) + " " + AlignName(t.align) + " " + VAlignName(t.valign) +
             " \"" + Cp1251ToUtf8(t.text) + "\"";
      if (t.bold) out += " bold";
      if (t.italic) out += " italic";
      if (t.vertical) out += " vertical";
      if (t.overflow) out += " overflow";
      out += "\n";
    }
  }
  static const char* const kKinds[] = {"condensed", "smaller", "overflow"};
  for (const FitNote& n : doc.fitted)
    out += "fit " + std::to_string(n.page + 1) + " " + kKinds[n.kind] + " " + n.where + " \"" +
           Cp1251ToUtf8(n.text) + "\"\n";
  return out;
}

}  // namespace sovir::report
