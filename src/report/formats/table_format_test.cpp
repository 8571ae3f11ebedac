/*
 * Checks the console report as finished text. Each test builds a report from a few run log lines
 * through the helpers of report_contents.h, renders it with tableReport and compares either the
 * whole output or the pieces that matter. The first test fixes the complete layout; the others
 * cover alignment, colours, escaping, unknown resource types and accounts that were not scanned.
 */
#include "report/formats/table_format.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "report_contents.h"

namespace tv::report {
namespace {

// Splits at line feeds and drops them. Text after the last line feed is not returned: "a\nb" gives
// only "a".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

TEST(TableFormatTest, PrintsCoverageThenTheBreakdownBiggestFirstThenTheTotalsAndTheMessages) {
  // The figures can be checked by hand: 7 functions and 1,000,000 images make 1,000,007 for the
  // first row, and the 15 of the second bring the total to 1,000,022. The failed volume count puts
  // a star on its own cell, on its row's total and on both totals below, while the "-" adds
  // nothing to the 3 buckets.
  const std::string expected =
      "Coverage: INCOMPLETE; the totals leave out what could not be counted.\n"
      "  Accounts (2): 1 counted completely, 1 partly, 0 not at all\n"
      "  Account-region pairs (2): 1 counted completely, 1 partly, 0 not at all\n"
      "  Failed counts: 1 (EBS volumes (AWS::EC2::Volume): 1)\n"
      "* after a count: incomplete; a count it includes failed or a region of its row could not be scanned, so the "
      "true figure is at least the one shown.\n"
      "\"-\" in place of a count: not applicable; S3 buckets and ECR Public images are counted in the us-east-1 scan "
      "alone, for the whole account, so no other region has any to count.\n"
      "\n"
      "Account        Region      Storage Buckets   Container Hosts   Databases   Non-OS Disks   Serverless Containers"
      "   Serverless Functions   Virtual Machines   Container Registry Images        Total\n"
      "111111111111   eu-west-1                 -                 0           0             0*                       0"
      "                      7                  0                   1,000,000   1,000,007*\n"
      "222222222222   us-east-1                 3                 0           0              0                       0"
      "                      0                 12                           0           15\n"
      "Total                                    3                 0           0             0*                       0"
      "                      7                 12                   1,000,000   1,000,022*\n"
      "\n"
      "ResourceType                    Count\n"
      "Storage Buckets                     3\n"
      "Container Hosts                     0\n"
      "Databases                           0\n"
      "Non-OS Disks                       0*\n"
      "Serverless Containers               0\n"
      "Serverless Functions                7\n"
      "Virtual Machines                   12\n"
      "Container Registry Images   1,000,000\n"
      "\n"
      "Run log messages: 1\n"
      "  Failed counts: 1\n"
      "    line 4: Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error AccessDenied\n";
  EXPECT_EQ(tableReport(reportOf(std::string(kSmallRunLog), viewBy(kByPair), true), false), expected);
}

TEST(TableFormatTest, NoLineEndsInABlankAndCountsAlignOnTheRight) {
  TableView view = viewBy(kByAccount);
  view.names = {{"111111111111", "Payments"}};
  // The added record gives a third account the largest count, so it must come first, and it has no
  // entry in the names, so its name cell is blank.
  const std::string report = tableReport(reportOf(std::string(kSmallRunLog) + "333333333333,r,AWS::S3::Bucket,1234567\n", view), false);
  for (const std::string& line : linesOf(report)) EXPECT_FALSE(line.ends_with(' ')) << line;
  const std::vector<std::string> lines = linesOf(report);
  const auto header = std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("Account"); });
  // Stops the test when there is no header line, since the checks below dereference the iterator
  // and step past it.
  ASSERT_NE(header, lines.end());
  EXPECT_TRUE(header->starts_with("Account        Name       Storage Buckets")) << *header;
  // The 20 blanks are the gap of 3, the empty name of 8 (the width of "Payments"), another gap of
  // 3, and 6 that push the 9 characters of the count to the right edge of the 15 wide "Storage
  // Buckets".
  EXPECT_TRUE((header + 1)->starts_with("333333333333" + std::string(20, ' ') + "1,234,567   ")) << *(header + 1);
  EXPECT_TRUE((header + 2)->starts_with("111111111111   Payments" + std::string(17, ' ') + "0   ")) << *(header + 2);
}

TEST(TableFormatTest, ColoursLikeTheScansTables) {
  const std::string report = tableReport(reportOf("111111111111,r,AWS::S3::Bucket,1\n"), true);
  // The header is green and underlined, and its reset comes only after the line feed, at the start
  // of the first row. Keys are yellow together with the blanks behind them; the counts follow the
  // reset and stay uncoloured.
  EXPECT_NE(report.find("\n\x1b[32;4mAccount        Storage Buckets   "), std::string::npos) << report;
  EXPECT_NE(report.find("\n\x1b[0;24m\x1b[33m111111111111   \x1b[0m              1   "), std::string::npos) << report;
  EXPECT_NE(report.find("\x1b[33mTotal          \x1b[0m              1   "), std::string::npos) << report;
}

TEST(TableFormatTest, ShowsHostileTextWithoutPassingControlCharactersOn) {
  // Control characters come in by two ways: a region, which becomes a key cell of the breakdown,
  // and a quoted message that runs over two lines.
  const std::string report = tableReport(
      reportOf("111111111111,\"\x1b]0;owned\x07\",AWS::S3::Bucket,1\n\"Skipping excluded account: \x1b[2J\nnext\"\n",
               viewBy(kByRegion), true),
      false);
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
  EXPECT_EQ(report.find('\x07'), std::string::npos) << report;
  // The escaped region is 14 characters long and sets the width of its column, so 3 blanks of gap
  // and 14 of padding stand before the count. Measuring the raw text would give another number.
  EXPECT_NE(report.find("\\x1b]0;owned\\a                 1"), std::string::npos) << report;
  // A line feed inside a message is kept as a line break, with the continuation indented under the
  // text; the number is that of the line where the message starts.
  EXPECT_NE(report.find("    line 2: Skipping excluded account: \\x1b[2J\n            next\n"), std::string::npos) << report;
}

TEST(TableFormatTest, ListsUnknownTypesUnderTheMessages) {
  // Two records of the same unknown type in different regions are added up, 3 + 4 = 7, under the
  // line of the first one. They do not count as messages, so the summary above still says none.
  const std::string report = tableReport(reportOf("111111111111,r,AWS::Foo::Bar,3\n111111111111,s,AWS::Foo::Bar,4\n"), false);
  EXPECT_TRUE(report.ends_with("Run log messages: none\n\nResource types added to no category: 1\n"
                               "  AWS::Foo::Bar: 7 in 2 records, the first on line 1\n"))
      << report;
}

TEST(TableFormatTest, AccountsNotScannedAreRowsWithTheirMark) {
  // The second account appears in the log only through its failed credentials, yet it must get a
  // row, with a starred zero instead of a plain one.
  const std::string report = tableReport(
      reportOf("111111111111,r,AWS::S3::Bucket,1\nFailed to get credentials for account 222222222222 in region r: api error AccessDenied\n"),
      false);
  EXPECT_NE(report.find("\n222222222222 (not scanned)                0*"), std::string::npos) << report;
  // The line feeds on both sides make sure that the legend explains the mark on a line of its own,
  // without indentation.
  EXPECT_NE(report.find("\n\"(not scanned)\" after a row's key: none of its regions could be scanned.\n"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace tv::report
