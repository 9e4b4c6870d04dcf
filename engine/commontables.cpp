#include "engine/commontables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/arithmetic.h"
#include "engine/engine_messages.h"
#include "engine/formula.h"
#include "engine/language.h"
#include "foundation/messages.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/records_tables.h"

namespace sovir {

namespace {

// Sources of the criteria and of the coefficient.
enum Source : uint8_t { kConstant = 0, kConcept = 1, kFormula = 2, kTable = 3 };

constexpr int kMaxColumnArguments = 6;
constexpr int kMaxRowArguments = 7;
// The empty cell as stored: form 0 with this six-byte real.
constexpr double kEmptyCell = 999999999.0;
// A value cell below this counts as no value.
constexpr double kNoValue = 1e-8;

// Cell c of a record's cells, counted from 1; `unstored` for a cell past
// the record's last. A common table reads such a cell as 0: a heading's
// columns end where its stored cells end (a 0 ends them), a data row has
// no value there, and an empty bound matches any argument. An allowance row
// reads it as the empty cell it was when the row was written (trailing
// empty cells are left out).
double Cell(const std::vector<NumberPayload>& cells, int c, double unstored = 0) {
  if (c < 1 || c > static_cast<int>(cells.size())) return unstored;
  return NumberToReal(cells[static_cast<size_t>(c - 1)]);
}

// Reads and decodes the record at the data file's position (no table record
// is longer than a full row: 8 + 49 cells, plus fewer than 7 trailing
// bytes). A read that fails leaves no pending error behind: the callers end
// their scan and report it their way. False also for a record that does not
// fit its layout.
template <class R>
bool ReadCurrent(TableHandle& t, R& r) {
  std::array<uint8_t, 512> bytes{};
  size_t size = bytes.size();
  ReadRecord(t, bytes.data(), size);
  if (ErrorPending()) {
    TakeError();
    return false;
  }
  std::string why;
  return Decode(std::span<const uint8_t>(bytes.data(), size), r, why);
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
  // False at the end of the range, and for a record that cannot be read or
  // decoded (then Failed() tells so).
  template <class R>
  bool Next(R& r) {
    if (!more_ || TableAtEnd(t_)) return more_ = false;
    if (!ReadCurrent(t_, r)) {
      failed_ = true;
      return more_ = false;
    }
    if (r.key > to_) return more_ = false;
    return true;
  }
  bool Failed() const { return failed_; }

 private:
  TableHandle& t_;
  int64_t to_;
  bool more_ = false;
  bool failed_ = false;
};

bool IsInterval(uint8_t comparison) {
  const Op op = static_cast<Op>(comparison);
  return op == Op::Le || op == Op::Ge;
}

// The criteria's numbers are 16-bit codes stored as int16.
uint16_t NumberOf(int16_t n) {
  return static_cast<uint16_t>(n);
}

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

int NormMode() {
  if (std::optional<Value> v = FindInContexts(concepts::kNormMode)) return AsInteger(*v);
  return Session().db.settings.normingMode;
}

int EvaluateCommonTable(int32_t n, double& value, const SubstitutionList& substitutions,
                        TableLookupTrace* trace) {
  value = 0;
  if (trace) *trace = {};
  if (NestingCounter() >= kMaxFormulaNesting) return -3;
  NestingLevel level;

  TableHandle& t = Session().tables.commtab;
  const int64_t first = int64_t{n} * 10000;
  const int64_t last = first + 9999;
  CommtabHeading h;
  bool found = IsTableOpen(t) && FindExactKey(t, first, 0) && ReadCurrent(t, h);
  if (ErrorPending()) TakeError();
  if (!found) {
    Msg().intParam = n;
    CheckError(kNoCommonTable);
    return -2;
  }
  const int m = std::min<int>(h.horizontalCount, kMaxColumnArguments);
  const int r = std::min<int>(h.verticalCount, kMaxRowArguments);
  const auto& columnCriteria = h.horizontal;
  const auto& rowCriteria = h.vertical;

  // The coefficient, then the arguments; nested tables may move the table's
  // position, so the rows are read only after them.
  double coefficient = 0;
  if (h.coefficientKind == kConstant) {
    coefficient = NumberToReal(h.coefficient);
  } else if (int rc = EvaluateSource(h.coefficientKind, NumberOf(h.coefficientNumber), coefficient,
                                     substitutions);
             rc != 0) {
    return rc;
  }
  if (coefficient == 0) coefficient = 1;

  std::array<double, kMaxColumnArguments> a{};
  std::array<double, kMaxRowArguments> b{};
  for (int i = 0; i < m; ++i)
    if (int rc = EvaluateSource(columnCriteria[i].source, NumberOf(columnCriteria[i].number), a[i],
                                substitutions))
      return rc;
  for (int j = 0; j < r; ++j)
    if (int rc = EvaluateSource(rowCriteria[j].source, NumberOf(rowCriteria[j].number), b[j],
                                substitutions))
      return rc;

  // The column-heading records are the first m records after the heading.
  RangeReader reader(t, first + 1, last);
  std::array<CommtabRow, kMaxColumnArguments> columnHeading;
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
        const double bound = Cell(columnHeading[i].cells, c);
        if (bound == 0)
          end = true;
        else if (bound > 0 &&
                 !CompareReals(static_cast<Op>(columnCriteria[i].comparison), a[i], bound))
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
  CommtabRow row;
  while (reader.Next(row)) {
    const double u = Cell(row.cells, column);
    if (u < kNoValue) continue;
    bool strictFailed = false;
    int firstFailed = -1;
    for (int j = 0; j < r; ++j) {
      const double bound = Cell(row.cells, j + 1);
      if (bound <= 0 || CompareReals(static_cast<Op>(rowCriteria[j].comparison), b[j], bound))
        continue;
      if (!IsInterval(rowCriteria[j].comparison))
        strictFailed = true;
      else if (firstFailed < 0)
        firstFailed = j;
    }
    if (!strictFailed && firstFailed < 0) {
      matched = true;
      break;
    }
    if (strictFailed) continue;
    neighbours[firstFailed] = {true, Cell(row.cells, firstFailed + 1), u,
                               firstColumn ? 0.0 : Cell(row.cells, column - 1)};
    anyNeighbour = true;
  }

  if (matched) {
    double v = Cell(row.cells, column);
    const double found = v;
    if (h.interpolation != 0 && anyNeighbour && m > 0) {
      const double vp = firstColumn ? 0.0 : Cell(row.cells, column - 1);
      // Column arguments with an interval comparison whose bound at the
      // found column is set and differs from the argument.
      std::array<ColumnStep, kMaxColumnArguments> steps{};
      int stepCount = 0;
      for (int i = 0; i < m; ++i) {
        const double cf = Cell(columnHeading[i].cells, column);
        if (!IsInterval(columnCriteria[i].comparison) || cf <= 0 || cf == a[i]) continue;
        steps[stepCount++] = {a[i], cf,
                              firstColumn ? 0.0 : Cell(columnHeading[i].cells, column - 1)};
      }
      // Several qualifying arguments: the value passes through the pairs
      // (row argument, column argument) in argument order, rows outside,
      // each pair starting from the value the one before left; the cells
      // (v', u, u') stay those of the table. A row argument interpolates only
      // together with a column argument, as a table without column arguments
      // is not interpolated either.
      bool rowArgument = false;
      for (int j = 0; j < r; ++j) {
        const double bm = Cell(row.cells, j + 1);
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
    if (trace) *trace = {row.key, column, v != found};
  }

  value *= coefficient;

  if (h.formula != 0) {
    Value correction;
    const int rc = EvaluateFormula(NumberOf(h.formula), correction, substitutions);
    if (rc == 0) {
      const double k = NumberToReal(correction.NumberPart());
      if (k != 0) value *= k;
    } else if (rc != -1) {
      Msg().intParam = n;
      CheckError(kTableCorrectionFailed);
    }
  }

  if (TableClass(n) == 4 && NormMode() != 1) {
    const std::optional<Value> k = FindInContexts(concepts::kTableMultiplier);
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

// The heading's table-combination flag asks for the row after the chosen
// one, two criteria mean several allowance columns selected by the
// additional criterion's concept, and the main criterion's concept selects
// the row. With two criteria the record n * 1000 + 1 holds the column
// bounds and the rows follow it; with one the rows start at n * 1000 + 1.
int LookUpAllowance(int32_t n, Value& value, TableLookupTrace* trace) {
  value = Value::EmptyTolerance();
  if (trace) *trace = {};
  TableHandle& t = Session().tables.prtab;
  if (!IsTableOpen(t)) {
    CheckError(kNoAllowanceSection);
    return 7;
  }
  const int64_t first = int64_t{n} * 1000;
  const int64_t last = first + 999;
  PrtabHeading heading;
  bool found = FindExactKey(t, first, 0) && ReadCurrent(t, heading);
  if (ErrorPending()) TakeError();
  if (!found) {
    Msg().intParam = n;
    CheckError(kNoAllowanceTable);
    return 7;
  }
  const bool severalColumns = heading.criteriaCount == 2;
  const uint16_t columnConcept = NumberOf(heading.additional.number);
  const uint16_t rowConcept = NumberOf(heading.main.number);

  // 1979 belongs to the transition being worked on: read from the context,
  // never asked for. The selecting concepts are asked for when missing.
  bool rowAfter = false;
  if (heading.combine != 0) {
    std::optional<Value> v = FindInContexts(concepts::kNextAllowanceRow);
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
    PrtabRow bounds;
    int count = 0;
    if (FindExactKey(t, first + 1, 0) && ReadCurrent(t, bounds))
      count = static_cast<int>(bounds.cells.size());
    if (ErrorPending()) TakeError();
    while (position <= count && Cell(bounds.cells, position) > 0 &&
           Cell(bounds.cells, position) < x)
      ++position;
    if (position > count) {
      Msg().intParam = n;
      Msg().intParam2 = columnConcept;
      Msg().valueParam = real.NumberPart();
      CheckError(kAllowanceSizeBeyondColumns);
      return 7;
    }
  }

  std::optional<Value> v;
  if (rowConcept != 0) v = LookUpConcept(rowConcept);
  Value real;
  if (!v || !ConvertValue(*v, 'R', real)) return 2;
  const double y = NumberToReal(real.NumberPart());

  RangeReader reader(t, first + (severalColumns ? 2 : 1), last);
  PrtabRow row;
  bool chosen = false;
  bool takeNext = false;
  bool unreadable = false;
  bool zeroSize = false;
  while (reader.Next(row)) {
    if (row.cells.empty()) {  // no size bound: the record is no row
      unreadable = true;
      break;
    }
    const double size = Cell(row.cells, 1);
    if (size == 0) {
      zeroSize = true;
      break;
    }
    if (takeNext) {
      chosen = true;
      break;
    }
    if (size - y > -kRealTolerance) {
      if (!rowAfter) {
        chosen = true;
        break;
      }
      takeNext = true;
    }
  }
  if (unreadable || reader.Failed() || zeroSize) {
    Msg().intParam2 = n;
    CheckError(zeroSize ? kAllowanceZeroSize : kAllowanceRowUnreadable);
  }
  if (!chosen) return 7;
  if (trace) *trace = {row.key, position, false};

  const double allowance = Cell(row.cells, position, kEmptyCell);
  if (allowance == 0) return 1;
  const double tolerance = Cell(row.cells, 2, kEmptyCell);
  double upper = 0;
  double lower = 0;
  if (std::fabs(tolerance) < kEmptyCell) {
    if (tolerance > 0)
      upper = tolerance;
    else
      lower = tolerance;
  }
  const bool stored = position <= static_cast<int>(row.cells.size());
  value = Value::Tolerance(
      stored ? row.cells[static_cast<size_t>(position - 1)] : RealToNumber(allowance), upper,
      lower);
  return 1;
}

}  // namespace sovir
