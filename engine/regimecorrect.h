// The computation of cutting regimes with correction: the user sees every
// transition's regime in a window, may change any value, compute the regime
// again from what he typed, accept it or cancel it. The walk over the rows
// is here; the window is a RegimeCorrector (the workstation's window, a
// script in tests). Everything runs on the calling thread: a program may
// ask the user for a value while the window is open.
//
// A sub-operation's transitions work at once with one spindle speed. A first
// pass shows each of them and computes only n; the smallest n among the
// accepted ones becomes the common speed; then each accepted transition is
// computed again with that speed, keeping its accepted S, without asking.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/regimes.h"

namespace sovir {

struct PlanLine;

// The window's regime fields in the order it shows them.
enum RegimeField {
  kFieldToolPosition,   // ПИ, integer
  kFieldDiameter,       // D or B
  kFieldLength,         // L
  kFieldDepth,          // t
  kFieldPasses,         // i, integer
  kFieldFeed,           // S
  kFieldSpeed,          // n
  kFieldVelocity,       // V
  kFieldAuxiliaryTime,  // Тв
  kFieldMainTime,       // То
  kRegimeFieldCount
};

// The concept each field shows and stores.
uint16_t RegimeFieldConcept(int field);
// Тв and То: only with norming in norm mode 2.
bool RegimeTimeField(int field);

struct RegimeFields {
  std::string operation;                                        // "0005 4110 Токарная"
  std::string transition;                                       // the transition's text
  std::array<std::optional<double>, kRegimeFieldCount> values;  // empty: no value
  // Тв and То are shown and stored only when norming in norm mode 2;
  // otherwise they stay empty and the transition's times are left alone.
  bool timesShown = false;
};

enum class CorrectionChoice { Compute, Accept, Cancel };

class RegimeCorrector {
 public:
  virtual ~RegimeCorrector() = default;
  // Shows a transition's fields and waits for the user: "Рассчитать",
  // "Принять" or "Отменить" (Esc), with the fields as he left them.
  virtual CorrectionChoice Ask(RegimeFields& fields) = 0;
  // Shows the fields without waiting: a transition computed without asking.
  virtual void Show(const RegimeFields& fields) = 0;
};

// "Расчёт с корректировкой режимов" from line `current` (any line of the
// transition or operation; ignored for the plan). Finished: the range was
// walked; Stopped: the user chose to stop after a cancelled transition;
// Declined: No to the sub-operation question, or the transition is not a
// cutting one (error box 1070). With `norming` each computed transition is
// normed and, in norm mode 2, its operation's norms follow when a
// transition was accepted. The context is popped to the common data (level
// 11) at the end.
RunOutcome CorrectRegimes(PlanLine* current, RegimeScope scope, bool norming,
                          RegimeCorrector& corrector, const RegimeRunEvents& events = {});

}  // namespace sovir
