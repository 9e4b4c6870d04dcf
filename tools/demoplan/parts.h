// The demo plans: the parts of the demo plant and their routes, as an
// engineer of the plant designed them with the demo database.
#pragma once

#include <vector>

#include "tools/demoplan/composer.h"

namespace sovir::demoplan {

// How the part is held while it is turned end for end (5506: 1 in the
// chuck, 2 in centres): the re-clamping takes the chuck key or the spanner
// of the driving dog by it.
constexpr int32_t kHeldInChuck = 1;
constexpr int32_t kHeldInCentres = 2;
inline TransitionDesign TurnOver(int32_t heldBy) {
  return {.key = 13, .text = "Повернуть деталь на 180° и закрепить", .values = {I(5506, heldBy)}};
}

// Вал ДМЗ.711141.001: a stepped shaft of steel 45 with two bearing journals,
// a ground journal with a key slot, a collar and a turned end.
PartDesign ShaftPlan();
// Втулка ДМЗ.741124.002: a bushing turned and bored from a bar.
PartDesign BushingPlan();

}  // namespace sovir::demoplan
