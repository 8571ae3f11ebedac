/*
 * Reads the arguments from the front, one option at a time, until a run log, "--" or the end of
 * the list, and gathers the values in a single ReportOptions. The name of an option is looked up
 * in two tables: kSwitches leads to switchOf, kValued to setValue, which checks the text with the
 * small parsers above it. The first fault, or the first request for help or the version, ends the
 * parse at once, so whichever stands earlier in the list wins. Checks that involve two options, or
 * the run logs, run after the loop, when the final values are known.
 */
#include "report/report_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "utils/quote.h"

namespace tv::report {
namespace {

// Pairs a word of the command line with the enum value it selects, so that one lookup, choose,
// serves three different enums.
template <typename Value>
struct Choice {
  std::string_view name;
  Value value;
};

// The same words are written out by hand in the "want ..." text of setValue and in the usage text;
// a new format has to be added in all three places.
constexpr std::array<Choice<ReportFormat>, 6> kFormats{{
    {"table", ReportFormat::Table},
    {"csv", ReportFormat::Csv},
    {"markdown", ReportFormat::Markdown},
    {"html", ReportFormat::Html},
    {"json", ReportFormat::Json},
    {"xlsx", ReportFormat::Xlsx},
}};

constexpr std::array<Choice<RowOrder>, 2> kOrders{{{"total", RowOrder::Total}, {"key", RowOrder::Key}}};
constexpr std::array<Choice<Measure>, 2> kMeasures{{{"count", Measure::Count}, {"capacity", Measure::Capacity}}};

// Compares whole words with case, so "CSV" and the empty string give nullopt just as an unknown
// word does.
template <typename Value, std::size_t N>
std::optional<Value> choose(const std::array<Choice<Value>, N>& choices, std::string_view name) {
  for (const auto& choice : choices) {
    if (choice.name == name) return choice.value;
  }
  return std::nullopt;
}

// Three outcomes: true, false, or nullopt for a text in neither list. "yes", "tRUE" and the empty
// text of "-v=" are therefore errors and not false.
std::optional<bool> parseBool(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  if (std::ranges::find(kTrue, text) != kTrue.end()) return true;
  if (std::ranges::find(kFalse, text) != kFalse.end()) return false;
  return std::nullopt;
}

// "account", "ou", "region", "type", or several of them joined by commas, each at most once.
std::optional<Dimensions> parseDimensions(std::string_view text) {
  // Cleared by hand because a default Dimensions groups by account: "region" would otherwise give
  // account and region, and "account" would look like a repeat.
  Dimensions dimensions{.account = false, .region = false, .type = false, .ou = false};
  for (;;) {
    const auto comma = text.find(',');
    // At the last word comma is npos, and substr(0, npos) takes all that is left.
    const std::string_view word = text.substr(0, comma);
    bool* chosen = word == "account" ? &dimensions.account
                   : word == "region" ? &dimensions.region
                   : word == "type"   ? &dimensions.type
                   : word == "ou"     ? &dimensions.ou
                                      : nullptr;
    // A flag that is already set means a repeated word, as in "region,region". An empty word
    // matches no name and is refused here too.
    if (chosen == nullptr || *chosen) return std::nullopt;
    *chosen = true;
    // Tested after the word is accepted, so a trailing comma costs one more round: "account,"
    // leaves "" behind the comma, and that round returns nullopt.
    if (comma == std::string_view::npos) return dimensions;
    text.remove_prefix(comma + 1);
  }
}

std::optional<std::size_t> parsePositive(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so "10x" parses as 10 with end at the
  // "x"; comparing end with the end of the text refuses it. Zero is refused because top == 0
  // already stands for every row.
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// Writes the flag with one hyphen even when it was typed with two: "--by=x" is reported as -by.
ReportBadCommandLine invalidValue(std::string_view value, std::string_view name, std::string_view expected) {
  return {fmt::format("invalid value {} for flag -{}: want {}", quote(value), name, expected)};
}

// The table that holds a name decides whether the option may use up the next argument. A switch
// never does: in "-v false" the word "false" becomes a run log, and turning the switch off takes
// "-v=false".
constexpr std::array<std::string_view, 3> kSwitches{"v", "latest", "total"};
constexpr std::array<std::string_view, 9> kValued{"by", "format", "sort", "top", "names", "o", "title", "accounts", "measure"};

// Expects a name from kSwitches. The last return serves "total" without a test, so a switch added
// to the table alone would set totalRow.
bool* switchOf(ReportOptions& options, std::string_view name) {
  if (name == "v") return &options.verbose;
  if (name == "latest") return &options.latest;
  return &options.totalRow;
}

// Returns nullopt on success and the error otherwise; a refused value leaves options unchanged.
// The closing else stands for "names", so a name added to kValued without a branch of its own
// would be stored as namesFile.
std::optional<ReportBadCommandLine> setValue(ReportOptions& options, std::string_view name, std::string_view value) {
  if (name == "by") {
    const auto dimensions = parseDimensions(value);
    if (!dimensions) return invalidValue(value, name, "account, ou, region, type or several joined by commas");
    options.dimensions = *dimensions;
  } else if (name == "format") {
    const auto format = choose(kFormats, value);
    if (!format) return invalidValue(value, name, "table, csv, markdown, html, json or xlsx");
    options.format = *format;
  } else if (name == "sort") {
    const auto order = choose(kOrders, value);
    if (!order) return invalidValue(value, name, "total or key");
    options.order = *order;
  } else if (name == "measure") {
    const auto measure = choose(kMeasures, value);
    if (!measure) return invalidValue(value, name, "count or capacity");
    options.measure = *measure;
  } else if (name == "top") {
    const auto top = parsePositive(value);
    if (!top) return invalidValue(value, name, "a whole number of rows, 1 or more");
    options.top = *top;
  } else if (name == "title") {
    // An empty string in ReportOptions means that the option was not given, so an explicit empty
    // value is refused here and in the path options below.
    if (value.empty()) return invalidValue(value, name, "the name to show at the top of the report");
    options.title = std::string(value);
  } else if (name == "o") {
    if (value.empty()) return invalidValue(value, name, "the path of the file to write");
    options.outputFile = std::string(value);
  } else if (name == "accounts") {
    if (value.empty()) return invalidValue(value, name, "the path of an accounts file");
    options.accountsFile = std::string(value);
  } else {
    if (value.empty()) return invalidValue(value, name, "the path of a names file");
    options.namesFile = std::string(value);
  }
  return std::nullopt;
}

}  // namespace

ReportCommandLine parseReportCommandLine(std::span<const std::string_view> args) {
  ReportOptions options;
  bool ended = false;  // by "--"
  while (!args.empty()) {
    const std::string_view arg = args.front();
    // Leaves the argument in args, so that it becomes the first run log. A lone "-" and an empty
    // argument stop here because they are shorter than two characters.
    if (arg.size() < 2 || arg[0] != '-') break;
    const std::size_t hyphens = arg[1] == '-' ? 2 : 1;
    args = args.subspan(1);
    // "--" has already been removed from args, so it is not itself taken for a run log.
    if (arg.size() == 2 && hyphens == 2) {
      ended = true;
      break;
    }
    std::string_view name = arg.substr(hyphens);
    if (name.empty() || name[0] == '-' || name[0] == '=') return ReportBadCommandLine{fmt::format("bad flag syntax: {}", arg)};

    std::optional<std::string_view> inlineValue;
    // Splits at the first "=", so the value may hold more of them: "-title=a=b" gives the title
    // "a=b".
    if (const auto equals = name.find('=', 1); equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    // Drops the options read so far and leaves the rest of the line unchecked. An inline value is
    // ignored, as in "--version=x".
    if (name == "h" || name == "help") return ReportHelpRequested{};
    if (name == "version") return ReportVersionRequested{};
    if (std::ranges::find(kSwitches, name) != kSwitches.end()) {
      const std::optional<bool> value = inlineValue ? parseBool(*inlineValue) : true;
      if (!value) {
        return ReportBadCommandLine{fmt::format("invalid boolean value {} for -{}: parse error", quote(*inlineValue), name)};
      }
      *switchOf(options, name) = *value;
      continue;
    }
    if (std::ranges::find(kValued, name) == kValued.end()) {
      return ReportBadCommandLine{fmt::format("flag provided but not defined: -{}", name)};
    }
    // The next argument is taken whatever it looks like: "-title -v" sets the title to "-v". With
    // "-names=" the value is present but empty, so nothing more is taken and setValue refuses it.
    if (!inlineValue) {
      if (args.empty()) return ReportBadCommandLine{fmt::format("flag needs an argument: -{}", name)};
      inlineValue = args.front();
      args = args.subspan(1);
    }
    if (auto bad = setValue(options, name, *inlineValue)) return *bad;
  }
  // Without this check "run.csv -format csv" would name three run logs. After "--" a leading
  // hyphen is part of a name, so the check is skipped.
  if (!ended) {
    for (std::string_view arg : args) {
      if (arg.size() > 1 && arg[0] == '-') {
        return ReportBadCommandLine{
            fmt::format("option {} after a run log (options come before the run logs)", quote(arg))};
      }
    }
  }
  // With no run log given, the default name set in ReportOptions stays.
  if (!args.empty()) options.runLogs.assign(args.begin(), args.end());
  // Has to wait for the end of the options, since -format may follow -title and a later -format
  // replaces an earlier one.
  const bool titled = options.format == ReportFormat::Html || options.format == ReportFormat::Markdown ||
                      options.format == ReportFormat::Xlsx;
  if (!options.title.empty() && !titled) {
    return ReportBadCommandLine{"-title is for the html, markdown and xlsx formats"};
  }
  return options;
}

// The defaults in the descriptions are plain text, apart from the run log name, and must be kept
// in step with ReportOptions. This is a format string, so a literal brace in it has to be doubled.
std::string reportUsageText(std::string_view program) {
  return fmt::format(
      "Usage of {0}:\n"
      "  {0} [options] [RUN_LOG...]\n"
      "Prints the counts of one or more run logs (default {1}; - reads standard input) by account,\n"
      "region or resource type, biggest first, with their coverage and a summary of the messages.\n"
      "  -accounts file\n"
      "    \tThe accounts file (names, states, OUs) instead of the one beside each run log\n"
      "  -by string\n"
      "    \tRows of the report: account, ou, region, type, or several joined by commas (default \"account\")\n"
      "  -format string\n"
      "    \tOutput format: table, csv, markdown, html, json or xlsx (default \"table\")\n"
      "  -latest\n"
      "    \tWhen logs count the same account, region and type twice, keep the later count\n"
      "  -measure string\n"
      "    \tWhat the cells show: count, or capacity (GiB stored, from the capacity log of a scan with -CAPACITY) "
      "(default \"count\")\n"
      "  -names file\n"
      "    \tAccount names: a CSV of account id and name, or the AWS CLI's text output\n"
      "  -o file\n"
      "    \tWrite the report to this file instead of standard output (xlsx needs it on a terminal)\n"
      "  -sort string\n"
      "    \tRow order: total (biggest first) or key (default \"total\")\n"
      "  -title text\n"
      "    \tName at the top of an html, markdown or xlsx report, such as the organization's or customer's\n"
      "  -top int\n"
      "    \tShow the N biggest rows and sum the rest in one row\n"
      "  -total\n"
      "    \tCSV: end with the total row\n"
      "  -v\tList each message of the run logs in full\n"
      "  -version\n"
      "    \tPrint the program's name and version\n",
      program, kDefaultRunLog);
}

std::string reportVersionText() { return fmt::format("aws-tallyvane-report {}\n", TV_PROJECT_VERSION); }

}  // namespace tv::report
