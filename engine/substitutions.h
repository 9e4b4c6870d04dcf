// The substitution list of a run: redirections of concepts, formulas and
// common tables that a program sets for the rest of its run and passes on
// to the programs, formulas and tables it calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sovir {

constexpr int kMaxSubstitutions = 32;

enum SubstitutionKind : uint8_t { kSubstConcept = 0, kSubstFormula = 1, kSubstTable = 2 };

struct Substitution {
  uint8_t kind = 0;
  int32_t from = 0;
  int32_t to = 0;
};

class SubstitutionList {
 public:
  // The target of the first entry (kind, x), else x. -1: disregarded.
  int32_t Look(uint8_t kind, int32_t x) const;
  // to = 0 removes (kind, from); otherwise the target is resolved through the
  // list (unless -1) and the entry set or appended. False when the list is
  // full (a 33rd entry): nothing is added.
  bool Add(uint8_t kind, int32_t from, int32_t to);
  int Count() const { return count_; }
  const Substitution& At(int i) const { return items_[static_cast<size_t>(i)]; }

 private:
  std::array<Substitution, kMaxSubstitutions> items_{};
  int count_ = 0;
};

}  // namespace sovir
