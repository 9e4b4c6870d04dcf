/*
 * Implements the operations editor's model, which works on a list of rows: row 0 is the route
 * start and every other row is one operation line of the plan. Until the list is applied, each row
 * keeps its own copy of the operation's block (fileFlag and position), and any changed copy is
 * appended to the work file, so the plan lines themselves stay untouched. Open fills the rows,
 * snapshots the document counters and the modified flag, and builds the menu from the link table.
 * Take, AcceptEdit, Renumber and Delete change only the rows. RequestClose then either calls
 * Discard, which restores the snapshot, or calls Apply, whose ApplyRows turns the row list into
 * plan line inserts, moves, rewrites and removals inside one change group.
 */
#include "workstation/core/opedit_model.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "foundation/messages.h"
#include "foundation/recordfile.h"
#include "foundation/values.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planformat.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"
#include "refdb/opening.h"
#include "workstation/core/displaylines.h"
#include "workstation/core/mainedit_model.h"
#include "workstation/core/shell.h"
#include "workstation/core/sketches.h"

namespace sovir {
namespace {

namespace c = concepts;

// Key of the link record the menu starts from; it also seeds the path, so a level that links back
// to the root is skipped.
constexpr int64_t kMenuRoot = 1000000;
// Highest operation number, used by the number validator and by NumberForTaking.
constexpr int32_t kMaxNumber = 9999;
constexpr double kNotComputed = 999999.999;
// Characters of the operation name shown in a row and in the edit field; AcceptEdit compares the
// first 53 characters instead.
constexpr size_t kRowNameWidth = 30;
constexpr size_t kComparedNameLength = 53;

// Catalogue text and message codes passed to CatalogueText and CheckError.
constexpr int kHeading = 3005;
constexpr int kRouteStartText = 3072;
constexpr int kCannotInsert = 1050;
constexpr int kMissingOperation = 1051;
constexpr int kMissingLevel = 1052;
constexpr int kNoMenu = 1053;
constexpr int kBadStep = 1056;
constexpr int kSaveQuestion = 3075;
constexpr int kDeleteQuestion = 3098;

// The item numbers passed here are questionnaire items of the firm table; the fallback is handed
// to ReadSettingInt unchanged.
int32_t AnswerInt(int64_t item, int32_t fallback) {
  return ReadSettingInt(Session().tables.firm, item, fallback);
}

// A missing entry, or one whose value has the letter 'C', gives the fallback; AcceptEdit passes v
// + 1 so that such an entry never compares equal.
int32_t IntegerIn(const ValueBlock& b, uint16_t code, int32_t fallback = 0) {
  std::optional<Value> v = FindEntry(b, code);
  return v && v->Letter() != 'C' ? AsInteger(*v) : fallback;
}

std::string TextIn(const ValueBlock& b, uint16_t code) {
  std::optional<Value> v = FindEntry(b, code);
  return v ? AsText(*v) : std::string();
}

// Zero-pads to the width, so Digits(7, 4) gives "0007".
std::string Digits(int32_t n, int width) {
  return PadLeft(std::to_string(n), '0', width);
}

std::string NumberText(int32_t n) {
  return Digits(n, 4);
}

// Starts after the operation's end line and gives the next operation line, or null at the end of
// the list.
PlanLine* OperationAfter(PlanLine* operation) {
  PlanLine* l = OperationEnd(operation)->next;
  while (l && l->kind != kOperationKind) l = l->next;
  return l;
}

PlanLine* FirstOperation() {
  PlanLine* l = Plan().first;
  while (l && l->kind != kOperationKind) l = l->next;
  return l;
}

// Points a line at another copy of its block, as a change of the line.
void PointLineAt(PlanLine* line, uint8_t fileFlag, uint32_t position) {
  // An unchanged pointer records no change and leaves the modified flag alone.
  if (line->fileFlag == fileFlag && line->position == position) return;
  RecordChange(kLineChanged, line);
  line->fileFlag = fileFlag;
  line->position = position;
  Plan().modified = true;
}

// An unreadable block is left as it is, and an equal number is not written back, so no change is
// recorded for it.
void WriteNumber(PlanLine* operation, int32_t number) {
  ValueBlock b;
  if (!ReadLineBlock(operation, b)) return;
  const Value v = Value::Integer(number);
  std::optional<Value> old = FindEntry(b, c::kOperationNumber);
  if (old && SameValue(*old, v)) return;
  SetEntry(b, c::kOperationNumber, v);
  WriteBackLine(operation, b);
}

// A failed append (a negative position) becomes position 0.
uint32_t AppendEmptyBlock(uint8_t kind) {
  ValueBlock b;
  InitBlock(b, kind);
  return static_cast<uint32_t>(std::max<int64_t>(AppendBlock(Plan().workFile, b), 0));
}

// Recursive: entries of kind 1 are sublevels and the others are operations of OPERAT. Missing
// records are reported with their key and the level's name, then skipped. Leaf captions read
// "(key)name", for example "(15)Turning".
void AddMenuLevel(const LinkRecord& level, std::vector<OpMenuNode>& out, std::set<int64_t>& path) {
  WorkstationTables& t = Session().tables;
  const std::string levelName = TrimBlanks(level.name.text);
  auto report = [&levelName](int code, int64_t key) {
    Msg().currentKey = key;
    Msg().textParam = levelName;
    CheckError(code);
  };
  for (const LinkEntry& e : level.entries) {
    if (e.kind == 1) {
      if (path.count(e.key)) continue;  // a level inside itself: shown once
      std::optional<LinkRecord> sub = ReadExact<LinkRecord>(t.link, e.key);
      if (!sub) {
        report(kMissingLevel, e.key);
        continue;
      }
      OpMenuNode node;
      node.caption = TrimBlanks(sub->name.text);
      // The key is on the path only while its subtree is built, so the same level can still appear
      // on separate branches.
      path.insert(e.key);
      AddMenuLevel(*sub, node.children, path);
      path.erase(e.key);
      out.push_back(std::move(node));
      continue;
    }
    std::optional<OperatRecord> op = ReadOperation(t.operat, e.key);
    if (!op) {
      report(kMissingOperation, e.key);
      continue;
    }
    OpMenuNode node;
    node.leaf = true;
    node.operation = e.key;
    node.caption = "(" + std::to_string(e.key) + ")" + TrimBlanks(op->name.text);
    out.push_back(std::move(node));
  }
}

}  // namespace

// --- the new operation ---

ValueBlock NewOperationBlock(const OperatRecord& r, int32_t number) {
  DesignSession& s = Session();
  const int32_t code = static_cast<int32_t>(r.key);
  std::array<int32_t, 3> place{};
  // When the firm table gives no place, workshop, section and workplace come from the contexts,
  // with 0 for any that is absent.
  if (!FindOperationPlace(s.tables.firm, s.db.places, code, place)) {
    const uint16_t codes[3] = {c::kWorkshop, c::kSection, c::kWorkplace};
    for (size_t i = 0; i < 3; ++i) {
      std::optional<Value> v = FindInContexts(codes[i]);
      place[i] = v ? AsInteger(*v) : 0;
    }
  }
  // Above the fields' widths: the not-set values, shown blank.
  place[0] = std::min(place[0], 9999);
  place[1] = std::min(place[1], 99);
  place[2] = std::min(place[2], 99);
  // A batch size found in the contexts wins over questionnaire answer 66.
  std::optional<Value> batch = FindInContexts(c::kBatchSize);
  const std::string safety = TrimBlanks(r.safetyInstruction.text);
  double coefficient = 1.0;
  // The piece coefficient stays 1.0 when answer 74 is missing or does not parse as a real.
  if (std::optional<std::string> a = ReadQuestionnaireAnswer(s.tables.firm, 74)) {
    Value v;
    if (ParseTypedValue(TrimBlanks(*a), 'R', v)) coefficient = NumberToReal(v.NumberPart());
  }

  ValueBlock b;
  InitBlock(b, kOperationKind);
  AddEntry(b, c::kWorkshop, Value::Integer(place[0]));
  AddEntry(b, c::kSection, Value::Integer(place[1]));
  AddEntry(b, c::kWorkplace, Value::Integer(place[2]));
  AddEntry(b, c::kShift, Value::Integer(AnswerInt(62, 255)));
  AddEntry(b, c::kOperationNumber, Value::Integer(number));
  AddEntry(b, c::kOperationCode, Value::Integer(code));
  AddEntry(b, c::kGrade, Value::Integer(255));
  AddEntry(b, c::kWorkingConditions, Value::Integer(AnswerInt(63, 9999)));
  AddEntry(b, c::kWorkers, Value::Integer(1));
  AddEntry(b, c::kPartsAtOnce, Value::Integer(AnswerInt(64, 1)));
  AddEntry(b, c::kNormUnit, Value::Integer(AnswerInt(65, 1)));
  AddEntry(b, c::kBatchSize, batch ? *batch : Value::Integer(AnswerInt(66, 9999)));
  for (uint16_t reserved : {1951, 1962, 1963}) AddEntry(b, reserved, Value::Integer(0));
  AddEntry(b, c::kOperationName, Value::Text(TrimBlanks(r.name.text)));
  AddEntry(b, c::kOperationProgram, Value::Text(""));
  AddEntry(b, 2042, Value::Text(safety));
  // Setting 73 followed by the safety instruction, trimmed, then cut to 255 characters.
  const std::string document = ReadSettingText(s.tables.firm, 73, "") + safety;
  AddEntry(b, c::kOperationDocument, Value::Text(TrimBlanks(document).substr(0, 255)));
  AddEntry(b, c::kProfession, Value::Text(TrimBlanks(r.profession.text)));
  // This advances a plan document counter, so taking an operation changes the plan's counters;
  // Discard puts back the values saved by TakeSnapshot.
  AddEntry(b, c::kRegistration, Value::Text(NextRegistrationNumber(code)));
  AddEntry(b, 2050, Value::Text(""));
  AddEntry(b, 520, Value::Long(r.key));
  AddEntry(b, c::kPieceCoefficient, Value::Real(coefficient));
  // Each of the four time values starts as kNotComputed.
  for (uint16_t time :
       {c::kOperationSetupTime, c::kPieceTimeTotal, c::kOperationMainTime, c::kOperationAuxTime})
    AddEntry(b, time, Value::Real(kNotComputed));
  return b;
}

std::string NextRegistrationNumber(int32_t code) {
  // Class 1 uses counter 1 and the control card template, class 2 uses counter 2 and the fitter's
  // template, and every other class uses counter 3 and the operation card template.
  const int cls = OperationClass(Session().db.settings, code);
  // Inspection and fitter's-work cards count apart; every other class
  // numbers operation cards.
  const int counter = cls == 1 ? 1 : cls == 2 ? 2 : 3;
  const uint16_t templ = cls == 1   ? c::kControlCardNumber
                         : cls == 2 ? c::kFitterCardNumber
                                    : c::kOperationCardNumber;
  std::optional<Value> v = FindInLevel(templ, kTitleKind);
  std::string t = v ? AsText(*v) : std::string();
  // An empty template gives an empty number and leaves the counter as it was.
  if (t.empty()) return t;
  int32_t& n = Plan().documentCounters[counter];
  ++n;
  // The template's last five characters give way to the counter: "AB-00000" with counter 41 gives
  // "AB-00042". A template of five characters or fewer yields the digits alone.
  return t.substr(0, t.size() > 5 ? t.size() - 5 : 0) + Digits(n, 5);
}

// --- rows ---

std::string OperationRowString(const ValueBlock& b, int32_t number) {
  // Builds a fixed-width row: 4 workshop, 2 section, 2 workplace and 4 number characters, then "
  // dddd" for the code, two blanks and the name padded to 32. The not-set values 9999, 99, 99 and
  // 65535 show as blanks; workshop 12, section 3, workplace 7, number 10 begins "0012030700010".
  const int32_t workshop = IntegerIn(b, c::kWorkshop), section = IntegerIn(b, c::kSection),
                workplace = IntegerIn(b, c::kWorkplace), code = IntegerIn(b, c::kOperationCode);
  std::string s = workshop == 9999 ? std::string(4, ' ') : Digits(workshop, 4);
  s += section == 99 ? std::string(2, ' ') : Digits(section, 2);
  s += workplace == 99 ? std::string(2, ' ') : Digits(workplace, 2);
  s += NumberText(number);
  s += code == 65535 ? std::string(5, ' ') : " " + Digits(code, 4);
  s += "  ";
  s += PadRight(TextIn(b, c::kOperationName).substr(0, kRowNameWidth), ' ', 32);
  return s;
}

// Cuts the row string at 0, 4, 6, 8 and 12; the last part holds the code and the name, and any
// part beyond a short string is empty.
std::array<std::string, 5> SplitRowString(const std::string& row) {
  auto part = [&row](size_t from, size_t count) {
    return from < row.size() ? row.substr(from, count) : std::string();
  };
  return {part(0, 4), part(4, 2), part(6, 2), part(8, 4), part(12, std::string::npos)};
}

// --- the menu ---

std::vector<OpMenuNode> BuildOperationsMenu() {
  std::vector<OpMenuNode> out;
  std::optional<LinkRecord> root = ReadExact<LinkRecord>(Session().tables.link, kMenuRoot);
  // Without the root record the menu stays empty after the error.
  if (!root) {
    CheckError(kNoMenu);
    return out;
  }
  std::set<int64_t> path{kMenuRoot};
  AddMenuLevel(*root, out, path);
  return out;
}

// --- the number field ---

TNumOpValidator::TNumOpValidator(std::vector<int32_t> used, int32_t own)
    : TIntValidator(0, kMaxNumber), used_(std::move(used)), own_(own) {}

// Only the text before the first '|' is parsed. The number passes when it is the row's own number
// or is not used by any row; own is -1 for row 0, so only unused numbers pass there.
bool TNumOpValidator::IsValid(const std::string& text) const {
  if (!TIntValidator::IsValid(text)) return false;
  int32_t n = 0;
  ParseInteger(TrimBlanks(text.substr(0, text.find('|'))), n);
  return n == own_ || std::find(used_.begin(), used_.end(), n) == used_.end();
}

// --- the editor ---

OpEditModel::~OpEditModel() {
  Close();
}

// Opens OPERAT for shared reading only when it is not already open; openedOperat_ records this, so
// Close closes only a table that Open opened.
void OpEditModel::Open(PlanLine* at, bool insert) {
  WorkstationTables& t = Session().tables;
  if (!IsTableOpen(t.operat)) {
    ShareModeScope shared(ShareMode::SharedRead);
    OpenTable(t.operat, ws::kOperat,
              TableBase(Session().dbPath, TableFile(WorkstationCatalogue(), ws::kOperat)));
    openedOperat_ = IsTableOpen(t.operat);
    TakeError();  // an OPERAT that cannot be opened leaves the menu without operations
  }
  if (TSovirApp* app = DesignApp()) app->WriteProtocol(0, CatalogueText(kHeading));
  insert_ = insert;
  changed_ = false;
  Fill(at);
  // The snapshot is taken before any Take can advance the document counters, so Discard returns to
  // the state at opening.
  TakeSnapshot();
  // Built after the table is opened, so that operation names can be read.
  menu_ = BuildOperationsMenu();
}

void OpEditModel::Close() {
  if (!openedOperat_) return;
  CloseTable(Session().tables.operat);
  openedOperat_ = false;
}

// The current row becomes the row of the operation containing `at`, or the route start when `at`
// is null or its operation is not found.
void OpEditModel::Fill(PlanLine* at) {
  rows_.clear();
  OpEditRow start;
  start.columns = SplitRowString(CatalogueText(kRouteStartText));
  rows_.push_back(start);
  current_ = 0;
  PlanLine* current = at ? OperationOf(at) : nullptr;
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kOperationKind) continue;
    OpEditRow row;
    row.line = l;
    row.fileFlag = l->fileFlag;
    row.position = l->position;
    ValueBlock b;
    // An unreadable block leaves the row's number as initialized and gives a row string built from
    // an empty block.
    if (ReadLineBlock(l, b)) row.number = IntegerIn(b, c::kOperationNumber);
    row.columns = SplitRowString(OperationRowString(b, row.number));
    if (l == current) current_ = static_cast<int>(rows_.size());
    rows_.push_back(std::move(row));
  }
}

void OpEditModel::SetCurrent(int row) {
  // Out-of-range rows are ignored, and the current row stays.
  if (row >= 0 && row < static_cast<int>(rows_.size())) current_ = row;
}

bool OpEditModel::ReadRowBlock(const OpEditRow& row, ValueBlock& block) const {
  PlanState& p = Plan();
  // A nonzero fileFlag means the copy lives in the work file, otherwise in the plan file.
  return ReadBlockAt(row.fileFlag ? p.workFile : p.planFile, row.position, block, -1);
}

// Always a new copy: the copy the row had may be the plan line's current
// one, which must stay as it is until the list is applied.
void OpEditModel::StoreRowBlock(OpEditRow& row, const ValueBlock& block) {
  const int64_t position = AppendBlock(Plan().workFile, block);
  // On a failed append the row keeps its old copy; Take detects this because fileFlag is not 1.
  if (position < 0) return;
  row.fileFlag = 1;
  row.position = static_cast<uint32_t>(position);
}

void OpEditModel::RefreshTexts(OpEditRow& row) {
  ValueBlock b;
  ReadRowBlock(row, b);
  row.columns = SplitRowString(OperationRowString(b, row.number));
}

// Saves what Discard restores: the document counters and the plan's modified flag.
void OpEditModel::TakeSnapshot() {
  std::copy(std::begin(Plan().documentCounters), std::end(Plan().documentCounters), counters_);
  modified_ = Plan().modified;
}

// AcceptEdit sets these marks on moved plan lines and ApplyRows reads them; clearing them after
// Apply or Discard keeps them from affecting a later list.
void OpEditModel::ClearMoveMarks() {
  for (PlanLine* l : moved_) l->moveMark = 0;
  moved_.clear();
}

int32_t OpEditModel::Step() const {
  return Plan().options.numberStep;
}

bool OpEditModel::AutoRenumber() const {
  return Plan().options.renumber != 0;
}

void OpEditModel::SetAutoRenumber(bool on) {
  Plan().options.renumber = on ? 1 : 0;
}

// Accepts 1..100 from the text before '|'; anything else reports kBadStep and keeps the step.
bool OpEditModel::SetStep(const std::string& text) {
  if (!TIntValidator(1, 100).IsValid(text)) {
    CheckError(kBadStep);
    return false;
  }
  int32_t step = 0;
  ParseInteger(TrimBlanks(text.substr(0, text.find('|'))), step);
  Plan().options.numberStep = step;
  return true;
}

// --- taking ---

std::optional<int32_t> OpEditModel::NumberForTaking() {
  const PlanOptions& o = Plan().options;
  if (rows_.size() <= 1) return o.firstNumber;
  const OpEditRow& row = rows_[static_cast<size_t>(current_)];
  // On the route start a replacement would replace nothing: it inserts.
  if (!insert_ && current_ > 0) return row.number;
  const int32_t number = row.number + o.numberStep;
  const bool last = current_ + 1 >= static_cast<int>(rows_.size());
  if (number <= kMaxNumber && (last || o.renumber != 0)) return number;
  if (number <= kMaxNumber && number < rows_[static_cast<size_t>(current_) + 1].number)
    return number;
  Msg().intParam = number;
  CheckError(kCannotInsert);
  return std::nullopt;
}

bool OpEditModel::Take(int64_t operation) {
  std::optional<int32_t> number = NumberForTaking();
  if (!number) return false;
  std::optional<OperatRecord> r = ReadOperation(Session().tables.operat, operation);
  if (!r) {
    TakeError();
    return false;
  }
  // On the route start the take always inserts, whatever the mode.
  const bool insert = insert_ || current_ == 0;
  OpEditRow row;
  StoreRowBlock(row, NewOperationBlock(*r, *number));
  if (row.fileFlag != 1) return false;
  // fromMenu makes ApplyRows empty the operation's second line and drop its other lines.
  row.fromMenu = true;
  row.number = *number;
  RefreshTexts(row);
  if (insert) {
    rows_.insert(rows_.begin() + current_ + 1, std::move(row));
    ++current_;
  } else {
    // A replacing row keeps the plan line, so ApplyRows rewrites that line instead of creating a
    // new operation.
    row.line = rows_[static_cast<size_t>(current_)].line;
    rows_[static_cast<size_t>(current_)] = std::move(row);
  }
  // Only inserts renumber here; a replacement keeps the number it took.
  if (insert && AutoRenumber()) Renumber();
  changed_ = true;
  return true;
}

// --- editing one operation ---

OneOpFields OpEditModel::FieldsOf(int row) const {
  OneOpFields f;
  // Row 0 and rows out of range give default fields.
  if (row <= 0 || row >= static_cast<int>(rows_.size())) return f;
  const OpEditRow& r = rows_[static_cast<size_t>(row)];
  ValueBlock b;
  ReadRowBlock(r, b);
  f.code = IntegerIn(b, c::kOperationCode);
  f.workshop = IntegerIn(b, c::kWorkshop);
  f.section = IntegerIn(b, c::kSection);
  f.workplace = IntegerIn(b, c::kWorkplace);
  f.number = r.number;
  f.name = TextIn(b, c::kOperationName).substr(0, kRowNameWidth);
  return f;
}

TNumOpValidator OpEditModel::NumberValidator(int row) const {
  std::vector<int32_t> used;
  // The used numbers include the row's own number; the validator lets it pass through own.
  for (size_t i = 1; i < rows_.size(); ++i) used.push_back(rows_[i].number);
  const int32_t own =
      row > 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].number : -1;
  return TNumOpValidator(std::move(used), own);
}

bool OpEditModel::AcceptEdit(int row, const OneOpFields& f) {
  if (row <= 0 || row >= static_cast<int>(rows_.size())) return false;
  OpEditRow* r = &rows_[static_cast<size_t>(row)];
  ValueBlock b;
  if (!ReadRowBlock(*r, b)) return false;
  bool values = false;
  const std::string name = TrimBlanks(f.name);
  // The trimmed edited name is compared with the first 53 characters of the stored name; a
  // difference stores the trimmed name.
  if (name != TextIn(b, c::kOperationName).substr(0, kComparedNameLength)) {
    SetEntry(b, c::kOperationName, Value::Text(name));
    values = true;
  }
  const std::pair<uint16_t, int32_t> fields[] = {
      {c::kWorkplace, f.workplace}, {c::kSection, f.section}, {c::kWorkshop, f.workshop}};
  for (const auto& [code, v] : fields) {
    if (IntegerIn(b, code, v + 1) == v) continue;
    SetEntry(b, code, Value::Integer(v));
    values = true;
  }
  // Any changed value goes into a new work-file copy, leaving the plan line's current copy
  // untouched.
  if (values) StoreRowBlock(*r, b);
  const bool renumbered = f.number != r->number;
  if (renumbered) {
    r->number = f.number;
    // Numbers stay ascending: before the first other row with a greater
    // number, else at the end.
    size_t target = rows_.size();
    // With numbers 10, 20, 30 in rows 1 to 3, changing row 1 to 25 gives target 3 and, after the
    // erase, to 2: the order becomes 20, 25, 30. Changing row 3 to 15 gives target 2: 10, 15, 20.
    for (size_t i = 1; i < rows_.size(); ++i)
      if (static_cast<int>(i) != row && rows_[i].number > f.number) {
        target = i;
        break;
      }
    const size_t from = static_cast<size_t>(row);
    const size_t to = target > from ? target - 1 : target;
    if (to != from) {
      OpEditRow moving = std::move(rows_[from]);
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
      row = static_cast<int>(to);
      r = &rows_[to];
      // The mark makes ApplyRows move the operation even when it still lies ahead in the plan.
      if (r->line && !r->line->moveMark) {
        r->line->moveMark = 1;
        moved_.push_back(r->line);
      }
    }
    current_ = row;
  }
  // When nothing differs, the row is not marked for rewriting and the list is not counted as
  // changed.
  if (!values && !renumbered) return false;
  RefreshTexts(*r);
  // Tells ApplyRows to point the plan line at the row's copy and to write its number.
  r->rewrite = true;
  if (AutoRenumber()) Renumber();
  changed_ = true;
  return true;
}

void OpEditModel::Renumber() {
  // Rows 1 onward get firstNumber, firstNumber + step and so on (first 5, step 5 gives 5, 10, 15).
  // Only rows whose number differs are marked, and only the number column of their text is
  // updated.
  const PlanOptions& o = Plan().options;
  int32_t number = o.firstNumber;
  for (size_t i = 1; i < rows_.size(); ++i, number += o.numberStep) {
    OpEditRow& r = rows_[i];
    if (r.number == number) continue;
    r.number = number;
    r.rewrite = true;
    r.columns[3] = NumberText(number);
    changed_ = true;
  }
}

// Only the row goes; ApplyRows later removes the plan operation, because no row lists its line.
// The current row moves to the last row when the deleted one was last.
bool OpEditModel::Delete(int row) {
  if (row <= 0 || row >= static_cast<int>(rows_.size())) return false;
  if (!AskYesNo(CatalogueText(kDeleteQuestion) + "?")) return false;
  rows_.erase(rows_.begin() + row);
  current_ = std::min(row, static_cast<int>(rows_.size()) - 1);
  if (AutoRenumber()) Renumber();
  changed_ = true;
  return true;
}

// --- closing ---

bool OpEditModel::RequestClose(int stage, bool& changed) {
  changed = false;
  if (!changed_) return true;
  const Answer a = EditorCloseAnswer(stage, CatalogueText(kSaveQuestion));
  if (a == Answer::Cancel) return false;
  if (a == Answer::No) {
    Discard();
    return true;
  }
  Apply();
  // A closing workstation saves the plan itself.
  if (stage != kStageClosingWithSave) SaveOpenPlan();
  changed = true;
  return true;
}

void OpEditModel::Discard() {
  // The counters and the modified flag return to the last snapshot; block copies already appended
  // to the work file are left where they are.
  std::copy(std::begin(counters_), std::end(counters_), Plan().documentCounters);
  Plan().modified = modified_;
  ClearMoveMarks();
  changed_ = false;
}

// The plan is marked modified even when nothing had changed, and the new snapshot becomes the
// state a later Discard returns to.
void OpEditModel::Apply() {
  if (changed_) ApplyRows();
  ClearMoveMarks();
  changed_ = false;
  Plan().modified = true;
  TakeSnapshot();
}

void OpEditModel::ApplyRows() {
  // ApplyRows walks the rows in order. `next` is the first plan operation not yet matched, and
  // previousEnd is the line after which the current row's operation belongs.
  ChangeGroup* group = BeginChanges();
  // BeginChanges wrote the frames back; a frame of an operation's line left
  // on the stack would later be written back over the copies set here.
  while (FrameCount() > 0) {
    PlanLine* owner = FrameOwner(TopFrame());
    // Stops at the first frame that has no owner or whose owner is of a kind below an operation.
    if (!owner || owner->kind < kOperationKind) break;
    DiscardContexts(FrameLevel(TopFrame()), false);
  }
  std::unordered_set<const PlanLine*> listed;
  // Collected before any line changes, while OperationNumberOf still gives the old numbers.
  std::vector<std::pair<int32_t, int32_t>> sheetMoves;  // the numbers that change
  for (const OpEditRow& row : rows_) {
    if (!row.line) continue;
    listed.insert(row.line);
    const std::optional<int32_t> old = OperationNumberOf(row.line);
    if (old && *old != row.number) sheetMoves.emplace_back(*old, row.number);
  }

  PlanLine* next = FirstOperation();  // the first operation not yet passed
  PlanLine* previousEnd = next ? next->prev : Plan().last;
  // The line that follows previousEnd, or the plan's first line when nothing precedes it.
  auto after = [&previousEnd] { return previousEnd ? previousEnd->next : Plan().first; };
  for (size_t i = 1; i < rows_.size(); ++i) {
    OpEditRow& row = rows_[i];
    if (!row.line) {
      // A new row becomes three lines: the operation pointing at the row's copy, an equipment line
      // with an empty block, and an end line.
      PlanLine* op = NewLine(kOperationKind, row.fileFlag, row.position);
      InsertLineAfter(previousEnd, op);
      PlanLine* second = NewLine(kEquipmentKind, 1, AppendEmptyBlock(kEquipmentKind));
      InsertLineAfter(op, second);
      PlanLine* end = NewLine(kOperationEndKind, 0, 0);
      InsertLineAfter(second, end);
      WriteNumber(op, row.number);
      mainEditor_.PlaceOperation(op);
      row.line = op;
      row.fromMenu = row.rewrite = false;
      previousEnd = end;
      continue;
    }
    PlanLine* op = row.line;
    bool ahead = false;
    // Looks for the row's operation among the plan operations from `next` on.
    for (PlanLine* p = next; p && !ahead; p = OperationAfter(p)) ahead = p == op;
    if (op->moveMark || !ahead) {
      if (next == op) next = OperationAfter(op);
      PlanLine* target = after();
      if (target != op) {
        std::vector<PlanLine*> lines;
        // Collects the operation's lines up to its end line, or, in a damaged list, up to the next
        // operation or the end of the list.
        for (PlanLine* l = op;; l = l->next) {
          lines.push_back(l);
          if (l->kind == kOperationEndKind || !l->next || l->next->kind == kOperationKind) break;
        }
        // Moving each line before the same target keeps their order.
        for (PlanLine* l : lines) MoveLineBefore(l, target);
        mainEditor_.PlaceOperation(op);
      }
    } else {
      // Operations passed on the way were deleted in the list, unless they
      // moved to a later row.
      while (next != op) {
        PlanLine* following = OperationAfter(next);
        // A passed operation survives only when it was moved and some row still lists it; that row
        // will move it into place.
        if (!(next->moveMark && listed.count(next)))
          mainEditor_.RemoveLines(next, OperationEnd(next));
        next = following;
      }
      next = OperationAfter(op);
    }
    PlanLine* end = OperationEnd(op);
    // ReplaceLines rebuilds the display lines from the new copy.
    if (row.fromMenu || row.rewrite) {
      PointLineAt(op, row.fileFlag, row.position);
      WriteNumber(op, row.number);
      mainEditor_.ReplaceLines(op);
    }
    if (row.fromMenu && op->next && op->next->kind == kEquipmentKind) {
      // A replaced operation starts empty: a new second line, and nothing
      // of the operation it replaced.
      PlanLine* second = op->next;
      PointLineAt(second, 1, AppendEmptyBlock(kEquipmentKind));
      if (second->next && second->next != end)
        mainEditor_.RemoveLines(second->next, end->kind == kOperationEndKind ? end->prev : end);
      mainEditor_.ReplaceLines(second);
      end = OperationEnd(op);
    }
    row.fromMenu = row.rewrite = false;
    // The row now names the plan line's current copy, so a later Apply finds it already in place.
    row.fileFlag = op->fileFlag;
    row.position = op->position;
    previousEnd = end;
  }
  // Plan operations left after the last row are removed unless some row lists them.
  while (next) {
    PlanLine* following = OperationAfter(next);
    if (!listed.count(next)) mainEditor_.RemoveLines(next, OperationEnd(next));
    next = following;
  }
  Plan().modified = true;
  // Commits every change of this apply to the group opened at its start.
  CommitTo(group);
  // The sketches are named after the numbers: they follow their operations.
  RenameOpenPlanSheets(sheetMoves);
}

// The notification is not sent while the workstation is closing; otherwise it carries 1 when the
// list was applied.
void ReportOperationsEditorClosed(DesignShell& shell, bool changed) {
  const int stage = shell.Stage();
  if (stage == kStageClosingWithSave || stage == kStageClosingWithoutSave) return;
  shell.Notify(kNotifyOperationsEnded, nullptr, changed ? 1 : 0);
}

}  // namespace sovir
