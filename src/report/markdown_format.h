#pragma once
// The report as Markdown (GitHub and CommonMark tables): the breakdown as a pipe table with its
// total row in bold, then the message summary as a list; with `verbose` each kind's messages follow
// in a fenced code block.

#include <string>
#include <string_view>

#include "report/run_log_contents.h"

namespace tv::report {

std::string markdownReport(const RunLogContents& contents, bool verbose);

// `text` on one line with the characters that Markdown would read as markup escaped.
std::string markdownText(std::string_view text);

}  // namespace tv::report
