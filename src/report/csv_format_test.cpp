/*
 * Checks the CSV output in three ways: whole reports against literal text, single fields against
 * their quoted form, and a report parsed again by CsvReader against the grid it was written from.
 * The last check ties writer and reader together, so a change to the quoting on one side alone
 * shows up here.
 */
#include "report/csv_format.h"

#include <gtest/gtest.h>

#include "report/breakdown_grid.h"
#include "report/contents_for_tests.h"
#include "report/csv_reader.h"

namespace tv::report {
namespace {

TEST(CsvFormatTest, WritesAHeaderARowPerGroupAndTheTotalRowEndedByCrLf) {
  EXPECT_EQ(csvReport(contentsOf(std::string(kSmallRunLog), Grouping::Region)),
            "Region,Storage Buckets,Container Hosts,Databases,Non-OS Disks,Serverless Containers,Serverless Functions,"
            "Virtual Machines,Container Registry Images\r\n"
            "eu-west-1,0,0,0,0,0,7,0,1000000\r\n"
            "us-east-1,3,0,0,0,0,0,12,0\r\n"
            "Total,3,0,0,0,0,7,12,1000000\r\n");
  // With two key columns the total row has an empty region cell, hence the two commas after
  // "Total".
  EXPECT_TRUE(csvReport(contentsOf(std::string(kSmallRunLog), Grouping::AccountRegion))
                  .ends_with("\r\nTotal,,3,0,0,0,0,7,12,1000000\r\n"));
}

TEST(CsvFormatTest, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::string_view field;
    std::string_view written;
  } cases[] = {
      {"eu-west-1", "eu-west-1"}, {"", ""},           {"a,b", "\"a,b\""},     {"a\"b", "\"a\"\"b\""},
      {"a\nb", "\"a\nb\""},      {"a\rb", "\"a\rb\""}, {" a", "\" a\""},       {"a\t", "\"a\t\""},
      {"caf\u00e9", "caf\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(csvField(c.field), c.written) << c.field;
}

// The extra group's account holds a comma and quotes, and its region a leading blank, CR and LF,
// so reading it back exercises each reason for quoting. It is row 0 because ',' sorts before the
// '1' that follows the first digit of "111111111111".
TEST(CsvFormatTest, ReadsBackAsTheBreakdownsCells) {
  const RunLogContents contents =
      contentsOf("\"1,\"\"x\"\"\",\" r\n2\",AWS::S3::Bucket,5\n" + std::string(kSmallRunLog), Grouping::AccountRegion);
  auto source = textSource(csvReport(contents));
  CsvReader reader(*source, "report.csv");
  std::vector<std::vector<std::string>> cells;
  while (auto record = reader.next()) {
    if (!*record) break;
    cells.push_back((*record)->fields);
  }
  const BreakdownGrid grid = breakdownGrid(contents.breakdown);
  std::vector<std::vector<std::string>> expected{grid.header};
  expected.insert(expected.end(), grid.rows.begin(), grid.rows.end());
  expected.push_back(grid.totalRow);
  EXPECT_EQ(cells, expected);
  EXPECT_EQ(grid.rows[0][0], "1,\"x\"");
  EXPECT_EQ(grid.rows[0][1], " r\n2");
}

}  // namespace
}  // namespace tv::report
