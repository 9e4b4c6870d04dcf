#include "plan/concept_validator.h"

#include <optional>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "plan/context.h"
#include "plan/session.h"
#include "refdb/concepts.h"

namespace sovir {

std::unique_ptr<TValidator> ValidatorForConcept(uint16_t code) {
  ConceptDescription d;
  if (!DescribeConcept(code, d)) return nullptr;
  // The description cache holds neither the list marks nor the K limits.
  const std::optional<ConseptRecord> r = ReadConcept(Session().tables.consept, code);
  if (!r) return nullptr;
  if (r->HasValueList() && r->strictness == 0) {
    const std::optional<std::vector<ValueListEntry>> list =
        ReadValueList(Session().tables.consval, *r);
    if (ErrorPending()) return nullptr;
    if (list && !list->empty()) {
      std::vector<std::string> entries;
      entries.reserve(list->size());
      for (const ValueListEntry& e : *list) entries.push_back(e.text);
      return std::make_unique<TStringListValidator>(std::move(entries), '|');
    }
  }
  switch (d.type) {
    case 'I':
      return std::make_unique<TIntValidator>(d.minInt, d.maxInt, false);
    case 'K':
      return std::make_unique<TKeyValidator>(r->minLong, r->maxLong);
    case 'R':
      return std::make_unique<TDualValidator>(NumberToReal(d.minNumber), NumberToReal(d.maxNumber),
                                              false);
    case 'O':
      return std::make_unique<TDeflectValidator>(NumberToReal(d.minNumber),
                                                 NumberToReal(d.maxNumber));
    default:
      return nullptr;
  }
}

}  // namespace sovir
