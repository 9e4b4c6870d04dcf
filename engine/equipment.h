// Equipment selection: the condition interpreter of equipment items, the
// search over an operation's equipment list, writing a chosen item into the
// operation, the candidate list, the automatic selection over the whole plan
// and the logic of the dialog for one operation. No windows: the dialog's
// window and the progress window only wire what is here.
//
// An operation's equipment list is the LINK record 2000000 + its code; each
// item (OBORUD) may carry a condition program (CODES, kind 9) that decides
// from the concept context whether the item suits the operation as designed.
// A chosen item goes into the operation's second line (level 30) and its
// place into the operation's header (level 20).
//
// Messages 1034 to 1038 go to the design protocol and the search goes on;
// 1030 to 1033 are boxes of the dialog. Tables LINK and CODES of the session
// are used, and OPERAT, OBORUD and OBMOD, which the workstation keeps closed
// outside its operation and equipment windows: each entry point here opens
// those of them that are closed (EquipmentTables) and closes them again.
//
// Everything here runs on one thread at a time (the concept context and the
// tables are process-wide). The whole-plan run may work on a worker thread:
// it hands every condition program and every candidate window to
// Progress::Synchronize, because a program may ask the user for a value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/computer.h"
#include "refdb/records_equipment.h"

namespace sovir {

class Progress;
struct ChangeGroup;
struct PlanLine;

// Opens OPERAT, OBORUD and OBMOD of the session's database for its scope,
// those that are not open yet; closes what it opened. A table that cannot be
// opened is reported with its error (lookups in it then find nothing).
class EquipmentTables {
 public:
  EquipmentTables();
  ~EquipmentTables();
  EquipmentTables(const EquipmentTables&) = delete;
  EquipmentTables& operator=(const EquipmentTables&) = delete;

 private:
  std::vector<int> opened_;
};

// The place a search is limited to; 0 = any.
struct EquipmentPlace {
  uint16_t shop = 0;
  uint16_t section = 0;
  uint16_t workplace = 0;
};

struct EquipmentCandidate {
  std::string text;  // CP1251, laid out as CandidateText says
  int64_t key = 0;   // the OBORUD key
};
using CandidateList = std::vector<EquipmentCandidate>;

// The condition interpreter: ПРОВЕРИТЬ key runs another condition program
// for the same place and list (a nonzero result ends this program with it),
// ОПЕРАЦИЯ code runs the equipment search of that operation (its result,
// 1 given as 10 so that the outer search knows the item is taken). Nested
// objects share the candidate list; none owns it.
class TComputeCondition : public TComputer {
 public:
  TComputeCondition(EquipmentPlace place, CandidateList* candidates)
      : place_(place), candidates_(candidates) {}

  int ExecuteOwn() override;
  bool SkipOwn() override;

 private:
  EquipmentPlace place_;
  CandidateList* candidates_;
};

// "    1" position + 1 right-aligned in 5, the shop (co-operation shop when
// not 0) zero-padded to 4, the section likewise to 2, the workplace to 2,
// the model's code left-aligned in 14, the model's designation.
std::string CandidateText(int position, const OborudRecord& item, const ObmodRecord* model);

// Searches the equipment list of operation `code` for items at `place`
// whose condition holds (an item without a program counts as suitable,
// with message 1034). Without a list the first suitable item is applied
// (forced); with one every suitable item is added to it. An operation whose
// equipment comes only from the menu, searched without a list, collects
// its candidates and shows them (ShowCandidates). A run result of -1 (a
// failed run, a cancelled value question) ends the search. With `sync`
// each condition program runs through sync->Synchronize.
// Result: 1 (10 from ОПЕРАЦИЯ) taken or candidates collected, 0 nothing,
// negative the failed run's result.
int SearchEquipment(int32_t code, EquipmentPlace place, CandidateList* candidates,
                    Progress* sync = nullptr);

// Writes the item into the operation in the context (its header on the
// level-20 frame): false with 1035 when its model is missing, or when the
// item names another operation and the user, asked 3099, declines (not
// asked when `forced`). The operation's second line is loaded when its frame
// is not there (created after the header only when the operation has none)
// and cleared before the item's values go in.
bool ApplyEquipment(const OborudRecord& item, bool forced);

// The candidate window (a list choice, caption 3097 + the operation's name):
// the picked item is applied, not forced. True when one was picked and
// applied.
bool ShowCandidates(const CandidateList& candidates);

// What the whole-plan run did with one operation.
struct EquipmentOutcome {
  enum Kind {
    AlreadyChosen,  // 2045 had a value: left alone
    Chosen,
    NoneSuitable,  // nothing taken (also a declined candidate window)
    NoList,        // no equipment list (1037) or no such operation (1038)
  };
  PlanLine* operation = nullptr;
  std::string label;  // "0010 - Токарная" as the progress window shows it
  Kind kind = NoneSuitable;
  int64_t equipmentKey = 0;   // 1965 afterwards (Chosen, AlreadyChosen)
  std::string equipmentCode;  // 2045 afterwards
  std::string equipmentName;  // 2046 afterwards
};

// The automatic selection for every operation of the plan whose equipment
// code (2045) has no value: "Автоматизированный выбор оборудования" on
// `progress`, one step per operation (none for an operation without an
// equipment list), the operation under "Операция:". Tests StopRequested
// before each operation. `refresh` (may be empty) is called through
// Synchronize for an operation that got equipment, after its lines were
// written back.
std::vector<EquipmentOutcome> SelectAllEquipment(
    Progress& progress, const std::function<void(PlanLine* operation)>& refresh = {});

// The dialog for one operation without its window. It loads the operation's
// header and second line and opens a change group; the buttons work in
// transactions of their own whose changes, once kept, still go with the
// dialog's group, so that Cancel undoes everything since the dialog opened.
class EquipmentChoice {
 public:
  enum class Mode {
    FirstSuitable,  // "Выбор первого подходящего оборудования"
    AllInInterval,  // "Выбор из всего оборудования в интервале"
    AllShops,      // "Выбор из всего оборудования по всем цехам"
    AllOfSection,  // "Выбор из всего оборудования на участке"
  };

  // `line`: any plan line of the operation (its header found before it).
  explicit EquipmentChoice(PlanLine* line);
  // Neither accepted nor cancelled: cancelled.
  ~EquipmentChoice();
  EquipmentChoice(const EquipmentChoice&) = delete;
  EquipmentChoice& operator=(const EquipmentChoice&) = delete;

  bool Loaded() const { return loaded_; }
  PlanLine* Operation() const { return header_; }
  std::string Caption() const;  // the operation's name (2040)

  // The fields: shop 80, section 81, workplace 714 (level 20), code 2045,
  // name 2046 (level 30). Text of the value, empty when none.
  std::string Field(uint16_t code) const;
  // Leaving a field stores it (numbers as I, texts as C); an empty number
  // field removes the value. False when the text is no value of the field.
  bool StoreField(uint16_t code, const std::string& text);

  // A selection button: true when equipment was taken (3096 shown),
  // otherwise the transaction is rolled back and 1030 or 1031..1033 shown.
  bool Choose(Mode mode);
  // "Проверить оборудование": 1030 without equipment; 3102 when the item's
  // condition holds (a missing program holds, as in the search); otherwise
  // 3103, whose Yes removes the equipment. True when the choice stands.
  bool Check();

  // "Принять": keeps every change; the frames are written back and popped.
  void Accept();
  // "Отменить" or Escape: undoes every change since the dialog opened.
  void Cancel();

 private:
  EquipmentPlace ContextPlace() const;
  void KeepTransaction(ChangeGroup* transaction);
  void Close();

  EquipmentTables tables_;
  PlanLine* header_ = nullptr;
  ChangeGroup* group_ = nullptr;
  int depth_ = 0;  // frames below the dialog's
  bool loaded_ = false;
  bool open_ = false;
};

// Texts the windows and svdb show.
std::string EquipmentRunCaption();  // "Автоматизированный выбор оборудования" (CP1251)

}  // namespace sovir
