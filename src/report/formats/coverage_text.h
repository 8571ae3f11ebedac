#pragma once
// The coverage summary and the legend of the marks, as lines of plain text that each format sets
// in its own way: the first line of the summary is its heading, the rest its items.

#include <string>
#include <vector>

#include "report/shape/report.h"

namespace tv::report {

// "Coverage: complete, 4 accounts and 8 account-region pairs, every count made." for a complete
// scan; otherwise a heading and one item each for the accounts, the pairs, the failed counts by
// resource type, the organization and other failures that left parts out.
std::vector<std::string> coverageLines(const Report& report);

// How a format marks what the counts lack: `*` and "(not scanned)" in the text formats, the same
// in the workbook with the Coverage and Incomplete columns, and those columns alone in CSV and JSON.
enum class MarkStyle { Text, Workbook, Csv, Json };

// What the marks mean in that style, one line per mark the table shows; none when it shows none.
std::vector<std::string> legendLines(const ReportTable& table, MarkStyle style);

}  // namespace tv::report
