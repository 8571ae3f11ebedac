#pragma once
// The report's command line, in the scan's option style: single- or double-hyphen long options, a
// value after "=" or as the next argument, "-h" or "-help" for the usage text. Options come first;
// the first argument that is not an option (a lone "-" included) is the run log, and "--" ends
// the options. A repeated option keeps its last value.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "report/breakdown.h"

namespace tv::report {

enum class ReportFormat { Table, Csv, Markdown, Html };

inline constexpr std::string_view kDefaultRunLog = "aws-tallyvane.csv";
inline constexpr std::string_view kStandardInput = "-";

struct ReportOptions {
  Grouping grouping = Grouping::Account;
  ReportFormat format = ReportFormat::Table;
  bool verbose = false;
  std::string runLog = std::string(kDefaultRunLog);  // kStandardInput reads standard input

  bool operator==(const ReportOptions&) const = default;
};

struct ReportHelpRequested {
  bool operator==(const ReportHelpRequested&) const = default;
};
struct ReportBadCommandLine {
  std::string message;
  bool operator==(const ReportBadCommandLine&) const = default;
};
using ReportCommandLine = std::variant<ReportOptions, ReportHelpRequested, ReportBadCommandLine>;

// Reads the arguments that follow the program name.
ReportCommandLine parseReportCommandLine(std::span<const std::string_view> args);

// The usage text, headed by "Usage of <program>:".
std::string reportUsageText(std::string_view program);

}  // namespace tv::report
