// Shared by the regime and norm tests: the concepts both computations use,
// the enterprise's cutting and machining ranges, and a plan built line by
// line.
#pragma once

#include <optional>
#include <vector>

#include "plan/block.h"
#include "plan/context.h"
#include "plan/plan.h"
#include "plan/planfiles.h"
#include "refdb/concept_codes.h"
#include "refdb/records_tables.h"
#include "tests/plan/design_fixture.h"

namespace sovir::test {

constexpr int32_t kMachining = 4110;  // an operation code of the machining class

inline std::vector<NumberPayload> Cells(const std::vector<double>& values) {
  std::vector<NumberPayload> out;
  for (double v : values) out.push_back(RealToNumber(v));
  return out;
}

class RegimeTest : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    SetDialogs(&dialogs_);
    for (uint16_t c : {62, 63, 287, 265}) AddRealConcept(c, 0, 1e6, 70);
    AddIntConcept(290, 0, 999, 70);
    AddIntConcept(259, 0, 99, 70);
    for (uint16_t c : {93, 94, 282, 283, 285, 286, 298}) AddRealConcept(c, 0, 1e6, 40);
    AddConcept(103, 'K', 40);
    AddConcept(1977, 'K', 40);
    AddIntConcept(1976, 0, 65535, 40);
    AddTextConcept(2056, 200, 40);
    AddConcept(920, 'K', 30);
    for (uint16_t c = 930; c <= 936; ++c) AddConcept(c, 'K', 30);
    AddIntConcept(1957, 1, 2, 11);
    for (uint16_t c : {102, 1961, 107}) AddIntConcept(c, 0, 99999, 20);
    AddTextConcept(2040, 40, 20);
    for (uint16_t c : {271, 278, 279, 280, 1964, 712}) AddRealConcept(c, 0, 1e6, 20);
    AddIntConcept(1980, 0, 7, 50);
    AddIntConcept(96, 0, 100);
    AddIntConcept(100, 0, 100);
    AddSetting(308, "100");  // cutting transitions
    AddSetting(309, "399");
    AddSetting(310, "4000");  // machining operations
    AddSetting(311, "4999");
  }
  void TearDown() override {
    SetDialogs(nullptr);
    DesignTest::TearDown();
  }

  void AddTable(int n, const std::vector<std::vector<double>>& rows) {
    CommtabHeading h;
    h.key = int64_t{n} * 10000;
    h.name.text = "T";
    Add(h);
    int64_t key = h.key;
    for (const auto& cells : rows) Add(CommtabRow{++key, Cells(cells), {}});
  }

  void Open() {
    OpenDatabase();
    ASSERT_TRUE(OpenPlan(dir_ + "/", "P", false));
  }
  static PlanLine* Append(uint8_t kind, std::vector<std::pair<uint16_t, Value>> values = {}) {
    ValueBlock b;
    InitBlock(b, kind);
    for (auto& [code, v] : values) AddEntry(b, code, v);
    PlanLine* line = NewLine(kind, 1, 0);
    AppendLine(line);
    WriteBackLine(line, b);
    return line;
  }
  static PlanLine* AddOperation(int32_t code, std::vector<std::pair<uint16_t, Value>> extra = {}) {
    extra.emplace_back(concepts::kOperationCode, Value::Integer(code));
    extra.emplace_back(concepts::kOperationNumber, Value::Integer(5));
    PlanLine* header = Append(kOperationKind, extra);
    Append(kEquipmentKind);
    return header;
  }
  static PlanLine* AddTransition(int64_t key, std::vector<std::pair<uint16_t, Value>> extra = {}) {
    extra.emplace_back(concepts::kTransitionKey, Value::Long(key));
    return Append(kTransitionKind, extra);
  }
  static PlanLine* EndOperation() {
    PlanLine* end = NewLine(kOperationEndKind, 0, 0);
    AppendLine(end);
    return end;
  }
  static std::optional<double> Stored(PlanLine* line, uint16_t code) {
    ValueBlock b;
    if (!line || !ReadLineBlock(line, b)) return std::nullopt;
    std::optional<Value> v = FindEntry(b, code);
    if (!v) return std::nullopt;
    Value r;
    ConvertValue(*v, 'R', r);
    return NumberToReal(r.NumberPart());
  }
  // The regime line after a transition's tools, null when none.
  static PlanLine* RegimeOf(PlanLine* transition) {
    for (PlanLine* l = transition->next;
         l && l->kind != kTransitionKind && l->kind != kOperationEndKind &&
         l->kind != kSubOperationBeginKind && l->kind != kSubOperationEndKind;
         l = l->next)
      if (l->kind == kRegimeKind) return l;
    return nullptr;
  }
  int Shown(ScriptedDialogs::Shown::Kind kind) const {
    int n = 0;
    for (auto& s : dialogs_.shown) n += s.kind == kind;
    return n;
  }

  ScriptedDialogs dialogs_;
};

}  // namespace sovir::test
