#pragma once
// The report as the formats print it, built from what the run logs hold and the table's view
// (report_table.h describes the model).

#include <string>
#include <vector>

#include "report/shape/coverage.h"
#include "report/shape/report_table.h"
#include "report/read/run_log_contents.h"
#include "base/error.h"

namespace tv::report {

struct Report {
  std::vector<std::string> sources;  // the run logs' names, as given
  ReportTable table;
  // The same counts one row per account (per region when the rows are regions alone) in the eight
  // categories, in the table's order and nothing folded: what a chart draws (orderAndFold() folds it).
  ReportTable chartTable;
  CoverageSummary coverage;
  MessageData messages;
  std::vector<UnknownResourceType> unknownTypes;  // by name
};

// Fails when a sum would overflow.
Result<Report> buildReport(RunLogContents contents, const TableView& view);

}  // namespace tv::report
