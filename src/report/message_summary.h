#pragma once
// The messages of the run log and the resource types added to no category, summarised as plain
// text: how many messages of each kind and, when asked, each message in full with its line. The
// table format prints it under the table; the CSV format sends it to standard error.

#include <array>
#include <string>
#include <vector>

#include "report/run_log_contents.h"

namespace tv::report {

// The messages of each kind, in the order of the run log; kinds without messages are empty.
std::array<std::vector<const RunLogMessage*>, kMessageKindCount> messagesByKind(const std::vector<RunLogMessage>& messages);

// "<indent>line <n>: <text>" and LF: the text made visible, without its closing line feeds, each
// of its further lines indented under its first.
std::string messageWithLine(const RunLogMessage& message, std::string_view indent);

std::string messageSummaryText(const RunLogContents& contents, bool verbose);

}  // namespace tv::report
