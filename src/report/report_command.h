#pragma once
// The report command from its command line to its exit status: 0 after a report (warnings
// included) or a help request, 1 when the run log cannot be read or is malformed, the report
// cannot be written (the file of -o refused among them) or memory runs out, 2 after a bad command
// line (a workbook without -o on a terminal among them).
// The report goes to standard output, or with -o to that file, replaced whole; errors,
// warnings, the usage text and, with the CSV format, the message summary go to standard error.
// Nothing is written anywhere else (the workbook passes through a temporary file on its way to
// standard output).

namespace tv::report {

int runReport(int argc, char** argv);

}  // namespace tv::report
