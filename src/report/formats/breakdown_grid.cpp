/*
 * Converts a report table into rows of text cells, for both marked and unmarked output. The header
 * and gridRow build their columns separately but under the same conditions, so an optional column
 * must be added to both or the cells shift under the wrong headers. Each value goes through
 * cellText, which picks plain or GiB formatting by the measure and adds the marks.
 */
#include "report/formats/breakdown_grid.h"

#include <fmt/format.h>

#include "report/formats/type_label.h"

namespace tv::report {

std::string numberText(std::int64_t count, NumberText numbers) {
  std::string digits = fmt::format("{}", count);
  if (numbers == NumberText::Plain) return digits;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: 1234567 gets one before index 1
    // and one before index 4. The check for '-' keeps -123 from becoming "-,123".
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') out += ',';
    out += digits[i];
  }
  return out;
}

std::string gibText(std::int64_t bytes, NumberText numbers) {
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  const double gib = static_cast<double>(bytes) / kGiB;
  // 1610612736 bytes are 1.5 GiB: "1.500" in plain form, "1.5" in grouped form.
  if (numbers == NumberText::Plain) return fmt::format("{:.3f}", gib);
  const std::string fixed = fmt::format("{:.1f}", gib);
  const auto point = fixed.find('.');
  std::string whole = fixed.substr(0, point);
  // Commas are inserted from the right so that earlier positions stay valid: "1234567" takes them
  // at 4, then at 1. The index is signed because it drops below zero to end the loop.
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ",");
  return whole + fixed.substr(point);
}

std::string valueHeaderText(const ReportTable& table, std::string_view header) {
  return table.measure == Measure::Capacity ? fmt::format("{} (GiB)", header) : std::string(header);
}

std::string cellText(const Cell& cell, NumberText numbers, bool marks, Measure measure) {
  // Without marks the cell is empty rather than 0, so it can't be mistaken for a real count.
  if (!cell.applicable) return marks ? std::string(kNotApplicableMark) : std::string();
  std::string text = measure == Measure::Capacity ? gibText(cell.count, numbers) : numberText(cell.count, numbers);
  if (marks && cell.incomplete) text += kIncompleteMark;
  return text;
}

namespace {

// Which key is the resource type; none (SIZE_MAX) without -by type.
std::size_t typeKeyIndex(const ReportTable& table) {
  // The type key follows the account and region keys: index 2 with both, 1 with one of them, 0
  // with neither. SIZE_MAX matches no column index, so callers need no separate test.
  if (!table.dimensions.type) return SIZE_MAX;
  return (table.dimensions.account ? 1 : 0) + (table.dimensions.region ? 1 : 0);
}

std::vector<std::string> gridRow(const ReportTable& table, const ReportRow& row, NumberText numbers, bool marks) {
  std::vector<std::string> cells;
  const std::size_t typeKey = typeKeyIndex(table);
  for (std::size_t i = 0; i < row.key.size(); ++i) {
    std::string key = row.key[i];
    if (i == 0 && marks && row.coverage == Coverage::None) key += kNotScannedMark;
    // With marks the label takes the place of the type; without them the type stays as it is and
    // what it counts follows in a column of its own.
    if (i == typeKey && marks) key = resourceTypeLabel(key);
    cells.push_back(std::move(key));
    if (i == 0 && table.names) cells.push_back(row.name);
    if (i == typeKey && !marks) cells.emplace_back(resourceTypeCounted(row.key[i]));
  }
  for (const Cell& cell : row.cells) cells.push_back(cellText(cell, numbers, marks, table.measure));
  if (table.showsRowTotal()) cells.push_back(cellText(row.total, numbers, marks, table.measure));
  return cells;
}

}  // namespace

BreakdownGrid breakdownGrid(const ReportTable& table, NumberText numbers, bool marks) {
  BreakdownGrid grid;
  const std::size_t typeKey = typeKeyIndex(table);
  for (std::size_t i = 0; i < table.keyHeaders.size(); ++i) {
    grid.header.push_back(table.keyHeaders[i]);
    if (i == 0 && table.names) grid.header.emplace_back("Name");
    if (i == typeKey && !marks) grid.header.emplace_back(kCountedHeader);
  }
  // Taken before the value headers are added, so it includes the optional name and counted
  // columns.
  grid.keyColumns = grid.header.size();
  for (const std::string& header : table.valueHeaders) grid.header.push_back(valueHeaderText(table, header));
  if (table.showsRowTotal()) grid.header.push_back(valueHeaderText(table, "Total"));
  for (const ReportRow& row : table.rows) grid.rows.push_back(gridRow(table, row, numbers, marks));
  // The total goes through gridRow as well, so its key needs one entry per key header to line up
  // with the rows.
  grid.totalRow = gridRow(table, table.total, numbers, marks);
  return grid;
}

}  // namespace tv::report
