// Tool selection: the table engine that walks a tool table and runs the
// tools' condition programs, the automatic selection over a kind, a
// transition, an operation or the whole plan, and the logic behind the
// selection window's commands. No windows: the window and the progress
// window only wire what is here.
//
// Every transition names, per tool kind 1..7, a tool table (its concept of
// ToolTableConcept, filled from PHCONT): 0 none; up to 10000 a table number
// (9980: the algorithmic table, program 200000000 + the transition's key);
// beyond, a row part 1..9000 names one tool, a row part above 9000 a kit of
// the table. Table N of TOOLS has its heading at N * 10000, its tools at
// N * 10000 + 1 .. 8999 and its kits at + 9001 .. 9999; a tool's condition
// program (CODES, kind 14) is at its key + 100000000.
//
// A selection loads each tried row into a working frame of the concept
// context (level 254): the tool line's entries, in this order,
//   770  K  the tool's key
//   2059 C  its designation (the record's name)
//   108  R  0                 (108, 1980 and 1981 not for a designation
//   1980 I  the tool kind      beginning with "$" or "@")
//   1981 I  1 inside a kit
//   the record's characteristics (not for "$": a kit's text).
// A row whose condition holds keeps its frame (and the frames its nested
// selections kept above it); the others are dropped. The kept frames are
// then applied to the transition in order: "@" names equipment (the
// operation's second line is emptied and gets 2046), "$" is the kit's text
// (2057 of the transition), anything else becomes a tool line (kind 50)
// after the transition's tool lines, its value markers "(code" replaced by
// the concepts' values first.
//
// Messages 1060 to 1069, 1090 to 1092, 1096 and 1121 go to the design
// protocol and the selection goes on or fails for that table; 1066 to 1068,
// 1093 to 1095, 1120, 1122 and 1123 are boxes of the window's commands.
//
// Everything here runs on one thread at a time (the concept context, the
// plan and the tables are process-wide). The automatic run may work on a
// worker thread: it hands every table selection to Progress::Synchronize,
// because a condition may ask the user for a value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/computer.h"
#include "plan/block.h"
#include "refdb/records_equipment.h"

namespace sovir {

class MarkerHighlight;
class Progress;
struct PlanLine;

// --- kinds and table keys ------------------------------------------------

constexpr int kToolKindCount = 7;
// The order of the automatic selection.
constexpr int kToolKindOrder[kToolKindCount] = {1, 2, 5, 6, 3, 4, 7};
constexpr int64_t kToolConditionBase = 100000000;    // + a tool's key
constexpr int64_t kAlgorithmicToolBase = 200000000;  // + a transition's key
constexpr int64_t kAlgorithmicToolTable = 9980;
constexpr int kToolNestingLimit = 20;  // nested table selections of a top control
// ПЕРЕХОД restarts of one table selection; the next one ends it (1096), so
// that transitions naming each other cannot loop.
constexpr int kMaxToolRestarts = 16;

// Concepts of the tool lines and transitions besides those of
// refdb/concept_codes.h.
constexpr uint16_t kToolZeroEntry = 108;  // a new tool line's third entry, 0
constexpr uint16_t kKitText = 2057;       // the transition's kit text

// The transition's concept (level 40) that holds the table key of `kind`;
// 0 for another kind.
uint16_t ToolTableConcept(int kind);
// "Стапели" ... "Измерительный", and the genitive used in captions
// ("стапелей" ...), CP1251; empty for another kind.
std::string ToolKindName(int kind);
std::string ToolKindGenitive(int kind);

// What a transition's table key names.
struct ToolTableKey {
  enum Kind {
    None,     // 0: the kind has no table
    Table,    // `table` (kAlgorithmicToolTable: the algorithmic table)
    Tool,     // one tool, `tool` its key
    Kit,      // kit `kit` (1..999) of `table`
    Invalid,  // a key with row part 0 (1064)
  };
  Kind kind = None;
  int64_t table = 0;
  int64_t tool = 0;
  int kit = 0;
};
ToolTableKey ResolveToolTableKey(int64_t value);

// --- the table engine ----------------------------------------------------

// Walks the rows of one tool table (or one kit, or one tool) and runs their
// conditions; nested selections of the conditions (ЕСЛИ ВЫБРАН, ВЫБРАТЬ
// УСЛОВНО, ВЫБРАТЬ БЕЗУСЛОВНО) are child controls one level deeper. Own
// instructions:
//   ПЕРЕХОД k            ends the program with 2; the selection restarts
//                        with transition k's table (JumpKey);
//   ИЛИ                  at depth 0 with a false flag ends the heading;
//   ЕСЛИ ВЫБРАН t        flag := a selection from t took something; t = 0
//                        is ignored in an algorithmic table;
//   ВЫБРАТЬ УСЛОВНО t    selects from t; the flag falls only when that
//                        failed, or, in continue mode, took nothing;
//   ВЫБРАТЬ БЕЗУСЛОВНО t a tool key: that tool is taken without its
//                        condition (1062 when missing); a table: as above;
//   ОПТИМИЗАЦИЯ x        a concept (its value) or a formula number orders
//                        the table's suitable rows: the smallest wins;
//   ЗАГОЛОВОК            at depth 0 starts the heading: in continue mode its
//                        instructions are stepped over, so that a listing
//                        does not take the heading's tools again;
//   ГЛУБИНА n            remaining depth := min(n, the nesting limit);
//   БЫЛА ОПЕРАЦИЯ c      flag := the plan has an operation with code c.
// 202, 203, 204 and 212 act only while the flag is true and the last
// concept read is available: they can keep a true flag or make it false.
class TTableControl : public TComputer {
 public:
  // A top control (no parent) may nest kToolNestingLimit selections; a
  // child inherits its parent's limit and one level less depth.
  explicit TTableControl(TTableControl* parent = nullptr);
  ~TTableControl() override;

  // The rows to walk for `key`: a table number (its heading must exist,
  // 1063; and at least one row, 1065), a kit key (that row only) or a tool
  // key (that row only, 1062). False, reported, when there is nothing to
  // walk.
  virtual bool Prepare(int64_t key);
  // Walks the rows from the current key. 1 (or more): a row was taken, its
  // working frames are on top of the context; 0 none; -1 a run failed (the
  // scan stopped); 2 a ПЕРЕХОД (JumpKey). In continue mode the walk starts
  // after the row found last; every suitable row is then taken in turn and
  // ОПТИМИЗАЦИЯ does not apply.
  int Scan();

  // Runs a row's condition; within a run the programs are read from CODES
  // once.
  int Run(int64_t key) override;
  int ExecuteOwn() override;
  bool IsSkipping() override;

  // Pushes the working frame of the row and loads it (LoadTool); false,
  // nothing pushed, when the row is not tried (not applicable, a kit's text
  // while a kit is taken).
  virtual bool LoadRow(const ToolRecord& row);
  // Puts the record's data into the top working frame; false when the
  // record is not to be loaded.
  virtual bool LoadTool(const ToolRecord& record);
  // Selects from table or tool `key` with a child control. -3 with 1069 at
  // remaining depth 0.
  virtual int SelectFrom(int64_t key);

  void SetContinueMode(bool on) { continue_ = on; }
  int64_t JumpKey() const { return jumpKey_; }
  int64_t CurrentKey() const { return currentKey_; }
  // The row found last (the one a result of 1 took).
  int64_t FoundKey() const { return foundKey_; }

 protected:
  TTableControl* Root();
  // The criterion of the row just run: 1 in `value`; 0 when the formula
  // failed (reported); -1 when a value was not had.
  int Criterion(double& value);

  TTableControl* parent_ = nullptr;
  std::unique_ptr<TTableControl> child_;
  int64_t currentKey_ = 0;
  int64_t endKey_ = 0;
  int64_t foundKey_ = 0;
  int64_t jumpKey_ = 0;
  bool continue_ = false;
  int32_t optimizationFormula_ = 0;
  uint16_t optimizationConcept_ = 0;
  double best_ = 0.0;
  std::vector<ValueBlock> bestFrames_;
  int16_t nestingLimit_ = kToolNestingLimit;
  int16_t remaining_ = kToolNestingLimit;
  bool header_ = false;
  bool kit_ = false;  // the root's: a kit's tools are being taken
  // The rows to walk, in key order (a table's rows are shared with the
  // run's cache of them).
  std::shared_ptr<const std::vector<ToolRecord>> rows_;
};

// The algorithmic table of a transition: program 200000000 + its key, run
// once as the table's only row (1061 when it is missing); its selections
// come from the tables it names.
class TAlgoTbl : public TTableControl {
 public:
  using TTableControl::TTableControl;
  bool Prepare(int64_t key) override;
  int Run(int64_t key) override;
  bool LoadRow(const ToolRecord& row) override;
  bool LoadTool(const ToolRecord& record) override;
};

// Selects the tools of table key `key` (as ResolveToolTableKey reads it)
// of tool kind `kind` for the transition in the context (the operation's
// header and second line and the transition loaded, the transition's frame
// level 40). The tools taken are applied to the transition. A ПЕРЕХОД
// restarts with the named transition's table of the kind, concept 103 set
// to its key meanwhile and restored after. 1 selected, 0 none, negative a
// failed run.
int SelectForTable(int64_t key, int kind);

// Replaces the value markers "(" digits of a tool's designation by the
// text of the concepts' values (from the context, or asked). A code
// outside 1..65534 is reported (1060, %K `toolKey`) and its marker stays.
// 1 done, 2 the user cancelled a value (the designation is then as given).
int SubstituteToolName(std::string& designation, int64_t toolKey);
// The window that shows the designation while its markers are replaced
// ("Подстановка в наименовании инструмента"); none by default. The caller
// keeps ownership.
void SetToolNameHighlight(MarkerHighlight* highlight);
std::string ToolNameCaption();  // "Подстановка в наименовании инструмента" (CP1251)

// --- the automatic selection ------------------------------------------------

enum class ToolScope {
  Kind = 0,        // the current transition's table of one kind
  Transition = 1,  // the current transition, every kind
  Operation = 2,   // every transition of the current operation
  Plan = 3,        // every transition of the plan
};

enum class ToolMode {
  Add,      // the tools selected before stay
  Replace,  // they are deleted, per transition and kind just before its selection
  Missing,  // only transitions without any tool line are selected for
};

// What the run did for one transition and kind.
struct ToolOutcome {
  PlanLine* transition = nullptr;
  std::string operation;           // "0010  Токарная", as the progress window shows it
  std::string text;                // the transition's text
  int kind = 0;                    // 0: the transition was left alone (ToolMode::Missing)
  int64_t table = 0;               // the table key; 0 none
  int result = 0;                  // SelectForTable's
  std::vector<std::string> tools;  // "key designation" of the lines made
};

struct ToolRun {
  int result = 0;  // 1 done, 0 stopped by the user, negative the failed selection's
  std::vector<ToolOutcome> outcomes;
};

// The automatic selection from the line `current` (a transition, or any
// line of an operation for ToolScope::Operation, anything for Plan) over
// `scope`, kind `kind` for ToolScope::Kind. "Автоматический выбор
// инструмента" on `progress`, 1 step for one kind, 7 per transition
// otherwise; the design protocol gets a section per operation and per
// transition. Tests StopRequested before each kind; a negative result
// stops the run. `refresh` (may be empty) is called through Synchronize
// with a transition whose tool lines changed, or an operation header whose
// equipment a "@" tool replaced.
ToolRun AutoSelectTools(PlanLine* current, ToolScope scope, int kind, ToolMode mode,
                        Progress& progress, const std::function<void(PlanLine*)>& refresh = {});

// Deletes the tool lines of `scope` from `current` (ToolScope::Kind: the
// transition's lines of `kind`); a transition left without a kit tool
// loses its kit text (2057). The number of lines deleted.
int DeleteTools(PlanLine* current, ToolScope scope, int kind);

// --- the selection window's commands -------------------------------------------

// A transition's tool line as the window's tree shows it.
struct ToolLineInfo {
  PlanLine* line = nullptr;
  int kind = 0;  // 1980; 0 when the line has none
  int64_t key = 0;
  std::string designation;  // 2059
  bool inKit = false;       // 1981 = 1
};
std::vector<ToolLineInfo> TransitionTools(PlanLine* transition);
std::string TransitionKitText(PlanLine* transition);  // 2057, empty when none
// The transition's table key for `kind` (0 none).
int64_t TransitionToolTable(PlanLine* transition, int kind);

// A tool offered by a list command.
struct ToolCandidate {
  int64_t key = 0;
  std::string text;  // the designation, or ">>> Набор №" and the kit's number
  // The working frames its selection kept (the suitable list); empty for a
  // row of the plain list, which is loaded when taken.
  std::vector<ValueBlock> frames;
};

// "Автоматизированный выбор всех подходящих": every suitable row of the
// kind's table, each with the frames its condition selected. 1 with
// candidates; 0 with box 1067 (no table) or 1093 (none suitable); negative
// a failed run.
int ListSuitableTools(PlanLine* transition, int kind, std::vector<ToolCandidate>& out);
// "Выбор из списка": the rows of the kind's table. 1 with candidates; 0 with
// box 1067, 1094 (algorithmic table) or 1095 (no tools).
int ListTableTools(PlanLine* transition, int kind, std::vector<ToolCandidate>& out);
// Takes a picked candidate for the transition (replace: the kind's lines
// deleted first). 1 taken, 0 not (a value declined), negative a failure.
int TakeCandidate(PlanLine* transition, int kind, const ToolCandidate& candidate, bool replace);
// "Ввод обозначения инструмента с клавиатуры": a tool line of `kind` with
// the designation given, or asked (3220) when none is given. "$" is
// refused (1068), "@" too (1066). 1 taken, 0 not.
int TakeTypedTool(PlanLine* transition, int kind, bool replace,
                  std::optional<std::string> designation = std::nullopt);
// "Удалить": the tool line; a kit's line asks 3416 and deletes the whole
// kit (and the kit's text) on Yes, nothing on No. True when deleted.
bool DeleteToolLine(PlanLine* tool);

// "Слайд": the slide key of the tool line's tool; 0 with box 1120 when it
// has none.
int64_t ToolSlide(PlanLine* tool);

// "Изменить таблицу инструмента": the tool tables of the kind's number
// range, and the window's caption ("Изменение таблицы " + the genitive).
struct ToolTableHeading {
  int64_t number = 0;
  std::string name;
};
std::vector<ToolTableHeading> ToolTablesOfKind(int kind);
std::string ChangeTableCaption(int kind);
bool SetTransitionToolTable(PlanLine* transition, int kind, int64_t table);

// "Информация об инструменте": the record and its condition in words. None
// with box 1123 (no such tool) or 1122 (no data); a tool without a condition
// program has `condition` empty (1121 shown).
struct ToolInformation {
  ToolRecord record;
  std::vector<std::string> condition;  // verbal lines
};
std::optional<ToolInformation> ReadToolInformation(int64_t key);

// Texts the windows and svdb show (CP1251).
std::string ToolRunCaption();  // "Автоматический выбор инструмента"

}  // namespace sovir
