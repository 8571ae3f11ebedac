/*
 * Declares the ECS reads as pure virtual calls. The list calls yield the ARNs that later requests
 * take, and a described service names the task definition to ask for next.
 */
#pragma once
#include "aws/model/ecs.h"
#include "base/error.h"

namespace tv {

class ECSClient {
 public:
  virtual ~ECSClient() = default;
  virtual Result<aws::ecs::DescribeServicesResponse> DescribeServices(const aws::ecs::DescribeServicesRequest& request) = 0;
  virtual Result<aws::ecs::DescribeTaskDefinitionResponse> DescribeTaskDefinition(
      const aws::ecs::DescribeTaskDefinitionRequest& request) = 0;
  virtual Result<aws::ecs::ListClustersResponse> ListClusters(const aws::ecs::ListClustersRequest& request) = 0;
  virtual Result<aws::ecs::ListServicesResponse> ListServices(const aws::ecs::ListServicesRequest& request) = 0;
};

}  // namespace tv
