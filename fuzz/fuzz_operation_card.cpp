// The operation card built from a plan file of arbitrary bytes.
//
// The input is a whole plan file (N.KTP). Properties, for a plan that loads:
//   - an operation record per operation block;
//   - every content line fits its width (18 less on transition lines with
//     the times on them), every operation has at least one line, and a
//     regime line's values are kept apart (none holds a ";");
//   - every inspection line's text and tool fit 42 and 40 characters and
//     its control code 8;
//   - the card of a small plan lays out on every form, with and without the
//     special cards, without error and with at least a sheet per operation.
#include <string>

#include "documents/core/opcardreport.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sovir;
using namespace sovir::documents;
using sovir::fuzz::Fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  const std::vector<uint8_t> bytes(data, data + size);
  DocumentsSession s;
  if (LoadPlanBytes(bytes, s.image) != 0) {
    sovir::fuzz::EndInput();
    return 0;
  }
  size_t operations = 0;
  for (const PlanNode& n : s.image.nodes) operations += n.kind == kOperationKind;
  s.header = HeaderValues(s.image, s.settings, "P");
  s.operations = ReadRouteOperations(s.image);
  const std::vector<CardOperation> ops = ReadCardOperations(s.image);
  if (ops.size() != operations) Fail("operation count", ops.size(), operations);

  for (const CardOperation& op : ops) {
    for (bool timed : {false, true}) {
      const ContentOptions c{.width = 60, .timesOnLines = timed, .regimeLines = true};
      const std::vector<OperationLine> lines = OperationContentLines(op, c);
      if (lines.empty()) Fail("an operation without lines");
      for (const OperationLine& l : lines) {
        const size_t width = l.timed ? c.width - 18 : c.width;
        if (l.text.size() > width) Fail("a content line's width", l.text.size(), width);
        for (const std::string* v : {&l.regime.pi, &l.regime.db, &l.regime.l, &l.regime.t,
                                     &l.regime.i, &l.regime.s, &l.regime.n, &l.regime.v})
          if (v->find(';') != std::string::npos) Fail("a regime value with a \";\"");
      }
    }
    const std::vector<InspectionLine> lines = InspectionLines(op);
    if (lines.empty()) Fail("an operation without inspection lines");
    for (const InspectionLine& l : lines)
      if (l.per.size() > kInspectionTextWidth || l.in.size() > kInspectionToolWidth ||
          l.pk.size() > 8)
        Fail("an inspection line's widths", l.per.size(), l.in.size());
  }

  if (ops.size() <= 10) {
    s.settings.inspection = ParseCodeRange("0,5000", "");
    s.settings.fitter = ParseCodeRange("5001,9999999", "");
    for (int form = 1; form <= 3; ++form)
      for (bool special : {false, true}) {
        OperationCardOptions o{.form = form, .fitter = special, .inspection = special};
        const LaidOut card = LayOutOperationCard(s, o);
        if (card.error != 0) Fail("a card not laid out", card.error);
        if (card.pages.pages.size() < std::max<size_t>(ops.size(), 1))
          Fail("fewer sheets than operations", card.pages.pages.size(), ops.size());
      }
  }
  sovir::fuzz::EndInput();
  return 0;
}
