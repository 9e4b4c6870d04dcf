// The demo plans: the parts of the demo plant and their routes, as an
// engineer of the plant designed them with the demo database.
#pragma once

#include <vector>

#include "tools/demoplan/composer.h"

namespace sovir::demoplan {

// Вал ДМЗ.711141.001: a stepped shaft of steel 45 with two bearing journals,
// a ground journal with a key slot, a collar and a turned end.
PartDesign ShaftPlan();
// Втулка ДМЗ.741124.002: a bushing turned and bored from a bar.
PartDesign BushingPlan();

}  // namespace sovir::demoplan
