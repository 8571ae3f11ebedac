/*
 * Gives each ECS operation a typed method over one shared pipeline. A method encodes its request,
 * then passes it to invokeOperation with the service description and the decoder of the same
 * operation. Encoder and decoder must belong together, since the decoder fixes the response type
 * that the method returns.
 */
#include "aws/services/ecs_client.h"

#include "aws/services/ecs_codec.h"
#include "aws/services/service_call.h"

namespace tv::aws {

// The configuration is taken by value so that it can be moved on into the pipeline.
EcsApiClient::EcsApiClient(ClientConfig config) : pipeline_(ecs::serviceInfo(), std::move(config)) {}

Result<ecs::ListClustersResponse> EcsApiClient::ListClusters(const ecs::ListClustersRequest& request) {
  return invokeOperation(pipeline_, ecs::serviceInfo(), ecs::encodeListClusters(request), ecs::decodeListClusters);
}

Result<ecs::ListServicesResponse> EcsApiClient::ListServices(const ecs::ListServicesRequest& request) {
  return invokeOperation(pipeline_, ecs::serviceInfo(), ecs::encodeListServices(request), ecs::decodeListServices);
}

Result<ecs::DescribeServicesResponse> EcsApiClient::DescribeServices(const ecs::DescribeServicesRequest& request) {
  return invokeOperation(pipeline_, ecs::serviceInfo(), ecs::encodeDescribeServices(request),
                         ecs::decodeDescribeServices);
}

Result<ecs::DescribeTaskDefinitionResponse> EcsApiClient::DescribeTaskDefinition(
    const ecs::DescribeTaskDefinitionRequest& request) {
  return invokeOperation(pipeline_, ecs::serviceInfo(), ecs::encodeDescribeTaskDefinition(request),
                         ecs::decodeDescribeTaskDefinition);
}

}  // namespace tv::aws
