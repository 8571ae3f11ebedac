#pragma once
// The report as Markdown (GitHub and CommonMark tables): the coverage summary as a list and the
// legend of the marks, the breakdown as a pipe table (counts right-aligned with thousands
// separators) with its total row in bold, then the message summary as a list; with message texts
// kept each kind's messages follow in a fenced code block. A title (the -title option) heads it as a
// first-level heading.

#include <string>
#include <string_view>

#include "report/shape/report.h"

namespace tv::report {

std::string markdownReport(const Report& report, std::string_view title = {});

// `text` on one line with the characters that Markdown would read as markup escaped.
std::string markdownText(std::string_view text);

}  // namespace tv::report
