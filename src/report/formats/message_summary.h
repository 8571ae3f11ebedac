#pragma once
// The messages of the run log and the resource types added to no category, summarised as plain
// text: how many messages of each kind and, when asked, each message in full with its line. The
// table format prints it under the table; the CSV format sends it to standard error.

#include <array>
#include <string>
#include <vector>

#include "report/shape/report.h"

namespace tv::report {

// The kept messages of each kind, in the order read; kinds without messages are empty.
std::array<std::vector<const RunLogMessage*>, kMessageKindCount> messagesByKind(const std::vector<RunLogMessage>& messages);

// "<indent>line <n>: <text>" (or "<indent><log>:<n>: <text>" among several logs) and LF: the text
// made visible, without its closing line feeds, each of its further lines indented under its first.
std::string messageWithLine(const RunLogMessage& message, const std::vector<std::string>& sources,
                            std::string_view indent);

// "Run log messages: 8 (-v lists each)" or "... none", and the count of each kind.
std::string messageHeading(const MessageData& messages);

std::string messageSummaryText(const Report& report);

}  // namespace tv::report
