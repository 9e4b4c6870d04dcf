// Test visitors over the record layouts: one that fills every field with
// distinctive non-zero values (reserved bytes, slack and trailing bytes
// included), one that checks a layout's fixed fields tile its fixed part,
// and the list of every record struct.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/cp1251.h"
#include "refdb/records.h"

namespace sovir::test {

// Calls f(R{}) for every record struct.
template <class F>
void ForEachRecordStruct(F&& f) {
  f(ConseptRecord{});
  f(ConsvalRecord{});
  f(OperatRecord{});
  f(PhcontRecord{});
  f(LinkRecord{});
  f(ObmodRecord{});
  f(OborudRecord{});
  f(ToolRecord{});
  f(MaterialRecord{});
  f(KompmatRecord{});
  f(KmstructRecord{});
  f(KmlinkRecord{});
  f(FirmRecord{});
  f(SlideRecord{});
  f(CommtabHeading{});
  f(CommtabRow{});
  f(PrtabHeading{});
  f(PrtabRow{});
}

// Fills a record; `variant` 0..5 picks among the shapes each kind can take
// (full-capacity texts, the hex form of texts and reals, the empty cell, the
// largest counts, exactly 256 bytes of characteristics, ...).
class Filler {
 public:
  explicit Filler(int variant) : v_(variant) {}

  template <class T>
  void Int(const char*, size_t off, T& x) {
    const int64_t base = v_ * 1000 + static_cast<int64_t>(off) * 7 + 1;
    if constexpr (sizeof(T) == 1) {
      x = static_cast<T>((v_ + off) % 4);  // kinds, counts, flags
    } else if constexpr (sizeof(T) == 8) {
      x = static_cast<T>(base * 1000000007LL * (v_ % 2 ? -1 : 1));
    } else if constexpr (std::is_signed_v<T>) {
      x = static_cast<T>(v_ % 2 ? -base : base);
    } else {
      x = static_cast<T>(base);
    }
  }
  void Letter(const char*, size_t off, char& c) { c = "CIKRO\x01"[(v_ + off) % 6]; }
  void String(const char*, size_t, size_t capacity, CountedText& t) {
    const size_t length = v_ == 2 ? capacity : capacity / 2 + 1;
    t.text = Text(length);
    t.slack.clear();
    if (v_ % 2 && capacity - length >= 2) t.slack = {0xA5, 0x5A};
  }
  void Area(const char*, size_t, size_t n, AreaText& t) {
    const size_t length = v_ == 2 ? n : n / 2;
    t.text = Text(length);
    t.slack.clear();
    if (v_ % 2 && n - length >= 3) t.slack = {0x11, 0x22};
  }
  void Reserved(const char*, size_t, size_t n, Bytes& b) {
    b.clear();
    if (v_ % 2)
      for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i * 37 + 1));
  }
  void Real(const char*, size_t off, Real48& r) { r = RealOf(off); }
  void Number(const char*, size_t off, NumberPayload& n) { n = NumberOf(off); }
  void Cell(const char*, size_t off, NumberPayload& n) {
    n = v_ % 4 == 0 ? EmptyCell() : NumberOf(off);
  }
  void Descriptor(const char*, size_t off, Criterion& c) {
    c = v_ == 5 ? Criterion{99, 9, -1}
                : Criterion{static_cast<uint8_t>(10 + (off + v_) % 6),
                            static_cast<uint8_t>(1 + (off + v_) % 3),
                            static_cast<int16_t>(static_cast<int>(off) * 100 - 50)};
  }
  void Descriptors(const char* name, size_t off, std::span<Criterion> cs) {
    for (size_t i = 0; i < cs.size(); ++i) Descriptor(name, off + 4 * i, cs[i]);
  }
  void Characteristics(const char*, size_t, size_t, std::vector<CharacteristicEntry>& e) {
    e.clear();
    e.push_back({101, Value::Text(W("Сталь 45")), v_ % 2 ? Bytes{0xEE} : Bytes{}});
    e.push_back({102, Value::Integer(-5 - v_), {}});
    e.push_back({103, Value::Long(1000000000000LL + v_), {}});
    e.push_back(
        {104, v_ % 2 ? Value::Number(NumberPayload::Fraction(3, 2)) : Value::Real(12.5), {}});
    Value o = Value::Tolerance(RealToNumber(10), 0.1, -0.05, "h7");
    if (v_ == 5) std::memset(&o.bytes[20], 'x', 11);  // no zero: only the hex form holds it
    e.push_back({105, o, {}});
    // 84 bytes so far; a 166-character text makes exactly 256.
    if (v_ == 4) e.push_back({106, Value::Text(std::string(166, 'z')), {}});
  }
  void LinkEntries(const char*, size_t, size_t, std::vector<LinkEntry>& e) {
    e.clear();
    const size_t n = v_ == 4 ? kMaxLinkEntries : 3;
    for (size_t i = 0; i < n; ++i)
      e.push_back({static_cast<int64_t>(100000 + i * 3 + v_), static_cast<uint8_t>(i % 2)});
  }
  void Cells(const char*, size_t, size_t maxCells, std::vector<NumberPayload>& c) {
    c.clear();
    const size_t n = v_ == 4 ? maxCells : 3;
    for (size_t i = 0; i < n; ++i) c.push_back(i % 3 == 1 ? EmptyCell() : NumberOf(i));
  }
  void Name(const char*, size_t, size_t maxChars, std::string& s) {
    s = Text(v_ == 2 ? maxChars : std::min<size_t>(maxChars, 10 + v_));
  }
  void ListValue(size_t, Value& v, std::optional<std::string>& comment) {
    const char letter = "CIKRO"[v_ % 5];
    switch (letter) {
      case 'C':
        v = Value::Text(W("пруток"));
        break;
      case 'I':
        v = Value::Integer(-42);
        break;
      case 'K':
        v = Value::Long(123456789012LL);
        break;
      case 'R':
        v = Value::Number(NumberPayload::Fraction(5, 4));
        break;
      default:
        v = Value::Number(RealToNumber(2.5));
        v.bytes[0] = 'O';  // a list keeps only the nominal
        break;
    }
    comment.reset();
    if (letter != 'C' && v_ != 3) comment = W("мм, по ГОСТ");
    openTail_ = letter != 'C' && !comment;
  }
  void Picture(const char*, size_t, Bytes& b) {
    b.resize(v_ == 4 ? 70000 : 300);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + v_);
    openTail_ = true;
  }
  void Trailing(Bytes& b) {
    b.clear();
    if (v_ % 2 && !openTail_) b = {0xDE, 0xAD};
  }

 private:
  std::string Text(size_t length) const {
    std::string s = W("Резец проходной Т15К6 ");
    if (v_ == 3) s[1] = '\x98';  // the one byte without a Unicode counterpart
    std::string out;
    while (out.size() < length) out += s;
    out.resize(length);
    return out;
  }
  Real48 RealOf(size_t off) const {
    if (v_ == 5) return Real48{0, 1, 2, 3, 4, 5};  // exponent 0 with stray bytes
    return DoubleToReal48((v_ % 2 ? -1 : 1) * ((v_ + 1) * 1.25 + off / 8.0));
  }
  NumberPayload NumberOf(size_t off) const {
    switch ((v_ + off) % 3) {
      case 0:
        return RealToNumber(-(v_ + 1) * 0.75 - static_cast<double>(off));
      case 1:
        return NumberPayload::Fraction(-7 - v_, static_cast<uint16_t>(3 + off));
      default:
        return NumberPayload{{7, 1, 2, 3, 4, 5, 6}};  // an unknown form byte
    }
  }

  int v_;
  bool openTail_ = false;
};

// Records the bytes each fixed field claims; the fields must tile
// [0, fixed size) exactly once and every variable part must start at its end.
class LayoutCheck {
 public:
  explicit LayoutCheck(size_t fixedSize) : fixed_(fixedSize), claims_(fixedSize, 0) {}

  template <class T>
  void Int(const char* name, size_t off, T&) {
    Claim(name, off, sizeof(T));
  }
  void Letter(const char* name, size_t off, char&) { Claim(name, off, 1); }
  void String(const char* name, size_t off, size_t capacity, CountedText&) {
    Claim(name, off, capacity + 1);
  }
  void Area(const char* name, size_t off, size_t n, AreaText&) { Claim(name, off, n); }
  void Reserved(const char* name, size_t off, size_t n, Bytes&) { Claim(name, off, n); }
  void Real(const char* name, size_t off, Real48&) { Claim(name, off, 6); }
  void Number(const char* name, size_t off, NumberPayload&) { Claim(name, off, 7); }
  void Cell(const char* name, size_t off, NumberPayload&) { Claim(name, off, 7); }
  void Descriptor(const char* name, size_t off, Criterion&) { Claim(name, off, 4); }
  void Descriptors(const char* name, size_t off, std::span<Criterion> cs) {
    Claim(name, off, 4 * cs.size());
  }
  void Characteristics(const char* name, size_t countOff, size_t entriesOff,
                       std::vector<CharacteristicEntry>&) {
    Claim(name, countOff, 1);
    Tail(name, entriesOff);
  }
  void LinkEntries(const char* name, size_t countOff, size_t entriesOff, std::vector<LinkEntry>&) {
    Claim(name, countOff, 2);
    Tail(name, entriesOff);
  }
  void Cells(const char* name, size_t off, size_t, std::vector<NumberPayload>&) { Tail(name, off); }
  void Name(const char* name, size_t off, size_t, std::string&) { Tail(name, off); }
  void ListValue(size_t off, Value&, std::optional<std::string>&) { Tail("value", off); }
  void Picture(const char* name, size_t off, Bytes&) { Tail(name, off); }
  void Trailing(Bytes&) {
    for (size_t i = 0; i < fixed_; ++i)
      EXPECT_EQ(claims_[i], 1) << "byte " << i << " claimed " << int(claims_[i]) << " times";
  }

 private:
  void Claim(const char* name, size_t off, size_t n) {
    ASSERT_LE(off + n, fixed_) << name << " ends beyond the fixed part";
    for (size_t i = off; i < off + n; ++i) ++claims_[i];
  }
  void Tail(const char* name, size_t off) {
    EXPECT_EQ(off, fixed_) << name << " does not start at the end of the fixed part";
  }

  size_t fixed_;
  std::vector<uint8_t> claims_;
};

// A key of the right shape for row `i` of a filled table of R.
template <class R>
int64_t KeyFor(int i) {
  if constexpr (std::is_same_v<R, CommtabHeading>) return (i + 1) * 10000LL;
  if constexpr (std::is_same_v<R, CommtabRow>) return 990000LL + i + 1;
  if constexpr (std::is_same_v<R, PrtabHeading>) return (i + 1) * 1000LL;
  if constexpr (std::is_same_v<R, PrtabRow>) return 99000LL + i + 1;
  return 1000LL * (i + 1) + 7;
}

// The payload of a filled record of R; fails the test when it does not encode.
template <class R>
Bytes FilledPayload(int variant, int row) {
  R r;
  Filler f(variant);
  r.Visit(f);
  r.key = KeyFor<R>(row);
  Bytes p;
  std::string error;
  EXPECT_TRUE(Encode(r, p, error)) << R::kTable << " variant " << variant << ": " << error;
  return p;
}

}  // namespace sovir::test
