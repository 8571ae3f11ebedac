#include "report/formats/coverage_text.h"

#include <gtest/gtest.h>

#include "report_contents.h"

namespace tv::report {
namespace {

// A failed count, a pair and an account not scanned, and a region without the account-wide counts:
// every mark a table can show.
constexpr std::string_view kEveryMark =
    "\"Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error AccessDenied\"\n"
    "111111111111,eu-west-1,AWS::EC2::Volume,0\n"
    "111111111111,us-east-1,AWS::S3::Bucket,2\n"
    "Failed to get credentials for account 222222222222 in region eu-west-1: api error AccessDenied\n"
    "Failed to get credentials for account 222222222222 in region us-east-1: api error AccessDenied\n";

// Each legend names the marks of its own format: the text formats' `*`, "(not scanned)" and "-",
// the workbook's shaded `*` with its Coverage and Incomplete columns, CSV's columns and empty
// fields, JSON's arrays and nulls.
TEST(CoverageTextTest, EachStyleExplainsTheMarksItsFormatUses) {
  const ReportTable table = reportOf(std::string(kEveryMark), viewBy(kByPair)).table;
  const struct {
    MarkStyle style;
    std::vector<std::string_view> openings;
  } cases[] = {
      {MarkStyle::Text, {"* after a count: incomplete;", "\"(not scanned)\" after a row's key:", "\"-\" in place of a count:"}},
      {MarkStyle::Workbook, {"* after a count (its cell shaded): incomplete;", "Coverage \"none\":", "\"-\" in place of a count:"}},
      {MarkStyle::Csv, {"Incomplete column:", "Coverage \"none\":", "An empty count:"}},
      {MarkStyle::Json, {"incomplete:", "coverage \"none\":", "A count of null:"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = legendLines(table, c.style);
    ASSERT_EQ(lines.size(), c.openings.size()) << static_cast<int>(c.style);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(c.openings[i])) << lines[i];
  }
  // Only the marks the table shows: one account in us-east-1, counted whole, needs no legend.
  for (MarkStyle style : {MarkStyle::Text, MarkStyle::Workbook, MarkStyle::Csv, MarkStyle::Json}) {
    EXPECT_TRUE(legendLines(reportOf("111111111111,us-east-1,AWS::S3::Bucket,1\n", viewBy(kByPair)).table, style).empty());
  }
}

TEST(CoverageTextTest, FailedCountsSayWhatTheTypeCounts) {
  const std::vector<std::string> lines = coverageLines(reportOf(std::string(kEveryMark), viewBy(kByAccount)));
  EXPECT_EQ(lines[3], "Failed counts: 1 (EBS volumes (AWS::EC2::Volume): 1)");
}

}  // namespace
}  // namespace tv::report
