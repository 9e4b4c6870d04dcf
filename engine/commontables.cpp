#include "engine/commontables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "foundation/bytes.h"
#include "foundation/messages.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/records_tables.h"

namespace sovir {

namespace {

// Comparison codes of the criterion descriptors (as in the rule language).
enum Comparison : uint8_t { kEq = 10, kNe = 11, kLt = 12, kLe = 13, kGt = 14, kGe = 15 };
enum Source : uint8_t { kConstant = 0, kConcept = 1, kFormula = 2, kTable = 3 };

constexpr int kMaxColumnArguments = 6;
constexpr int kMaxRowArguments = 7;
constexpr int kCellSize = 7;
// The empty cell: form 0 with this six-byte real. Cells a row does not store
// (trailing empty cells are left out when a table is written) read as it.
constexpr double kEmptyCell = 999999999.0;
// A value cell below this counts as no value.
constexpr double kNoValue = 1e-8;

// One record of COMMTAB or PRTAB read into a fixed buffer; no table record is
// longer than a full row (8 + 49 cells, plus fewer than 7 trailing bytes).
struct TableRecord {
  std::array<uint8_t, 512> bytes{};
  size_t size = 0;

  int64_t Key() const { return GetI64(bytes.data()); }
  int CellCount() const {
    if (size < 8) return 0;
    return static_cast<int>(std::min((size - 8) / kCellSize, kMaxRowCells));
  }
  bool HasCell(int c) const { return c >= 1 && c <= CellCount(); }
  NumberPayload Payload(int c) const {
    NumberPayload p;
    std::copy_n(bytes.begin() + 8 + (c - 1) * kCellSize, kCellSize, p.bytes.begin());
    return p;
  }
  // Cell c, counted from 1.
  double Cell(int c) const { return HasCell(c) ? NumberToReal(Payload(c)) : kEmptyCell; }
};

// Reads the record at the data file's position. A read that fails leaves
// no pending error behind: the callers end their scan and report it their way.
bool ReadCurrent(TableHandle& t, TableRecord& r) {
  r.bytes.fill(0);
  r.size = r.bytes.size();
  ReadRecord(t, r.bytes.data(), r.size);
  if (ErrorPending()) {
    TakeError();
    return false;
  }
  return r.size >= 8;
}

// The records of a key range in key order, from the first key at or above
// `from` (records are stored in key order, so they are read on sequentially).
class RangeReader {
 public:
  RangeReader(TableHandle& t, int64_t from, int64_t to) : t_(t), to_(to) {
    int64_t key = from;
    more_ = from <= to && FindKey(t_, key, 0) && key <= to;
    if (ErrorPending()) {
      TakeError();
      more_ = false;
    }
  }
  // False at the end of the range, and for a record that cannot be read
  // (then Failed() tells so).
  bool Next(TableRecord& r) {
    if (!more_ || TableAtEnd(t_)) return more_ = false;
    if (!ReadCurrent(t_, r)) {
      failed_ = true;
      return more_ = false;
    }
    if (r.Key() > to_) return more_ = false;
    return true;
  }
  bool Failed() const { return failed_; }

 private:
  TableHandle& t_;
  int64_t to_;
  bool more_ = false;
  bool failed_ = false;
};

// Arguments compare with the tolerance of the rule language's real comparison.
bool Compare(double a, uint8_t op, double b) {
  switch (op) {
    case kEq:
      return std::fabs(a - b) < 1e-9;
    case kNe:
      return !(std::fabs(a - b) < 1e-9);
    case kLt:
      return b - a > 1e-9;
    case kLe:
      return b - a > -1e-9;
    case kGt:
      return a - b > 1e-9;
    case kGe:
      return a - b > -1e-9;
    default:
      return false;  // an unknown comparison never holds
  }
}
bool IsInterval(uint8_t op) {
  return op == kLe || op == kGe;
}

struct Descriptor {
  uint8_t comparison = 0;
  uint8_t source = 0;
  uint16_t number = 0;
};
Descriptor DescriptorAt(const uint8_t* p) {
  return {p[0], p[1], GetU16(p + 2)};
}

// The heading record of a common table (bytes past a short record read as 0).
struct CommonHeading {
  int columns = 0;  // m
  int rows = 0;     // r
  std::array<Descriptor, kMaxColumnArguments> column{};
  std::array<Descriptor, kMaxRowArguments> row{};
  uint16_t formula = 0;
  uint8_t coefficientKind = 0;
  NumberPayload coefficient;
  uint16_t coefficientNumber = 0;
  bool interpolate = false;

  explicit CommonHeading(const TableRecord& r) {
    const uint8_t* b = r.bytes.data();
    columns = std::min<int>(b[80], kMaxColumnArguments);
    rows = std::min<int>(b[81], kMaxRowArguments);
    for (int i = 0; i < kMaxColumnArguments; ++i) column[i] = DescriptorAt(b + 82 + 4 * i);
    for (int j = 0; j < kMaxRowArguments; ++j) row[j] = DescriptorAt(b + 106 + 4 * j);
    formula = GetU16(b + 134);
    coefficientKind = b[136];
    std::copy_n(b + 137, kCellSize, coefficient.bytes.begin());
    coefficientNumber = GetU16(b + 137);
    interpolate = b[144] != 0;
  }
};

// Evaluates a concept, formula or table source into a real. 0 success; -1
// no value (a concept without one, a disregarded concept, a text, an
// unknown source); other results of a formula or a table are passed on.
int EvaluateSource(uint8_t source, uint16_t number, double& out,
                   const SubstitutionList& substitutions) {
  out = 0;
  switch (source) {
    case kConcept: {
      const int32_t code = substitutions.Look(kSubstConcept, number);
      if (code <= 0 || code > 0xFFFF) return -1;
      std::optional<Value> v = LookUpConcept(static_cast<uint16_t>(code));
      Value real;
      if (!v || !ConvertValue(*v, 'R', real)) return -1;
      out = NumberToReal(real.NumberPart());
      return 0;
    }
    case kFormula: {
      Value v;
      const int r = EvaluateFormula(substitutions.Look(kSubstFormula, number), v, substitutions);
      if (r != 0) return r;
      out = NumberToReal(v.NumberPart());
      return 0;
    }
    case kTable:
      return EvaluateCommonTable(substitutions.Look(kSubstTable, number), out, substitutions);
    default:
      return -1;
  }
}

// The norm mode (1 or 2): concept 1957 in the context, else the enterprise's.
int NormMode() {
  if (std::optional<Value> v = FindInContexts(1957)) return AsInteger(*v);
  return Session().db.settings.normingMode;
}

class NestingLevel {
 public:
  NestingLevel() : counter_(NestingCounter()) { ++counter_; }
  ~NestingLevel() { --counter_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  int& counter_;
};

// A row that failed only interval comparisons, kept for the interpolation
// of the row argument that failed first.
struct Neighbour {
  bool set = false;
  double bound = 0;     // b_N
  double value = 0;     // u, at the found column
  double previous = 0;  // u', at the column before (0 before the first)
};

// A column argument that takes part in the interpolation.
struct ColumnStep {
  double argument = 0;  // A_i
  double found = 0;     // c_f, its bound at the found column
  double previous = 0;  // c_p, at the column before (0 before the first)
};

double Along(double from, double to, double x, double x0, double x1) {
  return from + (to - from) * (x - x0) / (x1 - x0);
}

}  // namespace

int EvaluateCommonTable(int32_t n, double& value, const SubstitutionList& substitutions) {
  value = 0;
  if (NestingCounter() >= kMaxFormulaNesting) return -3;
  NestingLevel level;

  TableHandle& t = Session().tables.commtab;
  const int64_t first = int64_t{n} * 10000;
  const int64_t last = first + 9999;
  TableRecord headingRecord;
  bool found = IsTableOpen(t) && FindExactKey(t, first, 0) && ReadCurrent(t, headingRecord);
  if (ErrorPending()) TakeError();
  if (!found) {
    Msg().intParam = n;
    CheckError(1012);
    return -2;
  }
  const CommonHeading h(headingRecord);
  const int m = h.columns;
  const int r = h.rows;

  // The coefficient, then the arguments; nested tables may move the table's
  // position, so the rows are read only after them.
  double coefficient = 0;
  if (h.coefficientKind == kConstant) {
    coefficient = NumberToReal(h.coefficient);
  } else if (int rc =
                 EvaluateSource(h.coefficientKind, h.coefficientNumber, coefficient, substitutions);
             rc != 0) {
    return rc;
  }
  if (coefficient == 0) coefficient = 1;

  std::array<double, kMaxColumnArguments> a{};
  std::array<double, kMaxRowArguments> b{};
  for (int i = 0; i < m; ++i)
    if (int rc = EvaluateSource(h.column[i].source, h.column[i].number, a[i], substitutions))
      return rc;
  for (int j = 0; j < r; ++j)
    if (int rc = EvaluateSource(h.row[j].source, h.row[j].number, b[j], substitutions)) return rc;

  // The column-heading records are the first m records after the heading.
  RangeReader reader(t, first + 1, last);
  std::array<TableRecord, kMaxColumnArguments> columnHeading;
  for (int i = 0; i < m; ++i)
    if (!reader.Next(columnHeading[i])) return 0;  // no column

  // The data column: the first whose bounds all hold (a negative bound holds
  // for any argument); a 0 bound in any heading ends the columns.
  int column = 0;
  if (m == 0) {
    column = r + 1;
  } else {
    for (int c = r + 1; c <= static_cast<int>(kMaxRowCells) && column == 0; ++c) {
      bool end = false;
      bool holds = true;
      for (int i = 0; i < m; ++i) {
        const double bound = columnHeading[i].Cell(c);
        if (bound == 0)
          end = true;
        else if (bound > 0 && !Compare(a[i], h.column[i].comparison, bound))
          holds = false;
      }
      if (end) break;
      if (holds) column = c;
    }
    if (column == 0) return 0;
  }
  const bool firstColumn = column == r + 1;

  // The first row with a value in the found column whose bounds all hold.
  std::array<Neighbour, kMaxRowArguments> neighbours{};
  bool anyNeighbour = false;
  bool matched = false;
  TableRecord row;
  while (reader.Next(row)) {
    const double u = row.Cell(column);
    if (u < kNoValue) continue;
    bool strictFailed = false;
    int firstFailed = -1;
    for (int j = 0; j < r; ++j) {
      const double bound = row.Cell(j + 1);
      if (bound <= 0 || Compare(b[j], h.row[j].comparison, bound)) continue;
      if (!IsInterval(h.row[j].comparison))
        strictFailed = true;
      else if (firstFailed < 0)
        firstFailed = j;
    }
    if (!strictFailed && firstFailed < 0) {
      matched = true;
      break;
    }
    if (strictFailed) continue;
    neighbours[firstFailed] = {true, row.Cell(firstFailed + 1), u,
                               firstColumn ? 0.0 : row.Cell(column - 1)};
    anyNeighbour = true;
  }

  if (matched) {
    double v = row.Cell(column);
    if (h.interpolate && anyNeighbour && m > 0) {
      const double vp = firstColumn ? 0.0 : row.Cell(column - 1);
      // Column arguments with an interval comparison whose bound at the
      // found column is set and differs from the argument.
      std::array<ColumnStep, kMaxColumnArguments> steps{};
      int stepCount = 0;
      for (int i = 0; i < m; ++i) {
        const double cf = columnHeading[i].Cell(column);
        if (!IsInterval(h.column[i].comparison) || cf <= 0 || cf == a[i]) continue;
        steps[stepCount++] = {a[i], cf, firstColumn ? 0.0 : columnHeading[i].Cell(column - 1)};
      }
      // Several qualifying arguments: the value passes through the pairs
      // (row argument, column argument) in argument order, rows outside,
      // each pair starting from the value the one before left; the cells
      // (v', u, u') stay those of the table. A row argument interpolates only
      // together with a column argument, as a table without column arguments
      // is not interpolated either.
      bool rowArgument = false;
      for (int j = 0; j < r; ++j) {
        const double bm = row.Cell(j + 1);
        const Neighbour& nb = neighbours[j];
        if (bm <= 0 || bm == b[j] || !nb.set) continue;
        rowArgument = true;
        for (int s = 0; s < stepCount; ++s) {
          const ColumnStep& cs = steps[s];
          const bool sameRow = nb.bound == bm;
          const bool sameColumn = cs.previous == cs.found;
          if (sameRow && sameColumn) continue;
          if (sameRow) {
            v = Along(vp, v, cs.argument, cs.previous, cs.found);
          } else if (sameColumn) {
            v = Along(nb.value, v, b[j], nb.bound, bm);
          } else {
            const double w = Along(nb.previous, nb.value, cs.argument, cs.previous, cs.found);
            const double z = Along(vp, v, cs.argument, cs.previous, cs.found);
            v = Along(w, z, b[j], nb.bound, bm);
          }
        }
      }
      if (!rowArgument)
        for (int s = 0; s < stepCount; ++s)
          if (steps[s].previous != steps[s].found)
            v = Along(vp, v, steps[s].argument, steps[s].previous, steps[s].found);
    }
    value = v;
  }

  value *= coefficient;

  if (h.formula != 0) {
    Value correction;
    const int rc = EvaluateFormula(h.formula, correction, substitutions);
    if (rc == 0) {
      const double k = NumberToReal(correction.NumberPart());
      if (k != 0) value *= k;
    } else if (rc != -1) {
      Msg().intParam = n;
      CheckError(1503);
    }
  }

  if (TableClass(n) == 4 && NormMode() != 1) {
    const std::optional<Value> k = FindInContexts(96);
    value *= k ? AsInteger(*k) : 1;
  }
  return 0;
}

int TableClass(int32_t n) {
  if (n == 1) return 1;
  if (n == 2) return 6;
  const EnterpriseSettings& s = Session().db.settings;
  const struct {
    int32_t from, to;
    int cls;
  } ranges[] = {{s.tableClass2From, s.tableClass2To, 2},
                {s.tableClass3From, s.tableClass3To, 3},
                {s.tableClass4From, s.tableClass4To, 4},
                {s.tableClass7From, s.tableClass7To, 7}};
  for (const auto& range : ranges)
    if (n >= range.from && n <= range.to) return range.cls;
  return 0;
}

// The heading's bytes as the lookup reads them (docs/record-layouts.md): the
// table-combination flag (88) asks for the row after the chosen one, two
// criteria (79) mean several allowance columns selected by the additional
// criterion's concept (82), and the main criterion's concept (86) selects
// the row. With two criteria the record n * 1000 + 1 holds the column bounds
// and the rows follow it; with one the rows start at n * 1000 + 1.
int LookUpAllowance(int32_t n, Value& value) {
  value = Value::EmptyTolerance();
  TableHandle& t = Session().tables.prtab;
  if (!IsTableOpen(t)) {
    CheckError(1042);
    return 7;
  }
  const int64_t first = int64_t{n} * 1000;
  const int64_t last = first + 999;
  TableRecord heading;
  bool found = FindExactKey(t, first, 0) && ReadCurrent(t, heading) && heading.size >= 89;
  if (ErrorPending()) TakeError();
  if (!found) {
    Msg().intParam = n;
    CheckError(1043);
    return 7;
  }
  const bool severalColumns = heading.bytes[79] == 2;
  const uint16_t columnConcept = GetU16(heading.bytes.data() + 82);
  const uint16_t rowConcept = GetU16(heading.bytes.data() + 86);
  const bool rowAfterWanted = heading.bytes[88] != 0;

  // 1979 belongs to the transition being worked on: read from the context,
  // never asked for. The selecting concepts are asked for when missing.
  bool rowAfter = false;
  if (rowAfterWanted) {
    std::optional<Value> v = FindInContexts(1979);
    if (!v) return 2;
    rowAfter = AsInteger(*v) != 0;
  }

  int position = 3;
  if (severalColumns) {
    std::optional<Value> v;
    if (columnConcept != 0) v = LookUpConcept(columnConcept);
    Value real;
    if (!v || !ConvertValue(*v, 'R', real)) return 7;
    const double x = NumberToReal(real.NumberPart());
    TableRecord bounds;
    int count = 0;
    if (FindExactKey(t, first + 1, 0) && ReadCurrent(t, bounds)) count = bounds.CellCount();
    if (ErrorPending()) TakeError();
    while (position <= count && bounds.Cell(position) > 0 && bounds.Cell(position) < x) ++position;
    if (position > count) {
      Msg().intParam = n;
      Msg().intParam2 = columnConcept;
      Msg().valueParam = real.NumberPart();
      CheckError(1044);
      return 7;
    }
  }

  std::optional<Value> v;
  if (rowConcept != 0) v = LookUpConcept(rowConcept);
  Value real;
  if (!v || !ConvertValue(*v, 'R', real)) return 2;
  const double y = NumberToReal(real.NumberPart());

  RangeReader reader(t, first + (severalColumns ? 2 : 1), last);
  TableRecord row;
  bool chosen = false;
  bool takeNext = false;
  bool unreadable = false;
  bool zeroSize = false;
  while (reader.Next(row)) {
    if (!row.HasCell(1)) {  // no size bound: the record is no row
      unreadable = true;
      break;
    }
    const double size = row.Cell(1);
    if (size == 0) {
      zeroSize = true;
      break;
    }
    if (takeNext) {
      chosen = true;
      break;
    }
    if (size - y > -1e-9) {
      if (!rowAfter) {
        chosen = true;
        break;
      }
      takeNext = true;
    }
  }
  if (unreadable || reader.Failed() || zeroSize) {
    Msg().intParam2 = n;
    CheckError(zeroSize ? 1174 : 1173);
  }
  if (!chosen) return 7;

  const double allowance = row.Cell(position);
  if (allowance == 0) return 1;
  const double tolerance = row.Cell(2);
  double upper = 0;
  double lower = 0;
  if (std::fabs(tolerance) < kEmptyCell) {
    if (tolerance > 0)
      upper = tolerance;
    else
      lower = tolerance;
  }
  value = Value::Tolerance(row.HasCell(position) ? row.Payload(position) : RealToNumber(allowance),
                           upper, lower);
  return 1;
}

}  // namespace sovir
