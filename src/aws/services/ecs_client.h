/*
 * Declares a client whose four typed operations share one request pipeline, built from the
 * configuration in the constructor. Callers read one page per list call and pass its NextToken
 * into the next request themselves.
 */
#pragma once
// The ECS client. Safe for concurrent use.

#include "aws/client/request_pipeline.h"
#include "aws/client_config.h"
#include "aws/model/ecs.h"
#include "base/error.h"

namespace tv::aws {

class EcsApiClient {
 public:
  explicit EcsApiClient(ClientConfig config);

  Result<ecs::ListClustersResponse> ListClusters(const ecs::ListClustersRequest& request);
  Result<ecs::ListServicesResponse> ListServices(const ecs::ListServicesRequest& request);
  Result<ecs::DescribeServicesResponse> DescribeServices(const ecs::DescribeServicesRequest& request);
  Result<ecs::DescribeTaskDefinitionResponse> DescribeTaskDefinition(const ecs::DescribeTaskDefinitionRequest& request);

 private:
  RequestPipeline pipeline_;
};

}  // namespace tv::aws
