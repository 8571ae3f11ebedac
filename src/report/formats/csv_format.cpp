/*
 * Writes the breakdown grid as CSV records. csvReport takes the grid without marks and with plain
 * numbers, record adds the two coverage columns to each row, and appendRecord quotes every field.
 * Key text is escaped for spreadsheets before it is quoted, so the quotes wrap the finished cell.
 */
#include "report/formats/csv_format.h"

#include "report/formats/breakdown_grid.h"
#include "report/formats/visible_text.h"

namespace tv::report {
namespace {

constexpr std::string_view kFormulaOpenings = "=+-@\t\r";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void appendRecord(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(fields[i]);
  }
  out += "\r\n";
}

std::vector<std::string> record(const ReportTable& table, std::size_t keyColumns, const ReportRow& row,
                                std::vector<std::string> cells) {
  // The values after the key columns are left alone, so they stay numbers to a spreadsheet.
  for (std::size_t i = 0; i < cells.size() && i < keyColumns; ++i) {
    cells[i] = spreadsheetText(cells[i]);
  }
  cells.emplace_back(coverageName(row.coverage));
  std::string incomplete;
  // Cells and value headers share their index, which is how a flag finds its column's name.
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (!row.cells[i].incomplete) continue;
    if (!incomplete.empty()) incomplete += ';';
    incomplete += table.valueHeaders[i];
  }
  cells.push_back(std::move(incomplete));
  return cells;
}

}  // namespace

std::string csvField(std::string_view text) {
  const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                           (!text.empty() && (isBlank(text.front()) || isBlank(text.back())));
  if (!needsQuotes) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string spreadsheetText(std::string_view text) {
  // Escaping comes first: a leading tab becomes a backslash and a "t", which opens no formula and
  // needs no apostrophe.
  std::string visible = visibleLine(text);
  if (visible.empty() || kFormulaOpenings.find(visible.front()) == std::string_view::npos) return visible;
  return "'" + visible;
}

std::string csvReport(const Report& report, bool totalRow) {
  const ReportTable& table = report.table;
  const BreakdownGrid grid = breakdownGrid(table, NumberText::Plain, false);
  std::vector<std::string> header = grid.header;
  header.emplace_back("Coverage");
  header.emplace_back("Incomplete");
  std::string out;
  appendRecord(out, header);
  // Grid rows stand in the order of the table's rows, so one index serves both.
  for (std::size_t i = 0; i < table.rows.size(); ++i) appendRecord(out, record(table, grid.keyColumns, table.rows[i], grid.rows[i]));
  if (totalRow) appendRecord(out, record(table, grid.keyColumns, table.total, grid.totalRow));
  return out;
}

}  // namespace tv::report
