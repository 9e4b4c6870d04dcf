#include "documents/core/labour.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "documents/core/operationvalues.h"
#include "documents/report/layout.h"
#include "foundation/cp1251.h"
#include "foundation/values.h"
#include "refdb/concept_codes.h"

namespace sovir::documents {
namespace {

namespace c = concepts;

constexpr double kTimeBound = 99999.9999;
constexpr const char* kOperationLine = "Оп";
constexpr const char* kCaptionLine = "Заг";
constexpr const char* kTotalLine = "Итог";

double Time(const ValueBlock& op, const ValueBlock& second, uint16_t code) {
  std::optional<double> v = Number(op, second, code);
  return v && *v > 0 && *v < kTimeBound ? *v : 0;
}

std::string Minutes(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

report::Values TotalValues(const LabourTotal& t, const std::string& caption) {
  return {{"Проф", caption.empty() ? t.profession : caption},
          {"Р", t.grade ? std::to_string(t.grade) : ""},
          {"Кол", std::to_string(t.operations)},
          {"Тпз", Minutes(t.setup)},
          {"Тшт", Minutes(t.piece)},
          {"Тштк", Minutes(t.pieceBatch)}};
}

}  // namespace

double PieceTimeForBatch(double piece, double setup, std::optional<int64_t> batch) {
  return batch && *batch > 0 ? piece + setup / static_cast<double>(*batch) : piece;
}

LabourSummary SummarizeLabour(const PlanImage& plan) {
  LabourSummary s;
  if (std::optional<int64_t> batch = FindWhole(plan.common, c::kBatchSize); batch && *batch > 0)
    s.batch = batch;
  std::map<std::pair<std::string, int>, LabourTotal> groups;
  ForEachOperation(plan, [&](size_t, const ValueBlock& op, const ValueBlock& second) {
    LabourRow r;
    std::optional<double> number = Number(op, second, c::kOperationNumber);
    r.number = number ? Padded(std::llround(*number), 4) : "";
    r.name = TrimBlanks(Text(op, second, c::kOperationName));
    r.profession = TrimBlanks(Text(op, second, c::kProfession));
    std::optional<double> grade = Number(op, second, c::kGrade);
    if (grade && *grade > 0 && *grade < 255) r.grade = static_cast<int>(std::llround(*grade));
    r.setup = Time(op, second, c::kOperationSetupTime);
    r.piece = Time(op, second, c::kPieceTimeTotal);
    const double pieceBatch = PieceTimeForBatch(r.piece, r.setup, s.batch);
    for (LabourTotal* t : {&groups[{r.profession, r.grade}], &s.all}) {
      ++t->operations;
      t->setup += r.setup;
      t->piece += r.piece;
      t->pieceBatch += pieceBatch;
    }
    s.rows.push_back(std::move(r));
  });
  for (auto& [key, total] : groups) {
    total.profession = key.first;
    total.grade = key.second;
    s.byProfession.push_back(total);
  }
  return s;
}

report::Supplies LabourSupplies() {
  report::Supplies s;
  for (const auto& [name, value] : HeaderValues(PlanImage{}, DocumentSettings{}, ""))
    s.variables.insert(name);
  s.variables.insert("Batch");
  s.lines[kOperationLine] = {"Опер", "NameOper", "Проф", "Р", "Тпз", "Тшт", "Тштк"};
  s.lines[kCaptionLine] = {"Text"};
  s.lines[kTotalLine] = {"Проф", "Р", "Кол", "Тпз", "Тшт", "Тштк"};
  return s;
}

LaidOut LayOutLabourSummary(const DocumentsSession& s) {
  report::TemplateResult loaded = report::LoadBuiltinTemplate("labour", LabourSupplies());
  if (!loaded.form) {
    LaidOut out;
    out.error = loaded.error;
    out.detail = loaded.detail;
    return out;
  }
  return LayOutLabourSummary(s, std::move(*loaded.form));
}

LaidOut LayOutLabourSummary(const DocumentsSession& s, report::FormTemplate form) {
  LaidOut out;
  form.size = s.fontSize * 10;
  const LabourSummary sum = SummarizeLabour(s.image);
  report::Values variables(s.header.begin(), s.header.end());
  variables["Batch"] = sum.batch ? std::to_string(*sum.batch) : "-";
  report::Layout layout(form, std::move(variables));
  std::vector<report::Line> lines;
  for (const LabourRow& r : sum.rows)
    lines.push_back({kOperationLine,
                     {{"Опер", r.number},
                      {"NameOper", r.name},
                      {"Проф", r.profession},
                      {"Р", r.grade ? std::to_string(r.grade) : ""},
                      {"Тпз", Minutes(r.setup)},
                      {"Тшт", Minutes(r.piece)},
                      {"Тштк", Minutes(PieceTimeForBatch(r.piece, r.setup, sum.batch))}}});
  lines.push_back(
      {kCaptionLine, {{"Text", W("Итого по профессиям и разрядам: операций, профессия, разряд")}}});
  for (const LabourTotal& t : sum.byProfession) lines.push_back({kTotalLine, TotalValues(t, "")});
  lines.push_back({kTotalLine, TotalValues(sum.all, W("Всего"))});
  for (const report::Line& line : lines) {
    const int e = layout.AddLine(line);
    if (e != 0 && e != report::kLayoutBandTooTall) {
      out.error = e;
      break;
    }
  }
  out.pages = layout.Finish();
  if (s.fontName != "Times New Roman") out.pages.family = Cp1251ToUtf8(s.fontName);
  return out;
}

}  // namespace sovir::documents
