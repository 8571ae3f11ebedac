#include "report/formats/xlsx_format.h"

#include <gtest/gtest.h>

#include "report_contents.h"
#include "report/formats/output_file.h"

namespace tv::report {
namespace {

Result<std::string> workbookOf(const Report& report) {
  return bytesOfFile([&](const std::string& path) { return writeXlsxReport(report, GeneratedAt{.seconds = 0}, "", path); });
}

TEST(XlsxFormatTest, AMessageLongerThanACellHoldsIsCutAndTheWorkbookStillWritten) {
  // Excel holds at most 32,767 characters a cell; libxlsxwriter refuses a longer text outright.
  std::string message = "\"Failed to count AWS::EC2::Volume in account 111111111111, region r: ";
  for (int i = 0; i < 35000; ++i) message += "\u00e9";  // two bytes each: the cut must fall between characters
  const Report report = reportOf("111111111111,r,AWS::EC2::Volume,1\n" + message + "\"\n", viewBy(kByPair), true);
  const Result<std::string> workbook = workbookOf(report);
  ASSERT_TRUE(workbook.has_value()) << workbook.error().text();
  EXPECT_TRUE(workbook->starts_with("PK\x03\x04"));
}

TEST(XlsxFormatTest, AWorkbookThatCannotBeWrittenIsAnError) {
  const Report report = reportOf(std::string(kSmallRunLog), viewBy(kByAccount));
  const Status written = writeXlsxReport(report, GeneratedAt{}, "", "/nonexistent-folder/report.xlsx");
  ASSERT_FALSE(written.has_value());
  EXPECT_FALSE(written.error().text().empty());
}

}  // namespace
}  // namespace tv::report
