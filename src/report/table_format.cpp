/*
 * Joins three parts with blank lines between them: the breakdown grid, the totals of the same
 * breakdown, and the message summary. The colour flag reaches both tables, the verbose flag the
 * summary alone.
 */
#include "report/table_format.h"

#include "report/breakdown_grid.h"
#include "report/message_summary.h"
#include "report/visible_text.h"
#include "utils/console_table.h"
#include "utils/totals_table.h"

namespace tv::report {
namespace {

// Adds no separator, so the lines must bring their own line breaks.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

ConsoleTable breakdownTable(const BreakdownGrid& grid) {
  ConsoleTable table(grid.header);
  table.setColumnGap(3);
  table.setHeaderStyle({Sgr::FgGreen, Sgr::Underline});
  table.setFirstColumnStyle({Sgr::FgYellow});
  // Taken by copy because the key cells are rewritten in place, before addRow, so that column
  // widths fit the escaped text.
  for (std::vector<std::string> row : grid.rows) {
    for (std::size_t column = 0; column < grid.keyColumns; ++column) row[column] = visibleLine(row[column]);
    table.addRow(std::move(row));
  }
  table.addRow(grid.totalRow);
  return table;
}

}  // namespace

std::string tableReport(const RunLogContents& contents, bool verbose, bool color) {
  std::string out = joined(breakdownTable(breakdownGrid(contents.breakdown)).renderLines(color));
  out += '\n';
  out += joined(totalsTable(contents.breakdown.total()).renderLines(color));
  out += '\n';
  out += messageSummaryText(contents, verbose);
  return out;
}

}  // namespace tv::report
