// The factory functions: each builds the real client of the AWS layer from its own copy of the
// configuration and puts a thin adapter in front of it that gives it the application's interface.

#include "clients/aws_clients.h"

#include "aws/services/cloudcontrol_client.h"
#include "aws/services/cloudtrail_client.h"
#include "aws/services/dynamodb_client.h"
#include "aws/services/efs_client.h"
#include "aws/services/rds_client.h"
#include "aws/services/cloudwatch_client.h"
#include "aws/services/ec2_client.h"
#include "aws/services/ecr_client.h"
#include "aws/services/ecrpublic_client.h"
#include "aws/services/ecs_client.h"
#include "aws/services/eks_client.h"
#include "aws/services/organizations_client.h"
#include "aws/services/s3_client.h"
#include "aws/services/sts_client.h"

namespace tv {

namespace {

// Every adapter below has this shape: it owns one client of the AWS layer, builds it from the
// configuration, and forwards each call with the request and the Result unchanged. Failures reach
// the caller as the AWS layer worded them; the adapters add no retry, no cache and no wrapping
// message. The classes are local to this file, so callers meet them only as the interface a
// factory function returns.
class StsAdapter final : public STSClient {
 public:
  // Neither a constructor nor its factory returns a Result, so there is no Error value to give
  // back at this point; errors are reported by the calls made afterwards.
  explicit StsAdapter(const ClientConfig& config) : client_(config) {}
  // The override ties this signature to the interface: if a request type changes there, this stops
  // compiling instead of turning into an unrelated method.
  Result<aws::sts::AssumeRoleResponse> AssumeRole(const aws::sts::AssumeRoleRequest& request) override {
    return client_.AssumeRole(request);
  }

 private:
  // Held by value, so the client lives as long as the adapter, which is until the last shared_ptr
  // to it is gone. The adapter adds no lock: whether threads may share it depends on this client
  // alone.
  aws::StsClient client_;
};

// Offers account lookups and the pieces for walking an organization's tree. ListRoots gives the
// starting points and the two ForParent calls answer for one parent at a time, so the descent is
// left to the caller.
class OrganizationsAdapter final : public OrganizationsClient {
 public:
  explicit OrganizationsAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::organizations::DescribeAccountResponse> DescribeAccount(
      const aws::organizations::DescribeAccountRequest& request) override {
    return client_.DescribeAccount(request);
  }
  Result<aws::organizations::ListAccountsResponse> ListAccounts(
      const aws::organizations::ListAccountsRequest& request) override {
    return client_.ListAccounts(request);
  }
  Result<aws::organizations::ListRootsResponse> ListRoots(const aws::organizations::ListRootsRequest& request) override {
    return client_.ListRoots(request);
  }
  // Gives the units directly under one parent, not those nested deeper. If Prod lies under the
  // root and Web under Prod, asking for the root yields Prod, and Web takes a second call with
  // Prod as the parent.
  Result<aws::organizations::ListOrganizationalUnitsForParentResponse> ListOrganizationalUnitsForParent(
      const aws::organizations::ListOrganizationalUnitsForParentRequest& request) override {
    return client_.ListOrganizationalUnitsForParent(request);
  }
  Result<aws::organizations::ListAccountsForParentResponse> ListAccountsForParent(
      const aws::organizations::ListAccountsForParentRequest& request) override {
    return client_.ListAccountsForParent(request);
  }

 private:
  aws::OrganizationsApiClient client_;
};

// One method serves many kinds of resource, because the request names the type to list, such as
// AWS::ECS::Cluster.
class CloudControlAdapter final : public CloudControlClient {
 public:
  explicit CloudControlAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::cloudcontrol::ListResourcesResponse> ListResources(
      const aws::cloudcontrol::ListResourcesRequest& request) override {
    return client_.ListResources(request);
  }

 private:
  aws::CloudControlApiClient client_;
};

// DescribeRegions sits beside the instance and volume calls because listing regions is part of the
// EC2 API; the other two answer for a single region.
class Ec2Adapter final : public EC2Client {
 public:
  explicit Ec2Adapter(const ClientConfig& config) : client_(config) {}
  Result<aws::ec2::DescribeInstancesResponse> DescribeInstances(
      const aws::ec2::DescribeInstancesRequest& request) override {
    return client_.DescribeInstances(request);
  }
  Result<aws::ec2::DescribeVolumesResponse> DescribeVolumes(const aws::ec2::DescribeVolumesRequest& request) override {
    return client_.DescribeVolumes(request);
  }
  Result<aws::ec2::DescribeRegionsResponse> DescribeRegions(const aws::ec2::DescribeRegionsRequest& request) override {
    return client_.DescribeRegions(request);
  }

 private:
  aws::Ec2ApiClient client_;
};

class EcrAdapter final : public ECRClient {
 public:
  explicit EcrAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::ecr::DescribeRepositoriesResponse> DescribeRepositories(
      const aws::ecr::DescribeRepositoriesRequest& request) override {
    return client_.DescribeRepositories(request);
  }
  Result<aws::ecr::ListImagesResponse> ListImages(const aws::ecr::ListImagesRequest& request) override {
    return client_.ListImages(request);
  }
  Result<aws::ecr::DescribeImagesResponse> DescribeImages(const aws::ecr::DescribeImagesRequest& request) override {
    return client_.DescribeImages(request);
  }
  // Each element is a Result of its own, so one can fail while others hold pages. There is no
  // error for the batch as a whole, and the caller has to check the elements one by one. The span
  // only refers to the requests, so their storage must stay alive until the call returns.
  std::vector<Result<aws::ecr::ImagePageResponse>> ImagePagesBatch(
      std::span<const aws::ecr::ImagePageRequest> requests) override {
    return client_.ImagePagesBatch(requests);
  }

 private:
  aws::EcrApiClient client_;
};

// The public registry is a separate service with types of its own: an aws::ecr request does not
// fit here, even where the method has the same name as in EcrAdapter.
class EcrPublicAdapter final : public ECRPublicClient {
 public:
  explicit EcrPublicAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::ecrpublic::DescribeImagesResponse> DescribeImages(
      const aws::ecrpublic::DescribeImagesRequest& request) override {
    return client_.DescribeImages(request);
  }
  // Takes the same request type as the single DescribeImages, unlike ImagePagesBatch in
  // EcrAdapter, so one request can go through either method.
  std::vector<Result<aws::ecrpublic::DescribeImagesResponse>> DescribeImagesBatch(
      std::span<const aws::ecrpublic::DescribeImagesRequest> requests) override {
    return client_.DescribeImagesBatch(requests);
  }
  Result<aws::ecrpublic::DescribeRepositoriesResponse> DescribeRepositories(
      const aws::ecrpublic::DescribeRepositoriesRequest& request) override {
    return client_.DescribeRepositories(request);
  }

 private:
  aws::EcrPublicApiClient client_;
};

// The list calls return ARNs and the describe calls give the details. The usual order is clusters,
// then the services of a cluster, then their descriptions, then the task definitions those name.
class EcsAdapter final : public ECSClient {
 public:
  explicit EcsAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::ecs::DescribeServicesResponse> DescribeServices(
      const aws::ecs::DescribeServicesRequest& request) override {
    return client_.DescribeServices(request);
  }
  Result<aws::ecs::DescribeTaskDefinitionResponse> DescribeTaskDefinition(
      const aws::ecs::DescribeTaskDefinitionRequest& request) override {
    return client_.DescribeTaskDefinition(request);
  }
  Result<aws::ecs::ListClustersResponse> ListClusters(const aws::ecs::ListClustersRequest& request) override {
    return client_.ListClusters(request);
  }
  Result<aws::ecs::ListServicesResponse> ListServices(const aws::ecs::ListServicesRequest& request) override {
    return client_.ListServices(request);
  }

 private:
  aws::EcsApiClient client_;
};

// Both this class and EcsAdapter have a ListClusters; the aws::eks and aws::ecs types keep the two
// kinds of cluster from being mixed up.
class EksAdapter final : public EKSClient {
 public:
  explicit EksAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::eks::ListClustersResponse> ListClusters(const aws::eks::ListClustersRequest& request) override {
    return client_.ListClusters(request);
  }

 private:
  aws::EksApiClient client_;
};

class CloudTrailAdapter final : public CloudTrailClient {
 public:
  explicit CloudTrailAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::cloudtrail::DescribeTrailsResponse> DescribeTrails(
      const aws::cloudtrail::DescribeTrailsRequest& request) override {
    return client_.DescribeTrails(request);
  }

 private:
  aws::CloudTrailApiClient client_;
};

// ListBuckets needs no bucket, while the other two calls ask about the one named in the request.
// The region is settled when the client is built, by the choice between the two NewS3Client
// overloads.
class S3Adapter final : public S3Client {
 public:
  explicit S3Adapter(const ClientConfig& config) : client_(config) {}
  Result<aws::s3::ListBucketsResponse> ListBuckets(const aws::s3::ListBucketsRequest& request) override {
    return client_.ListBuckets(request);
  }
  Result<aws::s3::GetBucketLocationResponse> GetBucketLocation(
      const aws::s3::GetBucketLocationRequest& request) override {
    return client_.GetBucketLocation(request);
  }
  Result<aws::s3::GetBucketNotificationConfigurationResponse> GetBucketNotificationConfiguration(
      const aws::s3::GetBucketNotificationConfigurationRequest& request) override {
    return client_.GetBucketNotificationConfiguration(request);
  }

 private:
  aws::S3ApiClient client_;
};

// ListMetrics tells which metrics exist and GetMetricData fetches values, so the answer of the
// first can supply the names for the second.
class CloudWatchAdapter final : public CloudWatchClient {
 public:
  explicit CloudWatchAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::cloudwatch::ListMetricsResponse> ListMetrics(const aws::cloudwatch::ListMetricsRequest& request) override {
    return client_.ListMetrics(request);
  }
  Result<aws::cloudwatch::GetMetricDataResponse> GetMetricData(const aws::cloudwatch::GetMetricDataRequest& request) override {
    return client_.GetMetricData(request);
  }

 private:
  aws::CloudWatchApiClient client_;
};

// Instances and clusters are separate lists: an Aurora cluster appears in one and its member
// instances in the other, so the two counts do not measure the same thing.
class RDSAdapter final : public RDSClient {
 public:
  explicit RDSAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::rds::DescribeDBInstancesResponse> DescribeDBInstances(const aws::rds::DescribeDBInstancesRequest& request) override {
    return client_.DescribeDBInstances(request);
  }
  Result<aws::rds::DescribeDBClustersResponse> DescribeDBClusters(const aws::rds::DescribeDBClustersRequest& request) override {
    return client_.DescribeDBClusters(request);
  }

 private:
  aws::RdsApiClient client_;
};

class EFSAdapter final : public EFSClient {
 public:
  explicit EFSAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::efs::DescribeFileSystemsResponse> DescribeFileSystems(const aws::efs::DescribeFileSystemsRequest& request) override {
    return client_.DescribeFileSystems(request);
  }

 private:
  aws::EfsApiClient client_;
};

// ListTables gives only names. Anything more about a table takes a DescribeTable request for that
// table, and the batch form accepts many of those in one call.
class DynamoDBAdapter final : public DynamoDBClient {
 public:
  explicit DynamoDBAdapter(const ClientConfig& config) : client_(config) {}
  Result<aws::dynamodb::ListTablesResponse> ListTables(const aws::dynamodb::ListTablesRequest& request) override {
    return client_.ListTables(request);
  }
  Result<aws::dynamodb::DescribeTableResponse> DescribeTable(const aws::dynamodb::DescribeTableRequest& request) override {
    return client_.DescribeTable(request);
  }
  std::vector<Result<aws::dynamodb::DescribeTableResponse>> DescribeTableBatch(
      std::span<const aws::dynamodb::DescribeTableRequest> requests) override {
    return client_.DescribeTableBatch(requests);
  }

 private:
  aws::DynamoDbApiClient client_;
};

}  // namespace

// The pointer is to the interface, but its control block remembers the concrete type, so releasing
// the last one destroys the adapter and its client. Each call builds a new adapter; none is
// reused.
std::shared_ptr<STSClient> NewSTSClient(const ClientConfig& config) { return std::make_shared<StsAdapter>(config); }

std::shared_ptr<OrganizationsClient> NewOrganizationsClient(const ClientConfig& config) {
  return std::make_shared<OrganizationsAdapter>(config);
}

std::shared_ptr<CloudControlClient> NewCloudControlClient(const ClientConfig& config) {
  return std::make_shared<CloudControlAdapter>(config);
}

std::shared_ptr<EC2Client> NewEC2Client(const ClientConfig& config) { return std::make_shared<Ec2Adapter>(config); }

std::shared_ptr<ECRClient> NewECRClient(const ClientConfig& config) { return std::make_shared<EcrAdapter>(config); }

std::shared_ptr<ECRPublicClient> NewECRPublicClient(const ClientConfig& config) {
  return std::make_shared<EcrPublicAdapter>(config);
}

std::shared_ptr<ECSClient> NewECSClient(const ClientConfig& config) { return std::make_shared<EcsAdapter>(config); }

std::shared_ptr<EKSClient> NewEKSClient(const ClientConfig& config) { return std::make_shared<EksAdapter>(config); }

std::shared_ptr<CloudTrailClient> NewCloudTrailClient(const ClientConfig& config) {
  return std::make_shared<CloudTrailAdapter>(config);
}

// Keeps whatever region the configuration carries; the overload below replaces it.
std::shared_ptr<S3Client> NewS3Client(const ClientConfig& config) { return std::make_shared<S3Adapter>(config); }

std::shared_ptr<S3Client> NewS3Client(const ClientConfig& config, const std::string& region) {
  // The caller's configuration is const, so the region is changed on a copy and all other settings
  // carry over. With "us-east-1" in config and "eu-west-1" as region, the new client gets
  // eu-west-1, while config still says us-east-1 and can serve for the next region.
  ClientConfig regional = config;
  // The region is taken as given: an empty one also replaces the configured region, with no
  // fallback to it.
  regional.region = region;
  return std::make_shared<S3Adapter>(regional);
}

// The region has to be named here, as there is no overload without it; passing config.region keeps
// the configured one.
std::shared_ptr<CloudWatchClient> NewCloudWatchClient(const ClientConfig& config, const std::string& region) {
  ClientConfig regional = config;
  regional.region = region;
  return std::make_shared<CloudWatchAdapter>(regional);
}

// This factory and the two after it take no region, so a caller who wants another one sets it in a
// configuration of its own first.
std::shared_ptr<RDSClient> NewRDSClient(const ClientConfig& config) { return std::make_shared<RDSAdapter>(config); }

std::shared_ptr<EFSClient> NewEFSClient(const ClientConfig& config) { return std::make_shared<EFSAdapter>(config); }

std::shared_ptr<DynamoDBClient> NewDynamoDBClient(const ClientConfig& config) {
  return std::make_shared<DynamoDBAdapter>(config);
}

}  // namespace tv
