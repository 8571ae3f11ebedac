/*
 * Turns the totals into text by walking the one category list for the header, the group rows and
 * the total row, which keeps each count under its own label.
 */
#include "report/breakdown_grid.h"

#include <fmt/format.h>

#include "utils/resource_categories.h"

namespace tv::report {

std::vector<std::string> categoryCells(const ResourceTotals& totals) {
  std::vector<std::string> cells;
  cells.reserve(kResourceCategories.size());
  for (const ResourceCategory& category : kResourceCategories) cells.push_back(fmt::format("{}", totals.*category.total));
  return cells;
}

BreakdownGrid breakdownGrid(const Breakdown& breakdown) {
  BreakdownGrid grid;
  grid.header = breakdown.keyHeaders();
  grid.keyColumns = grid.header.size();
  for (const ResourceCategory& category : kResourceCategories) grid.header.emplace_back(category.label);

  auto withKey = [](std::vector<std::string> key, const ResourceTotals& totals) {
    for (std::string& cell : categoryCells(totals)) key.push_back(std::move(cell));
    return key;
  };
  for (BreakdownRow& row : breakdown.rows()) grid.rows.push_back(withKey(std::move(row.key), row.totals));
  // One cell per key column keeps the counts aligned: grouped by account and region, the key is
  // "Total" followed by an empty cell.
  std::vector<std::string> totalKey(grid.keyColumns);
  totalKey[0] = "Total";
  grid.totalRow = withKey(std::move(totalKey), breakdown.total());
  return grid;
}

}  // namespace tv::report
