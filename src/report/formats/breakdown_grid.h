#pragma once
// The report's table as cells of text, shared by the text formats: the key headers (with Name
// after Account when names were given), the value headers, "Total" when rows show their total;
// one row per report row, and the total row.

#include <cstdint>
#include <string>
#include <vector>

#include "report/shape/report_table.h"

namespace tv::report {

enum class NumberText { Plain, Grouped };  // 1234567 or 1,234,567

// The mark of an incomplete count ("12*") and of a row that no pair of was counted.
inline constexpr std::string_view kIncompleteMark = "*";
inline constexpr std::string_view kNotScannedMark = " (not scanned)";

struct BreakdownGrid {
  std::size_t keyColumns = 1;  // the Name column included
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> totalRow;
};

// With `marks`, an incomplete count ends in kIncompleteMark and the first key of a row counted
// nowhere in kNotScannedMark.
BreakdownGrid breakdownGrid(const ReportTable& table, NumberText numbers, bool marks);

std::string numberText(std::int64_t count, NumberText numbers);
std::string cellText(const Cell& cell, NumberText numbers, bool marks);

}  // namespace tv::report
