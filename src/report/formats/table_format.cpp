/*
 * Builds the console report as one string: the coverage lines, the legend of the marks, the
 * breakdown, the totals per category and the message summary. The breakdown passes through a grid
 * of ready texts, whose key cells are escaped before alignedTable lays them out, while the
 * category totals are read straight from the table's total row.
 */
#include "report/formats/table_format.h"

#include "report/formats/aligned_table.h"
#include "report/formats/breakdown_grid.h"
#include "report/formats/coverage_text.h"
#include "report/formats/message_summary.h"
#include "report/formats/visible_text.h"

namespace tv::report {
namespace {

std::string breakdownTable(const ReportTable& table, bool color) {
  BreakdownGrid grid = breakdownGrid(table, NumberText::Grouped, true);
  for (auto& row : grid.rows) {
    // Escaping has to come before the alignment, because an escape is longer than what it
    // replaces: one ESC byte becomes the four characters \x1b, and the column must be wide enough
    // for them.
    for (std::size_t column = 0; column < grid.keyColumns; ++column) row[column] = visibleLine(row[column]);
  }
  grid.rows.push_back(grid.totalRow);
  return alignedTable(grid.header, grid.rows, grid.keyColumns, color);
}

std::string categoryTotals(const ReportTable& table, bool color) {
  // When the resource type is a dimension of the table there is no second table, and the messages
  // follow the breakdown after one blank line.
  if (table.dimensions.type) return {};
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < table.valueHeaders.size(); ++i) {
    rows.push_back({table.valueHeaders[i], cellText(table.total.cells[i], NumberText::Grouped, true, table.measure)});
  }
  const std::string valueHeader = table.measure == Measure::Capacity ? "Size (GiB)" : "Count";
  return alignedTable({"ResourceType", valueHeader}, rows, 1, color) + "\n";
}

// The lines, each from the `indentFrom`th on indented by two blanks.
std::string indentedLines(const std::vector<std::string>& lines, std::size_t indentFrom) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i < indentFrom ? "" : "  ") + lines[i] + "\n";
  return out;
}

}  // namespace

std::string tableReport(const Report& report, bool color) {
  std::string out = indentedLines(coverageLines(report), 1);
  // No index reaches SIZE_MAX, so the legend lines all stay at the left edge, unlike the coverage
  // lines, which are indented from the second on.
  out += indentedLines(legendLines(report.table, MarkStyle::Text), SIZE_MAX);
  out += '\n';
  out += breakdownTable(report.table, color);
  out += '\n';
  out += categoryTotals(report.table, color);
  out += messageSummaryText(report);
  return out;
}

}  // namespace tv::report
