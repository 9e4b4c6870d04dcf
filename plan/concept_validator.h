// The validator of a field that takes a concept's value (the concept value
// dialog, the size dialog): it follows the concept's description.
//
//   strict value list (CONSEPT byte 12 = 0) with at least one entry
//              TStringListValidator over the entries, delimiter "|"
//   I          TIntValidator with the concept's limits
//   K          TKeyValidator with the concept's limits
//   R          TDualValidator with the concept's limits
//   O          TDeflectValidator with the concept's limits (a size, with an
//              optional tolerance designation)
//   C          none
//
// A value is required: the I and R validators refuse a blank text.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/validators.h"

namespace sovir {

// Null for a text concept without a strict list, and when the concept has no
// description (reported with 1000 like every lookup, Session's tables) or the
// tables cannot be read (the error is left pending).
std::unique_ptr<TValidator> ValidatorForConcept(uint16_t code);

}  // namespace sovir
