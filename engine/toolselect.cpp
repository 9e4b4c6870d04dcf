#include "engine/toolselect.h"

#include "foundation/cp1251.h"

namespace sovir {

// The first version of the module: the interface is fixed, the bodies
// follow.

uint16_t ToolTableConcept(int kind) {
  constexpr uint16_t kConcepts[8] = {0, 1967, 1972, 1974, 1968, 1973, 1969, 1975};
  return kind >= 1 && kind <= kToolKindCount ? kConcepts[kind] : 0;
}
std::string ToolKindName(int) {
  return {};
}
std::string ToolKindGenitive(int) {
  return {};
}
ToolTableKey ResolveToolTableKey(int64_t) {
  return {};
}

TTableControl::TTableControl(TTableControl* parent) : TComputer(parent), parent_(parent) {}
TTableControl::~TTableControl() = default;
bool TTableControl::Prepare(int64_t) {
  return false;
}
int TTableControl::Scan() {
  return -1;
}
int TTableControl::ExecuteOwn() {
  return 0;
}
bool TTableControl::IsSkipping() {
  return false;
}
bool TTableControl::LoadRow(const ToolRecord&) {
  return false;
}
bool TTableControl::LoadTool(const ToolRecord&) {
  return false;
}
int TTableControl::SelectFrom(int64_t) {
  return -1;
}
TTableControl* TTableControl::Root() {
  return parent_ ? parent_->Root() : this;
}
int TTableControl::Criterion(double&) {
  return -1;
}

bool TAlgoTbl::Prepare(int64_t) {
  return false;
}
int TAlgoTbl::Run(int64_t) {
  return -1;
}
bool TAlgoTbl::LoadRow(const ToolRecord&) {
  return false;
}
bool TAlgoTbl::LoadTool(const ToolRecord&) {
  return false;
}

int SelectForTable(int64_t, int) {
  return -1;
}
int SubstituteToolName(std::string&, int64_t) {
  return 2;
}
void SetToolNameHighlight(MarkerHighlight*) {}
std::string ToolNameCaption() {
  return W("Подстановка в наименовании инструмента");
}
ToolRun AutoSelectTools(PlanLine*, ToolScope, int, ToolMode, Progress&,
                        const std::function<void(PlanLine*)>&) {
  return {-1, {}};
}
int DeleteTools(PlanLine*, ToolScope, int) {
  return 0;
}
std::vector<ToolLineInfo> TransitionTools(PlanLine*) {
  return {};
}
std::string TransitionKitText(PlanLine*) {
  return {};
}
int64_t TransitionToolTable(PlanLine*, int) {
  return 0;
}
int ListSuitableTools(PlanLine*, int, std::vector<ToolCandidate>&) {
  return -1;
}
int ListTableTools(PlanLine*, int, std::vector<ToolCandidate>&) {
  return -1;
}
int TakeCandidate(PlanLine*, int, const ToolCandidate&, bool) {
  return -1;
}
int TakeTypedTool(PlanLine*, int, bool, std::optional<std::string>) {
  return -1;
}
bool DeleteToolLine(PlanLine*) {
  return false;
}
int64_t ToolSlide(PlanLine*) {
  return 0;
}
std::vector<ToolTableHeading> ToolTablesOfKind(int) {
  return {};
}
std::string ChangeTableCaption(int) {
  return {};
}
bool SetTransitionToolTable(PlanLine*, int, int64_t) {
  return false;
}
std::optional<ToolInformation> ReadToolInformation(int64_t) {
  return std::nullopt;
}
std::string ToolRunCaption() {
  return W("Автоматический выбор инструмента");
}

}  // namespace sovir
