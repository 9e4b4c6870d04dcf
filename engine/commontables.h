// Common tables (COMMTAB) and allowance tables (PRTAB) as the workstation
// looks values up in them. Record layouts: refdb/records_tables.h.
#pragma once

#include <cstdint>

#include "engine/formula.h"
#include "foundation/values.h"

namespace sovir {

// The norming mode (1 Тнш, 2 То): concept 1957 in the context, else the
// enterprise's default. The one reader of the mode for the tables and for
// ТАБЛИЦА in programs.
int NormMode();

// Where a lookup found its value, for those who explain a result (svdb):
// the data row's key and the cell's position in it (from 1), 0 when no row
// gave the value; whether the value was interpolated from neighbours.
struct TableLookupTrace {
  int64_t rowKey = 0;
  int cell = 0;
  bool interpolated = false;
};

// Results: 0 found (value set, possibly 0); -1 an argument has no value
// (value 0); -2 no table n (message 1012); -3 nesting too deep; other
// results of nested formula or table calls are passed through. Shares the
// nesting counter with EvaluateFormula. A cell past a record's stored cells
// reads as 0: it ends the columns in a heading and holds no value in a data
// row (a stored empty cell, 999999999, is a bound and a value like others).
int EvaluateCommonTable(int32_t n, double& value, const SubstitutionList& substitutions,
                        TableLookupTrace* trace = nullptr);

// 1 -> 1; 2 -> 6; the enterprise ranges of classes 2, 3, 4, 7 in that order;
// any other 0.
int TableClass(int32_t n);

// Results: 1 found; 2 a selecting concept has no value; 7 not found
// (messages 1042, 1043, 1044, 1173, 1174 name the reason; a size above every
// row reports nothing, the caller asks the user). Concept 1979 is read from
// the context only; the column and row concepts are asked for when missing.
int LookUpAllowance(int32_t n, Value& value, TableLookupTrace* trace = nullptr);

}  // namespace sovir
