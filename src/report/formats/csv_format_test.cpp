/*
 * Checks the CSV output from single fields up to whole reports. Reports are built from short run
 * logs and compared as exact text, line ends included, and a last test reads the output back with
 * the project's own CSV reader to show that quoting loses nothing.
 */
#include "report/formats/csv_format.h"

#include <gtest/gtest.h>

#include "report/formats/breakdown_grid.h"
#include "report_contents.h"
#include "report/read/csv_reader.h"

namespace tv::report {
namespace {

// Starts after the key columns, so that each test can put its own key headers in front.
constexpr std::string_view kHeader =
    "Storage Buckets,Container Hosts,Databases,Non-OS Disks,Serverless Containers,Serverless Functions,"
    "Virtual Machines,Container Registry Images,Total,Coverage,Incomplete\r\n";

TEST(CsvFormatTest, WritesAHeaderAndARowPerGroupEndedByCrLfAndTheTotalOnlyWhenAsked) {
  const Report report = reportOf(std::string(kSmallRunLog), viewBy(kByRegion));
  // The empty field in eu-west-1 is the S3 count, which does not apply there, whereas us-east-1
  // has 3. The row totals are 7 + 1000000 = 1000007 and 3 + 12 = 15, together the 1000022 of the
  // total row.
  const std::string rows =
      "eu-west-1,,0,0,0,0,7,0,1000000,1000007,partial,Non-OS Disks\r\n"
      "us-east-1,3,0,0,0,0,0,12,0,15,complete,\r\n";
  EXPECT_EQ(csvReport(report, false), "Region," + std::string(kHeader) + rows);
  EXPECT_EQ(csvReport(report, true),
            "Region," + std::string(kHeader) + rows + "Total,3,0,0,0,0,7,12,1000000,1000022,partial,Non-OS Disks\r\n");
  // With two key columns the total row has "Total" in the first and leaves the second empty, which
  // keeps the counts under their headers.
  EXPECT_TRUE(csvReport(reportOf(std::string(kSmallRunLog), viewBy(kByPair)), true)
                  .ends_with("\r\nTotal,,3,0,0,0,0,7,12,1000000,1000022,partial,Non-OS Disks\r\n"));
}

TEST(CsvFormatTest, ByTypeKeepsTheTypeAsTheLogNamesItAndAddsWhatItCounts) {
  const std::string out = csvReport(reportOf(std::string(kSmallRunLog), viewBy(kByType)), false);
  EXPECT_TRUE(out.starts_with("Resource type,What is counted,Category,Count,Coverage,Incomplete\r\n"
                              "AWS::ECR::Repository,ECR images,Container Registry Images,1000000,complete,\r\n"))
      << out;
  // A failed count shows as 0, and the Incomplete column names "Count", the value header of this
  // view.
  EXPECT_NE(out.find("\r\nAWS::EC2::Volume,EBS volumes,Non-OS Disks,0,partial,Count\r\n"), std::string::npos) << out;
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

TEST(CsvFormatTest, NeutralisesFormulasAndEscapesControlBytesInText) {
  const struct {
    std::string_view text;
    std::string_view cell;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "\\t=1"},
      {"\r=1", "\\r=1"},
      {"a=b", "a=b"},
      {"012345678901", "012345678901"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"\xff", "\\xff"},
  };
  // An account id keeps its leading zero and gets no apostrophe, as a digit opens no formula; an
  // equals sign further in is harmless as well.
  for (const auto& c : cases) EXPECT_EQ(spreadsheetText(c.text), c.cell) << c.text;

  // The same treatment has to reach names and regions in a whole report. The second account has no
  // name, hence the empty field before its region.
  TableView view = viewBy(kByPair);
  view.names = {{"111111111111", "=cmd|' /C calc'!A0"}};
  const std::string out = csvReport(reportOf("111111111111,r,AWS::S3::Bucket,1\n222222222222,@x,AWS::S3::Bucket,1\n", view), false);
  EXPECT_NE(out.find("\r\n111111111111,'=cmd|' /C calc'!A0,r,1,"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\n222222222222,,'@x,1,"), std::string::npos) << out;
}

TEST(CsvFormatTest, ReadsBackAsTheTablesCells) {
  const Report report = reportOf("333333333333,\"1,\"\"x\"\" r\n2\",AWS::S3::Bucket,5\n" + std::string(kSmallRunLog), viewBy(kByPair));
  auto source = textSource(csvReport(report, true));
  CsvReader reader(*source, "report.csv", {.maxFields = 64, .maxFieldBytes = 1 << 20, .recordHint = {}, .lastLineEndOptional = false});
  std::vector<std::vector<std::string>> cells;
  while (auto record = reader.next()) {
    // The loop ends on a false result or on a result without a record; the size check below
    // catches an early end.
    if (!*record) break;
    cells.push_back((*record)->fields);
  }
  // A header, three pairs and the total.
  ASSERT_EQ(cells.size(), 5u);
  const BreakdownGrid grid = breakdownGrid(report.table, NumberText::Plain, false);
  std::vector<std::string> header = grid.header;
  header.insert(header.end(), {"Coverage", "Incomplete"});
  EXPECT_EQ(cells[0], header);
  EXPECT_EQ(cells[1][0], "111111111111");
  EXPECT_EQ(cells[3][0], "333333333333");
  // Comma and quotes come back as they were, but the line break returns as a backslash and an "n",
  // since it was escaped before quoting.
  EXPECT_EQ(cells[3][1], "1,\"x\" r\\n2");
  // Leaves out two key columns and two coverage columns. Record 3 matches grid row 2 because
  // record 0 is the header.
  EXPECT_EQ(std::vector<std::string>(cells[3].begin() + 2, cells[3].end() - 2), 
            std::vector<std::string>(grid.rows[2].begin() + 2, grid.rows[2].end()));
}

}  // namespace
}  // namespace tv::report
