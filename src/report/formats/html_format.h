#pragma once
// The report as one self-contained HTML page: no script, no external reference of any kind (no
// link, image, font or URL), readable in any browser and printable, made to be sent to someone:
// the run logs by file name only and when it was made, then the totals per category and the
// coverage, the breakdown table with its total row (every column in view in a 1,280 px window; long
// names cut there and whole in print), the message summary and, per category, a horizontal bar
// chart drawn as inline SVG of the kChartBars accounts (regions with -by region) with the most in
// it, each named where a name is known, and the rest summed apart (bar_chart.h); a category with
// nothing but zeros has one line instead. Printed, a heading stays with what follows it and a
// chart is never split across pages. The page is well-formed XML as well.

#include <cstddef>
#include <string>
#include <string_view>

#include "report/formats/generated_at.h"
#include "report/shape/report.h"

namespace tv::report {

inline constexpr std::size_t kChartBars = 15;

// A `title` (the -title option) heads the page, above what it shows.
std::string htmlReport(const Report& report, GeneratedAt generated, std::string_view title = {});

}  // namespace tv::report
