#pragma once
// A console table: left-aligned columns filled out with spaces, no borders and no separator line,
// an optional style over the whole header line and an optional style on the first cell of each
// row. Widths are counted in characters (code points), never in bytes, and colour sequences are
// added after the widths are applied.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "utils/color_style.h"

namespace tv {

// The text of one cell: a text stays as it is, an integer is written in decimal.
inline std::string cellText(std::string_view text) { return std::string(text); }
inline std::string cellText(const char* text) { return std::string(text); }
template <std::integral Integer>
  requires(!std::same_as<Integer, bool> && !std::same_as<Integer, char>)
std::string cellText(Integer value) {
  return fmt::format("{}", value);
}

class ConsoleTable {
 public:
  explicit ConsoleTable(std::vector<std::string> headers);

  // Spaces after the widest cell of each column; 2 unless set, negative counts as 0.
  void setColumnGap(int gap) { gap_ = gap < 0 ? 0 : static_cast<std::size_t>(gap); }
  void setHeaderStyle(ColorStyle style) { headerStyle_ = std::move(style); }
  void setFirstColumnStyle(ColorStyle style) { firstColumnStyle_ = std::move(style); }

  // Adds a row of one text per value. Values beyond the number of columns are ignored, missing
  // ones are empty. A text that holds line feeds spreads the row over as many printed rows as the
  // text has lines.
  void addRow(std::vector<std::string> texts);
  template <typename... Values>
  void addRow(const Values&... values) {
    addRow(std::vector<std::string>{cellText(values)...});
  }

  // The printed lines, each ending in LF; with colour the header's closing sequence follows its LF.
  std::vector<std::string> renderLines(bool color) const;

  // Writes the table to standard output, one write per line, coloured when the run's colour
  // decision says so. Stops at the first line that fails.
  Status print() const;

 private:
  std::string filledLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                         const std::optional<ColorStyle>& firstCellStyle, bool color) const;

  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
  std::size_t gap_ = 2;
  std::optional<ColorStyle> headerStyle_;
  std::optional<ColorStyle> firstColumnStyle_;
};

}  // namespace tv
