/*
 * Counts containers by walking from clusters to services to deployments to task definitions.
 * ecsCount first lists all clusters, then for each one gathers all its services before it looks up
 * the task definition of each deployment. Requests go out one after another, and the first that
 * fails ends the count with its error. Call turns that outcome into Result, which GetResult copies
 * out.
 */
#include "counter/ecs_counter.h"

#include <utility>

#include "counter/outcome.h"
#include "counter/paging.h"

namespace tv {
namespace {

constexpr const char* kEcsCounterClass = "AWS::ECS::Cluster";

}  // namespace

EcsCounter::EcsCounter(std::shared_ptr<tv::ECSClient> client)
    : ECSClient(std::move(client)), Result(counter::presetResult(kEcsCounterClass)) {}

void EcsCounter::Call() { Result = counter::finishCount(ecsCount(), kEcsCounterClass, permissionSuggestion); }

CounterResult EcsCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EcsCounter::ecsCount() {
  auto clusters = counter::wrapFailure(listClusters(), "failed to list ECS clusters");
  if (!clusters) return std::unexpected(std::move(clusters).error());
  std::int64_t count = 0;
  for (const std::string& cluster : *clusters) {
    // Errors from listServices pass through without added text, unlike those of the cluster
    // listing and the task definitions. Either way the sum so far is dropped.
    TV_TRY_ASSIGN(std::vector<aws::ecs::Service> services, listServices(cluster));
    for (const aws::ecs::Service& service : services) {
      for (const aws::ecs::Deployment& deployment : service.Deployments) {
        // Looked up anew for each deployment, even when two share a task definition or none of its
        // tasks run.
        TV_TRY_ASSIGN(std::int64_t containers, countDeployment(deployment));
        count += containers;
      }
    }
  }
  return count;
}

tv::Result<std::vector<std::string>> EcsCounter::listClusters() {
  std::vector<std::string> arns;
  // With EmptyToken::Ends an empty token ends the paging just as a missing one does.
  TV_TRY(counter::forEachPage(
      aws::ecs::ListClustersRequest{}, {"ECS", "ListClusters", counter::EmptyToken::Ends},
      [this](const auto& page) { return ECSClient->ListClusters(page); },
      [&arns](aws::ecs::ListClustersResponse& response) -> Status {
        for (std::string& arn : response.ClusterArns) arns.push_back(std::move(arn));
        return {};
      }));
  return arns;
}

// A page without service ARNs is not described: ECS refuses a DescribeServices request whose
// Services list is empty, and such a page has no services to add.
tv::Result<std::vector<aws::ecs::Service>> EcsCounter::listServices(const std::string& clusterName) {
  // No page size is set, so a page holds at most the ECS default of ten ARNs, which is also the
  // most that one DescribeServices request takes.
  aws::ecs::ListServicesRequest request;
  request.Cluster = clusterName;
  std::vector<aws::ecs::Service> services;
  TV_TRY(counter::forEachPage(
      std::move(request), {"ECS", "ListServices", counter::EmptyToken::Ends},
      [this](const auto& page) { return ECSClient->ListServices(page); },
      [this, &clusterName, &services](aws::ecs::ListServicesResponse& response) -> Status {
        if (response.ServiceArns.empty()) return {};
        // Runs inside the page callback, so a page is described before the next is requested. The
        // ARNs are moved out, but the response keeps its token.
        TV_TRY_ASSIGN(
            aws::ecs::DescribeServicesResponse described,
            ECSClient->DescribeServices({.Cluster = clusterName, .Services = std::move(response.ServiceArns)}));
        for (aws::ecs::Service& service : described.Services) services.push_back(std::move(service));
        return {};
      }));
  return services;
}

// The containers of one deployment: running tasks times the container definitions of its task
// definition. A deployment or response that names no task definition has none to count.
tv::Result<std::int64_t> EcsCounter::countDeployment(const aws::ecs::Deployment& deployment) {
  if (!deployment.TaskDefinition) return 0;
  const std::string& taskDefinition = *deployment.TaskDefinition;
  TV_TRY_ASSIGN(aws::ecs::DescribeTaskDefinitionResponse described,
                counter::wrapFailure(ECSClient->DescribeTaskDefinition({.TaskDefinition = taskDefinition}),
                                     "failed to describe task definition for {}", taskDefinition));
  if (!described.TaskDefinition) return 0;
  auto containers = static_cast<std::int64_t>(described.TaskDefinition->ContainerDefinitions.size());
  // The product is 64 bits wide, as a large running count times a few containers can exceed 32
  // bits. Three running tasks with two container definitions give 6.
  return static_cast<std::int64_t>(deployment.RunningCount) * containers;
}

std::string EcsCounter::permissionSuggestion() {
  return "\nTo scan ECS containers, the provided credentials must have the following permissions:\n"
         "- ecs:ListClusters\n- ecs:ListServices\n- ecs:DescribeServices\n- ecs:DescribeTaskDefinition\n";
}

std::unique_ptr<EcsCounter> NewEcsCounter(std::shared_ptr<ECSClient> client) {
  return std::make_unique<EcsCounter>(std::move(client));
}

}  // namespace tv
