/*
 * Turns byte totals per category into the console table of capacity, and maps a resource type to
 * the total it counts towards. capacityTableText renders the table that capacityTable builds and
 * adds a footnote when a size is missing. The rows and the footnote test go through the same
 * constant array and the same failure count, so a star in a row and the note below appear
 * together.
 */
#include "utils/capacity_table.h"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

namespace tv {
namespace {

struct CapacityCategory {
  std::string_view label;
  // A pointer to member, so one loop can read the matching total out of whichever CapacityTotals
  // it is given.
  CategoryCapacity CapacityTotals::*total;
  std::string_view measure;
};

// In the order of the totals table.
constexpr std::array<CapacityCategory, 4> kCapacityCategories{{
    {"Storage Buckets", &CapacityTotals::Buckets, "S3 stored bytes (CloudWatch, daily)"},
    {"Databases", &CapacityTotals::Databases, "RDS allocated, Aurora billed and DynamoDB stored bytes"},
    {"Non-OS Disks", &CapacityTotals::NonOsDisks, "EBS provisioned and EFS metered bytes"},
    {"Container Registry Images", &CapacityTotals::ContainerRegistryImages,
     "ECR and ECR Public compressed image bytes"},
}};

std::string groupedThousands(std::string digits) {
  // Works from the right, so an inserted comma does not shift the places still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Three digits or fewer stay as they are.
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

}  // namespace

std::string binarySize(std::int64_t bytes) {
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  double amount = static_cast<double>(bytes) / kGiB;
  std::string_view unit = "GiB";
  // Rounded first, so 1023.96 GiB reads 1.0 TiB rather than 1,024.0 GiB.
  if (amount >= 1023.95) {
    amount /= 1024.0;
    unit = "TiB";
  }
  // The whole part alone is grouped: 1000 GiB is formatted as 1000.0, split at the point and
  // joined again as 1,000.0 GiB.
  const std::string fixed = fmt::format("{:.1f}", amount);
  const auto point = fixed.find('.');
  return fmt::format("{}{} {}", groupedThousands(fixed.substr(0, point)), fixed.substr(point), unit);
}

CategoryCapacity CapacityTotals::*capacityForResourceType(std::string_view resourceType) {
  // Several types share one total, and a type that is not in the map gives null, so a caller must
  // test the result before using it.
  static const std::map<std::string_view, CategoryCapacity CapacityTotals::*, std::less<>> kFields = {
      {"AWS::S3::Bucket", &CapacityTotals::Buckets},
      {"AWS::ECR::Repository", &CapacityTotals::ContainerRegistryImages},
      {"AWS::ECR::PublicRepository", &CapacityTotals::ContainerRegistryImages},
      {"AWS::RDS::DBInstance", &CapacityTotals::Databases},
      {"AWS::DynamoDB::Table", &CapacityTotals::Databases},
      {"AWS::EC2::Volume", &CapacityTotals::NonOsDisks},
      {"AWS::EFS::FileSystem", &CapacityTotals::NonOsDisks},
  };
  auto found = kFields.find(resourceType);
  return found == kFields.end() ? nullptr : found->second;
}

ConsoleTable capacityTable(const CapacityTotals& totals) {
  ConsoleTable table({"ResourceType", "Size", "Measure"});
  table.setColumnGap(3);
  table.setHeaderStyle({Sgr::FgGreen, Sgr::Underline});
  table.setFirstColumnStyle({Sgr::FgYellow});
  for (const CapacityCategory& category : kCapacityCategories) {
    const CategoryCapacity& capacity = totals.*category.total;
    // The star marks the sum as a lower bound, because at least one size in the category failed.
    table.addRow(category.label, binarySize(capacity.Bytes) + (capacity.FailedSizes > 0 ? "*" : ""),
                 category.measure);
  }
  return table;
}

std::string capacityTableText(const CapacityTotals& totals, std::string_view capacityLogName, bool color) {
  std::string text;
  for (const std::string& line : capacityTable(totals).renderLines(color)) text += line;
  const bool incomplete = std::ranges::any_of(
      kCapacityCategories, [&](const CapacityCategory& category) { return (totals.*category.total).FailedSizes > 0; });
  if (incomplete) {
    text += fmt::format("* at least: some sizes could not be had and are left out; {} says which.\n", capacityLogName);
  }
  return text;
}

}  // namespace tv
