// The documents program's reading of a plan file and the route cards built
// from it, from arbitrary bytes.
//
// The input is a whole plan file (N.KTP). Properties:
//   - the plan loads exactly when the full byte reader (ReadPlanBytes)
//     finds no fault: 1101 for a header fault, 261 for any damaged block,
//     never the blocks before the damage;
//   - a loaded plan has a node per block of non-zero kind, with an end line
//     before every operation but the first and one at the end, and an
//     operation record per operation block;
//   - every line of the cards (content, route-level, tool list) is neither
//     empty nor wider than its form's width, and every card's bands name
//     existing operations;
//   - the route card of a small plan lays out on every form without error.
#include <string>

#include "documents/core/routecardreport.h"
#include "fuzz/fuzz_support.h"
#include "plan/planformat.h"

namespace {

using namespace sovir;
using namespace sovir::documents;
using sovir::fuzz::Fail;

void CheckLines(const std::vector<CardLine>& lines, size_t width) {
  for (const CardLine& l : lines)
    if (l.text.empty() || l.text.size() > width) Fail("a card line's width", l.text.size(), width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sovir::fuzz::InitCore();
  const std::vector<uint8_t> bytes(data, data + size);
  DocumentsSession s;
  const int code = LoadPlanBytes(bytes, s.image);

  PlanFileImage image;
  std::string error;
  const bool whole = ReadPlanBytes(bytes, image, error);
  const PlanFileReader reader(bytes);
  if (!reader.HeaderSound()) {
    if (code != kNotAPlanFile) Fail("a header fault is not 1101", code);
  } else if (!whole) {
    if (code != kDamagedBlock) Fail("a damaged block is not 261", code);
  } else if (code != 0) {
    Fail("a sound plan refused", code);
  }
  if (code != 0) {
    if (!s.image.nodes.empty()) Fail("nodes of a refused plan");
    sovir::fuzz::EndInput();
    return 0;
  }

  size_t lines = 0, operations = 0;
  for (const FileBlock& b : image.blocks) {
    lines += b.block.Kind() != kOptionsKind;
    operations += b.block.Kind() == kOperationKind;
  }
  const size_t ends = operations + (lines > 0 && operations == 0 ? 1 : 0);
  if (s.image.nodes.size() != lines + ends) Fail("node count", s.image.nodes.size(), lines + ends);
  s.header = HeaderValues(s.image, s.settings, "P");
  s.operations = ReadRouteOperations(s.image);
  if (s.operations.size() != operations) Fail("operation count", s.operations.size(), operations);

  for (size_t width : {size_t{85}, size_t{120}})
    for (const RouteOperation& op : s.operations) {
      CheckLines(ContentLines(op, width), width);
      CheckLines(RouteLevelLines(op, width), width);
      CheckLines(ToolListLines(op, width), width);
    }
  CardOptions o;
  o.toolsAfter = true;
  for (size_t i = 0; i < s.operations.size(); i += 2) o.checked.insert(i);
  for (CardKind kind : {CardKind::Route, CardKind::RouteOperation})
    for (int form = 1; form <= 3; ++form) {
      o.kind = kind;
      o.form = form;
      for (const CardBand& b : CardBands(s.operations, o))
        if (b.operation >= s.operations.size()) Fail("a band of no operation", b.operation);
      if (s.operations.size() <= 20) {
        const LaidOut card = LayOutRouteCard(s, o);
        if (card.error != 0 || card.pages.pages.empty()) Fail("a card not laid out", card.error);
      }
    }
  sovir::fuzz::EndInput();
  return 0;
}
