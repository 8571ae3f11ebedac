#pragma once
// The report as console tables, in the style and colours of the scan's own tables: the coverage
// summary and the legend of the marks, the breakdown (counts right-aligned with thousands
// separators, biggest rows first, the total row last), the totals per category, then the message
// summary.

#include <string>

#include "report/shape/report.h"

namespace tv::report {

std::string tableReport(const Report& report, bool color);

}  // namespace tv::report
