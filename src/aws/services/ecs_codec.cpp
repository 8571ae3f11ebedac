/*
 * Builds the JSON requests for ECS and decodes the answers. The decoders nest:
 * decodeDescribeServices applies decodeService to each service, which applies decodeDeployment to
 * each deployment, and task definitions do the same for their containers. An error at an inner
 * level ends the whole decode, so no partial response comes back.
 */
#include "aws/services/ecs_codec.h"

#include "aws/protocol/json_protocol.h"
#include "aws/protocol/json_reader.h"

namespace tv::aws::ecs {

namespace {

constexpr std::string_view kTargetPrefix = "AmazonEC2ContainerServiceV20141113";

Result<Deployment> decodeDeployment(const json::Json& object) {
  Deployment deployment;
  // Read into a local first because RunningCount is a plain number with no unset state. A missing
  // count becomes 0, while a count of the wrong type, such as "2" or 1.5, is still an error.
  TV_TRY_ASSIGN(auto running, json::optionalInt32(object, "runningCount"));
  deployment.RunningCount = running.value_or(0);
  TV_TRY_ASSIGN(deployment.TaskDefinition, json::optionalString(object, "taskDefinition"));
  return deployment;
}

Result<Service> decodeService(const json::Json& object) {
  Service service;
  // Only the deployments are kept; running counts come from them, not from the service's own
  // runningCount.
  TV_TRY_ASSIGN(service.Deployments, json::objectList(object, "deployments", decodeDeployment));
  return service;
}

Result<ContainerDefinition> decodeContainerDefinition(const json::Json& object) {
  ContainerDefinition definition;
  TV_TRY_ASSIGN(definition.Name, json::optionalString(object, "name"));
  return definition;
}

}  // namespace

const ServiceInfo& serviceInfo() {
  // Built on the first call and shared by every later one, so callers may hold the reference.
  static const ServiceInfo info{"ECS", "ecs", "ecs", Protocol::AwsJson1_1};
  return info;
}

OperationRequest encodeListClusters(const ListClustersRequest& request) {
  JsonInput input = emptyJsonInput();
  // The first page has no token and sends an empty object; later pages repeat the call with the
  // token from the previous answer.
  if (request.NextToken) input["nextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListClusters", input);
}

Result<ListClustersResponse> decodeListClusters(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListClustersResponse out;
  TV_TRY_ASSIGN(out.ClusterArns, json::stringList(body, "clusterArns"));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "nextToken"));
  return out;
}

OperationRequest encodeListServices(const ListServicesRequest& request) {
  JsonInput input = emptyJsonInput();
  // Set without a check, so the member is sent even when the cluster string is empty.
  input["cluster"] = request.Cluster;
  if (request.NextToken) input["nextToken"] = *request.NextToken;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "ListServices", input);
}

Result<ListServicesResponse> decodeListServices(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  ListServicesResponse out;
  TV_TRY_ASSIGN(out.ServiceArns, json::stringList(body, "serviceArns"));
  TV_TRY_ASSIGN(out.NextToken, json::optionalString(body, "nextToken"));
  return out;
}

OperationRequest encodeDescribeServices(const DescribeServicesRequest& request) {
  JsonInput input = emptyJsonInput();
  input["cluster"] = request.Cluster;
  input["services"] = request.Services;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "DescribeServices", input);
}

Result<DescribeServicesResponse> decodeDescribeServices(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeServicesResponse out;
  TV_TRY_ASSIGN(out.Services, json::objectList(body, "services", decodeService));
  // Members this decoder does not read, such as "failures", are ignored without an error.
  return out;
}

OperationRequest encodeDescribeTaskDefinition(const DescribeTaskDefinitionRequest& request) {
  JsonInput input = emptyJsonInput();
  input["taskDefinition"] = request.TaskDefinition;
  return makeJsonRequest(Protocol::AwsJson1_1, kTargetPrefix, "DescribeTaskDefinition", input);
}

Result<DescribeTaskDefinitionResponse> decodeDescribeTaskDefinition(const HttpResponse& response) {
  TV_TRY_ASSIGN(auto body, json::parseObject(response.body));
  DescribeTaskDefinitionResponse out;
  // The pointer is null when the member is missing or null, which counts as a successful answer
  // without a task definition. Any other value that is not an object is an error.
  TV_TRY_ASSIGN(const json::Json* definition, json::optionalObject(body, "taskDefinition"));
  if (definition) {
    TaskDefinition decoded;
    TV_TRY_ASSIGN(decoded.ContainerDefinitions,
                  json::objectList(*definition, "containerDefinitions", decodeContainerDefinition));
    // Assigned only after the containers have decoded, so a set TaskDefinition always has its full
    // container list.
    out.TaskDefinition = std::move(decoded);
  }
  return out;
}

}  // namespace tv::aws::ecs
