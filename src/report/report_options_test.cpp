#include "report/report_options.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace tv::report {
namespace {

ReportCommandLine parse(std::vector<std::string_view> args) { return parseReportCommandLine(args); }

ReportOptions options(Grouping grouping, ReportFormat format, bool verbose, std::string runLog = "aws-tallyvane.csv") {
  return {.grouping = grouping, .format = format, .verbose = verbose, .runLog = std::move(runLog)};
}

TEST(ReportOptionsTest, ReadsOptionsInTheScansStyle) {
  using enum Grouping;
  using enum ReportFormat;
  const struct {
    std::vector<std::string_view> args;
    ReportOptions expected;
  } cases[] = {
      {{}, options(Account, Table, false)},
      {{"-by", "region"}, options(Region, Table, false)},
      {{"--by=account,region", "-format", "csv"}, options(AccountRegion, Csv, false)},
      {{"-format=markdown", "-v", "run.csv"}, options(Account, Markdown, true, "run.csv")},
      {{"-v=false", "--format", "html", "-"}, options(Account, Html, false, "-")},
      {{"-format", "csv", "-format", "table"}, options(Account, Table, false)},
      {{"--", "-v"}, options(Account, Table, false, "-v")},
      {{"-by", "region", "--"}, options(Region, Table, false)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.args), ReportCommandLine(c.expected)) << fmt::format("{}", fmt::join(c.args, " "));
  }
}

TEST(ReportOptionsTest, AsksForHelpOrRefusesABadCommandLine) {
  const struct {
    std::vector<std::string_view> args;
    ReportCommandLine expected;
  } cases[] = {
      {{"-h"}, ReportHelpRequested{}},
      {{"--help", "x", "y"}, ReportHelpRequested{}},
      {{"-by"}, ReportBadCommandLine{"flag needs an argument: -by"}},
      {{"-by", "accounts"},
       ReportBadCommandLine{"invalid value \"accounts\" for flag -by: want account, region or account,region"}},
      {{"-by=region,account"},
       ReportBadCommandLine{"invalid value \"region,account\" for flag -by: want account, region or account,region"}},
      {{"-format", "json"}, ReportBadCommandLine{"invalid value \"json\" for flag -format: want table, csv, markdown or html"}},
      {{"-v=maybe"}, ReportBadCommandLine{"invalid boolean value \"maybe\" for -v: parse error"}},
      {{"-verbose"}, ReportBadCommandLine{"flag provided but not defined: -verbose"}},
      {{"---by"}, ReportBadCommandLine{"bad flag syntax: ---by"}},
      {{"-=x"}, ReportBadCommandLine{"bad flag syntax: -=x"}},
      {{"run.csv", "-format", "csv"},
       ReportBadCommandLine{"unexpected argument after the run log: \"-format\" (options come before the run log)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.args), c.expected) << fmt::format("{}", fmt::join(c.args, " "));
}

}  // namespace
}  // namespace tv::report
