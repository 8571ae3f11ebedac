/*
 * Counts the EC2 instances that belong to EKS clusters. eksCount lists all cluster names through
 * the EKS client, then asks the EC2 client, one cluster after another, for the instances tagged
 * with that name, and adds up the numbers. The first failure ends the count with its error, and
 * Call turns the outcome into Result for GetResult to copy out.
 */
#include "counter/eks_counter.h"

#include <utility>

#include "counter/outcome.h"
#include "counter/paging.h"

namespace tv {
namespace {

constexpr const char* kEksCounterClass = "AWS::EKS::Cluster";
// Kubernetes tags every EC2 instance of a cluster with this prefix followed by the cluster name.
constexpr const char* kClusterTagPrefix = "kubernetes.io/cluster/";

}  // namespace

EksCounter::EksCounter(std::shared_ptr<tv::EKSClient> eksClient, std::shared_ptr<tv::EC2Client> ec2Client)
    : EKSClient(std::move(eksClient)), EC2Client(std::move(ec2Client)), Result(counter::presetResult(kEksCounterClass)) {}

void EksCounter::Call() { Result = counter::finishCount(eksCount(), kEksCounterClass, permissionSuggestion); }

CounterResult EksCounter::GetResult() { return Result; }

tv::Result<std::int64_t> EksCounter::eksCount() {
  auto clusters = counter::wrapFailure(listClusters(), "failed to list EKS clusters");
  if (!clusters) return std::unexpected(std::move(clusters).error());
  std::int64_t total = 0;
  for (const std::string& cluster : *clusters) {
    // Each cluster is counted by itself, so an instance tagged for two clusters adds one to each.
    TV_TRY_ASSIGN(std::int64_t instances, countInstancesForCluster(cluster));
    total += instances;
  }
  return total;
}

tv::Result<std::vector<std::string>> EksCounter::listClusters() {
  std::vector<std::string> names;
  TV_TRY(counter::forEachPage(
      aws::eks::ListClustersRequest{}, {"EKS", "ListClusters", counter::EmptyToken::Ends},
      [this](const auto& page) { return EKSClient->ListClusters(page); },
      [&names](aws::eks::ListClustersResponse& response) -> Status {
        for (std::string& name : response.Clusters) names.push_back(std::move(name));
        return {};
      }));
  return names;
}

tv::Result<std::int64_t> EksCounter::countInstancesForCluster(const std::string& clusterName) {
  aws::ec2::DescribeInstancesRequest request;
  // Filters on the tag's key alone, whatever its value: for a cluster named prod the key is
  // kubernetes.io/cluster/prod. Instance state is not filtered, so stopped instances count too.
  request.Filters = {{.Name = "tag-key", .Values = {kClusterTagPrefix + clusterName}}};
  std::int64_t count = 0;
  Status listed = counter::forEachPage(
      std::move(request), {"EC2", "DescribeInstances", counter::EmptyToken::Ends},
      [this](const auto& page) { return EC2Client->DescribeInstances(page); },
      [&count](const aws::ec2::DescribeInstancesResponse& response) -> Status {
        // EC2 groups instances by reservation, so the groups' sizes are added: reservations of 3
        // and 1 instances give 4.
        for (const auto& reservation : response.Reservations)
          count += static_cast<std::int64_t>(reservation.Instances.size());
        return {};
      });
  // Wrapped around the paging as a whole, so a failure on any page names the cluster.
  TV_TRY(counter::wrapFailure(std::move(listed), "failed to describe instances for cluster {}", clusterName));
  return count;
}

std::string EksCounter::permissionSuggestion() {
  // Names the two requests this counter sends; a new kind of request needs its permission added
  // here.
  return "\nTo scan EKS clusters, the provided credentials must have the following permissions:\n"
         "- eks:ListClusters\n- ec2:DescribeInstances\n";
}

std::unique_ptr<EksCounter> NewEksCounter(std::shared_ptr<EKSClient> eksClient, std::shared_ptr<EC2Client> ec2Client) {
  return std::make_unique<EksCounter>(std::move(eksClient), std::move(ec2Client));
}

}  // namespace tv
