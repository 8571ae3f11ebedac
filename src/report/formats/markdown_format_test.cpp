/*
 * Checks the Markdown report once as a complete text, then looks at the places where log text
 * could turn into markup. The full comparison fixes the blank lines between sections as well as
 * the wording, so a change to any section's line feeds shows up here.
 */
#include "report/formats/markdown_format.h"

#include <gtest/gtest.h>

#include "report_contents.h"

namespace tv::report {
namespace {

TEST(MarkdownFormatTest, WritesCoverageThenAPipeTableWithABoldTotalAndTheMessages) {
  // The failed volume count marks the 0 under Non-OS Disks, and the mark carries on to the row's
  // total, the column's total and the grand total, 1,000,007 + 15 = 1,000,022. The asterisk of the
  // mark is escaped, while those that make the total row bold are not.
  EXPECT_EQ(markdownReport(reportOf(std::string(kSmallRunLog), viewBy(kByAccount), true)),
            "Coverage: INCOMPLETE; the totals leave out what could not be counted.\n"
            "\n"
            "- Accounts (2): 1 counted completely, 1 partly, 0 not at all\n"
            "- Account-region pairs (2): 1 counted completely, 1 partly, 0 not at all\n"
            "- Failed counts: 1 (EBS volumes (AWS::EC2::Volume): 1)\n"
            "\n"
            "\\* after a count: incomplete; a count it includes failed or a region of its row could not be scanned, "
            "so the true figure is at least the one shown.\n"
            "\n"
            "| Account | Storage Buckets | Container Hosts | Databases | Non-OS Disks | Serverless Containers | "
            "Serverless Functions | Virtual Machines | Container Registry Images | Total |\n"
            "| :-- | --: | --: | --: | --: | --: | --: | --: | --: | --: |\n"
            "| 111111111111 | 0 | 0 | 0 | 0\\* | 0 | 7 | 0 | 1,000,000 | 1,000,007\\* |\n"
            "| 222222222222 | 3 | 0 | 0 | 0 | 0 | 0 | 12 | 0 | 15 |\n"
            "| **Total** | **3** | **0** | **0** | **0\\*** | **0** | **7** | **12** | **1,000,000** | **1,000,022\\*** |\n"
            "\n"
            "Run log messages: 1\n"
            "\n"
            "- Failed counts: 1\n"
            "\n"
            "  ```text\n"
            "  line 4: Failed to count AWS::EC2::Volume in account 111111111111, region eu-west-1: api error "
            "AccessDenied\n"
            "  ```\n"
            "\n");
  // Rows by pair have two key columns, so the total row has a second key cell that is empty and
  // gets no bold markers.
  EXPECT_TRUE(markdownReport(reportOf(std::string(kSmallRunLog), viewBy(kByPair))).find("| **Total** |  | **3** |") !=
              std::string::npos);
}

TEST(MarkdownFormatTest, KeepsRunLogTextFromBecomingMarkup) {
  EXPECT_EQ(markdownText("a|b*c_d`e[f](g)<h>\\"), "a\\|b\\*c\\_d\\`e\\[f\\](g)\\<h\\>\\\\");
  EXPECT_EQ(markdownText("two\nlines"), "two\\\\nlines") << "shown as two\\nlines";

  // The three backticks in the message call for a fence of four, and the pipe in the region must
  // not open another table cell.
  const std::string report = markdownReport(reportOf("\"a ``` b\"\n111111111111,\"x|y\",AWS::S3::Bucket,1\n", viewBy(kByRegion), true));
  EXPECT_NE(report.find("| x\\|y | 1 | 0 |"), std::string::npos) << report;
  EXPECT_NE(report.find("\n  ````text\n  line 1: a ``` b\n  ````\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace tv::report
