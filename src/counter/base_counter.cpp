#include "counter/base_counter.h"

#include <utility>

#include "counter/outcome.h"
#include "counter/paging.h"

namespace tv {

BaseCounter::BaseCounter(std::shared_ptr<CloudControlClient> client, std::string typeName,
                         std::function<std::string()> permissionSuggestionFunc)
    : Client(std::move(client)),
      Result(counter::presetResult(typeName)),
      TypeName(std::move(typeName)),
      PermissionSuggestionFunc(std::move(permissionSuggestionFunc)) {}

void BaseCounter::Call() { Result = counter::finishCount(paginatedCount(), TypeName, PermissionSuggestionFunc); }

CounterResult BaseCounter::GetResult() { return Result; }

tv::Result<std::int64_t> BaseCounter::paginatedCount() {
  std::int64_t count = 0;
  aws::cloudcontrol::ListResourcesRequest request;
  request.TypeName = TypeName;
  TV_TRY(counter::forEachPage(
      std::move(request), {"Cloud Control", "ListResources", counter::EmptyToken::Continues},
      [this](const auto& page) { return Client->ListResources(page); },
      [&count](const aws::cloudcontrol::ListResourcesResponse& response) -> Status {
        count += static_cast<std::int64_t>(response.ResourceDescriptions.size());
        return {};
      }));
  return count;
}

namespace {

template <typename TypedCounter>
std::unique_ptr<TypedCounter> newTypedCounter(std::shared_ptr<CloudControlClient> client, const char* typeName,
                                              const char* permissionText) {
  return std::make_unique<TypedCounter>(std::move(client), typeName,
                                        [permissionText] { return std::string(permissionText); });
}

}  // namespace

std::unique_ptr<BucketCounter> NewBucketCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<BucketCounter>(
      std::move(client), "AWS::S3::Bucket",
      "\nTo scan S3 buckets, the provided credentials must have the following permissions:\n"
      "- s3:ListAllMyBuckets\n- s3:GetBucketLocation\n");
}

std::unique_ptr<Ec2Counter> NewEc2Counter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<Ec2Counter>(
      std::move(client), "AWS::EC2::Instance",
      "\nTo scan EC2 instances, the provided credentials must have the following permissions:\n"
      "- ec2:DescribeInstances\n");
}

std::unique_ptr<DynamoDbCounter> NewDynamoDbCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<DynamoDbCounter>(
      std::move(client), "AWS::DynamoDB::Table",
      "\nTo scan DynamoDB tables, the provided credentials must have the following permissions:\n"
      "- dynamodb:ListTables\n- dynamodb:ListGlobalTables\n");
}

std::unique_ptr<EbsCounter> NewEbsCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<EbsCounter>(
      std::move(client), "AWS::EC2::Volume",
      "\nTo scan EBS volumes, the provided credentials must have the following permissions:\n"
      "- ec2:DescribeVolumes\n");
}

std::unique_ptr<EfsCounter> NewEfsCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<EfsCounter>(
      std::move(client), "AWS::EFS::FileSystem",
      "\nTo scan EFS file systems, the provided credentials must have the following permissions:\n"
      "- elasticfilesystem:DescribeFileSystems\n");
}

std::unique_ptr<LambdaCounter> NewLambdaCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<LambdaCounter>(
      std::move(client), "AWS::Lambda::Function",
      "\nTo scan Lambda functions, the provided credentials must have the following permissions:\n"
      "- lambda:ListFunctions\n");
}

std::unique_ptr<RdsCounter> NewRdsCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<RdsCounter>(
      std::move(client), "AWS::RDS::DBInstance",
      "\nTo scan RDS instances, the provided credentials must have the following permissions:\n"
      "- rds:DescribeDBInstances\n");
}

}  // namespace tv
