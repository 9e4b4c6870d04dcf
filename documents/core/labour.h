// The labour-intensity summary: each operation's Тпз and Тшт, the piece
// time for the plan's batch (Тшт-к = Тшт + Тпз / batch), and their totals
// by profession and grade and over the whole plan. Laid out through the
// report layer on the template "labour". Texts are CP1251.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "documents/core/routecardreport.h"
#include "documents/core/session.h"

namespace sovir::documents {

constexpr int kLabourSummary = 11;  // the first free reserve document

struct LabourRow {
  std::string number, name;     // the operation's number (4 digits) and name
  std::string profession;       // 2044, trimmed
  int grade = 0;                // 82; 0 when missing
  double setup = 0, piece = 0;  // Тпз, Тшт; 0 when missing or out of range
};

struct LabourTotal {
  std::string profession;
  int grade = 0;
  int operations = 0;
  double setup = 0, piece = 0, pieceBatch = 0;
};

struct LabourSummary {
  std::optional<int64_t> batch;  // the plan's batch (72 of the common data), when above 0
  std::vector<LabourRow> rows;
  std::vector<LabourTotal> byProfession;  // sorted by profession, then grade
  LabourTotal all;
};

// Тшт + Тпз / batch; Тшт alone without a batch.
double PieceTimeForBatch(double piece, double setup, std::optional<int64_t> batch);

LabourSummary SummarizeLabour(const PlanImage& plan);

report::Supplies LabourSupplies();
LaidOut LayOutLabourSummary(const DocumentsSession& s);
LaidOut LayOutLabourSummary(const DocumentsSession& s, report::FormTemplate form);

}  // namespace sovir::documents
