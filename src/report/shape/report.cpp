/*
 * Assembles the report from parsed run logs and a view. buildReport() works out the coverage
 * first, because the failures in it that belong to no row are handed to the table builder, then
 * builds the printed table and a second one for charts from the same contents. A failure of either
 * build ends in an error instead of a report.
 */
#include "report/shape/report.h"

#include <map>

#include <fmt/format.h>

#include "report/shape/accounts_coverage.h"
#include "report/shape/coverage_summary.h"
#include "report/shape/sized_types.h"
#include "report/shape/table_builder.h"

namespace tv::report {

std::string placeName(const std::vector<std::string>& sources, RecordPlace place) {
  if (sources.size() <= 1) return fmt::format("line {}", place.line);
  return fmt::format("{}:{}", sources[place.source], place.line);
}

namespace {

// The sizes of counted triples that no capacity log gives a figure for.
void addFailedSizes(const Estate& estate, const CapacitySizes& sizes, CoverageSummary& coverage) {
  std::map<std::string, std::size_t, std::less<>> byType;
  for (const auto& [key, entry] : estate.triples()) {
    const std::string& type = estate.types().text(key.type);
    // A failed count is already in failedCounts, so its missing size is not told twice.
    if (entry.failed || !hasSize(type)) continue;
    const auto size = sizes.byTriple.find(key);
    if (size != sizes.byTriple.end() && size->second.bytes) continue;
    ++coverage.failedSizes;
    ++byType[type];
  }
  for (const auto& [type, failed] : byType) coverage.failedSizesByType.push_back({.resourceType = type, .failed = failed});
}

}  // namespace

Result<Report> buildReport(RunLogContents contents, const TableView& view) {
  Report report;
  report.coverage = coverageOf(contents);
  report.coverage.accountsFile = accountsFileCoverage(contents.estate, view.accounts);
  if (view.measure == Measure::Capacity) addFailedSizes(contents.estate, view.sizes, report.coverage);
  const bool outsideRows = !report.coverage.organizationNotListed.empty() || report.coverage.otherFailures > 0 ||
                           report.coverage.interrupted;
  TV_TRY_ASSIGN(report.table, buildTable(contents, view, outsideRows, report.unknownTypes));
  report.table.interrupted = report.coverage.interrupted;
  TableView chartView = view;
  // Rows by region and OU, or by region and type, are not regions alone and get a chart by
  // account.
  const bool regionsAlone = view.dimensions == Dimensions{.account = false, .region = true, .type = false, .ou = false};
  chartView.dimensions = {.account = !regionsAlone, .region = regionsAlone, .type = false, .ou = false};
  chartView.top = 0;
  // Takes the second build's unknown types, so that report.unknownTypes is filled by the first
  // build alone.
  std::vector<UnknownResourceType> unknownAgain;
  TV_TRY_ASSIGN(report.chartTable, buildTable(contents, chartView, outsideRows, unknownAgain));
  report.sources = contents.estate.sources();
  // Moved only now, since coverageOf() and both table builds are given contents whole.
  report.messages = std::move(contents.messages);
  return report;
}

}  // namespace tv::report
