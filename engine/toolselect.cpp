#include "engine/toolselect.h"

#include <algorithm>

#include "engine/code_cursor.h"
#include "engine/concretize.h"
#include "engine/engine_messages.h"
#include "engine/formula.h"
#include "engine/tool_lines.h"
#include "foundation/cp1251.h"
#include "foundation/messages.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"

namespace sovir {
namespace {

MarkerHighlight* g_nameHighlight = nullptr;

constexpr int kNestingFailed = -3;  // SelectFrom at remaining depth 0

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The condition program of a row: an algorithmic table's row is its
// program itself.
int64_t RowProgram(int64_t key) {
  return key >= kAlgorithmicToolBase ? key : key + kToolConditionBase;
}

void ReportKey(int code, int64_t key) {
  Msg().currentKey = key;
  ReportError(code);
}

void ReportNumber(int code, int64_t number) {
  Msg().intParam = static_cast<int32_t>(number);
  ReportError(code);
}

// Whether the plan has an operation whose code (102) is `code`.
bool PlanHasOperation(int32_t code) {
  for (PlanLine* l = Plan().first; l; l = l->next) {
    if (l->kind != kOperationKind) continue;
    ValueBlock b;
    if (!ReadLineBlock(l, b)) return false;
    std::optional<Value> v = FindEntry(b, concepts::kOperationCode);
    if (v && AsInteger(*v) == code) return true;
  }
  return false;
}

double RealOf(const Value& v) {
  Value r;
  if (v.Letter() == 'C' || !ConvertValue(v, 'R', r)) return 0.0;
  return NumberToReal(r.NumberPart());
}

std::unique_ptr<TTableControl> MakeControl(int64_t key, TTableControl* parent) {
  if (key >= kAlgorithmicToolBase) return std::make_unique<TAlgoTbl>(parent);
  return std::make_unique<TTableControl>(parent);
}

}  // namespace

// --- kinds and keys ------------------------------------------------------------

uint16_t ToolTableConcept(int kind) {
  constexpr uint16_t kConcepts[kToolKindCount + 1] = {0, 1967, 1972, 1974, 1968, 1973, 1969, 1975};
  return kind >= 1 && kind <= kToolKindCount ? kConcepts[kind] : 0;
}

std::string ToolKindName(int kind) {
  static const char* const kNames[kToolKindCount] = {
      "Стапели", "Приспособления", "Вспомогательный", "Слесарно-монтажный",
      "Режущий", "Специальный",    "Измерительный"};
  return kind >= 1 && kind <= kToolKindCount ? W(kNames[kind - 1]) : std::string();
}

std::string ToolKindGenitive(int kind) {
  static const char* const kNames[kToolKindCount] = {"стапелей",
                                                     "приспособлений",
                                                     "вспомогательного инструмента",
                                                     "слесарного и СМИ",
                                                     "режущего инструмента",
                                                     "специального инструмента",
                                                     "измерительного инструмента"};
  return kind >= 1 && kind <= kToolKindCount ? W(kNames[kind - 1]) : std::string();
}

ToolTableKey ResolveToolTableKey(int64_t value) {
  ToolTableKey k;
  if (value == 0) return k;
  if (value > 0 && value <= 10000) {
    k.kind = ToolTableKey::Table;
    k.table = value;
    return k;
  }
  const int64_t row = value % 10000;
  if (value < 0 || row == 0) {
    k.kind = ToolTableKey::Invalid;
    return k;
  }
  k.table = value / 10000;
  if (row <= 9000) {
    k.kind = ToolTableKey::Tool;
    k.tool = value;
  } else {
    k.kind = ToolTableKey::Kit;
    k.kit = static_cast<int>(row - 9000);
  }
  return k;
}

// --- the rows of the tables --------------------------------------------------------

namespace {
ToolRowsCache* g_rowsCache = nullptr;
}  // namespace

ToolRowsCache::ToolRowsCache() : outer_(g_rowsCache) {
  g_rowsCache = this;
}

ToolRowsCache::~ToolRowsCache() {
  g_rowsCache = outer_;
}

ToolTableRows ReadToolTableRows(int64_t table) {
  if (g_rowsCache) {
    auto found = g_rowsCache->tables_.find(table);
    if (found != g_rowsCache->tables_.end()) return found->second;
  }
  TableHandle& tools = Session().tables.tools;
  ToolTableRows rows;
  rows.heading = ReadToolTableHeading(tools, table).has_value();
  TakeError();
  rows.rows = std::make_shared<const std::vector<ToolRecord>>(
      rows.heading ? ReadToolsOfTable(tools, table) : std::vector<ToolRecord>{});
  TakeError();
  if (g_rowsCache) g_rowsCache->tables_[table] = rows;
  return rows;
}

const ValueBlock* CachedToolFrame(int64_t key, bool inKit) {
  if (!g_rowsCache) return nullptr;
  auto found = g_rowsCache->frames_.find({key, inKit});
  return found == g_rowsCache->frames_.end() ? nullptr : &found->second;
}

void KeepToolFrame(int64_t key, bool inKit, ValueBlock frame) {
  if (g_rowsCache) g_rowsCache->frames_[{key, inKit}] = std::move(frame);
}

const std::optional<std::vector<uint8_t>>* CachedProgram(int64_t key) {
  if (!g_rowsCache) return nullptr;
  auto found = g_rowsCache->programs_.find(key);
  if (found != g_rowsCache->programs_.end()) return &found->second;
  TableHandle& codes = Session().tables.codes;
  Bytes record;
  std::optional<std::vector<uint8_t>> code;
  if (IsTableOpen(codes) && FindExactKey(codes, key, 0) && ReadPayload(codes, record))
    code.emplace(record.begin() + std::min<size_t>(8, record.size()), record.end());
  if (ErrorPending()) return nullptr;  // read as usual: the error is the run's
  return &(g_rowsCache->programs_[key] = std::move(code));
}

// --- the table control ----------------------------------------------------------

TTableControl::TTableControl(TTableControl* parent) : TComputer(parent), parent_(parent) {
  if (parent) {
    nestingLimit_ = parent->nestingLimit_;
    remaining_ = static_cast<int16_t>(parent->remaining_ - 1);
  }
}

TTableControl::~TTableControl() = default;

TTableControl* TTableControl::Root() {
  return parent_ ? parent_->Root() : this;
}

bool TTableControl::Prepare(int64_t key) {
  TableHandle& tools = Session().tables.tools;
  const ToolTableKey k = ResolveToolTableKey(key);
  rows_.reset();
  foundKey_ = 0;
  switch (k.kind) {
    case ToolTableKey::None:
      return false;
    case ToolTableKey::Invalid:
      ReportKey(kToolTableUndefined, key);
      return false;
    case ToolTableKey::Table: {
      const ToolTableRows rows = ReadToolTableRows(k.table);
      if (!rows.heading) {
        ReportNumber(kNoToolTableHeading, k.table);
        return false;
      }
      if (rows.rows->empty()) {
        ReportNumber(kToolTableEmpty, k.table);
        return false;
      }
      rows_ = rows.rows;
      break;
    }
    case ToolTableKey::Tool:
    case ToolTableKey::Kit: {
      std::optional<ToolRecord> r = ReadExact<ToolRecord>(tools, key);
      if (!r) {
        TakeError();
        ReportKey(kNoToolRecord, key);
        return false;
      }
      rows_ = std::make_shared<const std::vector<ToolRecord>>(1, std::move(*r));
      break;
    }
  }
  currentKey_ = rows_->front().key;
  endKey_ = rows_->back().key;
  return true;
}

int TTableControl::Scan() {
  struct LevelRestore {
    int level = DefaultLevel();
    ~LevelRestore() { SetDefaultLevel(level); }
  } restore;
  SetDefaultLevel(kTransitionKind);

  TTableControl* root = Root();
  bestFrames_.clear();
  bool haveBest = false;
  int64_t bestKey = 0;
  int result = 0;
  for (const ToolRecord& row : *rows_) {
    if (continue_ && foundKey_ != 0 && row.key <= foundKey_) continue;
    currentKey_ = row.key;
    const int base = FrameCount();
    const bool kitBefore = root->kit_;
    if (!LoadRow(row)) continue;
    optimizationFormula_ = 0;
    optimizationConcept_ = 0;
    header_ = false;
    jumpKey_ = 0;
    int h = Run(RowProgram(row.key));
    if (h == -2) {
      ReportKey(kNoToolCondition, row.key);
      h = 1;
    }
    // A kit is taken while its own row is worked on.
    if (!kitBefore) root->kit_ = false;
    if (h < 1) {
      DropWorkFrames(base);
      if (h == -1 || h == kNestingFailed) {
        result = h;
        break;
      }
      continue;
    }
    if (h == 2 && jumpKey_ != 0) {
      DropWorkFrames(base);
      return 2;
    }
    if (!continue_ && (optimizationConcept_ != 0 || optimizationFormula_ != 0)) {
      double c = 0.0;
      const int r = Criterion(c);
      if (r <= 0) {
        DropWorkFrames(base);
        result = r < 0 ? -1 : 0;
        haveBest = false;
        break;
      }
      // A later row must be strictly smaller: on a tie the lower key stays.
      if (!haveBest || c < best_) {
        bestFrames_ = WorkFrames(base);
        best_ = c;
        bestKey = row.key;
        haveBest = true;
      }
      DropWorkFrames(base);
      continue;
    }
    // Once rows are ordered by a criterion, a row without one does not win.
    if (haveBest) {
      DropWorkFrames(base);
      continue;
    }
    foundKey_ = row.key;
    return h;
  }
  if (result < 0 || !haveBest) {
    bestFrames_.clear();
    return result;
  }
  for (const ValueBlock& b : bestFrames_)
    if (!PushWorkFrame(b)) return -1;
  bestFrames_.clear();
  foundKey_ = bestKey;
  currentKey_ = bestKey;
  return 1;
}

int TTableControl::Run(int64_t key) {
  const std::optional<std::vector<uint8_t>>* code = ErrorPending() ? nullptr : CachedProgram(key);
  if (!code) return TComputer::Run(key);
  return *code ? RunCode(key, **code) : -2;
}

int TTableControl::Criterion(double& value) {
  if (optimizationConcept_ != 0) {
    std::optional<Value> v = LookUpConcept(optimizationConcept_);
    if (!v) return -1;
    value = RealOf(*v);
    return 1;
  }
  Value v;
  const int64_t savedKey = Msg().currentKey;
  const int r = EvaluateFormula(optimizationFormula_, v, Substitutions());
  Msg().currentKey = savedKey;
  if (r == 0) {
    value = RealOf(v);
    return 1;
  }
  if (r == -1) return -1;
  Msg().intParam = static_cast<int32_t>(currentKey_ / 10000);
  Msg().intParam2 = optimizationFormula_;
  ReportError(r == 1    ? kOptimizationFormulaTooDeep
              : r == -2 ? kNoOptimizationFormula
                        : kOptimizationFormulaFailed);
  return 0;
}

bool TTableControl::LoadRow(const ToolRecord& row) {
  if (row.notApplicable != 0) return false;  // never taken automatically
  TTableControl* root = Root();
  const std::string& name = row.name.text;
  const bool kitText = !name.empty() && name[0] == '$';
  if (kitText && root->kit_) return false;
  // A row loaded once in the run is pushed as its frame was then.
  if (const ValueBlock* frame = CachedToolFrame(row.key, root->kit_)) {
    if (PushBlockContext(kTableWorkLevel, *frame, nullptr) == kNoFrame) return false;
    if (kitText) root->kit_ = true;
    return true;
  }
  const bool inKit = root->kit_;
  if (PushContext(kTableWorkLevel, nullptr) == kNoFrame) return false;
  if (!LoadTool(row)) {
    PopContext();
    return false;
  }
  KeepToolFrame(row.key, inKit, FrameBlock(TopFrame()));
  return true;
}

bool TTableControl::LoadTool(const ToolRecord& record) {
  TTableControl* root = Root();
  const bool kitText = !record.name.text.empty() && record.name.text[0] == '$';
  if (!LoadToolFrame(TopFrame(), record, root->kit_)) return false;
  if (kitText) root->kit_ = true;
  return true;
}

int TTableControl::SelectFrom(int64_t key) {
  if (remaining_ <= 0) {
    ReportKey(kToolNestingTooDeep, currentKey_);
    return kNestingFailed;
  }
  child_ = MakeControl(key, this);
  int r = 0;
  if (child_->Prepare(key)) {
    r = child_->Scan();
    if (r == 2) jumpKey_ = child_->JumpKey();
  }
  child_.reset();
  return r;
}

int TTableControl::ExecuteOwn() {
  if (IsSkipping()) {
    // The heading ends with its first alternative.
    if (opcode_ == Op::Or && depth_ == 0) header_ = false;
    return 0;
  }
  switch (opcode_) {
    case Op::Or:
      if (depth_ == 0 && !flag_) header_ = false;
      return 0;  // the base goes on with the next alternative
    case Op::Heading:
      if (depth_ == 0) header_ = true;
      return 0;
    case Op::Jump: {
      const int64_t key = ReadRaw64();
      if (Damaged() || !flag_) return 0;
      jumpKey_ = key;
      return 2;
    }
    case Op::Optimize: {
      if (pc_ >= codeLength_) {
        MarkDamaged();
        return 0;
      }
      if (code_[8 + pc_] == static_cast<uint8_t>(OperandKind::ConceptValue)) {
        ReadByte();
        const int32_t code = Substitutions().Look(kSubstConcept, ReadRaw16());
        if (!Damaged() && flag_ && code > 0 && code <= 0xFFFF) {
          optimizationConcept_ = static_cast<uint16_t>(code);
          optimizationFormula_ = 0;
        }
        return 0;
      }
      Value v;
      if (!ReadOperand(v, false)) return -1;
      if (flag_) {
        optimizationFormula_ = AsInteger(v);
        optimizationConcept_ = 0;
      }
      return 0;
    }
    case Op::Depth: {
      Value v;
      if (!ReadOperand(v, false)) return -1;
      if (flag_)
        remaining_ = static_cast<int16_t>(std::clamp<int32_t>(AsInteger(v), 0, nestingLimit_));
      return 0;
    }
    case Op::IfChosen:
    case Op::ChooseConditionally:
    case Op::ChooseUnconditionally:
    case Op::WasOperation:
      break;
    default:
      return 0;
  }
  Value v;
  if (!ReadOperand(v, true)) return -1;
  if (!flag_ || !IsAvailable(lastConcept_)) return 0;
  if (opcode_ == Op::WasOperation) {
    flag_ = PlanHasOperation(AsInteger(v));
    return 0;
  }
  const int64_t t = AsLong(v);
  if (opcode_ == Op::IfChosen && t == 0 && currentKey_ >= kAlgorithmicToolBase) return 0;
  if (opcode_ == Op::ChooseUnconditionally && t >= 10000 &&
      ResolveToolTableKey(t).kind == ToolTableKey::Tool) {
    std::optional<ToolRecord> r = ReadExact<ToolRecord>(Session().tables.tools, t);
    if (!r) {
      TakeError();
      ReportKey(kNoToolRecord, t);
      flag_ = false;
      return 0;
    }
    LoadRow(*r);
    return 0;
  }
  const int r = SelectFrom(t);
  // A ПЕРЕХОД below restarts the whole selection; a failed run or too deep
  // a nesting fails every level above it, so that no level takes its row
  // for a selection that could not be made.
  if (r == 2 || r == -1 || r == kNestingFailed) {
    if (r != 2) flag_ = false;
    return r;
  }
  if (opcode_ == Op::IfChosen)
    flag_ = r > 0;
  else
    flag_ = continue_ ? r > 0 : r >= 0;
  return 0;
}

bool TTableControl::IsSkipping() {
  return header_ && continue_;
}

// --- the algorithmic table ----------------------------------------------------

bool TAlgoTbl::Prepare(int64_t key) {
  foundKey_ = 0;
  ToolRecord row;
  row.key = key;
  rows_ = std::make_shared<const std::vector<ToolRecord>>(1, row);
  currentKey_ = endKey_ = key;
  return true;
}

int TAlgoTbl::Run(int64_t key) {
  const int r = TComputer::Run(key);
  if (r != -2) return r;
  ReportKey(kNoAlgorithmicToolTable, key);
  return 0;
}

bool TAlgoTbl::LoadRow(const ToolRecord&) {
  return true;  // no tool of its own: its selections bring theirs
}

bool TAlgoTbl::LoadTool(const ToolRecord&) {
  return true;
}

// --- selecting for a transition ------------------------------------------------

int SelectForTable(int64_t key, int kind) {
  return SelectForTableTaking(key, kind, nullptr);
}

int SelectForTableTaking(int64_t key, int kind, ToolTaking* taking) {
  const FrameId transitionFrame = FindContext(kTransitionKind);
  if (transitionFrame == kNoFrame) return -1;
  const std::optional<Value> ownKey = FindInLevel(concepts::kTransitionKey, kTransitionKind);
  bool keyChanged = false;
  const int base = FrameCount();
  int result = 0;
  for (int restarts = 0;; ++restarts) {
    const ToolTableKey k = ResolveToolTableKey(key);
    if (k.kind == ToolTableKey::Tool) {
      // One tool named by the transition: taken as it is.
      std::optional<ToolRecord> r = ReadExact<ToolRecord>(Session().tables.tools, key);
      TakeError();
      if (!r)
        ReportKey(kNoToolRecord, key);
      else
        result = TTableControl().LoadRow(*r) ? 1 : 0;
      break;
    }
    int64_t scanned = key;
    if (k.kind == ToolTableKey::Table && k.table == kAlgorithmicToolTable) {
      std::optional<Value> t = FindInLevel(concepts::kTransitionKey, kTransitionKind);
      scanned = kAlgorithmicToolBase + (t ? AsLong(*t) : 0);
    }
    std::unique_ptr<TTableControl> control = MakeControl(scanned, nullptr);
    if (!control->Prepare(scanned)) break;
    result = control->Scan();
    if (result != 2) break;
    DropWorkFrames(base);
    result = 0;
    const int64_t next = control->JumpKey();
    if (restarts >= kMaxToolRestarts) {
      ReportKey(kToolRestartsExceeded, next);
      break;
    }
    std::optional<PhcontRecord> r = ReadTransition(Session().tables.phcont, next);
    TakeError();
    if (!r) {
      ReportKey(kMissingTransitionRecord, next);
      break;
    }
    key = kind >= 1 && kind <= kToolKindCount ? r->toolTables[static_cast<size_t>(kind - 1)] : 0;
    if (key == 0) break;
    StoreConceptAt(concepts::kTransitionKey, Value::Long(next), kTransitionKind);
    keyChanged = true;
  }
  if (keyChanged) {
    if (ownKey)
      StoreConceptAt(concepts::kTransitionKey, *ownKey, kTransitionKind);
    else
      RemoveConceptAt(concepts::kTransitionKey, kTransitionKind);
  }
  if (result < 1) {
    DropWorkFrames(base);
    // Too deep a nesting is the table's fault, reported: nothing taken.
    return result == -1 ? -1 : 0;
  }
  return ApplyWorkFrames(base, taking) ? 1 : 0;
}

// --- working frames and tool lines -------------------------------------------------

bool LoadToolFrame(FrameId f, const ToolRecord& record, bool inKit) {
  const std::string& name = record.name.text;
  const char first = name.empty() ? '\0' : name[0];
  bool ok = SetValueIn(f, concepts::kToolKey, Value::Long(record.key)) &&
            SetValueIn(f, concepts::kToolDesignation, Value::Text(name));
  if (first != '$' && first != '@')
    ok = ok && SetValueIn(f, kToolZeroEntry, Value::Real(0)) &&
         SetValueIn(f, concepts::kToolKindNumber,
                    Value::Integer(ToolKindOfTable(record.key / 10000))) &&
         SetValueIn(f, concepts::kToolSet, Value::Integer(inKit ? 1 : 0));
  if (first != '$')
    for (const CharacteristicEntry& c : record.characteristics)
      ok = ok && SetValueIn(f, c.conceptCode, c.value);
  return ok;
}

std::vector<ValueBlock> WorkFrames(int base) {
  std::vector<ValueBlock> blocks;
  for (FrameId f = base; f < FrameCount(); ++f)
    if (FrameLevel(f) == kTableWorkLevel) blocks.push_back(FrameBlock(f));
  return blocks;
}

bool PushWorkFrame(const ValueBlock& block) {
  return PushBlockContext(kTableWorkLevel, block, nullptr) != kNoFrame;
}

void DropWorkFrames(int base) {
  while (FrameCount() > base) PopContext();
}

PlanLine* LastToolLine(PlanLine* transition) {
  PlanLine* l = transition;
  while (l && l->next && l->next->kind == kToolKind) l = l->next;
  return l;
}

bool ApplyWorkFrames(int base, ToolTaking* taking) {
  const FrameId t = FindContext(kTransitionKind);
  PlanLine* transition = t == kNoFrame ? nullptr : FrameOwner(t);
  bool any = false;
  for (FrameId f = base; transition && f < FrameCount() && !ErrorPending(); ++f) {
    if (FrameLevel(f) != kTableWorkLevel) continue;
    ValueBlock b = FrameBlock(f);
    std::optional<Value> name = FindEntry(b, concepts::kToolDesignation);
    std::optional<Value> key = FindEntry(b, concepts::kToolKey);
    const std::string designation = name ? AsText(*name) : std::string();
    const int64_t toolKey = key ? AsLong(*key) : 0;
    if (!designation.empty() && designation[0] == '@') {
      // Equipment: the operation's second line holds only its name.
      if (FindContext(kEquipmentKind) == kNoFrame) continue;
      ClearFrame(kEquipmentKind);
      StoreConceptAt(concepts::kEquipmentName, Value::Text(designation.substr(1, 40)),
                     kEquipmentKind);
      if (taking) taking->equipment = true;
      any = true;
      continue;
    }
    if (!designation.empty() && designation[0] == '$') {
      StoreConceptAt(kKitText, Value::Text(designation.substr(1)), kTransitionKind);
      if (taking) taking->kitText = true;
      any = true;
      continue;
    }
    std::string text = designation;
    if (SubstituteToolName(text, toolKey) != 1) continue;  // declined: not taken
    if (text != designation) {
      SetValueIn(f, concepts::kToolDesignation, Value::Text(text));
      b = FrameBlock(f);
    }
    b.bytes[0] = kToolKind;
    PlanLine* line = NewLine(kToolKind, 1, 0);
    InsertLineAfter(LastToolLine(transition), line);
    WriteBackLine(line, b);
    any = true;
    if (taking) taking->tools.push_back(std::to_string(toolKey) + " " + TrimBlanks(text));
  }
  DropWorkFrames(base);
  return any;
}

// --- tool-name substitution --------------------------------------------------------

int SubstituteToolName(std::string& designation, int64_t toolKey) {
  struct HighlightStop {
    bool shown = false;
    ~HighlightStop() {
      if (shown && g_nameHighlight) g_nameHighlight->Stop();
    }
  } stop;
  std::string text = designation;
  for (size_t p = 0; p + 1 < text.size();) {
    if (text[p] != '(' || !IsDigit(text[p + 1])) {
      ++p;
      continue;
    }
    size_t end = p + 1;
    int64_t code = 0;
    for (; end < text.size() && IsDigit(text[end]); ++end)
      if (code <= 65535) code = code * 10 + (text[end] - '0');
    if (g_nameHighlight) {
      if (!stop.shown) g_nameHighlight->Show(ToolNameCaption(), text);
      stop.shown = true;
      TextMarker m;
      m.kind = TokenKind::Value;
      m.column = m.offset = p;
      m.length = end - p;
      g_nameHighlight->Highlight(m);
    }
    if (code < 1 || code > 65534) {
      ReportKey(kBadToolSubstitution, toolKey);
      p = end;  // left as it is
      continue;
    }
    std::optional<Value> v = LookUpConcept(static_cast<uint16_t>(code));
    if (!v) return 2;
    const std::string shown = ValueToText(*v);
    text.replace(p, end - p, shown);
    p += shown.size();  // a value is not scanned again
  }
  designation = text;
  return 1;
}

void SetToolNameHighlight(MarkerHighlight* highlight) {
  g_nameHighlight = highlight;
}

std::string ToolNameCaption() {
  return W("Подстановка в наименовании инструмента");
}

std::string ToolRunCaption() {
  return W("Автоматический выбор инструмента");
}

}  // namespace sovir
