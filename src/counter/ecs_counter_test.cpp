/*
 * Tests the ECS container count against a mocked client, without any network. Builder functions
 * make the responses, the fixture's expect helpers script which requests must come, and run()
 * performs one count while capturing what is logged. The tests cover an empty account, paging and
 * request order, a product beyond 32 bits, and a failure at each of the four kinds of request.
 * Expectations must be set before run(), since the mock is strict.
 */
#include "counter/ecs_counter.h"

#include <cstdint>
#include <functional>
#include <limits>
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

using namespace aws::ecs;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::StrictMock;

constexpr const char* kEcsPermissionText =
    "\nTo scan ECS containers, the provided credentials must have the following permissions:\n"
    "- ecs:ListClusters\n- ecs:ListServices\n- ecs:DescribeServices\n- ecs:DescribeTaskDefinition\n";

// Carries a service error code, so that the tests can check that the code outlives any text put in
// front of the message.
Error denied() { return Error("AccessDeniedException: no", AwsErrorDetails{"AccessDeniedException", 400, "r"}); }

// A `next` of nullopt means the response has no token, while "" is a token that is present but
// empty; the tests use both as the last page.
ListClustersResponse ecsClusters(std::vector<std::string> arns, std::optional<std::string> next) {
  ListClustersResponse response;
  response.ClusterArns = std::move(arns);
  response.NextToken = std::move(next);
  return response;
}

ListServicesResponse services(std::vector<std::string> arns, std::optional<std::string> next) {
  ListServicesResponse response;
  response.ServiceArns = std::move(arns);
  response.NextToken = std::move(next);
  return response;
}

// One described service per entry, each with deployments of (running count, task definition).
DescribeServicesResponse described(
    std::vector<std::vector<std::pair<std::int32_t, std::string>>> deploymentsPerService) {
  DescribeServicesResponse response;
  for (const auto& deployments : deploymentsPerService) {
    Service& service = response.Services.emplace_back();
    for (const auto& [running, taskDefinition] : deployments) {
      Deployment& deployment = service.Deployments.emplace_back();
      deployment.RunningCount = running;
      deployment.TaskDefinition = taskDefinition;
    }
  }
  return response;
}

DescribeTaskDefinitionResponse containers(int count) {
  DescribeTaskDefinitionResponse response;
  // The definitions stay default-built, since the counter uses nothing but their number.
  response.TaskDefinition.emplace().ContainerDefinitions.resize(static_cast<size_t>(count));
  return response;
}

// Shared by the plain and the parameterized tests. The expect helpers are public because the
// failure scripts are free functions and lambdas outside the class. With StrictMock, a request
// that no helper announced fails the test.
class EcsCounterTest : public ::testing::Test {
 public:
  // Returns the expectation itself so that the caller can chain WillOnce. Matching on the token
  // tells the pages apart: nullopt is the first request, and later ones must carry the token of
  // the page before.
  auto& expectClusters(std::optional<std::string> token) {
    return EXPECT_CALL(*client_, ListClusters(Field(&ListClustersRequest::NextToken, token)));
  }
  auto& expectServices(const std::string& cluster, std::optional<std::string> token) {
    return EXPECT_CALL(*client_, ListServices(AllOf(Field(&ListServicesRequest::Cluster, cluster),
                                                    Field(&ListServicesRequest::NextToken, token))));
  }
  auto& expectDescribe(const std::string& cluster, std::vector<std::string> arns) {
    return EXPECT_CALL(*client_, DescribeServices(AllOf(Field(&DescribeServicesRequest::Cluster, cluster),
                                                        Field(&DescribeServicesRequest::Services, arns))));
  }
  auto& expectTaskDefinition(const std::string& taskDefinition) {
    return EXPECT_CALL(*client_,
                       DescribeTaskDefinition(Field(&DescribeTaskDefinitionRequest::TaskDefinition, taskDefinition)));
  }

 protected:
  // The class name is checked before Call, as it must be preset. The capture starts just before
  // Call and ends right after it, so diagMessages_ holds what this count logged, and tests read it
  // once run() has returned.
  CounterResult run() {
    auto counter = NewEcsCounter(client_);
    EXPECT_EQ(counter->GetResult().CounterClass, "AWS::ECS::Cluster");
    testing::DiagCapture diag;
    counter->Call();
    diagMessages_ = diag.messages();
    return counter->GetResult();
  }

  std::shared_ptr<StrictMock<testing::MockECSClient>> client_ = std::make_shared<StrictMock<testing::MockECSClient>>();
  std::vector<std::string> diagMessages_;
};

// The strict mock makes any request after the first one a failure.
TEST_F(EcsCounterTest, NoClustersIsOneRequest) {
  expectClusters(std::nullopt).WillOnce(Return(ecsClusters({}, std::nullopt)));
  CounterResult result = run();
  EXPECT_EQ(result.Count, 0);
  EXPECT_FALSE(result.Error);
  EXPECT_THAT(diagMessages_, IsEmpty());
}

// Clusters and services page to an empty token, which ends the paging; a service page without
// ARNs is not described; every deployment is described, even a repeated or idle one.
TEST_F(EcsCounterTest, CountsEveryDeploymentInRequestOrder) {
  // Every expectation set while this object lives must be met in the order written, which pins the
  // order of the requests as well as the total.
  InSequence inOrder;
  // Both cluster pages come before the first service request, because the clusters are listed in
  // full first.
  expectClusters(std::nullopt).WillOnce(Return(ecsClusters({"arn:c1"}, "ct")));
  expectClusters("ct").WillOnce(Return(ecsClusters({"arn:c2"}, "")));
  expectServices("arn:c1", std::nullopt).WillOnce(Return(services({"arn:s1", "arn:s2"}, "st")));
  expectDescribe("arn:c1", {"arn:s1", "arn:s2"})
      .WillOnce(Return(described({{{3, "td-a:1"}, {1, "td-a:1"}}, {{0, "td-b:4"}}})));
  // The second service page is asked for after the services of the first have been described.
  expectServices("arn:c1", "st").WillOnce(Return(services({"arn:s3"}, std::nullopt)));
  expectDescribe("arn:c1", {"arn:s3"}).WillOnce(Return(described({{{2, "td-c:1"}}})));
  // Task definitions follow once all service pages of the cluster are read. td-a:1 is expected
  // twice because two deployments name it and no answer is reused.
  expectTaskDefinition("td-a:1").WillOnce(Return(containers(2)));
  expectTaskDefinition("td-a:1").WillOnce(Return(containers(2)));
  expectTaskDefinition("td-b:4").WillOnce(Return(containers(5)));
  expectTaskDefinition("td-c:1").WillOnce(Return(containers(3)));
  // No DescribeServices is expected for arn:c2, so describing this empty page would fail the test.
  expectServices("arn:c2", std::nullopt).WillOnce(Return(services({}, "")));
  CounterResult result = run();
  // One term per deployment, running tasks times containers: 6 + 2 + 0 + 6 = 14.
  EXPECT_EQ(result.Count, 3 * 2 + 1 * 2 + 0 * 5 + 2 * 3);
  EXPECT_FALSE(result.Error);
  EXPECT_EQ(result.PermissionSuggestion, "");
  EXPECT_THAT(diagMessages_, IsEmpty());
}

TEST_F(EcsCounterTest, ProductIsTakenInSixtyFourBits) {
  constexpr std::int32_t kMaxRunning = std::numeric_limits<std::int32_t>::max();
  expectClusters(std::nullopt).WillOnce(Return(ecsClusters({"arn:c1"}, std::nullopt)));
  expectServices("arn:c1", std::nullopt).WillOnce(Return(services({"arn:s1"}, std::nullopt)));
  expectDescribe("arn:c1", {"arn:s1"}).WillOnce(Return(described({{{kMaxRunning, "td"}}})));
  expectTaskDefinition("td").WillOnce(Return(containers(4)));
  // 2147483647 * 4 is 8589934588, which a 32-bit product could not hold.
  EXPECT_EQ(run().Count, std::int64_t{kMaxRunning} * 4);
}

// One way for the count to fail. `name` becomes the test's suffix, so it must be unique and made
// of letters and digits; `script` sets the expectations, the last of which returns the error;
// `error` is the full text expected in the result.
struct EcsFailureCase {
  std::string name;
  std::function<void(EcsCounterTest&)> script;
  std::string error;
};

class EcsCounterFailureTest : public EcsCounterTest, public ::testing::WithParamInterface<EcsFailureCase> {};

// Runs once per EcsFailureCase. Whichever request fails, the count must be zero, the error must
// keep its AWS code, the permission text must be given and exactly one line must be logged.
TEST_P(EcsCounterFailureTest, FirstFailureEndsTheCountWithZero) {
  {
    // The inner scope ends the sequence once the script has set its expectations; they keep their
    // order during run().
    InSequence inOrder;
    GetParam().script(*this);
  }
  CounterResult result = run();
  EXPECT_EQ(result.Count, 0);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->text(), GetParam().error);
  EXPECT_EQ(result.Error->awsCode(), "AccessDeniedException");
  EXPECT_EQ(result.PermissionSuggestion, kEcsPermissionText);
  EXPECT_THAT(diagMessages_, ElementsAre("Error counting AWS::ECS::Cluster: " + GetParam().error));
}

// Every script counts something first, so a count that survives the failure shows.
void countedCluster(EcsCounterTest& test) {
  // Adds 2 running tasks times 1 container, so the count stands at 2 before the failure. The
  // script must already have listed arn:c1 as the first cluster.
  test.expectServices("arn:c1", std::nullopt).WillOnce(Return(services({"arn:s1"}, std::nullopt)));
  test.expectDescribe("arn:c1", {"arn:s1"}).WillOnce(Return(described({{{2, "td-a"}}})));
  test.expectTaskDefinition("td-a").WillOnce(Return(containers(1)));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EcsCounterFailureTest,
    ::testing::Values(
        EcsFailureCase{"ListClusters",
                    [](EcsCounterTest& test) {
                      // The failure is on the second page, so arn:c1 is already known, yet no
                      // service request may follow.
                      test.expectClusters(std::nullopt).WillOnce(Return(ecsClusters({"arn:c1"}, "ct")));
                      test.expectClusters("ct").WillOnce(Return(std::unexpected(denied())));
                    },
                    "failed to list ECS clusters: AccessDeniedException: no"},
        EcsFailureCase{"ListServices",
                    [](EcsCounterTest& test) {
                      test.expectClusters(std::nullopt).WillOnce(Return(ecsClusters({"arn:c1", "arn:c2"}, std::nullopt)));
                      countedCluster(test);
                      // The expected text has no prefix here, since a failed ListServices is
                      // passed on as it is.
                      test.expectServices("arn:c2", std::nullopt).WillOnce(Return(std::unexpected(denied())));
                    },
                    "AccessDeniedException: no"},
        EcsFailureCase{"DescribeServices",
                    [](EcsCounterTest& test) {
                      test.expectClusters(std::nullopt).WillOnce(Return(ecsClusters({"arn:c1", "arn:c2"}, std::nullopt)));
                      countedCluster(test);
                      test.expectServices("arn:c2", std::nullopt).WillOnce(Return(services({"arn:s9"}, std::nullopt)));
                      test.expectDescribe("arn:c2", {"arn:s9"}).WillOnce(Return(std::unexpected(denied())));
                    },
                    "AccessDeniedException: no"},
        EcsFailureCase{
            "DescribeTaskDefinition",
            [](EcsCounterTest& test) {
              test.expectClusters(std::nullopt).WillOnce(Return(ecsClusters({"arn:c1", "arn:c2"}, std::nullopt)));
              countedCluster(test);
              test.expectServices("arn:c2", std::nullopt).WillOnce(Return(services({"arn:s9"}, std::nullopt)));
              // The first deployment succeeds and brings the count to 2 + 1 * 2 = 4; the second
              // fails, and the result must still be 0.
              test.expectDescribe("arn:c2", {"arn:s9"}).WillOnce(Return(described({{{1, "td-ok"}, {3, "td-gone:7"}}})));
              test.expectTaskDefinition("td-ok").WillOnce(Return(containers(2)));
              test.expectTaskDefinition("td-gone:7").WillOnce(Return(std::unexpected(denied())));
            },
            "failed to describe task definition for td-gone:7: AccessDeniedException: no"}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tv
