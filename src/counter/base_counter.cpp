/*
 * Counts the resources of one type through Cloud Control and defines the factories for the typed
 * counters. Call runs paginatedCount, which walks the ListResources pages, and hands the outcome
 * to counter::finishCount together with the type name and the permission hint; what comes back is
 * stored in Result for GetResult to return. The factories differ in the type name and the listed
 * permissions and share newTypedCounter for the construction.
 */
#include "counter/base_counter.h"

#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "counter/outcome.h"
#include "counter/paging.h"

namespace tv {

// Members are initialised in the order the class declares them, not in the order of this list.
// Result reads the typeName parameter and TypeName moves from it, so Result has to be declared
// before TypeName.
BaseCounter::BaseCounter(std::shared_ptr<CloudControlClient> client, std::string typeName,
                         std::function<std::string()> permissionSuggestionFunc)
    : Client(std::move(client)),
      Result(counter::presetResult(typeName)),
      TypeName(std::move(typeName)),
      PermissionSuggestionFunc(std::move(permissionSuggestionFunc)) {}

void BaseCounter::Call() { Result = counter::finishCount(paginatedCount(), TypeName, PermissionSuggestionFunc); }

// Returns a copy. Before Call has run, this is the preset result from the constructor.
CounterResult BaseCounter::GetResult() { return Result; }

// Written as tv::Result because inside the class plain Result names the data member.
tv::Result<std::int64_t> BaseCounter::paginatedCount() {
  // Local to the call, so a second Call starts from zero again and replaces the stored result
  // instead of adding to it.
  std::int64_t count = 0;
  aws::cloudcontrol::ListResourcesRequest request;
  request.TypeName = TypeName;
  TV_TRY(counter::forEachPage(
      std::move(request), {"Cloud Control", "ListResources", counter::EmptyToken::Continues},
      [this](const auto& page) { return Client->ListResources(page); },
      [&count](const aws::cloudcontrol::ListResourcesResponse& response) -> Status {
        // Just the number of entries matters, not their contents: pages of 100, 0 and 20 entries
        // give 120.
        count += static_cast<std::int64_t>(response.ResourceDescriptions.size());
        return {};
      }));
  return count;
}

namespace {

// Cloud Control runs the type's list handler with the caller's credentials: a count needs
// cloudformation:ListResources and every action of the handler, as the type's registry schema
// publishes them under handlers.list.permissions.
std::string permissionText(std::string_view what, std::initializer_list<std::string_view> handlerActions) {
  // For "S3 buckets" with s3:ListAllMyBuckets the text is a newline, the heading line and two
  // bullets, the shared cloudformation:ListResources first.
  std::string text =
      fmt::format("\nTo scan {}, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n",
                  what);
  for (std::string_view action : handlerActions) fmt::format_to(std::back_inserter(text), "- {}\n", action);
  return text;
}

// The permission text is built once, when the counter is created. The lambda owns it and returns a
// fresh copy per call, so the counter does not depend on anything in the factory that made it.
template <typename TypedCounter>
std::unique_ptr<TypedCounter> newTypedCounter(std::shared_ptr<CloudControlClient> client, const char* typeName,
                                              std::string permissions) {
  return std::make_unique<TypedCounter>(std::move(client), typeName,
                                        [permissions = std::move(permissions)] { return permissions; });
}

}  // namespace

std::unique_ptr<BucketCounter> NewBucketCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<BucketCounter>(std::move(client), "AWS::S3::Bucket",
                                        permissionText("S3 buckets", {"s3:ListAllMyBuckets"}));
}

std::unique_ptr<Ec2Counter> NewEc2Counter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<Ec2Counter>(std::move(client), "AWS::EC2::Instance",
                                     permissionText("EC2 instances", {"ec2:DescribeInstances"}));
}

std::unique_ptr<DynamoDbCounter> NewDynamoDbCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<DynamoDbCounter>(
      std::move(client), "AWS::DynamoDB::Table",
      permissionText("DynamoDB tables", {"dynamodb:ListTables", "cloudwatch:PutMetricData"}));
}

// The type name sits under EC2, while the message speaks of EBS volumes.
std::unique_ptr<EbsCounter> NewEbsCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<EbsCounter>(
      std::move(client), "AWS::EC2::Volume",
      permissionText("EBS volumes", {"ec2:DescribeVolumes", "ec2:DescribeTags", "ec2:DescribeVolumeAttribute"}));
}

std::unique_ptr<EfsCounter> NewEfsCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<EfsCounter>(
      std::move(client), "AWS::EFS::FileSystem",
      permissionText("EFS file systems",
                     {"elasticfilesystem:DescribeFileSystems", "elasticfilesystem:DescribeBackupPolicy",
                      "elasticfilesystem:DescribeFileSystemPolicy", "elasticfilesystem:DescribeLifecycleConfiguration",
                      "elasticfilesystem:DescribeReplicationConfigurations"}));
}

std::unique_ptr<LambdaCounter> NewLambdaCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<LambdaCounter>(std::move(client), "AWS::Lambda::Function",
                                        permissionText("Lambda functions", {"lambda:ListFunctions"}));
}

// Counts DB instances; clusters have a resource type of their own and are not included.
std::unique_ptr<RdsCounter> NewRdsCounter(std::shared_ptr<CloudControlClient> client) {
  return newTypedCounter<RdsCounter>(std::move(client), "AWS::RDS::DBInstance",
                                     permissionText("RDS instances", {"rds:DescribeDBInstances"}));
}

}  // namespace tv
