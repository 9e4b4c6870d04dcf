#include "documents/report/formtemplate.h"

#include <cmath>
#include <initializer_list>

#include "foundation/cp1251.h"
#include "foundation/json.h"

namespace sovir::report {

namespace {

// The reader keeps the first refusal and the path of the member it was
// reading, so a template author sees "lines.А.cells[2].width: ...".
class Reader {
 public:
  int error = kTemplateOk;
  std::string detail;

  bool Fail(int code, const std::string& where, const std::string& why) {
    if (error == kTemplateOk) {
      error = code;
      detail = where + ": " + why;
    }
    return false;
  }
  bool ok() const { return error == kTemplateOk; }

  // Only the members listed may appear: a misspelt one is a mistake, not a
  // default.
  bool Members(const Json& o, const std::string& where, std::initializer_list<const char*> known) {
    if (!o.IsObject()) return Fail(kTemplateSyntax, where, "an object expected");
    for (const auto& [name, value] : o.Members()) {
      bool found = false;
      for (const char* k : known) found = found || name == k;
      if (!found) return Fail(kTemplateSyntax, where, "unknown member \"" + name + "\"");
    }
    return true;
  }

  bool Int(const Json& o, const char* name, const std::string& where, int& out, bool required) {
    const Json* v = o.Find(name);
    if (!v)
      return required ? Fail(kTemplateSyntax, where, std::string("\"") + name + "\" missing")
                      : true;
    if (!v->IsInt() || v->AsInt() < -100000 || v->AsInt() > 100000)
      return Fail(kTemplateSyntax, where + "." + name, "an integer expected");
    out = static_cast<int>(v->AsInt());
    return true;
  }

  bool Bool(const Json& o, const char* name, const std::string& where, bool& out) {
    const Json* v = o.Find(name);
    if (!v) return true;
    if (!v->IsBool()) return Fail(kTemplateSyntax, where + "." + name, "true or false expected");
    out = v->AsBool();
    return true;
  }

  bool String(const Json& o, const char* name, const std::string& where, std::string& out) {
    const Json* v = o.Find(name);
    if (!v) return true;
    if (!v->IsString()) return Fail(kTemplateSyntax, where + "." + name, "a string expected");
    out = v->AsString();
    return true;
  }

  // Points, with tenths: 10 or 9.5.
  bool Size(const Json& o, const char* name, const std::string& where, int& out) {
    const Json* v = o.Find(name);
    if (!v) return true;
    if (!v->IsNumber() || v->AsDouble() < 4 || v->AsDouble() > 72)
      return Fail(kTemplateSyntax, where + "." + name, "a size of 4 to 72 points expected");
    out = static_cast<int>(std::lround(v->AsDouble() * 10));
    return true;
  }

  bool Ints(const Json& v, const std::string& where, std::vector<int>& out, size_t min,
            size_t max) {
    if (!v.IsArray() || v.Items().size() < min || v.Items().size() > max)
      return Fail(kTemplateSyntax, where,
                  "an array of " + std::to_string(min) + ".." + std::to_string(max) + " integers");
    out.clear();
    for (const Json& i : v.Items()) {
      if (!i.IsInt() || i.AsInt() < -100000 || i.AsInt() > 100000)
        return Fail(kTemplateSyntax, where, "an integer expected");
      out.push_back(static_cast<int>(i.AsInt()));
    }
    return true;
  }

  bool From(const Json& o, const std::string& where, bool& fromStandard) {
    std::string from;
    if (!String(o, "from", where, from)) return false;
    if (from != "standard" && from != "estimate")
      return Fail(kTemplateSyntax, where + ".from", "\"standard\" or \"estimate\" expected");
    fromStandard = from == "standard";
    return true;
  }

  // A text's look and content; `cell` texts have x and width instead of a box.
  bool Text(const Json& o, const std::string& where, bool cell, FormText& t) {
    if (cell) {
      if (!Members(
              o, where,
              {"x", "width", "text", "field", "size", "bold", "italic", "align", "valign", "fit"}))
        return false;
      if (!Int(o, "x", where, t.box.x, true) || !Int(o, "width", where, t.box.width, true))
        return false;
    } else {
      if (!Members(o, where,
                   {"box", "text", "field", "size", "bold", "italic", "align", "valign", "fit",
                    "vertical"}))
        return false;
      const Json* box = o.Find("box");
      std::vector<int> b;
      if (!box) return Fail(kTemplateSyntax, where, "\"box\" missing");
      if (!Ints(*box, where + ".box", b, 4, 4)) return false;
      t.box = {b[0], b[1], b[2], b[3]};
      if (!Bool(o, "vertical", where, t.vertical)) return false;
    }
    std::string text, align = "left", valign = "middle", fit = "shrink";
    if (!String(o, "text", where, text) || !String(o, "field", where, t.field) ||
        !Size(o, "size", where, t.size) || !Bool(o, "bold", where, t.bold) ||
        !Bool(o, "italic", where, t.italic) || !String(o, "align", where, align) ||
        !String(o, "valign", where, valign) || !String(o, "fit", where, fit))
      return false;
    if (text.empty() == t.field.empty())
      return Fail(kTemplateSyntax, where, "either \"text\" or \"field\" expected");
    bool lossless = true;
    t.text = Utf8ToCp1251(text, &lossless);
    if (!lossless) return Fail(kTemplateSyntax, where + ".text", "a character CP1251 lacks");
    if (align == "left")
      t.align = Align::Left;
    else if (align == "center")
      t.align = Align::Center;
    else if (align == "right")
      t.align = Align::Right;
    else
      return Fail(kTemplateSyntax, where + ".align", "left, center or right expected");
    if (valign == "top")
      t.valign = VAlign::Top;
    else if (valign == "middle")
      t.valign = VAlign::Middle;
    else if (valign == "bottom")
      t.valign = VAlign::Bottom;
    else
      return Fail(kTemplateSyntax, where + ".valign", "top, middle or bottom expected");
    if (fit == "shrink")
      t.fit = Fit::Shrink;
    else if (fit == "condense")
      t.fit = Fit::Condense;
    else if (fit == "exact")
      t.fit = Fit::Exact;
    else
      return Fail(kTemplateSyntax, where + ".fit", "shrink, condense or exact expected");
    if (t.box.width <= 0 || (!cell && t.box.height <= 0))
      return Fail(kTemplateSyntax, where, "an empty box");
    return true;
  }

  bool ReadBlock(const Json& o, const std::string& where, Block& b) {
    if (!Members(o, where, {"from", "rects", "lines", "texts"}) || !From(o, where, b.fromStandard))
      return false;
    if (const Json* rects = o.Find("rects")) {
      if (!rects->IsArray()) return Fail(kTemplateSyntax, where + ".rects", "an array expected");
      std::vector<int> r;
      for (size_t i = 0; i < rects->Items().size(); ++i) {
        if (!Ints(rects->Items()[i], where + ".rects[" + std::to_string(i) + "]", r, 4, 5))
          return false;
        b.rects.push_back({{r[0], r[1], r[2], r[3]}, r.size() > 4 ? r[4] : 3});
      }
    }
    if (const Json* lines = o.Find("lines")) {
      if (!lines->IsArray()) return Fail(kTemplateSyntax, where + ".lines", "an array expected");
      std::vector<int> l;
      for (size_t i = 0; i < lines->Items().size(); ++i) {
        if (!Ints(lines->Items()[i], where + ".lines[" + std::to_string(i) + "]", l, 4, 5))
          return false;
        b.lines.push_back({l[0], l[1], l[2], l[3], l.size() > 4 ? l[4] : 3});
      }
    }
    if (const Json* texts = o.Find("texts")) {
      if (!texts->IsArray()) return Fail(kTemplateSyntax, where + ".texts", "an array expected");
      for (size_t i = 0; i < texts->Items().size(); ++i) {
        FormText t;
        if (!Text(texts->Items()[i], where + ".texts[" + std::to_string(i) + "]", false, t))
          return false;
        b.texts.push_back(std::move(t));
      }
    }
    return true;
  }

  bool ReadKind(const Json& o, const std::string& where, LineKind& k) {
    if (!Members(o, where, {"from", "numbered", "height", "cells", "rules"}) ||
        !From(o, where, k.fromStandard) || !Bool(o, "numbered", where, k.numbered) ||
        !Int(o, "height", where, k.height, false))
      return false;
    if (k.height < 0) return Fail(kTemplateSyntax, where + ".height", "a height of 0 or more");
    if (const Json* rules = o.Find("rules"))
      if (!Ints(*rules, where + ".rules", k.rules, 0, 100)) return false;
    const Json* cells = o.Find("cells");
    if (!cells || !cells->IsArray())
      return Fail(kTemplateSyntax, where, "\"cells\" (an array) missing");
    for (size_t i = 0; i < cells->Items().size(); ++i) {
      FormText t;
      if (!Text(cells->Items()[i], where + ".cells[" + std::to_string(i) + "]", true, t))
        return false;
      k.cells.push_back(std::move(t));
    }
    return true;
  }

  bool ReadSheet(const Json& o, const std::string& where, SheetVariant& s) {
    if (!Members(o, where, {"blocks", "body"})) return false;
    const Json* blocks = o.Find("blocks");
    if (blocks) {
      if (!blocks->IsArray()) return Fail(kTemplateSyntax, where + ".blocks", "an array expected");
      for (const Json& b : blocks->Items()) {
        if (!b.IsString()) return Fail(kTemplateSyntax, where + ".blocks", "block names expected");
        s.blocks.push_back(b.AsString());
      }
    }
    const Json* body = o.Find("body");
    std::string w = where + ".body";
    if (!body) return Fail(kTemplateSyntax, where, "\"body\" missing");
    return Members(*body, w, {"left", "right", "top", "bottom", "firstNumber", "rowLines"}) &&
           Int(*body, "left", w, s.body.left, true) && Int(*body, "right", w, s.body.right, true) &&
           Int(*body, "top", w, s.body.top, true) && Int(*body, "bottom", w, s.body.bottom, true) &&
           Int(*body, "firstNumber", w, s.body.firstNumber, false) &&
           Bool(*body, "rowLines", w, s.body.rowLines);
  }
};

bool Inside(const Box& b, const Box& area) {
  return b.x >= area.x && b.y >= area.y && b.width >= 0 && b.height >= 0 &&
         b.Right() <= area.Right() && b.Bottom() <= area.Bottom();
}

bool Overlap(const Box& a, const Box& b) {
  return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

std::string Name(const FormText& t) {
  return t.field.empty() ? "\"" + Cp1251ToUtf8(t.text) + "\"" : t.field;
}

// The checks that need the whole template and what the program supplies.
void Check(const FormTemplate& f, const Supplies& supplies, Reader& r) {
  const Box& P = f.printable;
  for (const auto& [name, b] : f.blocks) {
    std::string where = "blocks." + name;
    for (const RectItem& x : b.rects)
      if (!Inside(x.box, P)) r.Fail(kTemplateOffPage, where, "a frame off the page");
    for (const LineItem& l : b.lines)
      if (!Inside({std::min(l.x1, l.x2), std::min(l.y1, l.y2), std::abs(l.x2 - l.x1),
                   std::abs(l.y2 - l.y1)},
                  P))
        r.Fail(kTemplateOffPage, where, "a line off the page");
    for (const FormText& t : b.texts) {
      if (!Inside(t.box, P)) r.Fail(kTemplateOffPage, where, Name(t) + " off the page");
      if (!t.field.empty() && t.field != "Sheet" && t.field != "Sheets" &&
          !supplies.variables.count(t.field))
        r.Fail(kTemplateUnknownName, where, "variable " + t.field + " is not supplied");
    }
  }
  using Variant = std::pair<const char*, const SheetVariant*>;
  for (const auto& [variant, s] : {Variant{"first", &f.first}, Variant{"next", &f.next}}) {
    std::string where = std::string("sheets.") + variant;
    const Body& body = s->body;
    if (body.left >= body.right || body.top >= body.bottom ||
        !Inside({body.left, body.top, body.right - body.left, body.bottom - body.top}, P))
      r.Fail(kTemplateOffPage, where + ".body", "an empty body or one off the page");
    std::vector<const FormText*> texts;
    for (const std::string& name : s->blocks) {
      auto it = f.blocks.find(name);
      if (it == f.blocks.end()) {
        r.Fail(kTemplateUnknownName, where, "no block " + name);
        continue;
      }
      for (const FormText& t : it->second.texts) texts.push_back(&t);
    }
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j)
        if (Overlap(texts[i]->box, texts[j]->box))
          r.Fail(kTemplateOverlap, where, Name(*texts[i]) + " overlaps " + Name(*texts[j]));
    for (const auto& [kind, k] : f.lines) {
      for (const FormText& c : k.cells)
        if (c.box.x < body.left || c.box.Right() > body.right)
          r.Fail(kTemplateOffPage, "lines." + kind, Name(c) + " off the body of " + variant);
      int h = k.height ? k.height : f.pitch;
      if (h > body.bottom - body.top)
        r.Fail(kTemplateOffPage, "lines." + kind,
               std::string("higher than the body of ") + variant);
    }
  }
  for (const auto& [kind, k] : f.lines) {
    std::string where = "lines." + kind;
    auto supplied = supplies.lines.find(kind);
    for (size_t i = 0; i < k.cells.size(); ++i) {
      const FormText& c = k.cells[i];
      for (size_t j = i + 1; j < k.cells.size(); ++j)
        if (c.box.x < k.cells[j].box.Right() && k.cells[j].box.x < c.box.Right())
          r.Fail(kTemplateOverlap, where, Name(c) + " overlaps " + Name(k.cells[j]));
      if (c.field.empty()) continue;
      if (k.numbered && c.field == f.numberField) continue;
      if (supplied == supplies.lines.end() || !supplied->second.count(c.field))
        r.Fail(kTemplateUnknownName, where, "field " + c.field + " is not supplied");
    }
  }
}

}  // namespace

TemplateResult LoadTemplate(std::string_view json, const Supplies& supplies) {
  TemplateResult result;
  std::string error;
  std::optional<Json> root = ParseJson(json, &error);
  if (!root) {
    result.error = kTemplateSyntax;
    result.detail = error;
    return result;
  }
  Reader r;
  FormTemplate f;
  const Json& o = *root;
  if (r.Members(o, "template",
                {"name", "note", "page", "size", "pitch", "number", "blocks", "sheets", "lines"}) &&
      r.String(o, "name", "template", f.name) && r.Size(o, "size", "template", f.size) &&
      r.Int(o, "pitch", "template", f.pitch, true)) {
    if (f.pitch <= 0) r.Fail(kTemplateSyntax, "pitch", "a positive pitch expected");
    const Json* page = o.Find("page");
    std::vector<int> m{0, 0, 0, 0};
    if (!page) {
      r.Fail(kTemplateSyntax, "template", "\"page\" missing");
    } else if (r.Members(*page, "page", {"width", "height", "margins"}) &&
               r.Int(*page, "width", "page", f.pageWidth, true) &&
               r.Int(*page, "height", "page", f.pageHeight, true) &&
               (!page->Find("margins") ||
                r.Ints(*page->Find("margins"), "page.margins", m, 4, 4))) {
      f.printable = {m[0], m[1], f.pageWidth - m[0] - m[2], f.pageHeight - m[1] - m[3]};
      if (f.pageWidth <= 0 || f.pageHeight <= 0 || m[0] < 0 || m[1] < 0 || m[2] < 0 || m[3] < 0 ||
          f.printable.width <= 0 || f.printable.height <= 0)
        r.Fail(kTemplateSyntax, "page", "an empty page or negative margins");
    }
    if (const Json* number = o.Find("number"); number && r.ok()) {
      if (r.Members(*number, "number", {"field", "digits"}) &&
          r.String(*number, "field", "number", f.numberField) &&
          r.Int(*number, "digits", "number", f.numberDigits, false) &&
          (f.numberDigits < 1 || f.numberDigits > 9))
        r.Fail(kTemplateSyntax, "number.digits", "1 to 9 digits");
    }
    if (const Json* blocks = o.Find("blocks"); blocks && r.ok()) {
      if (!blocks->IsObject()) r.Fail(kTemplateSyntax, "blocks", "an object expected");
      for (const auto& [name, b] : blocks->Members()) {
        if (!r.ok()) break;
        Block block;
        block.name = name;
        if (r.ReadBlock(b, "blocks." + name, block)) f.blocks.emplace(name, std::move(block));
      }
    }
    const Json* sheets = o.Find("sheets");
    if (r.ok() && !sheets) r.Fail(kTemplateSyntax, "template", "\"sheets\" missing");
    if (r.ok() && r.Members(*sheets, "sheets", {"first", "next"})) {
      const Json* first = sheets->Find("first");
      const Json* next = sheets->Find("next");
      if (!first)
        r.Fail(kTemplateSyntax, "sheets", "\"first\" missing");
      else if (r.ReadSheet(*first, "sheets.first", f.first))
        f.next = f.first;  // a form without following sheets of its own repeats the first
      if (next && r.ok()) {
        f.next = SheetVariant{};
        r.ReadSheet(*next, "sheets.next", f.next);
      }
    }
    const Json* lines = o.Find("lines");
    if (r.ok() && (!lines || !lines->IsObject()))
      r.Fail(kTemplateSyntax, "template", "\"lines\" (an object) missing");
    if (r.ok()) {
      for (const auto& [name, k] : lines->Members()) {
        if (!r.ok()) break;
        LineKind kind;
        kind.name = name;
        if (r.ReadKind(k, "lines." + name, kind)) f.lines.emplace(name, std::move(kind));
      }
    }
    if (r.ok()) Check(f, supplies, r);
  }
  result.error = r.error;
  result.detail = r.detail;
  if (r.ok()) result.form = std::move(f);
  return result;
}

TemplateResult LoadBuiltinTemplate(std::string_view name, const Supplies& supplies) {
  std::string_view source = TemplateSource(name);
  if (source.empty()) {
    TemplateResult result;
    result.error = kTemplateNotFound;
    result.detail = "no template " + std::string(name);
    return result;
  }
  return LoadTemplate(source, supplies);
}

}  // namespace sovir::report
