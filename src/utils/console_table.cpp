/*
 * Lays out a table in two stages. addRow breaks multi-line cells apart at once, so the stored rows
 * are already printed rows; renderLines then measures all of them and pads, styles and joins the
 * cells. Widths therefore depend on every row, and nothing can be printed before the last one is
 * added.
 */
#include "utils/console_table.h"

#include <algorithm>

#include "utils/color_output.h"
#include "utils/standard_output.h"
#include "utils/utf8.h"

namespace tv {
namespace {

// Yields at least one line: an empty text gives one empty line, and "a\n" gives "a" and an empty
// line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  for (;;) {
    const auto lf = rest.find('\n');
    lines.emplace_back(rest.substr(0, lf));
    if (lf == std::string_view::npos) return lines;
    rest.remove_prefix(lf + 1);
  }
}

std::string padded(const std::string& cell, std::size_t width) {
  // Padding is the difference in code points, so a two-byte character takes up one column.
  const std::size_t length = utf8::countCodePoints(cell);
  std::string out = cell;
  if (width > length) out.append(width - length, ' ');
  return out;
}

}  // namespace

ConsoleTable::ConsoleTable(std::vector<std::string> headers) : headers_(std::move(headers)) {}

void ConsoleTable::addRow(std::vector<std::string> texts) {
  // Every stored row gets exactly one cell per header, which keeps the indexing into widths in
  // range.
  texts.resize(headers_.size());
  std::vector<std::vector<std::string>> lines;
  std::size_t height = 1;
  for (const std::string& text : texts) {
    lines.push_back(splitLines(text));
    height = std::max(height, lines.back().size());
  }
  // The cells "x\ny\nz" and "1" become the rows x and 1, y and empty, z and empty.
  for (std::size_t k = 0; k < height; ++k) {
    std::vector<std::string> row;
    row.reserve(lines.size());
    for (const auto& cellLines : lines) row.push_back(k < cellLines.size() ? cellLines[k] : std::string());
    rows_.push_back(std::move(row));
  }
}

std::string ConsoleTable::filledLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                                     const std::optional<ColorStyle>& firstCellStyle, bool color) const {
  std::string line;
  for (std::size_t column = 0; column < cells.size(); ++column) {
    std::string cell = padded(cells[column], widths[column]);
    // Styling comes after padding, so the escape bytes do not count towards the width and the
    // filling spaces are styled too.
    if (column == 0 && firstCellStyle) cell = firstCellStyle->wrap(cell, color);
    line += cell;
  }
  line += '\n';
  return line;
}

std::vector<std::string> ConsoleTable::renderLines(bool color) const {
  std::vector<std::size_t> widths(headers_.size(), 0);
  auto widen = [&](const std::vector<std::string>& cells) {
    for (std::size_t column = 0; column < cells.size(); ++column) {
      // The gap is part of the width, so the last column is followed by spaces as well.
      widths[column] = std::max(widths[column], utf8::countCodePoints(cells[column]) + gap_);
    }
  };
  widen(headers_);
  for (const auto& row : rows_) widen(row);

  std::vector<std::string> lines;
  lines.reserve(rows_.size() + 1);
  std::string header = filledLine(headers_, widths, std::nullopt, color);
  // The header line already ends in its line feed, so the closing sequence comes after it, at the
  // start of the next terminal line.
  lines.push_back(headerStyle_ ? headerStyle_->wrap(header, color) : header);
  for (const auto& row : rows_) lines.push_back(filledLine(row, widths, firstColumnStyle_, color));
  return lines;
}

Status ConsoleTable::print() const {
  for (const std::string& line : renderLines(colorOutputEnabled())) TV_TRY(writeStandardOutput(line));
  return {};
}

}  // namespace tv
