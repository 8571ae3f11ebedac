#pragma once
// Region resolution: the command-line region alone, or every region EC2 reports as enabled for
// the calling account, in the service's order.

#include <memory>

#include "interfaces/ec2_client.h"
#include "interfaces/regions_manager.h"

namespace tv {

class RegionManager final : public RegionsManager {
 public:
  explicit RegionManager(std::shared_ptr<EC2Client> client) : ec2Client(std::move(client)) {}

  // `cfg` is not used: the request goes through the run's EC2 client.
  Result<std::vector<std::string>> GetRegions(const ClientConfig& cfg, const std::string& specifiedRegion,
                                              Logger& logger) override;

 private:
  std::shared_ptr<EC2Client> ec2Client;
};

std::shared_ptr<RegionsManager> NewRegionManager(std::shared_ptr<EC2Client> ec2Client);

}  // namespace tv
