#pragma once
// EbsGauge: the provisioned bytes of every EBS volume in the account and region, attached or not
// (root volumes included, as the count includes them): the Size in GiB of DescribeVolumes.

#include <memory>

#include "interfaces/capacity_gauge.h"
#include "interfaces/ec2_client.h"

namespace tv {

class EbsGauge : public CapacityGauge {
 public:
  explicit EbsGauge(std::shared_ptr<EC2Client> client);

  void Call() override;
  CapacityResult GetResult() override;

 private:
  std::shared_ptr<EC2Client> client_;
  CapacityResult result_;
};

std::unique_ptr<EbsGauge> NewEbsGauge(std::shared_ptr<EC2Client> client);

}  // namespace tv
