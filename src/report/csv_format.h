#pragma once
// The breakdown as CSV after RFC 4180: a header row, one row per group and the total row, each
// record ended by CRLF, a field quoted when it holds a comma, a double quote, CR or LF or begins or
// ends with a blank (which some readers trim), with its double quotes doubled. Only the table goes
// to standard output; the message summary goes to standard error.

#include <string>
#include <string_view>

#include "report/run_log_contents.h"

namespace tv::report {

std::string csvReport(const RunLogContents& contents);

// One field as the report writes it.
std::string csvField(std::string_view text);

}  // namespace tv::report
