/*
 * Records for walking ECS from the top down: cluster ARNs, the services of a cluster, their
 * deployments, and the containers in each deployment's task definition. The lists are paged by
 * NextToken; the describe calls take names or ARNs and have no token.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::aws::ecs {

struct ListClustersRequest {
  std::optional<std::string> NextToken;
};

struct ListClustersResponse {
  std::vector<std::string> ClusterArns;
  std::optional<std::string> NextToken;
};

struct ListServicesRequest {
  std::string Cluster;
  std::optional<std::string> NextToken;
};

struct ListServicesResponse {
  std::vector<std::string> ServiceArns;
  std::optional<std::string> NextToken;
};

struct DescribeServicesRequest {
  std::string Cluster;
  // ECS accepts at most 10 services per call, so longer lists must be split.
  std::vector<std::string> Services;
};

struct Deployment {
  std::int32_t RunningCount = 0;
  std::optional<std::string> TaskDefinition;
};

struct Service {
  std::vector<Deployment> Deployments;
};

struct DescribeServicesResponse {
  std::vector<Service> Services;
};

struct DescribeTaskDefinitionRequest {
  std::string TaskDefinition;
};

struct ContainerDefinition {
  std::optional<std::string> Name;
};

struct TaskDefinition {
  std::vector<ContainerDefinition> ContainerDefinitions;
};

struct DescribeTaskDefinitionResponse {
  // The ecs:: is needed because the member has the same name as its type.
  std::optional<ecs::TaskDefinition> TaskDefinition;
};

}  // namespace tv::aws::ecs
