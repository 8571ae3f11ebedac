#include "report/formats/ou_path_column.h"

namespace tv::report {

void addOuPathColumn(const ReportTable& table, BreakdownGrid& grid) {
  if (!table.ouPaths) return;
  // After the account and its name, ahead of the other keys.
  const auto place = static_cast<std::ptrdiff_t>(table.names ? 2 : 1);
  grid.header.insert(grid.header.begin() + place, std::string(kOuPathHeader));
  for (std::size_t i = 0; i < grid.rows.size() && i < table.rows.size(); ++i) {
    grid.rows[i].insert(grid.rows[i].begin() + place, table.rows[i].ouPath.value_or(""));
  }
  grid.totalRow.insert(grid.totalRow.begin() + place, "");
  ++grid.keyColumns;
}

}  // namespace tv::report
