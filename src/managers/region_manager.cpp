/*
 * Gives the regions to work on, from the caller's argument or from a single EC2 request.
 */
#include "managers/region_manager.h"

#include <utility>

namespace tv {

Result<std::vector<std::string>> RegionManager::GetRegions(const ClientConfig& /*cfg*/,
                                                           const std::string& specifiedRegion, Logger& logger) {
  // The name is not checked: "not-a-region" comes back as a list of one.
  if (!specifiedRegion.empty()) return std::vector<std::string>{specifiedRegion};

  auto response = ec2Client->DescribeRegions(aws::ec2::DescribeRegionsRequest{});
  if (!response) {
    (void)logger.Logf("Failed to describe regions: {}", response.error());
    // Moved only after the log line above has read it.
    return std::unexpected(std::move(response).error());
  }
  std::vector<std::string> regions;
  regions.reserve(response->Regions.size());
  // A region without a name becomes an empty string, so the list keeps the answer's length.
  for (const auto& region : response->Regions) regions.push_back(region.RegionName.value_or(""));
  return regions;
}

std::shared_ptr<RegionsManager> NewRegionManager(std::shared_ptr<EC2Client> ec2Client) {
  return std::make_shared<RegionManager>(std::move(ec2Client));
}

}  // namespace tv
