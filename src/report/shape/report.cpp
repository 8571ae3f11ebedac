#include "report/shape/report.h"

#include <fmt/format.h>

#include "report/shape/coverage_summary.h"
#include "report/shape/table_builder.h"

namespace tv::report {

std::string placeName(const std::vector<std::string>& sources, RecordPlace place) {
  if (sources.size() <= 1) return fmt::format("line {}", place.line);
  return fmt::format("{}:{}", sources[place.source], place.line);
}

Result<Report> buildReport(RunLogContents contents, const TableView& view) {
  Report report;
  report.coverage = coverageOf(contents);
  const bool outsideRows = !report.coverage.organizationNotListed.empty() || report.coverage.otherFailures > 0 ||
                           report.coverage.interrupted;
  TV_TRY_ASSIGN(report.table, buildTable(contents, view, outsideRows, report.unknownTypes));
  report.table.interrupted = report.coverage.interrupted;
  TableView chartView = view;
  const bool regionsAlone = view.dimensions == Dimensions{.account = false, .region = true, .type = false};
  chartView.dimensions = {.account = !regionsAlone, .region = regionsAlone, .type = false};
  chartView.top = 0;
  std::vector<UnknownResourceType> unknownAgain;
  TV_TRY_ASSIGN(report.chartTable, buildTable(contents, chartView, outsideRows, unknownAgain));
  report.sources = contents.estate.sources();
  report.messages = std::move(contents.messages);
  return report;
}

}  // namespace tv::report
