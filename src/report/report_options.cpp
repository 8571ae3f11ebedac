#include "report/report_options.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "utils/quote.h"

namespace tv::report {
namespace {

template <typename Value>
struct Choice {
  std::string_view name;
  Value value;
};

constexpr std::array<Choice<Grouping>, 3> kGroupings{{
    {"account", Grouping::Account},
    {"region", Grouping::Region},
    {"account,region", Grouping::AccountRegion},
}};

constexpr std::array<Choice<ReportFormat>, 4> kFormats{{
    {"table", ReportFormat::Table},
    {"csv", ReportFormat::Csv},
    {"markdown", ReportFormat::Markdown},
    {"html", ReportFormat::Html},
}};

template <typename Value, std::size_t N>
std::optional<Value> choose(const std::array<Choice<Value>, N>& choices, std::string_view name) {
  for (const auto& choice : choices) {
    if (choice.name == name) return choice.value;
  }
  return std::nullopt;
}

std::optional<bool> parseBool(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  if (std::ranges::find(kTrue, text) != kTrue.end()) return true;
  if (std::ranges::find(kFalse, text) != kFalse.end()) return false;
  return std::nullopt;
}

ReportBadCommandLine invalidValue(std::string_view value, std::string_view name, std::string_view expected) {
  return {fmt::format("invalid value {} for flag -{}: want {}", quote(value), name, expected)};
}

}  // namespace

ReportCommandLine parseReportCommandLine(std::span<const std::string_view> args) {
  ReportOptions options;
  while (!args.empty()) {
    const std::string_view arg = args.front();
    if (arg.size() < 2 || arg[0] != '-') break;
    const std::size_t hyphens = arg[1] == '-' ? 2 : 1;
    args = args.subspan(1);
    if (arg.size() == 2 && hyphens == 2) break;
    std::string_view name = arg.substr(hyphens);
    if (name.empty() || name[0] == '-' || name[0] == '=') return ReportBadCommandLine{fmt::format("bad flag syntax: {}", arg)};

    std::optional<std::string_view> inlineValue;
    if (const auto equals = name.find('=', 1); equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    if (name == "h" || name == "help") return ReportHelpRequested{};
    if (name == "v") {
      const std::optional<bool> value = inlineValue ? parseBool(*inlineValue) : true;
      if (!value) return ReportBadCommandLine{fmt::format("invalid boolean value {} for -v: parse error", quote(*inlineValue))};
      options.verbose = *value;
      continue;
    }
    if (name != "by" && name != "format") return ReportBadCommandLine{fmt::format("flag provided but not defined: -{}", name)};
    if (!inlineValue) {
      if (args.empty()) return ReportBadCommandLine{fmt::format("flag needs an argument: -{}", name)};
      inlineValue = args.front();
      args = args.subspan(1);
    }
    if (name == "by") {
      const auto grouping = choose(kGroupings, *inlineValue);
      if (!grouping) return invalidValue(*inlineValue, name, "account, region or account,region");
      options.grouping = *grouping;
    } else {
      const auto format = choose(kFormats, *inlineValue);
      if (!format) return invalidValue(*inlineValue, name, "table, csv, markdown or html");
      options.format = *format;
    }
  }
  if (!args.empty()) {
    options.runLog = std::string(args.front());
    args = args.subspan(1);
  }
  if (!args.empty()) {
    return ReportBadCommandLine{
        fmt::format("unexpected argument after the run log: {} (options come before the run log)", quote(args.front()))};
  }
  return options;
}

std::string reportUsageText(std::string_view program) {
  return fmt::format(
      "Usage of {0}:\n"
      "  {0} [options] [RUN_LOG]\n"
      "Prints the counts of a run log (default {1}; - reads standard input) by account and\n"
      "region in the eight categories of the scan's totals, with a summary of the run log's messages.\n"
      "  -by string\n"
      "    \tRows of the report: account, region or account,region (default \"account\")\n"
      "  -format string\n"
      "    \tOutput format: table, csv, markdown or html (default \"table\")\n"
      "  -v\tList each message of the run log in full\n",
      program, kDefaultRunLog);
}

}  // namespace tv::report
