#pragma once
// The report's table as cells of text, shared by the text formats: the key headers (with Name
// after Account when names were given), the value headers, "Total" when rows show their total;
// one row per report row, and the total row.
//
// With marks, the grid is for reading: an incomplete count ends in kIncompleteMark, the first key
// of a row counted nowhere in kNotScannedMark, a count that does not apply reads
// kNotApplicableMark and a resource type reads as what it counts ("EBS volumes (AWS::EC2::Volume)").
// Without, it is for programs: bare counts, an empty cell where a count does not apply, and the
// resource type as the run log names it, with a "What is counted" column after it.
//
// With -measure capacity the counts are bytes, shown in GiB (2^30 bytes): to one decimal with
// thousands separators (Grouped), or to three decimals, about a MiB, without (Plain: a number a
// spreadsheet reads, still exact to 15 digits at exabytes); the value headers end in " (GiB)".

#include <cstdint>
#include <string>
#include <vector>

#include "report/shape/report_table.h"

namespace tv::report {

enum class NumberText { Plain, Grouped };  // 1234567 or 1,234,567

// The mark of an incomplete count ("12*"), of a row that no pair of was counted, and of a count
// that does not apply to its row (S3 buckets outside us-east-1).
inline constexpr std::string_view kIncompleteMark = "*";
inline constexpr std::string_view kNotScannedMark = " (not scanned)";
inline constexpr std::string_view kNotApplicableMark = "-";
inline constexpr std::string_view kCountedHeader = "What is counted";

struct BreakdownGrid {
  std::size_t keyColumns = 1;  // the Name column included
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> totalRow;
};

BreakdownGrid breakdownGrid(const ReportTable& table, NumberText numbers, bool marks);

std::string numberText(std::int64_t count, NumberText numbers);
// Bytes in GiB: "1,234.5" (Grouped) or "1234.500" (Plain).
std::string gibText(std::int64_t bytes, NumberText numbers);
std::string cellText(const Cell& cell, NumberText numbers, bool marks, Measure measure = Measure::Count);
// A value header as shown: the unit added where the cells are sizes.
std::string valueHeaderText(const ReportTable& table, std::string_view header);

}  // namespace tv::report
