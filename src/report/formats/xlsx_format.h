#pragma once
// The report as an Excel workbook (libxlsxwriter). Sheet "Breakdown": a frozen header row with an
// autofilter, one row per report row with keys and names as text and counts as numbers (an
// incomplete count shaded and shown with the `*` of the other formats, its column named in the
// Incomplete column; "-" where a count does not apply), then, after a blank row outside the
// filter, the bold Total row of SUM formulas and the legend of those marks. Sheet "Coverage": the coverage summary
// and legend, the run logs (file names only), when the report was made, the messages by kind
// (each in full with -v) and the resource types added to no category. The sheets are written row
// by row (libxlsxwriter's constant-memory mode), so a large estate needs little memory.

#include <string>
#include <string_view>

#include "report/formats/generated_at.h"
#include "report/shape/report.h"
#include "base/error.h"

namespace tv::report {

// Writes the workbook to `path`, replacing what is there. A `title` (the -title option) heads both
// sheets and is the document's title; empty, neither sheet has one.
Status writeXlsxReport(const Report& report, GeneratedAt generated, std::string_view title, const std::string& path);

// The longest text a cell holds: longer texts are cut at a character and end in "…".
inline constexpr std::size_t kMaxCellTextBytes = 32000;

}  // namespace tv::report
