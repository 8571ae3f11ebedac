#pragma once
// The coverage summary and the legend of the marks, as lines of plain text that each format sets
// in its own way: the first line of the summary is its heading, the rest its items.

#include <string>
#include <vector>

#include "report/shape/report.h"

namespace tv::report {

// "Coverage: complete, 4 accounts and 8 account-region pairs, every count made." for a complete
// scan; otherwise a heading and one item each for the accounts, the pairs, the failed counts by
// resource type, the organization and other failures that left parts out. When an accounts file
// was read, items follow for the accounts it lists as not active and those it does not list.
std::vector<std::string> coverageLines(const Report& report);

// What the marks mean, one line per mark the table shows; none when it shows none.
std::vector<std::string> legendLines(const ReportTable& table);

}  // namespace tv::report
