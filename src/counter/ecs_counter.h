#pragma once
// EcsCounter: counts the containers of running ECS tasks. For each deployment of each service of
// each cluster it multiplies the running task count by the number of container definitions in
// the deployment's task definition, and adds up the products.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/counter.h"
#include "interfaces/ecs_client.h"

namespace tv {

class EcsCounter : public Counter {
 public:
  explicit EcsCounter(std::shared_ptr<tv::ECSClient> client);

  void Call() override;
  CounterResult GetResult() override;

  std::shared_ptr<tv::ECSClient> ECSClient;
  CounterResult Result;

 private:
  tv::Result<std::int64_t> ecsCount();
  tv::Result<std::vector<std::string>> listClusters();
  tv::Result<std::vector<aws::ecs::Service>> listServices(const std::string& clusterName);
  tv::Result<std::int64_t> countDeployment(const aws::ecs::Deployment& deployment);
  static std::string permissionSuggestion();
};

std::unique_ptr<EcsCounter> NewEcsCounter(std::shared_ptr<ECSClient> client);

}  // namespace tv
