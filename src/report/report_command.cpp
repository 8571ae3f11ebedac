/*
 * Turns the command line into a report and an exit status. runReport guards against memory running
 * out, command settles help, version and bad arguments, and report does the work: it fixes the
 * time, checks the output file, reads the inputs, then writes. The run logs are read first because
 * the estate they fill decides which names are wanted and is passed on to the readers of the
 * accounts files and capacity logs. Errors travel up as results and are printed once, in report,
 * which turns them into status 1.
 */
#include "report/report_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "report/accounts_input.h"
#include "report/capacity_input.h"
#include "report/read/account_names.h"
#include "report/read/accounts_file.h"
#include "report/shape/ou_label.h"
#include "report/formats/coverage_text.h"
#include "report/formats/csv_format.h"
#include "report/formats/generated_at.h"
#include "report/formats/html_format.h"
#include "report/formats/json_format.h"
#include "report/formats/markdown_format.h"
#include "report/formats/message_summary.h"
#include "report/read/os_error_text.h"
#include "report/formats/output_file.h"
#include "report/report_options.h"
#include "report/read/run_log_reader.h"
#include "report/formats/table_format.h"
#include "report/formats/xlsx_format.h"
#include "base/environment.h"
#include "utils/color_output.h"

namespace tv::report {
namespace {

constexpr std::string_view kProgram = "aws-tallyvane-report";

// One write of the whole text, then a flush; false when either fails (errno says why).
bool writeAll(std::FILE* out, std::string_view text) {
  // The outcome is kept so that the flush also runs after a short write. The flush has to be
  // checked as well: the text may still sit in the buffer, and an error such as a full disk then
  // shows up there.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fflush(out) == 0 && written;
}

// The result is dropped on purpose: when standard error cannot be written, there is nowhere left
// to say so.
void complain(std::string_view text) { (void)writeAll(stderr, fmt::format("{}: {}\n", kProgram, text)); }

// Opens a path given on the command line; "-" is standard input, named so in messages.
Result<std::unique_ptr<ByteSource>> openInput(const std::string& path, std::string& name) {
  // The name is set before the source is opened, so the caller has it for its messages. A file
  // that is really called "-" can be given as "./-".
  if (path == kStandardInput) {
    name = "standard input";
    return standardInputSource();
  }
  name = path;
  return openFileSource(path);
}

// Reads the run logs in order; `interrupted` says, per log, whether it ends with the record of a
// scan that was stopped.
Result<RunLogContents> readInputs(const ReportOptions& options, std::vector<bool>& interrupted) {
  RunLogContents contents{.estate = Estate(options.latest), .messages = {}, .organizationNotListed = {}, .warnings = {},
                          .unknownTypesSeen = {}};
  // Reads the running total over all logs so far, through a reference to the contents, so each
  // call gives the current number.
  const auto interruptions = [&contents] { return contents.messages.byKind[static_cast<std::size_t>(MessageKind::Interrupted)]; };
  for (const std::string& path : options.runLogs) {
    std::string name;
    TV_TRY_ASSIGN(std::unique_ptr<ByteSource> source, openInput(path, name));
    const std::size_t before = interruptions();
    TV_TRY(readRunLog(*source, name, contents, options.verbose));
    // The total does not start again for each log, so a log is marked when it raised the total.
    // With totals of 0, 1 and 1 after three logs the marks are false, true, false. On success
    // there is one mark per run log, in the order of options.runLogs.
    interrupted.push_back(interruptions() > before);
  }
  return contents;
}

// The names of -names, of the accounts the run logs hold alone.
Result<TableView> tableView(const ReportOptions& options, const Estate& estate) {
  TableView view{.dimensions = options.dimensions, .order = options.order, .top = options.top, .names = {}, .accounts = {},
                 .measure = Measure::Count, .sizes = {}};
  if (options.namesFile.empty()) return view;
  std::string name;
  TV_TRY_ASSIGN(std::unique_ptr<ByteSource> source, openInput(options.namesFile, name));
  // Asks the estate, so this has to run after the run logs have been read; with an empty estate no
  // account would be found.
  const auto inLogs = [&estate](std::string_view id) { return estate.accounts().find(id).has_value(); };
  TV_TRY_ASSIGN(NamesRead read, readAccountNames(*source, name, inLogs));
  for (const std::string& warning : read.warnings) complain(warning);
  view.names = std::move(read.names);
  return view;
}

std::string render(const Report& report, const ReportOptions& options, GeneratedAt generated) {
  switch (options.format) {
    // Colours only on a terminal, never in a file.
    case ReportFormat::Table: return tableReport(report, options.outputFile.empty() && colorOutputEnabled());
    case ReportFormat::Csv: return csvReport(report, options.totalRow);
    case ReportFormat::Markdown: return markdownReport(report, options.title);
    case ReportFormat::Html: return htmlReport(report, generated, options.title);
    case ReportFormat::Json: return jsonReport(report);
    // A workbook is not text: writeReport handles it before it gets to render, so the empty string
    // below is not written as a report. Without a default case the compiler can warn when a new
    // format is missing here.
    case ReportFormat::Xlsx: break;
  }
  return {};
}

// Writes the report where -o says, or to standard output.
Status writeReport(const Report& report, const ReportOptions& options, GeneratedAt generated) {
  if (options.format == ReportFormat::Xlsx) {
    // The workbook writer needs a path, not a stream, so it is wrapped as a step that fills
    // whatever file it is given. The same step serves the file of -o and the one bytesOfFile reads
    // back.
    const FileFiller workbook = [&](const std::string& path) {
      return writeXlsxReport(report, generated, options.title, path);
    };
    if (!options.outputFile.empty()) return writeOutputFile(options.outputFile, workbook);
    // The whole workbook is in memory before the first byte goes out, so a failure while making it
    // leaves standard output empty.
    TV_TRY_ASSIGN(const std::string bytes, bytesOfFile(workbook));
    if (!writeAll(stdout, bytes)) return failf("write standard output: {}", osErrorText(errno));
    return {};
  }
  const std::string text = render(report, options, generated);
  if (!options.outputFile.empty()) return writeOutputFile(options.outputFile, text);
  if (!writeAll(stdout, text)) return failf("write standard output: {}", osErrorText(errno));
  return {};
}

// The page and the workbook state when they were made; the other formats do not.
Result<GeneratedAt> generatedAtFor(const ReportOptions& options) {
  // The empty value is enough for the other formats, since render hands the time to the HTML page
  // alone.
  if (options.format != ReportFormat::Html && options.format != ReportFormat::Xlsx) return GeneratedAt{};
  return generatedAt(processEnvironment(), *systemClock());
}

// Settled before anything is read: the file of -o is no input and can be written.
Status checkOutput(const ReportOptions& options) {
  if (options.outputFile.empty()) return {};
  // Gathers the paths from the same functions that readReport uses later. An input kind added
  // there needs its line here too, or -o could name that input and replace it.
  std::vector<InputFile> inputs;
  for (const std::string& path : options.runLogs) inputs.push_back({.role = "run log", .path = path});
  if (!options.namesFile.empty()) inputs.push_back({.role = "names file", .path = options.namesFile});
  for (std::string& path : accountsFilePaths(options)) inputs.push_back({.role = "accounts file", .path = std::move(path)});
  for (CapacityLogPlace& place : capacityLogPlaces(options)) inputs.push_back({.role = "capacity log", .path = std::move(place.path)});
  return checkOutputFile(options.outputFile, inputs);
}

// What the CSV format sends to standard error: the coverage, the legend and the messages.
std::string csvSummary(const Report& report) {
  std::string out;
  const std::vector<std::string> coverage = coverageLines(report);
  // The first coverage line starts at the margin and those after it are indented by two spaces, so
  // they read as one block.
  for (std::size_t i = 0; i < coverage.size(); ++i) out += (i == 0 ? "" : "  ") + coverage[i] + "\n";
  for (const std::string& legend : legendLines(report.table, MarkStyle::Csv)) out += legend + "\n";
  return out + messageSummaryText(report);
}

Result<Report> readReport(const ReportOptions& options) {
  // A second "-" among the run logs would find the stream already at its end, so it is refused
  // before any log is read.
  if (options.runLogs.size() > 1 && std::ranges::count(options.runLogs, std::string(kStandardInput)) > 1) {
    return fail("standard input (-) can be read only once");
  }
  std::vector<bool> interrupted;
  TV_TRY_ASSIGN(RunLogContents contents, readInputs(options, interrupted));
  // Said before the other inputs are read, so these warnings appear even if a later file fails. If
  // a run log itself fails, its contents are lost and the error stands alone.
  for (const std::string& warning : contents.warnings) complain(warning);
  TV_TRY_ASSIGN(TableView view, tableView(options, contents.estate));
  const std::vector<std::string> accountsFiles = accountsFilePaths(options);
  // Grouping by organizational unit still works without the file, so this is a warning and the
  // report goes on.
  if (options.dimensions.ou && accountsFiles.empty()) {
    complain(fmt::format("warning: no accounts file ({} beside the run logs, or -accounts FILE), so every account "
                         "is in the row {}",
                         kAccountsFileName, kUnknownOuLabel));
  }
  TV_TRY(readAccountsInto(accountsFiles, contents.estate, view));
  TV_TRY(readCapacityInto(options, interrupted, contents.estate, view));
  // The contents are moved away here, so each step that uses the estate has to come before this
  // line.
  return buildReport(std::move(contents), view);
}

// Reads, shapes and writes the report; its exit status.
int report(const ReportOptions& options) {
  Result<GeneratedAt> generated = generatedAtFor(options);
  if (!generated) {
    complain(generated.error().text());
    return 1;
  }
  // Comes before the reading, so a refused output file is reported at once and not after long logs
  // have been read.
  if (const Status output = checkOutput(options); !output) {
    complain(output.error().text());
    return 1;
  }
  Result<Report> report = readReport(options);
  if (!report) {
    complain(report.error().text());
    return 1;
  }
  if (const Status written = writeReport(*report, options, *generated); !written) {
    complain(written.error().text());
    return 1;
  }
  // Sent after the report has been written, so a failed report has no summary. A failure to write
  // the summary does not change the exit status.
  if (options.format == ReportFormat::Csv) (void)writeAll(stderr, csvSummary(*report));
  return 0;
}

// Said without allocating: there may be nothing left to allocate.
void complainOfMemory() {
  // The program name is spelled out because joining it to the text, as complain does, would build
  // a new string.
  static constexpr std::string_view kText =
      "aws-tallyvane-report: out of memory: the report needs more memory than the process may have\n";
  (void)writeToDescriptor(STDERR_FILENO, kText);
}

int command(int argc, char** argv) {
  // argc may be 0, and then there is no argv[0] to show in the usage text.
  const std::string_view program = argc > 0 ? argv[0] : kProgram;
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  const ReportCommandLine parsed = parseReportCommandLine(args);
  if (std::holds_alternative<ReportHelpRequested>(parsed)) {
    (void)writeAll(stderr, reportUsageText(program));
    return 0;
  }
  if (std::holds_alternative<ReportVersionRequested>(parsed)) {
    (void)writeAll(stdout, reportVersionText());
    return 0;
  }
  if (const auto* bad = std::get_if<ReportBadCommandLine>(&parsed)) {
    (void)writeAll(stderr, bad->message + "\n" + reportUsageText(program));
    return 2;
  }
  // The three other outcomes have returned above, so the options are what is left; a new outcome
  // needs its own branch before this line.
  const auto& options = std::get<ReportOptions>(parsed);
  // Refused before any input is read. Redirected output, to a file or a pipe, is no terminal and
  // passes.
  if (options.format == ReportFormat::Xlsx && options.outputFile.empty() && ::isatty(STDOUT_FILENO) == 1) {
    (void)writeAll(stderr, fmt::format("-format xlsx writes a workbook, which a terminal cannot show: name its file "
                                       "with -o FILE (or redirect standard output)\n{}",
                                       reportUsageText(program)));
    return 2;
  }

  return report(options);
}

}  // namespace

// The try block takes in the parsing as well as the report, so memory running out in either gives
// status 1. By the time the message is written, unwinding has released what the report held.
int runReport(int argc, char** argv) {
  try {
    return command(argc, argv);
  } catch (const std::bad_alloc&) {
    complainOfMemory();
    return 1;
  }
}

}  // namespace tv::report
