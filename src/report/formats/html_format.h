#pragma once
// The report as one self-contained HTML page: no script, no external reference of any kind (no
// link, image, font or URL), readable in any browser and printable, made to be sent to someone:
// the run logs by file name only and when it was made, then the totals per category and the
// coverage, the breakdown table with its total row (scrolling within the page, so the page fits a
// 1,280 px window), the message summary and, per category, a horizontal bar chart drawn as inline
// SVG of the kChartBars accounts (regions with -by region) with the most in it and one bar for
// the rest. Printed, a heading stays with what follows it and a chart is never split across
// pages. The page is well-formed XML as well.

#include <cstddef>
#include <string>

#include "report/formats/generated_at.h"
#include "report/shape/report.h"

namespace tv::report {

inline constexpr std::size_t kChartBars = 15;

std::string htmlReport(const Report& report, GeneratedAt generated);

}  // namespace tv::report
