/*
 * Lays out rows in two passes: the first finds the widest cell of each column, the second pads
 * every cell to that width. Colour is applied after padding, so escape sequences never count
 * towards a width.
 */
#include "report/formats/aligned_table.h"

#include <algorithm>

#include "utils/color_style.h"
#include "utils/utf8.h"

namespace tv::report {
namespace {

constexpr std::size_t kColumnGap = 3;

std::string line(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths, std::size_t leftColumns,
                 const ColorStyle* firstCellStyle, bool color) {
  std::string out;
  for (std::size_t column = 0; column < cells.size(); ++column) {
    const std::size_t length = utf8::countCodePoints(cells[column]);
    // Unsigned subtraction: the width must be at least the cell's length, which holds because
    // alignedTable measures the same cells first. A row must not have more cells than the header,
    // as `widths` has one entry per header cell.
    const std::size_t fill = widths[column] - length;
    const bool last = column + 1 == cells.size();
    std::string cell;
    if (column < leftColumns) {
      cell = cells[column];
      // A left-aligned cell is padded after its text, a count before it: "12" in a column of width
      // 5 gets three blanks in front.
      if (!last) cell.append(fill + kColumnGap, ' ');
    } else {
      cell.assign(fill, ' ');
      cell += cells[column];
      if (!last) cell.append(kColumnGap, ' ');
    }
    if (column == 0 && firstCellStyle != nullptr) cell = firstCellStyle->wrap(cell, color);
    out += cell;
  }
  return out + "\n";
}

}  // namespace

std::string alignedTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                         std::size_t leftColumns, bool color) {
  std::vector<std::size_t> widths(header.size(), 0);
  auto widen = [&](const std::vector<std::string>& cells) {
    for (std::size_t column = 0; column < cells.size() && column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], utf8::countCodePoints(cells[column]));
    }
  };
  widen(header);
  for (const auto& row : rows) widen(row);

  const ColorStyle headerStyle{Sgr::FgGreen, Sgr::Underline};
  const ColorStyle firstColumnStyle{Sgr::FgYellow};
  // The header passes no first-cell style because its whole line is wrapped in one style.
  std::string out = headerStyle.wrap(line(header, widths, leftColumns, nullptr, color), color);
  for (const auto& row : rows) out += line(row, widths, leftColumns, &firstColumnStyle, color);
  return out;
}

}  // namespace tv::report
