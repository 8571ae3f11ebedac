/*
 * Lets unit tests script the answers of the client and component interfaces and check the calls
 * made to them. A test sets expectations on a mock and passes it where the interface is wanted; a
 * call without an action gets a default-constructed value if the return type has one. The batch
 * overrides are real code: they note what was asked together, then hand over to the interface's
 * own batch method, which comes back through the mocked single calls. Since methods are marked
 * override, a signature changed in an interface stops the build here.
 */
#pragma once
// GoogleMock substitutes of the client and component interfaces, shared by the unit tests.

#include <gmock/gmock.h>

#include "interfaces/cloudcontrol_client.h"
#include "interfaces/cloudtrail_client.h"
#include "interfaces/dynamodb_client.h"
#include "interfaces/efs_client.h"
#include "interfaces/rds_client.h"
#include "interfaces/cloudwatch_client.h"
#include "interfaces/credentials_manager.h"
#include "interfaces/ec2_client.h"
#include "interfaces/ecr_client.h"
#include "interfaces/ecrpublic_client.h"
#include "interfaces/ecs_client.h"
#include "interfaces/eks_client.h"
#include "interfaces/logger.h"
#include "interfaces/org_detector.h"
#include "interfaces/organizations_client.h"
#include "interfaces/regions_manager.h"
#include "interfaces/s3_client.h"
#include "interfaces/session_manager.h"
#include "interfaces/sts_client.h"

namespace tv::testing {

class MockSTSClient : public STSClient {
 public:
  MOCK_METHOD(Result<aws::sts::AssumeRoleResponse>, AssumeRole, (const aws::sts::AssumeRoleRequest&), (override));
};

// ListAccounts gives the organization as a flat list, while the ForParent calls give only the
// direct children of one root or unit. A test of nested units therefore needs an answer for each
// parent, best told apart by matching on the request.
class MockOrganizationsClient : public OrganizationsClient {
 public:
  MOCK_METHOD(Result<aws::organizations::DescribeAccountResponse>, DescribeAccount,
              (const aws::organizations::DescribeAccountRequest&), (override));
  MOCK_METHOD(Result<aws::organizations::ListAccountsResponse>, ListAccounts,
              (const aws::organizations::ListAccountsRequest&), (override));
  MOCK_METHOD(Result<aws::organizations::ListRootsResponse>, ListRoots,
              (const aws::organizations::ListRootsRequest&), (override));
  MOCK_METHOD(Result<aws::organizations::ListOrganizationalUnitsForParentResponse>, ListOrganizationalUnitsForParent,
              (const aws::organizations::ListOrganizationalUnitsForParentRequest&), (override));
  MOCK_METHOD(Result<aws::organizations::ListAccountsForParentResponse>, ListAccountsForParent,
              (const aws::organizations::ListAccountsForParentRequest&), (override));
};

class MockCloudControlClient : public CloudControlClient {
 public:
  MOCK_METHOD(Result<aws::cloudcontrol::ListResourcesResponse>, ListResources,
              (const aws::cloudcontrol::ListResourcesRequest&), (override));
};

class MockEC2Client : public EC2Client {
 public:
  MOCK_METHOD(Result<aws::ec2::DescribeInstancesResponse>, DescribeInstances, (const aws::ec2::DescribeInstancesRequest&),
              (override));
  MOCK_METHOD(Result<aws::ec2::DescribeVolumesResponse>, DescribeVolumes, (const aws::ec2::DescribeVolumesRequest&),
              (override));
  MOCK_METHOD(Result<aws::ec2::DescribeRegionsResponse>, DescribeRegions, (const aws::ec2::DescribeRegionsRequest&),
              (override));
};

// Single calls are scripted through the mocked methods, while batches are only recorded and passed
// on. Expectations on ListImages and DescribeImages therefore also count the calls that come from
// a batch.
class MockECRClient : public ECRClient {
 public:
  MOCK_METHOD(Result<aws::ecr::DescribeRepositoriesResponse>, DescribeRepositories,
              (const aws::ecr::DescribeRepositoriesRequest&), (override));
  MOCK_METHOD(Result<aws::ecr::ListImagesResponse>, ListImages, (const aws::ecr::ListImagesRequest&), (override));
  MOCK_METHOD(Result<aws::ecr::DescribeImagesResponse>, DescribeImages, (const aws::ecr::DescribeImagesRequest&),
              (override));
  // Asks ListImages or DescribeImages for each request in turn and records the batch, each
  // member as "ListImages <repository>" or "DescribeImages <repository>".
  std::vector<Result<aws::ecr::ImagePageResponse>> ImagePagesBatch(
      std::span<const aws::ecr::ImagePageRequest> requests) override {
    // One entry is added per call, even for an empty span, so the outer size is the number of
    // batches. The reference is used only before the base call, as growing the outer vector could
    // invalidate it.
    auto& batch = imagePagesBatches.emplace_back();
    for (const auto& request : requests) {
      // Anything that is not a ListImagesRequest is labelled DescribeImages, so a further
      // alternative in the variant would need its own label here. The visit below also requires
      // each alternative to have a RepositoryName.
      const bool lists = std::holds_alternative<aws::ecr::ListImagesRequest>(request);
      batch.push_back(std::string(lists ? "ListImages " : "DescribeImages ") +
                      std::visit([](const auto& page) { return page.RepositoryName; }, request));
    }
    return ECRClient::ImagePagesBatch(requests);
  }
  // A batch that lists "app" and then describes "web" is kept as {"ListImages app",
  // "DescribeImages web"}. Comparing the whole nested vector checks both the grouping and the
  // order.
  std::vector<std::vector<std::string>> imagePagesBatches;
};

class MockECRPublicClient : public ECRPublicClient {
 public:
  MOCK_METHOD(Result<aws::ecrpublic::DescribeImagesResponse>, DescribeImages, (const aws::ecrpublic::DescribeImagesRequest&),
              (override));
  // Asks DescribeImages for each request in turn and records the batch's repositories.
  std::vector<Result<aws::ecrpublic::DescribeImagesResponse>> DescribeImagesBatch(
      std::span<const aws::ecrpublic::DescribeImagesRequest> requests) override {
    // The names are stored before the base call runs, so the batch is on record even when its
    // requests fail.
    auto& batch = describeImagesBatches.emplace_back();
    for (const auto& request : requests) batch.push_back(request.RepositoryName);
    return ECRPublicClient::DescribeImagesBatch(requests);
  }
  // The inner vectors keep request order and duplicates: asking for "a", "b", "a" in one batch
  // gives {"a", "b", "a"}.
  std::vector<std::vector<std::string>> describeImagesBatches;
  MOCK_METHOD(Result<aws::ecrpublic::DescribeRepositoriesResponse>, DescribeRepositories,
              (const aws::ecrpublic::DescribeRepositoriesRequest&), (override));
};

// ECS listings return only ARNs, and the details come from the Describe calls. A test that goes
// from clusters to task definitions must keep the ARNs consistent across the four answers.
class MockECSClient : public ECSClient {
 public:
  MOCK_METHOD(Result<aws::ecs::DescribeServicesResponse>, DescribeServices, (const aws::ecs::DescribeServicesRequest&),
              (override));
  MOCK_METHOD(Result<aws::ecs::DescribeTaskDefinitionResponse>, DescribeTaskDefinition,
              (const aws::ecs::DescribeTaskDefinitionRequest&), (override));
  MOCK_METHOD(Result<aws::ecs::ListClustersResponse>, ListClusters, (const aws::ecs::ListClustersRequest&), (override));
  MOCK_METHOD(Result<aws::ecs::ListServicesResponse>, ListServices, (const aws::ecs::ListServicesRequest&), (override));
};

class MockEKSClient : public EKSClient {
 public:
  MOCK_METHOD(Result<aws::eks::ListClustersResponse>, ListClusters, (const aws::eks::ListClustersRequest&), (override));
};

class MockCloudTrailClient : public CloudTrailClient {
 public:
  MOCK_METHOD(Result<aws::cloudtrail::DescribeTrailsResponse>, DescribeTrails, (const aws::cloudtrail::DescribeTrailsRequest&),
              (override));
};

class MockS3Client : public S3Client {
 public:
  MOCK_METHOD(Result<aws::s3::ListBucketsResponse>, ListBuckets, (const aws::s3::ListBucketsRequest&), (override));
  MOCK_METHOD(Result<aws::s3::GetBucketLocationResponse>, GetBucketLocation, (const aws::s3::GetBucketLocationRequest&),
              (override));
  MOCK_METHOD(Result<aws::s3::GetBucketNotificationConfigurationResponse>, GetBucketNotificationConfiguration,
              (const aws::s3::GetBucketNotificationConfigurationRequest&), (override));
};

class MockCloudWatchClient : public CloudWatchClient {
 public:
  MOCK_METHOD(Result<aws::cloudwatch::ListMetricsResponse>, ListMetrics, (const aws::cloudwatch::ListMetricsRequest&), (override));
  MOCK_METHOD(Result<aws::cloudwatch::GetMetricDataResponse>, GetMetricData, (const aws::cloudwatch::GetMetricDataRequest&), (override));
};

// Instances and clusters are separate calls with separate expectations. In RDS the members of an
// Aurora cluster also appear among the instances, so a realistic test answers both.
class MockRDSClient : public RDSClient {
 public:
  MOCK_METHOD(Result<aws::rds::DescribeDBInstancesResponse>, DescribeDBInstances, (const aws::rds::DescribeDBInstancesRequest&), (override));
  MOCK_METHOD(Result<aws::rds::DescribeDBClustersResponse>, DescribeDBClusters, (const aws::rds::DescribeDBClustersRequest&), (override));
};

class MockEFSClient : public EFSClient {
 public:
  MOCK_METHOD(Result<aws::efs::DescribeFileSystemsResponse>, DescribeFileSystems, (const aws::efs::DescribeFileSystemsRequest&), (override));
};

// ListTables yields names only; what is known about a table comes from DescribeTable, called
// singly or through the batch below.
class MockDynamoDBClient : public DynamoDBClient {
 public:
  MOCK_METHOD(Result<aws::dynamodb::ListTablesResponse>, ListTables, (const aws::dynamodb::ListTablesRequest&), (override));
  MOCK_METHOD(Result<aws::dynamodb::DescribeTableResponse>, DescribeTable, (const aws::dynamodb::DescribeTableRequest&), (override));
  // Asks DescribeTable for each request in turn and records the batch's tables.
  std::vector<Result<aws::dynamodb::DescribeTableResponse>> DescribeTableBatch(
      std::span<const aws::dynamodb::DescribeTableRequest> requests) override {
    // Two batches of "a", "b" and then "c" leave {{"a", "b"}, {"c"}}, whereas expectations on
    // DescribeTable alone would see just three calls.
    auto& batch = describeTableBatches.emplace_back();
    for (const auto& request : requests) batch.push_back(request.TableName);
    return DynamoDBClient::DescribeTableBatch(requests);
  }
  std::vector<std::vector<std::string>> describeTableBatches;
};

class MockCredentialsManager : public CredentialsManager {
 public:
  // Both parameters are plain strings, so swapped arguments would still compile; matching on both
  // values catches that.
  MOCK_METHOD(Result<Credentials>, CredentialsFor, (const std::string&, const std::string&), (override));
};

class MockSessionManager : public SessionManager {
 public:
  // The credentials come back without a Result around them, so an action here has no error value
  // to return, unlike CredentialsFor above.
  MOCK_METHOD(Credentials, AssumeRole, (const std::string&, const std::string&, const std::string&), (override));
  MOCK_METHOD(Credentials, AssumeRoleIfNeeded, (const ClientConfig&, const Config&), (override));
  // The extra parentheses around the pair are needed: the macro would otherwise split the return
  // type at its comma.
  MOCK_METHOD((std::pair<ClientConfig, Credentials>), InitializeSessionAndCredentials, (const Config&, Logger&), (override));
};

class MockRegionsManager : public RegionsManager {
 public:
  // The logger is taken by reference, so a RecordingLogger can be passed and its records checked
  // afterwards.
  MOCK_METHOD(Result<std::vector<std::string>>, GetRegions, (const ClientConfig&, const std::string&, Logger&), (override));
};

class MockOrgDetector : public OrgDetector {
 public:
  MOCK_METHOD(Result<std::vector<OrgAccount>>, ListAccounts, (), (override));
  // With no return value, this call can be observed only through an expectation.
  MOCK_METHOD(void, SuggestPermissions, (const std::string&), (override));
};

// A run log that keeps its records in memory, in order.
class RecordingLogger : public Logger {
 public:
  // Closing keeps the records, so a test can still read them after the code under test has closed
  // its log.
  Status Close() override { return {}; }
  Status Log(const std::vector<std::string>& record) override {
    // The record is copied, so the caller may reuse its vector for the next one.
    records.push_back(record);
    return {};
  }
  // One inner vector per Log call, with its fields as given: no quoting or joining takes place.
  std::vector<std::vector<std::string>> records;
};

}  // namespace tv::testing
