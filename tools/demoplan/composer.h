// The demo plan generator: composes a process plan of the demo database
// through the core's plan interface, the way the workstation's editors and
// computations would leave it after an engineer designed it.
//
// A plan is described by a PartDesign (the part, its material and blank, its
// route); the composer writes the blocks:
// - the title data (11) as typed into the common-data editor, the material
//   through the blank and material selection, the blank's sizes, and the
//   blank mass, utilization and material norm by the material's formulas;
// - per operation the header (20) as the operations editor builds it from
//   OPERAT and the enterprise questionnaire (placement, registration number,
//   document designation), the second block (30) from the first item of the
//   operation's equipment list whose condition program accepts the part;
// - per transition the block (40) as the transition editor builds it from
//   PHCONT, with the concretized text and values of the design; its tools
//   (50) by the engine's automatic selection for the transition (every
//   kind, kits and algorithmic tables as the workstation takes them); its
//   regime line (70) for a cutting transition of a machining operation,
//   computed by the engine's regime computation (the transition's regime
//   program, the feed and the speed fitted to the machine's series), or
//   from the design's hand values when the transition has no program;
// - per operation the engine's norms of its transitions (norm program or
//   common table; a hand regime's То from its own L, i, n and S), then its
//   sums, Кшт and Тшт.
//
// Whatever the programs ask for and the context does not hold is a fault of
// the design: the composer fails (Failure) instead of guessing.
//
// Texts in designs are UTF-8; the composer converts them.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/dialogs.h"
#include "foundation/values.h"

namespace sovir::demoplan {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One concept value of a design.
struct Entry {
  uint16_t code = 0;
  Value value{};
};
Entry I(uint16_t code, int32_t v);
Entry K(uint16_t code, int64_t v);
Entry R(uint16_t code, double v);
Entry C(uint16_t code, const std::string& utf8);
// A size with deviations (type O); `designation` is its tolerance zone.
Entry O(uint16_t code, double nominal, double upper = 0, double lower = 0,
        const std::string& designation = {});

// Transition keys of the sub-operation markers.
constexpr int64_t kSubOperationBegin = -1;
constexpr int64_t kSubOperationEnd = -2;

// Regime values an engineer gives for a cutting transition without a regime
// program: depth, passes, feed and spindle speed (fitted to the machine's
// series like computed ones; inside a sub-operation n is the common speed);
// V follows from n and D (94), То from L (93), i, n and S.
struct HandRegime {
  double depth = 0;
  int32_t passes = 0;
  double feed = 0;
  double speed = 0;
};

struct TransitionDesign {
  int64_t key = 0;              // PHCONT key, or a marker key
  std::vector<Entry> values{};  // stored after the menu values
  int32_t toolPosition = 0;     // ПИ (290) of the regime line
  uint16_t feedSeries = 0;      // the feed kind chosen: 930..936, 0 the only one
  std::optional<HandRegime> hand{};
};

struct OperationDesign {
  int32_t code = 0;
  int32_t grade = 0;      // 82, the work's grade
  std::string coolant{};  // 2048, empty: none
  std::vector<TransitionDesign> transitions{};
};

struct PartDesign {
  std::string name{};                        // N of N.KM3
  std::string designation{};                 // 2006
  std::string partName{};                    // 2007
  int64_t material = 0;                      // MATERIAL key of the material chosen
  std::vector<std::string> markerAnswers{};  // its name's markers, in order
  std::vector<Entry> partData{};             // blank sizes and the like (level 10)
  std::vector<Entry> titleData{};            // part mass, sizes, production type (level 11)
  std::vector<OperationDesign> operations{};
  std::vector<int> kitAnswers{};  // rows (from 1) chosen in the kit card's menus
};

// The database must be open (OpenSessionDatabase) with OPERAT, OBORUD and
// OBMOD, and `dialogs` installed (answering Yes): an error box or a value
// request it records fails the plan. Writes design.name + ".KM3" under
// `folder` and closes the plan.
void ComposePlan(const std::string& folder, const PartDesign& design, ScriptedDialogs& dialogs);

}  // namespace sovir::demoplan
