#pragma once
// A console table in the style and colours of the scan's tables (green underlined header, yellow
// first column, three blanks between columns), with its first columns left-aligned and the rest,
// the counts, right-aligned, and no blank at the end of any line. Widths count code points.

#include <cstddef>
#include <string>
#include <vector>

namespace tv::report {

std::string alignedTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                         std::size_t leftColumns, bool color);

}  // namespace tv::report
