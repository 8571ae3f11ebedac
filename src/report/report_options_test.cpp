/*
 * Checks the report's command line from the outside, through the parser and the usage text. Two
 * tables drive most of it: one pairs argument lists with the options they must give, the other
 * with a request for help or the version, or with the exact error message. Expected options are
 * built from a default ReportOptions with a few fields changed, and whole values are compared, so
 * an option that disturbs an unrelated field fails its case as well.
 */
#include "report/report_options.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace tv::report {
namespace {

// The vector lives until the parser returns, which is long enough for the span over it: the result
// holds its texts as std::string and keeps no view of the arguments.
ReportCommandLine parse(std::vector<std::string_view> args) { return parseReportCommandLine(args); }

// Each field is spelled out, so the expected grouping does not depend on the defaults of
// Dimensions. kAccount is also what an empty command line must give.
constexpr Dimensions kAccount{.account = true, .region = false, .type = false, .ou = false};
constexpr Dimensions kRegion{.account = false, .region = true, .type = false, .ou = false};
constexpr Dimensions kPair{.account = true, .region = true, .type = false, .ou = false};

// The default run log is written here as a literal and not taken from kDefaultRunLog, so changing
// that constant makes the cases without a run log fail. Fields that are not parameters keep their
// defaults.
ReportOptions options(Dimensions dimensions, ReportFormat format, bool verbose,
                      std::vector<std::string> runLogs = {"aws-tallyvane.csv"}) {
  ReportOptions out;
  out.dimensions = dimensions;
  out.format = format;
  out.verbose = verbose;
  out.runLogs = std::move(runLogs);
  return out;
}

// Serves the cases that touch fields options() has no parameter for: change receives the defaults
// and edits them in place.
template <typename Change>
ReportOptions changed(Change change) {
  ReportOptions out;
  change(out);
  return out;
}

// Covers both hyphen styles, both ways to give a value, and where the options end. "-format csv
// -format table" must give Table, as the last value wins; "-- -v" must give a run log called "-v"
// with verbose still off; "account,region" and "region,account" must give the same Dimensions.
TEST(ReportOptionsTest, ReadsOptionsInTheScansStyle) {
  using enum ReportFormat;
  const struct {
    std::vector<std::string_view> args;
    ReportOptions expected;
  } cases[] = {
      {{}, options(kAccount, Table, false)},
      {{"-by", "region"}, options(kRegion, Table, false)},
      {{"--by=account,region", "-format", "csv"}, options(kPair, Csv, false)},
      {{"--by=region,account"}, options(kPair, Table, false)},
      {{"-by", "type,account"}, options({.account = true, .region = false, .type = true, .ou = false}, Table, false)},
      {{"-format=markdown", "-v", "run.csv"}, options(kAccount, Markdown, true, {"run.csv"})},
      {{"-v=false", "--format", "html", "-"}, options(kAccount, Html, false, {"-"})},
      {{"-format", "json", "a.csv", "b.csv", "-"}, options(kAccount, Json, false, {"a.csv", "b.csv", "-"})},
      {{"-format", "csv", "-format", "table"}, options(kAccount, Table, false)},
      {{"--", "-v"}, options(kAccount, Table, false, {"-v"})},
      {{"-by", "region", "--"}, options(kRegion, Table, false)},
      {{"-sort", "key", "-top=10"}, changed([](ReportOptions& o) { o.order = RowOrder::Key, o.top = 10; })},
      {{"-names", "names.csv", "-latest", "-total"},
       changed([](ReportOptions& o) { o.namesFile = "names.csv", o.latest = true, o.totalRow = true; })},
      {{"-by", "region,ou", "-accounts", "org.csv"},
       changed([](ReportOptions& o) { o.dimensions = {.account = false, .region = true, .type = false, .ou = true}, o.accountsFile = "org.csv"; })},
      {{"-format=xlsx", "-o", "sizing.xlsx"},
       changed([](ReportOptions& o) { o.format = ReportFormat::Xlsx, o.outputFile = "sizing.xlsx"; })},
      {{"-title", "Acme, Inc.", "-format", "html"}, changed([](ReportOptions& o) { o.title = "Acme, Inc.", o.format = Html; })},
      {{"-format=markdown", "--title=<b>"}, changed([](ReportOptions& o) { o.title = "<b>", o.format = Markdown; })},
      {{"-measure", "capacity", "-measure=count", "-measure=capacity"},
       changed([](ReportOptions& o) { o.measure = Measure::Capacity; })},
  };
  for (const auto& c : cases) {
    // Wrapping the expected options in the variant makes the comparison cover the alternative too:
    // an error or a help request never equals them. The joined arguments show which row failed.
    EXPECT_EQ(parse(c.args), ReportCommandLine(c.expected)) << fmt::format("{}", fmt::join(c.args, " "));
  }
}

// The order of the arguments matters in several rows. "--help x y" succeeds because nothing after
// it is read, and "--version=x" wins over the valid -by before it. "-title Acme" alone is refused
// only after the loop, for the default format is the table, whereas "-title=" fails at once
// although an html format follows.
TEST(ReportOptionsTest, AsksForHelpOrVersionOrRefusesABadCommandLine) {
  // Here expected is the whole variant, so one table can hold help, version and error rows side by
  // side.
  const struct {
    std::vector<std::string_view> args;
    ReportCommandLine expected;
  } cases[] = {
      {{"-h"}, ReportHelpRequested{}},
      {{"--help", "x", "y"}, ReportHelpRequested{}},
      {{"-version"}, ReportVersionRequested{}},
      {{"-by", "type", "--version=x", "run.csv"}, ReportVersionRequested{}},
      {{"-by"}, ReportBadCommandLine{"flag needs an argument: -by"}},
      {{"-by", "accounts"},
       ReportBadCommandLine{"invalid value \"accounts\" for flag -by: want account, ou, region, type or several joined by commas"}},
      {{"-by=region,region"},
       ReportBadCommandLine{"invalid value \"region,region\" for flag -by: want account, ou, region, type or several joined by commas"}},
      {{"-by=account,"},
       ReportBadCommandLine{"invalid value \"account,\" for flag -by: want account, ou, region, type or several joined by commas"}},
      {{"-format", "pdf"}, ReportBadCommandLine{"invalid value \"pdf\" for flag -format: want table, csv, markdown, html, json or xlsx"}},
      {{"-top", "0"}, ReportBadCommandLine{"invalid value \"0\" for flag -top: want a whole number of rows, 1 or more"}},
      {{"-top", "ten"}, ReportBadCommandLine{"invalid value \"ten\" for flag -top: want a whole number of rows, 1 or more"}},
      {{"-sort", "name"}, ReportBadCommandLine{"invalid value \"name\" for flag -sort: want total or key"}},
      {{"-measure", "bytes"}, ReportBadCommandLine{"invalid value \"bytes\" for flag -measure: want count or capacity"}},
      {{"-names="}, ReportBadCommandLine{"invalid value \"\" for flag -names: want the path of a names file"}},
      {{"-o", ""}, ReportBadCommandLine{"invalid value \"\" for flag -o: want the path of the file to write"}},
      {{"-title=", "-format=html"}, ReportBadCommandLine{"invalid value \"\" for flag -title: want the name to show at the top of the report"}},
      {{"-title", "Acme"}, ReportBadCommandLine{"-title is for the html, markdown and xlsx formats"}},
      {{"-title", "Acme", "-format", "json"}, ReportBadCommandLine{"-title is for the html, markdown and xlsx formats"}},
      {{"run.csv", "-format", "csv"},
       ReportBadCommandLine{"option \"-format\" after a run log (options come before the run logs)"}},
      {{"-latest=sometimes"}, ReportBadCommandLine{"invalid boolean value \"sometimes\" for -latest: parse error"}},
      {{"-v=maybe"}, ReportBadCommandLine{"invalid boolean value \"maybe\" for -v: parse error"}},
      {{"-verbose"}, ReportBadCommandLine{"flag provided but not defined: -verbose"}},
      {{"---by"}, ReportBadCommandLine{"bad flag syntax: ---by"}},
      {{"-=x"}, ReportBadCommandLine{"bad flag syntax: -=x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.args), c.expected) << fmt::format("{}", fmt::join(c.args, " "));
}

// Catches an option that is added to the text out of order, or added or removed without changing
// the list below. It reads the usage text alone and does not compare it with the names the parser
// accepts.
TEST(ReportOptionsTest, UsageListsTheOptionsInOrder) {
  std::vector<std::string> names;
  const std::string usage = reportUsageText("r");
  // An option's line starts with two spaces and a hyphen, while its description starts with four
  // spaces and a tab and so does not match. at + 4 skips the newline, the spaces and the hyphen:
  // for "\n  -by string" the name starts at the "b" and ends at the next space, giving "by". The
  // tab in the set ends "v", and the newline ends "latest".
  for (std::size_t at = usage.find("\n  -"); at != std::string::npos; at = usage.find("\n  -", at + 1)) {
    names.push_back(usage.substr(at + 4, usage.find_first_of(" \t\n", at + 4) - at - 4));
  }
  // The order is alphabetical, which puts "top" before "total". The help option is accepted by the
  // parser but not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"accounts", "by", "format", "latest", "measure", "names", "o", "sort", "title", "top", "total", "v", "version"}));
}

}  // namespace
}  // namespace tv::report
