/*
 * Checks how byte counts become GiB text in both number styles, down to rounding at the edges.
 */
#include "report/formats/breakdown_grid.h"

#include <limits>

#include <gtest/gtest.h>

namespace tv::report {
namespace {

TEST(GibTextTest, OneDecimalGroupedForReadersAndThreePlainForSpreadsheets) {
  // One byte short of a GiB rounds up to 1.0, while a MiB, 1/1024 GiB, is lost at one decimal and
  // shows as 0.001 at three.
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  const struct {
    std::int64_t bytes;
    std::string grouped;
    std::string plain;
  } cases[] = {
      {0, "0.0", "0.000"},
      {kGiB / 2 * 3, "1.5", "1.500"},
      {kGiB - 1, "1.0", "1.000"},
      {std::int64_t{1} << 20, "0.0", "0.001"},
      {1536 * kGiB, "1,536.0", "1536.000"},
      {std::numeric_limits<std::int64_t>::max(), "8,589,934,592.0", "8589934592.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gibText(c.bytes, NumberText::Grouped), c.grouped) << c.bytes;
    EXPECT_EQ(gibText(c.bytes, NumberText::Plain), c.plain) << c.bytes;
  }
  // The flag on the cell adds the asterisk only where marks are asked for.
  const Cell incomplete{.count = 3 * kGiB, .incomplete = true, .applicable = true};
  EXPECT_EQ(cellText(incomplete, NumberText::Grouped, true, Measure::Capacity), "3.0*");
  EXPECT_EQ(cellText(incomplete, NumberText::Plain, false, Measure::Capacity), "3.000");
}

}  // namespace
}  // namespace tv::report
