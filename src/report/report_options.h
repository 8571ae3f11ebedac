#pragma once
// The report's command line, in the scan's option style: single- or double-hyphen long options, a
// value after "=" or as the next argument, "-h" or "-help" for the usage text, "-version" for the
// program's name and version. Options come first;
// every argument from the first that is not an option (a lone "-" included) is a run log, and "--"
// ends the options. A repeated option keeps its last value.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/shape/report_table.h"

namespace tv::report {

enum class ReportFormat { Table, Csv, Markdown, Html, Json, Xlsx };

inline constexpr std::string_view kDefaultRunLog = "aws-tallyvane.csv";
inline constexpr std::string_view kStandardInput = "-";

struct ReportOptions {
  Dimensions dimensions;
  ReportFormat format = ReportFormat::Table;
  Measure measure = Measure::Count;  // capacity: sizes from the capacity log beside each run log
  RowOrder order = RowOrder::Total;
  std::size_t top = 0;    // 0: every row
  std::string namesFile;  // empty: no names
  std::string accountsFile;  // -accounts; empty: the accounts file beside each run log, where there is one
  bool latest = false;    // the later count of a triple wins instead of being an error
  bool totalRow = false;  // CSV: end with the total row
  bool verbose = false;
  std::string title;       // -title: the name at the top of an html, markdown or xlsx report; empty: none
  std::string outputFile;  // -o: the report goes to this file (whole or not at all); empty: standard output
  std::vector<std::string> runLogs{std::string(kDefaultRunLog)};  // kStandardInput reads standard input

  bool operator==(const ReportOptions&) const = default;
};

struct ReportHelpRequested {
  bool operator==(const ReportHelpRequested&) const = default;
};
struct ReportVersionRequested {
  bool operator==(const ReportVersionRequested&) const = default;
};
struct ReportBadCommandLine {
  std::string message;
  bool operator==(const ReportBadCommandLine&) const = default;
};
using ReportCommandLine = std::variant<ReportOptions, ReportHelpRequested, ReportVersionRequested, ReportBadCommandLine>;

// Reads the arguments that follow the program name.
ReportCommandLine parseReportCommandLine(std::span<const std::string_view> args);

// The usage text, headed by "Usage of <program>:".
std::string reportUsageText(std::string_view program);

// "aws-tallyvane-report <version>" and a newline, whatever the program file is called.
std::string reportVersionText();

}  // namespace tv::report
