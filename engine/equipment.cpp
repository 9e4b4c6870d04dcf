#include "engine/equipment.h"

#include <memory>

#include "foundation/cp1251.h"
#include "foundation/dialogs.h"
#include "foundation/messages.h"
#include "foundation/progress.h"
#include "foundation/recordfile.h"
#include "foundation/table.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/protocol.h"
#include "plan/session.h"
#include "refdb/catalogue.h"
#include "refdb/concept_codes.h"
#include "refdb/lookups.h"

namespace sovir {
namespace {

constexpr int kNotChosen = 1030;          // box
constexpr int kNoneInInterval = 1031;     // box
constexpr int kNoneOnSection = 1032;      // box
constexpr int kNoneInAllShops = 1033;     // box
constexpr int kNoConditionRecord = 1034;  // protocol
constexpr int kNoModel = 1035;            // protocol
constexpr int kNoItem = 1036;             // protocol
constexpr int kNoEquipmentList = 1037;    // protocol
constexpr int kNoOperation = 1038;        // protocol
constexpr int kChosen = 3096;
constexpr int kCandidatesCaption = 3097;
constexpr int kWrongOperation = 3099;
constexpr int kChoiceRight = 3102;
constexpr int kChoiceWrong = 3103;
constexpr int kRunFinished = 3104;
constexpr int kRunStatus = 3106;
constexpr int kStopQuestion = 3253;

constexpr uint16_t kInventory = 2047;  // the item's inventory number

void Report(int code, int64_t key) {
  Msg().currentKey = key;
  if (!ErrorPending()) CheckError(code);
}

std::string Text(int number) {
  return ExpandPlaceholders(CatalogueText(number));
}

int32_t IntAt(uint16_t code, uint8_t level) {
  std::optional<Value> v = FindInLevel(code, level);
  return v ? AsInteger(*v) : 0;
}

uint16_t PlacePart(int32_t v) {
  return v > 0 && v <= 0xFFFF ? static_cast<uint16_t>(v) : 0;
}

EquipmentPlace PlaceInContext() {
  return {PlacePart(IntAt(concepts::kWorkshop, kOperationKind)),
          PlacePart(IntAt(concepts::kSection, kOperationKind)),
          PlacePart(IntAt(concepts::kWorkplace, kOperationKind))};
}

bool AtPlace(const OborudRecord& item, EquipmentPlace p) {
  return (p.shop == 0 || p.shop == item.shop) && (p.section == 0 || p.section == item.section) &&
         (p.workplace == 0 || p.workplace == item.workplace);
}

// Runs the item's condition program where the dialogs live.
int RunCondition(int64_t program, EquipmentPlace place, CandidateList* candidates, Progress* sync) {
  int h = -2;
  auto run = [&] {
    TComputeCondition c(place, candidates);
    h = c.Run(program);
  };
  if (sync)
    sync->Synchronize(run);
  else
    run();
  return h;
}

// The search over a read equipment list; see SearchEquipment.
int SearchList(const LinkRecord& list, EquipmentPlace place, CandidateList* candidates,
               Progress* sync) {
  TableHandle& oborud = Session().tables.oborud;
  int h = 0;
  for (const LinkEntry& e : list.entries) {
    std::optional<OborudRecord> item = ReadEquipment(oborud, e.key);
    if (!item) {
      TakeError();  // a read failure of one item is that item's
      Report(kNoItem, e.key);
      continue;
    }
    if (!AtPlace(*item, place)) continue;
    h = RunCondition(item->program, place, candidates, sync);
    if (h == -2) {
      h = 1;
      Report(kNoConditionRecord, item->key);
    }
    // A failed run (also a value question the user cancelled) would fail
    // again on every later item.
    if (h == -1) break;
    if (h == 1) {
      if (candidates) {
        std::optional<ObmodRecord> model = ReadModel(Session().tables.obmod, item->model);
        TakeError();
        candidates->push_back(
            {CandidateText(static_cast<int>(candidates->size()), *item, model ? &*model : nullptr),
             item->key});
        continue;
      }
      if (ApplyEquipment(*item, true)) break;
      h = 0;  // not taken: the next item may do
      continue;
    }
    if (h > 0 && !candidates) break;  // a nested ОПЕРАЦИЯ took one
  }
  if (h >= 0 && candidates && !candidates->empty()) return 1;
  return h;
}

// The operation's list, or none with 1037.
std::optional<LinkRecord> EquipmentListOf(int32_t code) {
  std::optional<LinkRecord> list = ReadEquipmentList(Session().tables.link, code);
  if (!list) {
    TakeError();
    Report(kNoEquipmentList, int64_t{code} + 2000000);
  }
  return list;
}

std::optional<OperatRecord> OperationRecord(int32_t code) {
  std::optional<OperatRecord> r = ReadOperation(Session().tables.operat, code);
  if (!r) {
    TakeError();
    Report(kNoOperation, code);
  }
  return r;
}

PlanLine* HeaderOf(PlanLine* line) {
  while (line && line->kind != kOperationKind) line = line->prev;
  return line;
}

PlanLine* SecondLineOf(PlanLine* header) {
  return header && header->next && header->next->kind == kEquipmentKind ? header->next : nullptr;
}

// The operation's second line in the context: loaded when its frame is not
// there, created after the header when the operation has none.
bool LoadSecondLine() {
  if (FindContext(kEquipmentKind) != kNoFrame) return true;
  const FrameId f = FindContext(kOperationKind);
  PlanLine* header = f == kNoFrame ? nullptr : FrameOwner(f);
  if (!header) return false;
  PlanLine* second = SecondLineOf(header);
  if (!second) {
    ValueBlock empty;
    InitBlock(empty, kEquipmentKind);
    second = NewLine(kEquipmentKind, 1, 0);
    InsertLineAfter(header, second);
    WriteBackLine(second, empty);
    if (ErrorPending()) return false;
  }
  return LoadLineContext(second) != kNoFrame;
}

std::string OperationLabel() {
  std::optional<Value> number = FindInLevel(concepts::kOperationNumber, kOperationKind);
  std::string n = number ? PadLeft(std::to_string(AsInteger(*number)), '0', 4) : "    ";
  std::optional<Value> name = FindInLevel(concepts::kOperationName, kOperationKind);
  return n + " - " + (name ? TrimBlanks(AsText(*name)) : std::string());
}

std::string TextAt(uint16_t code, uint8_t level) {
  std::optional<Value> v = FindInLevel(code, level);
  return v ? ValueToText(*v) : std::string();
}

}  // namespace

// --- tables ------------------------------------------------------------------

EquipmentTables::EquipmentTables() {
  DesignSession& s = Session();
  if (s.dbPath.empty()) return;
  ShareModeScope shared(ShareMode::SharedRead);
  for (int n : {ws::kOperat, ws::kOborud, ws::kObmod}) {
    TableHandle& t = *s.tables.ByNumber(n);
    if (IsTableOpen(t) || ErrorPending()) continue;
    OpenTable(t, n, TableBase(s.dbPath, TableFile(WorkstationCatalogue(), n)));
    if (ErrorPending())
      CheckError(TakeError());
    else
      opened_.push_back(n);
  }
}

EquipmentTables::~EquipmentTables() {
  for (int n : opened_) CloseTable(*Session().tables.ByNumber(n));
}

// --- the condition interpreter -----------------------------------------------

int TComputeCondition::ExecuteOwn() {
  if (IsSkipping()) return 0;
  if (opcode_ == Op::Check) {
    const int64_t key = ReadRaw64();
    if (!flag_ || Damaged()) return 0;
    TComputeCondition nested(place_, candidates_);
    return nested.Run(key);
  }
  if (opcode_ == Op::Operation) {
    const int32_t code = ReadRaw32();
    if (!flag_ || Damaged()) return 0;
    const int r = SearchEquipment(code, place_, candidates_);
    return r == 1 ? 10 : r;
  }
  return 0;
}

bool TComputeCondition::SkipOwn() {
  if (opcode_ == Op::Check) {
    ReadRaw64();
    return true;
  }
  if (opcode_ == Op::Operation) {
    ReadRaw32();
    return true;
  }
  return false;
}

// --- search and apply --------------------------------------------------------

std::string CandidateText(int position, const OborudRecord& item, const ObmodRecord* model) {
  const int shop = item.coopShop ? item.coopShop : item.shop;
  const int section = item.coopSection ? item.coopSection : item.section;
  std::string t = PadLeft(std::to_string(position + 1), ' ', 5);
  t += PadLeft(std::to_string(shop), '0', 4);
  t += PadLeft(std::to_string(section), '0', 2);
  t += PadLeft(std::to_string(item.workplace), '0', 2);
  t += PadRight(model ? TrimBlanks(model->code.text) : std::string(), ' ', 14);
  if (model) t += TrimBlanks(model->designation.text);
  return t;
}

int SearchEquipment(int32_t code, EquipmentPlace place, CandidateList* candidates, Progress* sync) {
  EquipmentTables tables;
  std::optional<OperatRecord> op = OperationRecord(code);
  if (!op) return 0;
  std::optional<LinkRecord> list = EquipmentListOf(code);
  if (!list) return 0;
  if (candidates || !op->equipmentFromMenu) return SearchList(*list, place, candidates, sync);
  CandidateList own;
  const int h = SearchList(*list, place, &own, sync);
  if (h <= 0) return h;
  bool picked = false;
  auto show = [&] { picked = ShowCandidates(own); };
  if (sync)
    sync->Synchronize(show);
  else
    show();
  return picked ? 1 : 0;
}

bool ApplyEquipment(const OborudRecord& item, bool forced) {
  EquipmentTables tables;
  std::optional<ObmodRecord> model = ReadModel(Session().tables.obmod, item.model);
  if (!model) {
    TakeError();
    Report(kNoModel, item.model);
    return false;
  }
  if (!forced && item.operation != 0) {
    std::optional<Value> code = FindInContexts(concepts::kOperationCode);
    if ((code ? AsInteger(*code) : 0) != item.operation &&
        !AskYesNo(CatalogueText(kWrongOperation)))
      return false;
  }
  if (!LoadSecondLine()) return false;
  ClearFrame(kEquipmentKind);
  StoreConceptAt(concepts::kEquipmentName, Value::Text(TrimBlanks(model->designation.text)),
                 kEquipmentKind);
  StoreConceptAt(concepts::kEquipmentCode, Value::Text(TrimBlanks(model->code.text)),
                 kEquipmentKind);
  StoreConceptAt(kInventory, Value::Text(TrimBlanks(item.inventory.text)), kEquipmentKind);
  StoreConceptAt(concepts::kEquipmentCondition, Value::Long(item.program), kEquipmentKind);
  StoreConceptAt(concepts::kEquipmentKey, Value::Long(item.key), kEquipmentKind);
  const int32_t shop = item.shop ? item.shop : item.coopShop;
  const int32_t section = item.section ? item.section : item.coopSection;
  if (shop) StoreConceptAt(concepts::kWorkshop, Value::Integer(shop), kOperationKind);
  if (section) StoreConceptAt(concepts::kSection, Value::Integer(section), kOperationKind);
  if (item.workplace)
    StoreConceptAt(concepts::kWorkplace, Value::Integer(item.workplace), kOperationKind);
  for (const CharacteristicEntry& c : model->characteristics)
    StoreConceptAt(c.conceptCode, c.value, kEquipmentKind);
  return !ErrorPending();
}

bool ShowCandidates(const CandidateList& candidates) {
  if (candidates.empty()) return false;
  EquipmentTables tables;
  const std::vector<std::string> columns = {W("Номер"), W("Цех"), W("Уч."), W("РМ"),
                                            W("Код,        Наименование оборудования")};
  std::vector<std::vector<std::string>> rows;
  for (const EquipmentCandidate& c : candidates) {
    const std::string& t = c.text;
    auto part = [&t](size_t from, size_t n) {
      return from < t.size() ? TrimBlanks(t.substr(from, n)) : std::string();
    };
    rows.push_back({part(0, 5), part(5, 4), part(9, 2), part(11, 2),
                    t.size() > 13 ? t.substr(13) : std::string()});
  }
  const std::string caption =
      CatalogueText(kCandidatesCaption) + TextAt(concepts::kOperationName, kOperationKind);
  std::optional<int> row = CurrentDialogs().ChooseFromList(caption, columns, rows, 0);
  if (!row || *row < 0 || *row >= static_cast<int>(candidates.size())) return false;
  std::optional<OborudRecord> item =
      ReadEquipment(Session().tables.oborud, candidates[static_cast<size_t>(*row)].key);
  if (!item) {
    TakeError();
    Report(kNoItem, candidates[static_cast<size_t>(*row)].key);
    return false;
  }
  return ApplyEquipment(*item, false);
}

// --- the whole plan ----------------------------------------------------------

std::string EquipmentRunCaption() {
  return W("Автоматизированный выбор оборудования");
}

std::vector<EquipmentOutcome> SelectAllEquipment(Progress& progress,
                                                 const std::function<void(PlanLine*)>& refresh) {
  ProtocolBatch batch;
  EquipmentTables tables;
  std::vector<PlanLine*> operations;
  for (PlanLine* l = Plan().first; l; l = l->next)
    if (l->kind == kOperationKind) operations.push_back(l);
  ProgressStart start;
  start.caption = EquipmentRunCaption();
  start.status = "  " + Text(kRunStatus);
  start.stopQuestion = Text(kStopQuestion);
  start.stopQuestion += start.stopQuestion.empty() ? "" : "?";
  start.count = static_cast<int>(operations.size());
  start.closeWhenDone = true;
  progress.Start(start);

  std::vector<EquipmentOutcome> outcomes;
  for (PlanLine* header : operations) {
    if (progress.StopRequested()) break;
    EquipmentOutcome o;
    o.operation = header;
    bool step = true;
    {
      LineFrame op(header);
      if (!op) break;
      std::unique_ptr<LineFrame> second;
      if (PlanLine* s = SecondLineOf(header)) second = std::make_unique<LineFrame>(s);
      o.label = OperationLabel();
      progress.SetItem(W("Операция:"), o.label);
      if (FindInLevel(concepts::kEquipmentCode, kEquipmentKind)) {
        o.kind = EquipmentOutcome::AlreadyChosen;
      } else {
        PopLevel(kEquipmentKind);
        const EquipmentPlace place = PlaceInContext();
        const int32_t code = IntAt(concepts::kOperationCode, kOperationKind);
        std::optional<OperatRecord> r = OperationRecord(code);
        std::optional<LinkRecord> list;
        if (r) list = EquipmentListOf(code);
        if (!list) {
          o.kind = EquipmentOutcome::NoList;
          step = false;
        } else {
          CandidateList candidates;
          const bool menu = r->equipmentFromMenu != 0;
          int h = SearchList(*list, place, menu ? &candidates : nullptr, &progress);
          if (menu && h > 0) {
            bool picked = false;
            progress.Synchronize([&] { picked = ShowCandidates(candidates); });
            h = picked ? 1 : 0;
          }
          o.kind = h > 0 ? EquipmentOutcome::Chosen : EquipmentOutcome::NoneSuitable;
        }
      }
      if (o.kind == EquipmentOutcome::Chosen || o.kind == EquipmentOutcome::AlreadyChosen) {
        std::optional<Value> key = FindInLevel(concepts::kEquipmentKey, kEquipmentKind);
        o.equipmentKey = key ? AsLong(*key) : 0;
        o.equipmentCode = TextAt(concepts::kEquipmentCode, kEquipmentKind);
        o.equipmentName = TextAt(concepts::kEquipmentName, kEquipmentKind);
      }
    }
    TakeError();  // one operation's fault is not the next one's
    if (o.kind == EquipmentOutcome::Chosen && refresh)
      progress.Synchronize([&] { refresh(header); });
    outcomes.push_back(std::move(o));
    if (step) progress.Step();
  }
  progress.Finish(Text(kRunFinished));
  return outcomes;
}

// --- the dialog ----------------------------------------------------------------

EquipmentChoice::EquipmentChoice(PlanLine* line) {
  header_ = HeaderOf(line);
  if (!header_) return;
  depth_ = FrameCount();
  group_ = BeginChanges();
  open_ = true;
  if (LoadLineContext(header_) == kNoFrame) return;
  if (PlanLine* second = SecondLineOf(header_))
    if (LoadLineContext(second) == kNoFrame) return;
  loaded_ = true;
}

EquipmentChoice::~EquipmentChoice() {
  if (open_) Cancel();
}

std::string EquipmentChoice::Caption() const {
  return TrimBlanks(TextAt(concepts::kOperationName, kOperationKind));
}

std::string EquipmentChoice::Field(uint16_t code) const {
  const uint8_t level = code == concepts::kEquipmentCode || code == concepts::kEquipmentName
                            ? kEquipmentKind
                            : kOperationKind;
  return TextAt(code, level);
}

bool EquipmentChoice::StoreField(uint16_t code, const std::string& text) {
  if (code == concepts::kEquipmentCode || code == concepts::kEquipmentName) {
    if (!LoadSecondLine()) return false;
    return StoreConceptAt(code, Value::Text(text), kEquipmentKind);
  }
  const std::string t = TrimBlanks(text);
  if (t.empty()) {
    RemoveConceptAt(code, kOperationKind);
    return true;
  }
  int32_t v = 0;
  const int32_t most = code == concepts::kWorkshop ? 9999 : 98;
  if (!ParseInteger(t, v) || v < 0 || v > most) return false;
  return StoreConceptAt(code, Value::Integer(v), kOperationKind);
}

EquipmentPlace EquipmentChoice::ContextPlace() const {
  return PlaceInContext();
}

void EquipmentChoice::KeepTransaction(ChangeGroup* transaction) {
  SaveAllContexts();
  group_->records.insert(group_->records.end(), transaction->records.begin(),
                         transaction->records.end());
  transaction->records.clear();
  CommitTo(transaction);
}

bool EquipmentChoice::Choose(Mode mode) {
  if (!loaded_) return false;
  ChangeGroup* transaction = BeginChanges();
  PopLevel(kEquipmentKind);
  EquipmentPlace place = ContextPlace();
  const int32_t code = IntAt(concepts::kOperationCode, kOperationKind);
  int failure = kNotChosen;
  bool taken = false;
  switch (mode) {
    case Mode::FirstSuitable:
      taken = SearchEquipment(code, place, nullptr) > 0;
      break;
    case Mode::AllShops:
      place = {};
      [[fallthrough]];
    case Mode::AllInInterval: {
      CandidateList candidates;
      const int h = SearchEquipment(code, place, &candidates);
      if (h >= 0 && candidates.empty())
        failure = mode == Mode::AllShops ? kNoneInAllShops : kNoneInInterval;
      else if (h > 0)
        taken = ShowCandidates(candidates);
      break;
    }
    case Mode::AllOfSection: {
      // The key range narrows the reading; the fields decide, since a key
      // range with shop 0 runs through every shop's other sections.
      const int64_t from = int64_t{place.shop} * 10000000 + int64_t{place.section} * 100000 +
                           int64_t{place.workplace} * 1000;
      const int64_t to = int64_t{place.shop ? place.shop : 9999} * 10000000 +
                         int64_t{place.section ? place.section : 99} * 100000 +
                         int64_t{place.workplace ? place.workplace : 99} * 1000 + 999;
      CandidateList candidates;
      for (const OborudRecord& item : ReadRange<OborudRecord>(Session().tables.oborud, from, to)) {
        if (!AtPlace(item, place)) continue;
        std::optional<ObmodRecord> model = ReadModel(Session().tables.obmod, item.model);
        TakeError();
        candidates.push_back(
            {CandidateText(static_cast<int>(candidates.size()), item, model ? &*model : nullptr),
             item.key});
      }
      TakeError();
      if (candidates.empty())
        failure = kNoneOnSection;
      else
        taken = ShowCandidates(candidates);
      break;
    }
  }
  if (taken) {
    KeepTransaction(transaction);
    if (!LoadSecondLine()) return false;
    ShowInfo(Text(kChosen));
    return true;
  }
  RollBackTo(transaction);
  if (!LoadSecondLine()) TakeError();
  ShowErrorBox(failure);
  return false;
}

bool EquipmentChoice::Check() {
  if (!loaded_) return false;
  if (!FindInLevel(concepts::kEquipmentKey, kEquipmentKind)) {
    ShowErrorBox(kNotChosen);
    return false;
  }
  int h = 1;
  if (std::optional<Value> program = FindInLevel(concepts::kEquipmentCondition, kEquipmentKind)) {
    TComputeCondition c(ContextPlace(), nullptr);
    h = c.Run(AsLong(*program));
    // A missing program holds, as it does for the search.
    if (h == -2) h = 1;
  }
  if (h > 0) {
    ShowInfo(Text(kChoiceRight));
    return true;
  }
  if (AskYesNo(CatalogueText(kChoiceWrong))) {
    ClearFrame(kEquipmentKind);
    return false;
  }
  return true;
}

void EquipmentChoice::Accept() {
  if (!open_) return;
  open_ = false;
  SaveAllContexts();
  CommitTo(group_);
  Close();
}

void EquipmentChoice::Cancel() {
  if (!open_) return;
  open_ = false;
  RollBackTo(group_);
  Close();
}

void EquipmentChoice::Close() {
  group_ = nullptr;
  while (FrameCount() > depth_) PopContext();
}

}  // namespace sovir
