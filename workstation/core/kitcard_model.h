// The kit card window without its window: the tree of operations,
// transitions and kit card entries (kind-60 lines in a transition's child
// list, nested by their depth 65530), the entry panel's twelve fields, new
// entries typed in or taken from the kit database (KOMPMAT, KMSTRUCT,
// KMLINK), the automatic selection of a transition's linked components,
// the consumption norms (a formula, a material's sub-entries rescaled) and
// deleting.
//
// The model works on the plan's lines directly: every insertion, deletion,
// write and norm change is in the plan at once (through the working file).
// The choices among kit database rows go through KitMenu, which the window
// implements and tests script; questions and boxes through the core's
// dialogs (foundation/dialogs.h). Texts are CP1251. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "refdb/records_components.h"

namespace sovir {

struct PlanLine;
class DesignShell;
class TValidator;

// Concepts of a kit card entry's block.
namespace kitcard {
constexpr uint16_t kDepth = 65530;  // depth below the transition, 0 directly under it
constexpr uint16_t kLetter = 2060;  // "К" component, anything else a material
constexpr uint16_t kName = 2061;    // "Наименование:"
constexpr uint16_t kDesignation = 2062;
constexpr uint16_t kNote = 2069;
constexpr uint16_t kClassifier = 1950;
constexpr uint16_t kNormUnit = 1949;
constexpr uint16_t kBatch = 1948;
constexpr uint16_t kNorm = 1947;
constexpr uint16_t kUnit = 2070;
constexpr uint16_t kPosition = 1936;
constexpr uint16_t kSingleFeed = 1937;
constexpr uint16_t kTotalFeed = 1938;
constexpr uint16_t kFeedCycle = 1939;
constexpr uint16_t kFormula = 1946;  // formula of the norm, 0 none
}  // namespace kitcard

// A field of the entry panel: its concept, the type its text is written as,
// and its label.
struct KitField {
  uint16_t code;
  char type;
  const char* label;  // UTF-8
};
// The twelve fields in the panel's order: name, designation, note,
// classifier code, unit of normalization, batch volume, norm, unit of
// quantity, position, single feed, total feed, feed cycle.
extern const std::array<KitField, 12> kKitFields;
constexpr int kKitNormField = 6;
using KitPanel = std::array<std::string, 12>;

// A node of the window's tree: level 0 an operation, 1 a transition, 2 and
// deeper a kit card entry at depth level - 2.
struct KitNode {
  int level = 0;
  PlanLine* line = nullptr;
  std::string text;
  bool component = false;  // an entry: shown with the component image, else material
  KitNode* parent = nullptr;
  std::vector<std::unique_ptr<KitNode>> children;
};

// One row of the selection menu (a KMSTRUCT record).
struct KitMenuRow {
  std::string name, designation, note;
};
// A row whose name begins with "?" cannot be chosen (a component missing
// from KOMPMAT shows "????????????").
bool KitRowChoosable(const KitMenuRow& row);

// The selection menu "Выберите комплектующую/материал из списка".
class KitMenu {
 public:
  virtual ~KitMenu() = default;
  // The index of the chosen row, none when closed.
  virtual std::optional<int> ChooseRow(const std::string& title,
                                       const std::vector<KitMenuRow>& rows) = 0;
};

enum class KitScope { Transition, Operation, Plan };

enum class KitCommand {
  NewMaterial,   // "Новый вспомогательный материал"
  NewComponent,  // "Новая комплектующая"
  NewSelect,     // "Ввод нового из базы данных"
  Delete,        // "Удалить"
  AutoPh,        // "Автовыбор для одного перехода"
  AutoOp,        // "Автовыбор для одной операции"
  AutoAll,       // "Астовыбор для всего техпроцесса"
  CalcNorm,      // "Рассчитать нормы"
};

// What leaving the norm field of a material with sub-entries did.
enum class NormExit {
  NotAsked,  // not such a node: the ordinary field check follows
  Stored,    // "Yes": the norm stored, the sub-entries rescaled
  Declined,  // "No": the field gets its remembered text back
  Refused,   // "Yes" with a text that is no valid norm: nothing stored
};

class KitCardModel {
 public:
  // Builds the tree from the plan's lines; the selection is cleared.
  // A first entry of a transition not at depth 0, or an entry deeper than
  // the one before by more than one, is reported (1143, "Системная
  // ошибка. Код: 32", without stopping) and still attached.
  void Build();
  const std::vector<std::unique_ptr<KitNode>>& Roots() const { return roots_; }
  KitNode* NodeOfLine(const PlanLine* line) const;

  void Select(KitNode* node) { selected_ = node; }
  KitNode* Selected() const { return selected_; }
  bool Enabled(KitCommand command, bool treeHasFocus) const;

  // The operation node's text and the transition node's text of `node`
  // (empty for an operation's transition).
  static std::string OperationText(const KitNode* node);
  static std::string TransitionText(const KitNode* node);
  static KitNode* TransitionOf(KitNode* node);

  // The panel filled from an entry's block: each field the text of its
  // concept's value, empty when the block lacks it.
  KitPanel PanelTexts(const KitNode* entry) const;
  // "Записать": -1 when written, else the index of the first field whose
  // text is refused by its validator (nothing written then). An empty name
  // keeps the entry's name.
  int Write(KitNode* entry, const KitPanel& fields);

  // A new hand-typed entry ("К" or "М") before the selected entry, or last
  // under the selected transition; selected. Null without such a selection.
  KitNode* NewTyped(bool component);
  // "Ввод нового из базы данных" for the selection's transition.
  void NewFromDatabase(KitMenu& menu);
  // The automatic selection for the selection's transition, its operation,
  // or the plan. A transition without links (or without a code) reports
  // 1140. Only adds.
  void AutoSelect(KitScope scope, KitMenu& menu);
  void AutoSelectTransition(KitNode* transition, KitMenu& menu);

  // The kit database's rows: an entry for the record's component, its
  // children under it, or a group's chosen child. The kit node (no
  // component, selection flag 0) adds all its children under `under`.
  void AddKitNode(const KmstructRecord& record, KitNode* transition, KitNode* under,
                  int32_t formula, double norm, KitMenu& menu);
  // An entry made from KOMPMAT record `key`, appended to the transition's
  // child list and as the last child of `under`; null when the key is
  // missing.
  KitNode* AddComponentEntry(int64_t key, KitNode* transition, KitNode* under, int32_t formula,
                             double norm);

  // Leaving the norm field with `text` while `entry` is selected: for a
  // level-2 material with sub-entries asks 3413 (every time); "Yes" with a
  // valid number stores it and rescales the sub-entries.
  NormExit NormFieldLeft(KitNode* entry, const std::string& text);
  // "Рассчитать нормы": the formula 1946 of the entry evaluated and stored
  // as its norm (its children rescaled); the new norm's text, none when
  // nothing was computed.
  std::optional<std::string> CalcNorm(KitNode* entry);
  // The norms of the node's direct children scaled so that they add up to
  // `norm`; children without a norm keep none; a sum below 1e-6 is left.
  void Rescale(KitNode* node, double norm);

  // Deletes the entry with its sub-entries (lines and nodes); the
  // selection is cleared.
  void Delete(KitNode* entry);

  // The validator of a field (an empty text always passes); null for a
  // text field.
  static std::unique_ptr<TValidator> FieldValidator(int field);

  // Set when a command changed the plan.
  bool Changed() const { return changed_; }

 private:
  KitNode* AddEntryNode(KitNode* under, KitNode* before, PlanLine* line, std::string text,
                        bool component);
  std::vector<KitMenuRow> MenuRows(const std::vector<KmstructRecord>& records);

  std::vector<std::unique_ptr<KitNode>> roots_;
  KitNode* selected_ = nullptr;
  bool changed_ = false;
};

// The automatic selection without a window (the scripted demo run): from
// the transition or operation of `from` (any line of it; null with the
// plan scope), over `scope`.
void AutoSelectKits(PlanLine* from, KitScope scope, KitMenu& menu);

// Tells the shell the kit card has closed (1044, the main editor shown
// again), unless the plan itself is closing.
void ReportKitCardClosed(DesignShell& shell);

}  // namespace sovir
