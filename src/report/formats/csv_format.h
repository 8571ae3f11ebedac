#pragma once
// The breakdown as CSV after RFC 4180, for spreadsheets and pipelines: a header row and one row per
// report row (the total row only when asked), each record ended by CRLF. Counts are plain numbers;
// the row's coverage ("complete", "partial", "none") and the headers of its incomplete counts
// (joined by ";") follow in two columns of their own. Text from the run logs and the names file
// has its control characters escaped and, when a spreadsheet would read it as a formula (it begins
// with =, +, -, @, a tab or a CR), a leading apostrophe, as OWASP recommends. A field is quoted
// when it holds a comma, a double quote, CR or LF or begins or ends with a blank, with its double
// quotes doubled. Only the table goes to standard output; the summaries go to standard error.

#include <string>
#include <string_view>

#include "report/shape/report.h"

namespace tv::report {

std::string csvReport(const Report& report, bool totalRow);

// One field as the report writes it.
std::string csvField(std::string_view text);

// Text from outside made safe for a spreadsheet cell: control characters escaped, a formula's
// opening neutralised.
std::string spreadsheetText(std::string_view text);

}  // namespace tv::report
