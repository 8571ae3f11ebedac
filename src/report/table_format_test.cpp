/*
 * Checks the report text made from small logs held in strings: the exact layout without colour,
 * the colour codes, control characters that come from the log, and unknown types. Each log goes
 * through contentsOf and then tableReport. Where only a part matters, the tests look for that part
 * and print the whole report on failure.
 */
#include "report/table_format.h"

#include <gtest/gtest.h>

#include "report/contents_for_tests.h"
#include "utils/totals_table.h"

namespace tv::report {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

TEST(TableFormatTest, PrintsTheBreakdownTheTotalsTableAndTheMessages) {
  // A column is as wide as its widest cell plus a gap of 3, trailing blanks included: the 12
  // digits of an account make 15 places, which Total fills up with blanks.
  const std::string expected =
      "Account        Region      Storage Buckets   Container Hosts   Databases   Non-OS Disks   Serverless Containers"
      "   Serverless Functions   Virtual Machines   Container Registry Images   \n"
      "111111111111   eu-west-1   0                 0                 0           0              0                    "
      "   7                      0                  1000000                     \n"
      "222222222222   us-east-1   3                 0                 0           0              0                    "
      "   0                      12                 0                           \n"
      "Total                      3                 0                 0           0              0                    "
      "   7                      12                 1000000                     \n"
      "\n"
      "ResourceType                Count     \n"
      "Storage Buckets             3         \n"
      "Container Hosts             0         \n"
      "Databases                   0         \n"
      "Non-OS Disks                0         \n"
      "Serverless Containers       0         \n"
      "Serverless Functions        7         \n"
      "Virtual Machines            12        \n"
      "Container Registry Images   1000000   \n"
      "\n"
      "Run log messages: 1\n"
      "  Failed counts: 1\n"
      "    line 4: Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error AccessDenied\n";
  EXPECT_EQ(tableReport(contentsOf(std::string(kSmallRunLog), Grouping::AccountRegion), true, false), expected);
}

TEST(TableFormatTest, EndsItsTablesWithTheScansOwnTotalsTableInBothColourModes) {
  const RunLogContents contents = contentsOf(std::string(kSmallRunLog));
  const ResourceTotals totals{.Buckets = 3, .ContainerRegistryImages = 1000000, .ServerlessFunctions = 7,
                              .VirtualMachines = 12};
  for (bool color : {false, true}) {
    const std::string report = tableReport(contents, false, color);
    // Rendered in the same colour mode as the report, since the escape codes must match too.
    const std::string scanTable = joined(totalsTable(totals).renderLines(color));
    const auto at = report.find(scanTable);
    // Has to stop the test: adding to npos would wrap around and compare the wrong part.
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.substr(at + scanTable.size()), "\nRun log messages: 1 (-v lists each)\n  Failed counts: 1\n");
  }
}

TEST(TableFormatTest, ColoursLikeTheScansTables) {
  const std::string report = tableReport(contentsOf("1,r,AWS::S3::Bucket,1\n"), false, true);
  EXPECT_TRUE(report.starts_with("\x1b[32;4mAccount   Storage Buckets   "));
  // The header's style ends only after its line break. The key is padded to 10 places, 7 for
  // Account and 3 of gap, before the yellow ends.
  EXPECT_NE(report.find("\n\x1b[0;24m\x1b[33m1         \x1b[0m1                 "), std::string::npos) << report;
  EXPECT_NE(report.find("\x1b[33mTotal     \x1b[0m1                 "), std::string::npos) << report;
}

TEST(TableFormatTest, ShowsHostileTextWithoutPassingControlCharactersOn) {
  // Colour is off, so an escape byte in the report could come only from the log.
  const std::string report = tableReport(
      contentsOf("\"\x1b]0;owned\x07\",r,AWS::S3::Bucket,1\n\"Skipping excluded account: \x1b[2J\nnext\"\n"), true,
      false);
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
  EXPECT_EQ(report.find('\x07'), std::string::npos) << report;
  // The escaped key has 14 characters, more than its header, so just the gap of 3 precedes the
  // count.
  EXPECT_NE(report.find("\\x1b]0;owned\\a   1"), std::string::npos) << report;
  // The message's second line is indented by 12, the length of the prefix before its first.
  EXPECT_NE(report.find("    line 2: Skipping excluded account: \\x1b[2J\n            next\n"), std::string::npos) << report;
}

TEST(TableFormatTest, ListsUnknownTypesUnderTheMessages) {
  const std::string report = tableReport(contentsOf("1,r,AWS::Foo::Bar,3\n1,r,AWS::Foo::Bar,4\n"), false, false);
  // Both records fall under one name, 3 + 4 = 7, with the place of the first.
  EXPECT_TRUE(report.ends_with("Run log messages: none\n\nResource types added to no category: 1\n"
                               "  AWS::Foo::Bar: 7 in 2 records, the first on line 1\n"))
      << report;
}

}  // namespace
}  // namespace tv::report
