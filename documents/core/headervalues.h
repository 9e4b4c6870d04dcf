// The header values every document prints: read once after the plan is
// loaded, from its common data (title block) and design data, as texts
// ready for printing (CP1251), by variable name.
#pragma once

#include <map>
#include <string>

#include "documents/core/planimage.h"
#include "documents/core/settings.h"

namespace sovir::documents {

using Variables = std::map<std::string, std::string>;

// ObDet, NaimDet, NKomDoc, FactoryName, KodFact, Litera, MarkaM, OsobUsl,
// Kod, Ev, Md, En, NRash, Kim, KodZag, Razmer, KD, MZ, Razrab, Prov, FProv,
// Utv, FUtv, MExp, FMExp, NKontr, FNKontr, Date, ModName, RegNMK.
Variables HeaderValues(const PlanImage& plan, const DocumentSettings& s,
                       const std::string& planName);

// The plan's date as printed: "mm.yy" of a "dd.mm.yyyy" date; of any other
// text its characters 4 to 8.
std::string PrintedDate(const std::string& date);

}  // namespace sovir::documents
