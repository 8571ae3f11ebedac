#pragma once
// The report as one self-contained HTML page: no script, no external reference of any kind (no
// link, image, font or URL), readable in any browser and printable. It holds the breakdown table
// with its total row, the message summary and, per category, a horizontal bar chart drawn as inline
// SVG: one bar per account (per region with -by region). The page is well-formed XML as well.

#include <string>

#include "report/report.h"

namespace tv::report {

std::string htmlReport(const Report& report);

}  // namespace tv::report
