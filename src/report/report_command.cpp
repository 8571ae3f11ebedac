#include "report/report_command.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "report/csv_format.h"
#include "report/html_format.h"
#include "report/markdown_format.h"
#include "report/message_summary.h"
#include "report/os_error_text.h"
#include "report/report_options.h"
#include "report/run_log_reader.h"
#include "report/table_format.h"
#include "utils/color_output.h"

namespace tv::report {
namespace {

constexpr std::string_view kProgram = "aws-tallyvane-report";

// One write of the whole text, then a flush; false when either fails (errno says why).
bool writeAll(std::FILE* out, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fflush(out) == 0 && written;
}

void complain(std::string_view text) { (void)writeAll(stderr, fmt::format("{}: {}\n", kProgram, text)); }

Result<RunLogContents> readInput(const ReportOptions& options) {
  if (options.runLog == kStandardInput) {
    auto source = standardInputSource();
    return readRunLog(*source, "standard input", options.grouping);
  }
  Result<std::unique_ptr<ByteSource>> source = openFileSource(options.runLog);
  if (!source) return std::unexpected(source.error());
  return readRunLog(**source, options.runLog, options.grouping);
}

std::string render(const RunLogContents& contents, const ReportOptions& options) {
  switch (options.format) {
    case ReportFormat::Table: return tableReport(contents, options.verbose, colorOutputEnabled());
    case ReportFormat::Csv: return csvReport(contents);
    case ReportFormat::Markdown: return markdownReport(contents, options.verbose);
    case ReportFormat::Html: return htmlReport(contents, options.verbose);
  }
  return {};
}

}  // namespace

int runReport(int argc, char** argv) {
  const std::string_view program = argc > 0 ? argv[0] : kProgram;
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  const ReportCommandLine parsed = parseReportCommandLine(args);
  if (std::holds_alternative<ReportHelpRequested>(parsed)) {
    (void)writeAll(stderr, reportUsageText(program));
    return 0;
  }
  if (const auto* bad = std::get_if<ReportBadCommandLine>(&parsed)) {
    (void)writeAll(stderr, bad->message + "\n" + reportUsageText(program));
    return 2;
  }
  const auto& options = std::get<ReportOptions>(parsed);

  Result<RunLogContents> contents = readInput(options);
  if (!contents) {
    complain(contents.error().text());
    return 1;
  }
  for (const std::string& warning : contents->warnings) complain(warning);

  if (!writeAll(stdout, render(*contents, options))) {
    complain(fmt::format("write standard output: {}", osErrorText(errno)));
    return 1;
  }
  if (options.format == ReportFormat::Csv) (void)writeAll(stderr, messageSummaryText(*contents, options.verbose));
  return 0;
}

}  // namespace tv::report
