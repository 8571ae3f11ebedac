#pragma once
// The report as console tables, in the style and colours of the scan's own tables: the breakdown
// with its total row, then the scan's totals table of the same counts, then the message summary.

#include <string>

#include "report/run_log_contents.h"

namespace tv::report {

std::string tableReport(const RunLogContents& contents, bool verbose, bool color);

}  // namespace tv::report
