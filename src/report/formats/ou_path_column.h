#pragma once
// The OU path column that CSV and xlsx add to rows by account when an accounts file was read: after
// the account (and its name), headed "OU path", empty where the account's place is unknown.

#include "report/formats/breakdown_grid.h"

namespace tv::report {

inline constexpr std::string_view kOuPathHeader = "OU path";

// Adds the column to `grid` when the table has one (ReportTable::ouPaths), as a key column.
void addOuPathColumn(const ReportTable& table, BreakdownGrid& grid);

}  // namespace tv::report
