/*
 * Pins the size text and the printed capacity table by comparing whole strings, so a change of
 * rounding, padding, row order or note wording shows up here.
 */
#include "utils/capacity_table.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// The shift is done in 64 bits so that the products below, up to 12345 * 1024 GiB, do not overflow
// a 32-bit int.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

TEST(CapacityTableTest, WritesGiBToOneDecimalAndTiBFromWhereGiBWouldRoundTo1024) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0.0 GiB"},
      {kGiB / 20 - 1, "0.0 GiB"},  // just under 0.05 GiB
      {kGiB + kGiB / 2, "1.5 GiB"},
      {1023 * kGiB + kGiB / 2, "1,023.5 GiB"},
      {1024 * kGiB - kGiB / 20, "1.0 TiB"},  // 1023.95 GiB would read 1,024.0 GiB
      {1024 * kGiB, "1.0 TiB"},
      {std::int64_t{12345} * 1024 * kGiB, "12,345.0 TiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(binarySize(bytes), text) << bytes;
}

TEST(CapacityTableTest, ListsTheFourSizedCategoriesInTotalsOrderAndMarksFailedOnes) {
  CapacityTotals totals;
  // One failed size is enough for the asterisk. "3.0 GiB*" then becomes the widest size, 8
  // characters, and with a gap of 3 it sets that column to 11.
  totals.Buckets = {.Bytes = 3 * kGiB, .FailedSizes = 1};
  totals.NonOsDisks.Bytes = 2048 * kGiB;
  EXPECT_EQ(capacityTableText(totals, "sizes.csv", false),
            "ResourceType                Size       Measure                                                  \n"
            "Storage Buckets             3.0 GiB*   S3 stored bytes (CloudWatch, daily)                      \n"
            "Databases                   0.0 GiB    RDS allocated, Aurora billed and DynamoDB stored bytes   \n"
            "Non-OS Disks                2.0 TiB    EBS provisioned and EFS metered bytes                    \n"
            "Container Registry Images   0.0 GiB    ECR and ECR Public compressed image bytes                \n"
            "* at least: some sizes could not be had and are left out; sizes.csv says which.\n");
  // A size of zero bytes is not a failure, so neither an asterisk nor the note appears.
  EXPECT_EQ(capacityTableText(CapacityTotals{}, "sizes.csv", false).find('*'), std::string::npos);
}

}  // namespace
}  // namespace tv
