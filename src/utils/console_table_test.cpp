/*
 * Checks the totals table against complete expected output, and ConsoleTable itself on small
 * tables that each exercise one layout rule. Nearly all the tests go through renderLines with the
 * colour choice passed in, so they neither print nor depend on the run's colour decision.
 */
#include "utils/console_table.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "utils/totals_table.h"

namespace tv {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line;
  return text;
}

// The non-zero counts all differ, so a count shown beside the wrong label is noticed.
const ResourceTotals kExampleTotals{.Buckets = 3,
                                    .ContainerHosts = 0,
                                    .ContainerRegistryImages = 105,
                                    .Databases = 2,
                                    .NonOsDisks = 14,
                                    .ServerlessContainers = 0,
                                    .ServerlessFunctions = 7,
                                    .VirtualMachines = 12};

// Rows follow the table's order, not the field order above: Container Registry Images comes last
// although its field is third. Its label has 25 characters, which with a gap of 3 makes the first
// column 28 wide.
constexpr std::string_view kExamplePlain =
    "ResourceType                Count   \n"
    "Storage Buckets             3       \n"
    "Container Hosts             0       \n"
    "Databases                   2       \n"
    "Non-OS Disks                14      \n"
    "Serverless Containers       0       \n"
    "Serverless Functions        7       \n"
    "Virtual Machines            12      \n"
    "Container Registry Images   105     \n";

// The yellow covers the label with its padding and ends before the count, while the header's style
// runs over the whole line and closes after the line feed.
constexpr std::string_view kExampleColored =
    "\x1b[32;4mResourceType                Count   \n\x1b[0;24m"
    "\x1b[33mStorage Buckets             \x1b[0m3       \n"
    "\x1b[33mContainer Hosts             \x1b[0m0       \n"
    "\x1b[33mDatabases                   \x1b[0m2       \n"
    "\x1b[33mNon-OS Disks                \x1b[0m14      \n"
    "\x1b[33mServerless Containers       \x1b[0m0       \n"
    "\x1b[33mServerless Functions        \x1b[0m7       \n"
    "\x1b[33mVirtual Machines            \x1b[0m12      \n"
    "\x1b[33mContainer Registry Images   \x1b[0m105     \n";

TEST(TotalsTableTest, WorkedExampleWithColourOffAndOn) {
  EXPECT_EQ(joined(totalsTable(kExampleTotals).renderLines(false)), kExamplePlain);
  EXPECT_EQ(joined(totalsTable(kExampleTotals).renderLines(true)), kExampleColored);
}

TEST(TotalsTableTest, ZerosArePrintedAndLargeTotalWidensCountColumn) {
  const auto zeros = totalsTable(ResourceTotals{}).renderLines(false);
  ASSERT_EQ(zeros.size(), 9u);
  // Index 0 is the header, and offset 28 skips the label column, leaving the count, its padding
  // and the line feed.
  for (std::size_t i = 1; i < zeros.size(); ++i) EXPECT_EQ(zeros[i].substr(28), "0       \n");

  ResourceTotals big;
  // Seven digits and a gap of 3 make the count column 10 wide instead of the 8 that "Count" needs,
  // and every line grows with it.
  big.VirtualMachines = 1000000;
  const auto lines = totalsTable(big).renderLines(false);
  EXPECT_EQ(lines[0], "ResourceType                Count     \n");
  EXPECT_EQ(lines[1], "Storage Buckets             0         \n");
  EXPECT_EQ(lines[7], "Virtual Machines            1000000   \n");
}

TEST(ConsoleTableTest, WidthsCountCharactersNotBytes) {
  ConsoleTable table({"Name", "Id"});
  // Nine characters and the default gap of 2 give a first column of 11, and the plain ASCII row
  // must line up with it.
  table.addRow("Z\u00fcrich-\u65e5\u672c", 7);  // 9 characters, 13 bytes
  table.addRow("ab", -42);
  EXPECT_EQ(joined(table.renderLines(false)),
            "Name       Id   \n"
            "Z\u00fcrich-\u65e5\u672c  7    \n"
            "ab         -42  \n");
}

TEST(ConsoleTableTest, MultiLineCellsSpreadOverRowsAndExtraValuesAreDropped) {
  ConsoleTable table({"A", "B"});
  table.setColumnGap(1);
  // The third value has no column and is dropped. In the next row the missing second value becomes
  // an empty cell that is still padded.
  table.addRow("x\ny\nz", "1", "ignored");
  table.addRow("only");
  EXPECT_EQ(joined(table.renderLines(false)),
            "A    B \n"
            "x    1 \n"
            "y      \n"
            "z      \n"
            "only   \n");
}

TEST(ConsoleTableTest, NegativeGapCountsAsZero) {
  ConsoleTable table({"ab", "c"});
  // With no gap the columns are exactly 2 wide each, so "ab" and "c" touch while "a" still gets
  // one space.
  table.setColumnGap(-3);
  table.addRow("a", "cd");
  EXPECT_EQ(joined(table.renderLines(false)), "abc \na cd\n");
}

TEST(ConsoleTableTest, HeaderOnlyTableEndsWithClosingSequenceAfterItsLineFeed) {
  ConsoleTable table({"ResourceType", "ARN"});
  table.setColumnGap(3);
  table.setHeaderStyle({Sgr::FgGreen, Sgr::Underline});
  // Without rows the first column style must leave no trace, since the header never uses it.
  table.setFirstColumnStyle({Sgr::FgYellow});
  EXPECT_EQ(joined(table.renderLines(true)), "\x1b[32;4mResourceType   ARN   \n\x1b[0;24m");
  EXPECT_EQ(joined(table.renderLines(false)), "ResourceType   ARN   \n");
}

}  // namespace
}  // namespace tv
