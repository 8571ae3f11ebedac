/*
 * Drives the counters of base_counter.h against a mock Cloud Control client and checks the result
 * and the diagnostics they leave. One parameterized suite replays paging scripts through the EBS
 * counter, a second runs the seven typed counters through construction and failure, and a last
 * test covers a counter without a permission function. The tests that count set the mock's
 * expectations first, open a DiagCapture, run Call() and then read GetResult(). A failure has to
 * show up in four places: a count of 0, the error, the permission text and one diagnostic line.
 */
#include "counter/base_counter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counter/diag_capture_for_tests.h"
#include "mocks.h"

namespace tv {
namespace {

using aws::cloudcontrol::ListResourcesRequest;
using aws::cloudcontrol::ListResourcesResponse;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;

// The message and the AWS code are separate arguments because the paging test checks text() and
// awsCode() separately. The message is repeated as a literal in the expected diagnostics, so the
// two have to change together.
Error accessDenied() {
  return Error("AccessDeniedException: not authorized to list", AwsErrorDetails{"AccessDeniedException", 400, "req-1"});
}

// The descriptions stay default-constructed, since the count depends on how many there are and not
// on what they hold. An unset token marks the last page; an empty string does not.
ListResourcesResponse page(int descriptions, std::optional<std::string> nextToken) {
  ListResourcesResponse response;
  response.ResourceDescriptions.resize(static_cast<size_t>(descriptions));
  response.NextToken = std::move(nextToken);
  return response;
}

// One request of a paging script: the token it must carry and the service's answer.
struct Exchange {
  // Unset for the first request, afterwards the NextToken of the reply before: a script whose
  // first page answers "t1" expects "t1" here in its second exchange.
  std::optional<std::string> sentToken;
  // An error has to be the last reply of a script, because the counter is expected to stop there
  // and a further request would match no open expectation.
  Result<ListResourcesResponse> reply;
};

// `count` is the number expected in the result, which is 0 for a failing case even when earlier
// pages held resources. `name` becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct PagingCase {
  std::string name;
  std::vector<Exchange> script;
  std::int64_t count;
  bool fails;
};

class BaseCounterPagingTest : public ::testing::TestWithParam<PagingCase> {};

TEST_P(BaseCounterPagingTest, FollowsTheScript) {
  auto client = std::make_shared<testing::MockCloudControlClient>();
  {
    // Makes the requests arrive in script order, each exactly once. Without it a counter that sent
    // the right tokens in the wrong order would pass.
    InSequence inOrder;
    for (const Exchange& exchange : GetParam().script) {
      // Both fields are matched, so a follow-up request that carried the token but lost the type
      // name would fail the test.
      EXPECT_CALL(*client, ListResources(AllOf(Field(&ListResourcesRequest::TypeName, "AWS::EC2::Volume"),
                                               Field(&ListResourcesRequest::NextToken, exchange.sentToken))))
          .WillOnce(Return(exchange.reply));
    }
  }
  auto counter = NewEbsCounter(client);
  // Opened before Call(), so that the line written while counting is captured.
  testing::DiagCapture diag;
  counter->Call();
  CounterResult result = counter->GetResult();

  EXPECT_EQ(result.Count, GetParam().count);
  EXPECT_EQ(result.CounterClass, "AWS::EC2::Volume");
  if (GetParam().fails) {
    // ASSERT and not EXPECT, because the next lines dereference the error.
    ASSERT_TRUE(result.Error);
    EXPECT_EQ(result.Error->text(), "AccessDeniedException: not authorized to list");
    EXPECT_EQ(result.Error->awsCode(), "AccessDeniedException");
    // The beginning is enough here; TypedCounterTest compares the permission texts in full.
    EXPECT_THAT(result.PermissionSuggestion, ::testing::StartsWith("\nTo scan EBS volumes"));
    EXPECT_THAT(diag.messages(),
                ElementsAre("Error counting AWS::EC2::Volume: AccessDeniedException: not authorized to list"));
  } else {
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.PermissionSuggestion, "");
    // A successful count has to stay silent, however many pages it took.
    EXPECT_THAT(diag.messages(), IsEmpty());
  }
}

// ThreePages adds 100 + 100 + 7 = 207. ThirdPageFails drops the 200 already counted and expects 0,
// so that a partial count is not taken for a total. EmptyTokenIsSentBack adds 2 + 0 + 3 = 5: an
// empty token is sent on like any other, and a page without resources does not end the listing
// either.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BaseCounterPagingTest,
    ::testing::Values(
        PagingCase{"NoResources", {{std::nullopt, page(0, std::nullopt)}}, 0, false},
        PagingCase{"ThreePages",
                   {{std::nullopt, page(100, "t1")}, {"t1", page(100, "t2")}, {"t2", page(7, std::nullopt)}},
                   207,
                   false},
        PagingCase{"ThirdPageFails",
                   {{std::nullopt, page(100, "t1")}, {"t1", page(100, "t2")}, {"t2", std::unexpected(accessDenied())}},
                   0,
                   true},
        PagingCase{"FirstPageFails", {{std::nullopt, std::unexpected(accessDenied())}}, 0, true},
        PagingCase{"EmptyTokenIsSentBack",
                   {{std::nullopt, page(2, "")}, {"", page(0, "t1")}, {"t1", page(3, std::nullopt)}},
                   5,
                   false}),
    [](const auto& testCase) { return testCase.param.name; });

// `make` returns the base type, so the factories with their seven different return types fit one
// table; a unique_ptr to a derived counter converts to it.
struct TypedCase {
  std::string name;
  std::function<std::unique_ptr<BaseCounter>(std::shared_ptr<CloudControlClient>)> make;
  std::string typeName;
  std::string permissionText;
};

class TypedCounterTest : public ::testing::TestWithParam<TypedCase> {};

// The type name has to be in the result before Call() runs, and the permission text must not be
// there until a count has failed.
TEST_P(TypedCounterTest, ConstructedStateNamesTheType) {
  auto counter = GetParam().make(std::make_shared<testing::MockCloudControlClient>());
  EXPECT_EQ(counter->TypeName, GetParam().typeName);
  CounterResult result = counter->GetResult();
  EXPECT_EQ(result.Count, 0);
  EXPECT_EQ(result.CounterClass, GetParam().typeName);
  EXPECT_FALSE(result.Error);
  EXPECT_EQ(result.PermissionSuggestion, "");
}

TEST_P(TypedCounterTest, FailureCarriesItsPermissionTextAndOneLine) {
  auto client = std::make_shared<testing::MockCloudControlClient>();
  // WillOnce also checks that a refused request is not repeated.
  EXPECT_CALL(*client, ListResources(Field(&ListResourcesRequest::TypeName, GetParam().typeName)))
      .WillOnce(Return(std::unexpected(accessDenied())));
  auto counter = GetParam().make(client);
  testing::DiagCapture diag;
  counter->Call();
  CounterResult result = counter->GetResult();
  EXPECT_EQ(result.Count, 0);
  EXPECT_EQ(result.PermissionSuggestion, GetParam().permissionText);
  EXPECT_THAT(diag.messages(),
              ElementsAre("Error counting " + GetParam().typeName + ": AccessDeniedException: not authorized to list"));
}

// The texts are compared whole, with the leading and the closing line break, so a changed
// permission list has to be changed here too.
INSTANTIATE_TEST_SUITE_P(
    AllSeven, TypedCounterTest,
    ::testing::Values(
        TypedCase{"Bucket", NewBucketCounter, "AWS::S3::Bucket",
                  "\nTo scan S3 buckets, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n- s3:ListAllMyBuckets\n"},
        TypedCase{"Ec2", NewEc2Counter, "AWS::EC2::Instance",
                  "\nTo scan EC2 instances, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n- ec2:DescribeInstances\n"},
        TypedCase{"DynamoDb", NewDynamoDbCounter, "AWS::DynamoDB::Table",
                  "\nTo scan DynamoDB tables, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n- dynamodb:ListTables\n- cloudwatch:PutMetricData\n"},
        TypedCase{"Ebs", NewEbsCounter, "AWS::EC2::Volume",
                  "\nTo scan EBS volumes, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n- ec2:DescribeVolumes\n- ec2:DescribeTags\n"
                  "- ec2:DescribeVolumeAttribute\n"},
        TypedCase{"Efs", NewEfsCounter, "AWS::EFS::FileSystem",
                  "\nTo scan EFS file systems, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n- elasticfilesystem:DescribeFileSystems\n"
                  "- elasticfilesystem:DescribeBackupPolicy\n"
                  "- elasticfilesystem:DescribeFileSystemPolicy\n- elasticfilesystem:DescribeLifecycleConfiguration\n"
                  "- elasticfilesystem:DescribeReplicationConfigurations\n"},
        TypedCase{"Lambda", NewLambdaCounter, "AWS::Lambda::Function",
                  "\nTo scan Lambda functions, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n- lambda:ListFunctions\n"},
        TypedCase{"Rds", NewRdsCounter, "AWS::RDS::DBInstance",
                  "\nTo scan RDS instances, the provided credentials must have the following permissions:\n"
                  "- cloudformation:ListResources\n- rds:DescribeDBInstances\n"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(BaseCounterTest, FailureWithoutPermissionFunctionHasEmptySuggestion) {
  auto client = std::make_shared<testing::MockCloudControlClient>();
  EXPECT_CALL(*client, ListResources).WillOnce(Return(std::unexpected(accessDenied())));
  // The nullptr becomes an empty std::function. Invoking that would throw std::bad_function_call,
  // so the counter has to test it before asking for the text.
  BaseCounter counter(client, "AWS::Custom::Thing", nullptr);
  testing::DiagCapture diag;
  counter.Call();
  // GetResult() is read twice on purpose of two checks: reading must not use the result up.
  EXPECT_TRUE(counter.GetResult().Error);
  EXPECT_EQ(counter.GetResult().PermissionSuggestion, "");
  EXPECT_THAT(diag.messages(),
              ElementsAre("Error counting AWS::Custom::Thing: AccessDeniedException: not authorized to list"));
}

}  // namespace
}  // namespace tv
