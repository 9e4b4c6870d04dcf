#include "documents/report/layout.h"

#include <algorithm>

#include "documents/report/textfit.h"

namespace sovir::report {

namespace {

TextItem SetText(const FormText& def, const Box& box, std::string text, int defaultSize, int page,
                 const std::string& where, std::vector<FitNote>& notes) {
  TextItem t;
  t.box = box;
  t.size = def.size ? def.size : defaultSize;
  t.bold = def.bold;
  t.italic = def.italic;
  t.align = def.align;
  t.valign = def.valign;
  t.vertical = def.vertical;
  // A vertical text runs along the box's height.
  Fitted f = FitText(text, t.size, t.bold, def.vertical ? box.height : box.width, def.fit);
  t.size = f.size;
  t.stretch = f.stretch;
  t.overflow = f.overflow;
  FitNote::Kind kind = f.overflow  ? FitNote::Overflow
                       : f.smaller ? FitNote::Smaller
                                   : FitNote::Condensed;
  if (f.condensed || f.smaller || f.overflow) notes.push_back({kind, page, where, text});
  t.text = std::move(text);
  return t;
}

std::string Padded(int number, int digits) {
  std::string s = std::to_string(number);
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

}  // namespace

Layout::Layout(const FormTemplate& form, Values variables)
    : form_(form), variables_(std::move(variables)) {}

void Layout::OpenSheet(bool first) {
  Sheet s;
  s.first = first;
  const Body& body = (first ? form_.first : form_.next).body;
  s.page.width = form_.pageWidth;
  s.page.height = form_.pageHeight;
  s.cursor = body.top;
  s.number = body.firstNumber;
  s.variables = variables_;
  if (!first)
    for (const auto& [name, value] : nextValues_) s.variables[name] = value;
  if (body.rowLines)
    for (int y = body.top + form_.pitch; y < body.bottom; y += form_.pitch)
      s.page.lines.push_back({body.left, y, body.right, y, 2});
  sheets_.push_back(std::move(s));
  open_ = true;
  nextIsFirst_ = false;
}

void Layout::CloseSheet() {
  open_ = false;
}

const Body& Layout::CurrentBody() const {
  bool first = open_ ? sheets_.back().first : nextIsFirst_;
  return (first ? form_.first : form_.next).body;
}

int Layout::LineHeight(const LineKind& kind) const {
  return kind.height ? kind.height : form_.pitch;
}

bool Layout::Fits(int height) const {
  return open_ && sheets_.back().cursor + height <= CurrentBody().bottom;
}

int Layout::FreeSpace() const {
  const Body& body = CurrentBody();
  return open_ ? body.bottom - sheets_.back().cursor : body.bottom - body.top;
}

int Layout::NextNumber() const {
  return open_ ? sheets_.back().number : CurrentBody().firstNumber;
}

void Layout::Place(const LineKind& kind, const Line& line) {
  Sheet& s = sheets_.back();
  const int h = LineHeight(kind);
  const int page = static_cast<int>(sheets_.size()) - 1;
  std::string number;
  if (kind.numbered && !form_.numberField.empty()) number = Padded(s.number, form_.numberDigits);
  if (kind.numbered) ++s.number;
  for (const FormText& cell : kind.cells) {
    std::string text = cell.text;
    if (!cell.field.empty()) {
      if (kind.numbered && cell.field == form_.numberField) {
        text = number;
      } else {
        auto it = line.values.find(cell.field);
        text = it == line.values.end() ? std::string() : it->second;
      }
    }
    if (text.empty()) continue;
    std::string where = kind.name + "." + (cell.field.empty() ? std::string("text") : cell.field);
    s.page.texts.push_back(SetText(cell, {cell.box.x, s.cursor, cell.box.width, h}, std::move(text),
                                   form_.size, page, where, fitted_));
  }
  for (int x : kind.rules) s.page.lines.push_back({x, s.cursor, x, s.cursor + h, 3});
  s.cursor += h;
}

int Layout::AddBand(const Band& band) {
  std::vector<const LineKind*> kinds;
  int height = 0;
  for (const Line& line : band) {
    auto it = form_.lines.find(line.kind);
    if (it == form_.lines.end()) return kLayoutUnknownKind;
    kinds.push_back(&it->second);
    height += LineHeight(it->second);
  }
  if (band.empty()) return kLayoutOk;
  if (!open_) OpenSheet(nextIsFirst_);
  // A band that does not fit goes whole onto the next sheet, unless the
  // sheet is still empty: then it cannot fit anywhere and is split.
  if (!Fits(height) && sheets_.back().cursor > CurrentBody().top) OpenSheet(false);
  int result = Fits(height) ? kLayoutOk : kLayoutBandTooTall;
  for (size_t i = 0; i < band.size(); ++i) {
    if (!Fits(LineHeight(*kinds[i]))) OpenSheet(false);
    Place(*kinds[i], band[i]);
  }
  return result;
}

int Layout::AddSeparator(std::string_view kind) {
  auto it = form_.lines.find(std::string(kind));
  if (it == form_.lines.end()) return kLayoutUnknownKind;
  if (open_ && sheets_.back().cursor > CurrentBody().top && Fits(LineHeight(it->second)))
    Place(it->second, Line{it->first, {}});
  return kLayoutOk;
}

int Layout::FillSheet(std::string_view kind, std::string_view separator) {
  auto it = form_.lines.find(std::string(kind));
  if (it == form_.lines.end()) return kLayoutUnknownKind;
  const LineKind* sep = nullptr;
  if (!separator.empty()) {
    auto s = form_.lines.find(std::string(separator));
    if (s == form_.lines.end()) return kLayoutUnknownKind;
    sep = &s->second;
  }
  if (!open_) OpenSheet(nextIsFirst_);
  const int unit = LineHeight(it->second) + (sep ? LineHeight(*sep) : 0);
  const int count = FreeSpace() / unit;  // rounded down: filler never starts a sheet
  for (int i = 0; i < count; ++i) {
    Place(it->second, Line{it->first, {}});
    if (sep) Place(*sep, Line{sep->name, {}});
  }
  return kLayoutOk;
}

void Layout::StartGroup(Values variables) {
  CloseSheet();
  variables_ = std::move(variables);
  nextIsFirst_ = true;
}

Document Layout::Finish() {
  if (sheets_.empty()) OpenSheet(true);
  Document doc;
  const std::string total = std::to_string(sheets_.size());
  std::vector<FitNote> notes = std::move(fitted_);
  for (size_t i = 0; i < sheets_.size(); ++i) {
    Sheet& s = sheets_[i];
    s.variables["Sheet"] = std::to_string(i + 1);
    s.variables["Sheets"] = total;
    const SheetVariant& variant = s.first ? form_.first : form_.next;
    Page page = std::move(s.page);
    for (const std::string& name : variant.blocks) {
      const Block& block = form_.blocks.at(name);
      page.rects.insert(page.rects.end(), block.rects.begin(), block.rects.end());
      page.lines.insert(page.lines.end(), block.lines.begin(), block.lines.end());
      for (const FormText& def : block.texts) {
        std::string text = def.text;
        if (!def.field.empty()) {
          auto it = s.variables.find(def.field);
          text = it == s.variables.end() ? std::string() : it->second;
        }
        if (text.empty()) continue;
        std::string where = name + "." + (def.field.empty() ? std::string("text") : def.field);
        page.texts.push_back(
            SetText(def, def.box, std::move(text), form_.size, static_cast<int>(i), where, notes));
      }
    }
    doc.pages.push_back(std::move(page));
  }
  std::stable_sort(notes.begin(), notes.end(),
                   [](const FitNote& a, const FitNote& b) { return a.page < b.page; });
  doc.fitted = std::move(notes);
  sheets_.clear();
  open_ = false;
  return doc;
}

}  // namespace sovir::report
