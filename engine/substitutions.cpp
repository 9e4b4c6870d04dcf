#include "engine/substitutions.h"

namespace sovir {

int32_t SubstitutionList::Look(uint8_t kind, int32_t x) const {
  for (int i = 0; i < count_; ++i) {
    const Substitution& s = items_[static_cast<size_t>(i)];
    if (s.kind == kind && s.from == x) return s.to;
  }
  return x;
}

bool SubstitutionList::Add(uint8_t kind, int32_t from, int32_t to) {
  if (to == 0) {
    for (int i = 0; i < count_; ++i) {
      if (items_[static_cast<size_t>(i)].kind != kind ||
          items_[static_cast<size_t>(i)].from != from)
        continue;
      for (int j = i + 1; j < count_; ++j)
        items_[static_cast<size_t>(j - 1)] = items_[static_cast<size_t>(j)];
      --count_;
      return true;
    }
    return true;
  }
  int32_t target = to;
  if (to != -1) {
    // A chain a -> b, b -> c ends at c, taken in list order.
    for (int i = 0; i < count_; ++i) {
      const Substitution& s = items_[static_cast<size_t>(i)];
      if (s.kind == kind && s.from == target) target = s.to;
    }
  }
  for (int i = 0; i < count_; ++i) {
    Substitution& s = items_[static_cast<size_t>(i)];
    if (s.kind == kind && s.from == from) {
      s.to = target;
      return true;
    }
  }
  if (count_ == kMaxSubstitutions) return false;
  items_[static_cast<size_t>(count_++)] = {kind, from, target};
  return true;
}

}  // namespace sovir
