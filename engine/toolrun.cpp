// The automatic tool selection over a scope, the deletion of tools and the
// selection window's commands, on top of the table engine (toolselect.cpp).
#include <memory>

#include "engine/code_cursor.h"
#include "engine/engine_messages.h"
#include "engine/language.h"
#include "engine/program_forms.h"
#include "engine/tool_lines.h"
#include "engine/toolselect.h"
#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/progress.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/concept_codes.h"
#include "refdb/concepts.h"
#include "refdb/lookups.h"

namespace sovir {
namespace {

constexpr int kKitCaption = 3208;
constexpr int kRunStopped = 3218;
constexpr int kStopQuestion = 3219;
constexpr int kNewTool = 3220;
constexpr int kRunFinished = 3222;
constexpr int kDeleteKit = 3416;

std::string Text(int number) {
  return ExpandPlaceholders(CatalogueText(number));
}

void Box(int code, int64_t key = 0, int32_t number = 0) {
  Msg().currentKey = key;
  Msg().intParam = number;
  ShowErrorBox(code);
}

PlanLine* HeaderOf(PlanLine* line) {
  while (line && line->kind != kOperationKind) line = line->prev;
  return line;
}

PlanLine* TransitionOf(PlanLine* line) {
  while (line && line->kind == kToolKind) line = line->prev;
  return line && line->kind == kTransitionKind ? line : nullptr;
}

// The operation's header, its second line and the transition loaded, as a
// selection needs them.
class TransitionFrames {
 public:
  explicit TransitionFrames(PlanLine* transition) {
    PlanLine* header = HeaderOf(transition);
    if (!transition || transition->kind != kTransitionKind || !header) return;
    header_ = std::make_unique<LineFrame>(header);
    if (!*header_) return;
    if (header->next && header->next->kind == kEquipmentKind) {
      second_ = std::make_unique<LineFrame>(header->next);
      if (!*second_) return;
    }
    transition_ = std::make_unique<LineFrame>(transition);
    loaded_ = static_cast<bool>(*transition_);
  }
  explicit operator bool() const { return loaded_; }

 private:
  // Declared in loading order: destroyed the other way round.
  std::unique_ptr<LineFrame> header_, second_, transition_;
  bool loaded_ = false;
};

std::optional<Value> EntryOf(const PlanLine* line, uint16_t code) {
  ValueBlock b;
  if (!ReadLineBlock(line, b)) return std::nullopt;
  return FindEntry(b, code);
}

int IntOf(const std::optional<Value>& v) {
  return v ? AsInteger(*v) : 0;
}

// The transition's tool lines of `kind` (0: all) deleted; the kit's text
// goes when no kit tool is left. Frames of the lines go first.
int DeleteTransitionTools(PlanLine* transition, int kind, bool kitOnly = false) {
  int deleted = 0;
  bool kitLeft = false;
  for (PlanLine* l = transition->next; l && l->kind == kToolKind;) {
    ValueBlock b;
    if (!ReadLineBlock(l, b)) break;
    const bool inKit = IntOf(FindEntry(b, concepts::kToolSet)) == 1;
    const bool doomed =
        kitOnly ? inKit : kind == 0 || IntOf(FindEntry(b, concepts::kToolKindNumber)) == kind;
    if (!doomed) {
      kitLeft = kitLeft || inKit;
      l = l->next;
      continue;
    }
    const FrameId f = FrameOfLine(l);
    if (f != kNoFrame)
      while (FrameCount() > f) DiscardContexts(FrameLevel(TopFrame()), false);
    l = DeleteLine(l);
    ++deleted;
  }
  if (deleted == 0) return 0;
  Plan().modified = true;
  if (!kitLeft) {
    LineFrame t(transition);
    if (t && FindInLevel(kKitText, kTransitionKind)) RemoveConceptAt(kKitText, kTransitionKind);
  }
  return deleted;
}

bool HasToolLines(const PlanLine* transition) {
  return transition->next && transition->next->kind == kToolKind;
}

// The transitions of a scope from `current`.
std::vector<PlanLine*> TransitionsOf(PlanLine* current, ToolScope scope) {
  std::vector<PlanLine*> out;
  if (scope == ToolScope::Kind || scope == ToolScope::Transition) {
    if (PlanLine* t = TransitionOf(current)) out.push_back(t);
    return out;
  }
  PlanLine* from = Plan().first;
  if (scope == ToolScope::Operation) {
    from = HeaderOf(current);
    if (!from) return out;
  }
  for (PlanLine* l = from; l; l = l->next) {
    if (scope == ToolScope::Operation && l != from && l->kind == kOperationKind) break;
    if (l->kind == kTransitionKind) out.push_back(l);
  }
  return out;
}

std::string OperationLabel() {
  std::optional<Value> number = FindInLevel(concepts::kOperationNumber, kOperationKind);
  std::optional<Value> name = FindInLevel(concepts::kOperationName, kOperationKind);
  return (number ? PadLeft(std::to_string(AsInteger(*number)), '0', 4) : std::string(4, ' ')) +
         "  " + (name ? TrimBlanks(AsText(*name)) : std::string());
}

std::string TransitionText() {
  std::optional<Value> v = FindInLevel(concepts::kTransitionText, kTransitionKind);
  return v ? TrimBlanks(AsText(*v)) : std::string();
}

int64_t TableInContext(int kind) {
  const uint16_t c = ToolTableConcept(kind);
  std::optional<Value> v = c ? FindInLevel(c, kTransitionKind) : std::nullopt;
  return v ? AsLong(*v) : 0;
}

// Protocol sections of the run: one per operation and one per transition.
class ProtocolSection {
 public:
  ProtocolSection(int level, const std::string& text) : level_(level) {
    if (TSovirApp* app = DesignApp()) app->PushProtocolContext(level, text);
  }
  ~ProtocolSection() {
    if (TSovirApp* app = DesignApp()) app->PopProtocolContext(level_);
  }
  ProtocolSection(const ProtocolSection&) = delete;
  ProtocolSection& operator=(const ProtocolSection&) = delete;

 private:
  int level_;
};

std::string CandidateText(const ToolRecord& r) {
  if (r.key % 10000 > 9000) return Text(kKitCaption) + std::to_string(r.key % 10000 - 9000);
  return TrimBlanks(r.name.text);
}

// Loads a row picked from the plain list into working frames: a kit with
// its tools (its program names them), a tool as it is.
bool LoadPicked(int64_t key) {
  std::optional<ToolRecord> r = ReadExact<ToolRecord>(Session().tables.tools, key);
  TakeError();
  if (!r) {
    Box(kNoSuchTool, key);
    return false;
  }
  if (r->key % 10000 > 9000) {
    TTableControl control;
    if (control.Prepare(key) && control.Scan() >= 1) return true;
    const FrameId f = PushContext(kTableWorkLevel, nullptr);
    return f != kNoFrame && LoadToolFrame(f, *r, false);
  }
  const FrameId f = PushContext(kTableWorkLevel, nullptr);
  return f != kNoFrame && LoadToolFrame(f, *r, false);
}

}  // namespace

// --- the automatic selection -----------------------------------------------------

ToolRun AutoSelectTools(PlanLine* current, ToolScope scope, int kind, ToolMode mode,
                        Progress& progress, const std::function<void(PlanLine*)>& refresh) {
  ProtocolBatch batch;
  const std::vector<PlanLine*> transitions = TransitionsOf(current, scope);
  const bool oneKind = scope == ToolScope::Kind;
  ProgressStart start;
  start.caption = ToolRunCaption();
  start.stopQuestion = Text(kStopQuestion);
  if (!start.stopQuestion.empty()) start.stopQuestion += "?";
  start.stoppedStatus = Text(kRunStopped);
  start.count = oneKind ? 1 : kToolKindCount * static_cast<int>(transitions.size());
  progress.Start(start);

  ToolRowsCache cache;
  ToolRun run;
  run.result = 1;
  std::unique_ptr<ProtocolSection> operationSection;
  PlanLine* operation = nullptr;
  for (PlanLine* transition : transitions) {
    if (run.result != 1) break;
    PlanLine* header = HeaderOf(transition);
    TransitionFrames frames(transition);
    if (!frames) {
      TakeError();
      continue;
    }
    const std::string label = OperationLabel();
    const std::string text = TransitionText();
    if (header != operation) {
      operationSection.reset();
      operationSection = std::make_unique<ProtocolSection>(kOperationKind, label);
      operation = header;
    }
    ProtocolSection transitionSection(kTransitionKind, text);
    progress.SetItem(W("Текущая операция:"), label);
    progress.SetItem(W("Текущий переход:"), text);
    if (mode == ToolMode::Missing && HasToolLines(transition)) {
      run.outcomes.push_back({transition, label, text, 0, 0, 0, {}});
      for (int i = 0; i < kToolKindCount; ++i) progress.Step();
      continue;
    }
    const std::vector<int> kinds =
        oneKind ? std::vector<int>{kind}
                : std::vector<int>(std::begin(kToolKindOrder), std::end(kToolKindOrder));
    for (int k : kinds) {
      if (progress.StopRequested()) {
        run.result = 0;
        break;
      }
      progress.SetItem(W("Текущий инструмент:"), ToolKindName(k));
      ToolOutcome o{transition, label, text, k, TableInContext(k), 0, {}};
      ToolTaking taking;
      bool changed = false;
      progress.Synchronize([&] {
        // Replacing deletes just before the kind is selected again: a stop
        // keeps what the later kinds and transitions had.
        if (mode == ToolMode::Replace) changed = DeleteTransitionTools(transition, k) > 0;
        if (o.table != 0) o.result = SelectForTableTaking(o.table, k, &taking);
      });
      TakeError();  // one table's fault is not the next one's
      o.tools = std::move(taking.tools);
      if (refresh && (changed || o.result == 1)) progress.Synchronize([&] { refresh(transition); });
      if (refresh && taking.equipment) progress.Synchronize([&] { refresh(header); });
      const int result = o.result;
      run.outcomes.push_back(std::move(o));
      progress.Step();
      if (result < 0) {
        run.result = result;
        break;
      }
    }
  }
  progress.Finish(Text(kRunFinished));
  return run;
}

int DeleteTools(PlanLine* current, ToolScope scope, int kind) {
  int deleted = 0;
  for (PlanLine* t : TransitionsOf(current, scope))
    deleted += DeleteTransitionTools(t, scope == ToolScope::Kind ? kind : 0);
  return deleted;
}

// --- the window's commands ---------------------------------------------------------

std::vector<ToolLineInfo> TransitionTools(PlanLine* transition) {
  std::vector<ToolLineInfo> out;
  if (!transition) return out;
  for (PlanLine* l = transition->next; l && l->kind == kToolKind; l = l->next) {
    ValueBlock b;
    if (!ReadLineBlock(l, b)) break;
    ToolLineInfo i;
    i.line = l;
    i.kind = IntOf(FindEntry(b, concepts::kToolKindNumber));
    std::optional<Value> key = FindEntry(b, concepts::kToolKey);
    i.key = key ? AsLong(*key) : 0;
    std::optional<Value> name = FindEntry(b, concepts::kToolDesignation);
    i.designation = name ? AsText(*name) : std::string();
    i.inKit = IntOf(FindEntry(b, concepts::kToolSet)) == 1;
    out.push_back(std::move(i));
  }
  return out;
}

// The transition's value as the context has it (a window may hold the
// transition's frame with changes not yet written back).
std::optional<Value> TransitionValue(PlanLine* transition, uint16_t code) {
  if (!transition || transition->kind != kTransitionKind || code == 0) return std::nullopt;
  LineFrame t(transition);
  return t ? FindInLevel(code, kTransitionKind) : std::nullopt;
}

std::string TransitionKitText(PlanLine* transition) {
  std::optional<Value> v = TransitionValue(transition, kKitText);
  return v ? AsText(*v) : std::string();
}

int64_t TransitionToolTable(PlanLine* transition, int kind) {
  std::optional<Value> v = TransitionValue(transition, ToolTableConcept(kind));
  return v ? AsLong(*v) : 0;
}

int ListSuitableTools(PlanLine* transition, int kind, std::vector<ToolCandidate>& out) {
  out.clear();
  TransitionFrames frames(transition);
  if (!frames) return -1;
  ToolRowsCache cache;
  int64_t key = TableInContext(kind);
  const ToolTableKey k = ResolveToolTableKey(key);
  if (k.kind == ToolTableKey::None) {
    Box(kNoToolTable);
    return 0;
  }
  if (k.kind == ToolTableKey::Table && k.table == kAlgorithmicToolTable) {
    std::optional<Value> t = FindInLevel(concepts::kTransitionKey, kTransitionKind);
    key = kAlgorithmicToolBase + (t ? AsLong(*t) : 0);
  }
  std::unique_ptr<TTableControl> control = key >= kAlgorithmicToolBase
                                               ? std::make_unique<TAlgoTbl>()
                                               : std::make_unique<TTableControl>();
  int r = 0;
  if (control->Prepare(key)) {
    control->SetContinueMode(true);
    const int base = FrameCount();
    // Each suitable row in turn: its frames are kept with it, then dropped.
    while ((r = control->Scan()) == 1) {
      ToolCandidate c;
      c.key = control->FoundKey();
      std::optional<ToolRecord> rec = ReadExact<ToolRecord>(Session().tables.tools, c.key);
      TakeError();
      c.text = rec ? CandidateText(*rec) : std::to_string(c.key);
      c.frames = WorkFrames(base);
      DropWorkFrames(base);
      out.push_back(std::move(c));
      if (key >= kAlgorithmicToolBase) break;  // its only row
    }
    DropWorkFrames(base);
  }
  TakeError();
  if (r < 0) return r;
  if (out.empty()) {
    Box(kNoSuitableTool);
    return 0;
  }
  return 1;
}

int ListTableTools(PlanLine* transition, int kind, std::vector<ToolCandidate>& out) {
  out.clear();
  const ToolTableKey k = ResolveToolTableKey(TransitionToolTable(transition, kind));
  TableHandle& tools = Session().tables.tools;
  std::vector<ToolRecord> rows;
  switch (k.kind) {
    case ToolTableKey::None:
    case ToolTableKey::Invalid:
      Box(kNoToolTable);
      return 0;
    case ToolTableKey::Table:
      if (k.table == kAlgorithmicToolTable) {
        Box(kListOfAlgorithmicTable);
        return 0;
      }
      rows = ReadToolsOfTable(tools, k.table);
      break;
    case ToolTableKey::Tool:
    case ToolTableKey::Kit: {
      const int64_t key = k.kind == ToolTableKey::Tool ? k.tool : k.table * 10000 + 9000 + k.kit;
      if (std::optional<ToolRecord> r = ReadExact<ToolRecord>(tools, key)) rows.push_back(*r);
      break;
    }
  }
  TakeError();
  for (const ToolRecord& r : rows) out.push_back({r.key, CandidateText(r), {}});
  if (out.empty()) {
    Box(kNoToolsInTable, 0, static_cast<int32_t>(k.table));
    return 0;
  }
  return 1;
}

int TakeCandidate(PlanLine* transition, int kind, const ToolCandidate& candidate, bool replace) {
  TransitionFrames frames(transition);
  if (!frames) return -1;
  if (replace) DeleteTransitionTools(transition, kind);
  const int base = FrameCount();
  bool loaded = true;
  if (candidate.frames.empty())
    loaded = LoadPicked(candidate.key);
  else
    for (const ValueBlock& b : candidate.frames) loaded = loaded && PushWorkFrame(b);
  if (!loaded) {
    DropWorkFrames(base);
    TakeError();
    return 0;
  }
  const bool taken = ApplyWorkFrames(base, nullptr);
  TakeError();
  return taken ? 1 : 0;
}

int TakeTypedTool(PlanLine* transition, int kind, bool replace,
                  std::optional<std::string> designation) {
  if (!designation) {
    std::string text;
    const std::string label = ConceptLabel(Session().tables.consept, concepts::kToolDesignation);
    TakeError();
    if (!CurrentDialogs().AskValue(Text(kNewTool), concepts::kToolDesignation, label, 'C', text))
      return 0;
    designation = text;
  }
  if (!designation->empty() && (*designation)[0] == '$') {
    Box(kKitByHand);
    return 0;
  }
  if (!designation->empty() && (*designation)[0] == '@') {
    Box(kToolForEquipment);
    return 0;
  }
  TransitionFrames frames(transition);
  if (!frames) return -1;
  if (replace) DeleteTransitionTools(transition, kind);
  const int base = FrameCount();
  const FrameId f = PushContext(kTableWorkLevel, nullptr);
  const bool loaded = f != kNoFrame &&
                      SetValueIn(f, concepts::kToolDesignation, Value::Text(*designation)) &&
                      SetValueIn(f, kToolZeroEntry, Value::Real(0)) &&
                      SetValueIn(f, concepts::kToolKindNumber, Value::Integer(kind)) &&
                      SetValueIn(f, concepts::kToolSet, Value::Integer(0));
  if (!loaded) {
    DropWorkFrames(base);
    return -1;
  }
  return ApplyWorkFrames(base, nullptr) ? 1 : 0;
}

bool DeleteToolLine(PlanLine* tool) {
  PlanLine* transition = TransitionOf(tool);
  if (!tool || tool->kind != kToolKind || !transition) return false;
  if (IntOf(EntryOf(tool, concepts::kToolSet)) == 1) {
    if (!AskYesNo(CatalogueText(kDeleteKit))) return false;
    return DeleteTransitionTools(transition, 0, true) > 0;
  }
  const FrameId f = FrameOfLine(tool);
  if (f != kNoFrame)
    while (FrameCount() > f) DiscardContexts(FrameLevel(TopFrame()), false);
  DeleteLine(tool);
  Plan().modified = true;
  return true;
}

int64_t ToolSlide(PlanLine* tool) {
  std::optional<Value> key = tool ? EntryOf(tool, concepts::kToolKey) : std::nullopt;
  std::optional<ToolRecord> r;
  if (key) r = ReadExact<ToolRecord>(Session().tables.tools, AsLong(*key));
  TakeError();
  if (!r || r->slide == 0) {
    Box(kNoToolSlide);
    return 0;
  }
  return r->slide;
}

std::vector<ToolTableHeading> ToolTablesOfKind(int kind) {
  std::vector<ToolTableHeading> out;
  const auto [first, last] = ToolTableRange(kind);
  if (first == 0) return out;
  for (const ToolRecord& r : ReadToolTableHeadings(Session().tables.tools, first, last))
    out.push_back({r.key / 10000, TrimBlanks(r.name.text)});
  TakeError();
  return out;
}

std::string ChangeTableCaption(int kind) {
  return W("Изменение таблицы ") + ToolKindGenitive(kind);
}

bool SetTransitionToolTable(PlanLine* transition, int kind, int64_t table) {
  const uint16_t c = ToolTableConcept(kind);
  if (!transition || transition->kind != kTransitionKind || c == 0) return false;
  LineFrame t(transition);
  return t && StoreConceptAt(c, Value::Long(table), kTransitionKind);
}

std::optional<ToolInformation> ReadToolInformation(int64_t key) {
  if (key == 0) {
    Box(kNoToolInformation);
    return std::nullopt;
  }
  std::optional<ToolRecord> r = ReadExact<ToolRecord>(Session().tables.tools, key);
  TakeError();
  if (!r) {
    Box(kNoSuchTool, key);
    return std::nullopt;
  }
  ToolInformation info;
  info.record = std::move(*r);
  Bytes record;
  TableHandle& codes = Session().tables.codes;
  Program program;
  if (!FindExactKey(codes, key + kToolConditionBase, 0) || !ReadPayload(codes, record) ||
      record.size() <= 8 || !DecodeProgram(std::span<const uint8_t>(record).subspan(8), program)) {
    TakeError();
    Msg().currentKey = key;
    ReportError(kNoToolCondition);
    return info;
  }
  ConceptLookup names;
  names.name = [](int code) {
    std::string n = ConceptName(Session().tables.consept, code);
    TakeError();
    return n;
  };
  info.condition = VerbalLines(program, names);
  return info;
}

}  // namespace sovir
