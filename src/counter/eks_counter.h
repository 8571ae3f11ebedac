#pragma once
// EksCounter: counts the EC2 instances that carry the Kubernetes cluster tag of an EKS cluster,
// cluster by cluster.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/counter.h"
#include "interfaces/ec2_client.h"
#include "interfaces/eks_client.h"

namespace tv {

class EksCounter : public Counter {
 public:
  EksCounter(std::shared_ptr<tv::EKSClient> eksClient, std::shared_ptr<tv::EC2Client> ec2Client);

  void Call() override;
  CounterResult GetResult() override;

  std::shared_ptr<tv::EKSClient> EKSClient;
  std::shared_ptr<tv::EC2Client> EC2Client;
  CounterResult Result;

 private:
  tv::Result<std::int64_t> eksCount();
  tv::Result<std::vector<std::string>> listClusters();
  tv::Result<std::int64_t> countInstancesForCluster(const std::string& clusterName);
  static std::string permissionSuggestion();
};

std::unique_ptr<EksCounter> NewEksCounter(std::shared_ptr<EKSClient> eksClient, std::shared_ptr<EC2Client> ec2Client);

}  // namespace tv
