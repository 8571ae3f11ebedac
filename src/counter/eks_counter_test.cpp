/*
 * Checks the EKS count against strict mocks of the two AWS clients: its total, its error, its
 * permission suggestion and the diagnostic lines it writes. A test first scripts the expected
 * requests and their answers through expectClusters and expectInstances, page tokens included, and
 * then calls run(), which builds the counter, calls it and returns the result. Expectations have
 * to be in place before run(), because a strict mock fails the test on a call that nothing
 * expects. The captured diagnostic lines reach the test through diagMessages_.
 */
#include "counter/eks_counter.h"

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

using aws::ec2::DescribeInstancesRequest;
using aws::ec2::DescribeInstancesResponse;
using aws::ec2::Filter;
using aws::eks::ListClustersRequest;
using aws::eks::ListClustersResponse;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Return;
using ::testing::StrictMock;

// Compared as a whole, so the leading and the trailing newline belong to the expected text.
constexpr const char* kEksPermissionText =
    "\nTo scan EKS clusters, the provided credentials must have the following permissions:\n"
    "- eks:ListClusters\n- ec2:DescribeInstances\n";

// The message ends up inside the wrapped error text, while the code is kept apart so that a test
// can check that it survives the wrapping.
Error unauthorized() {
  return Error("UnauthorizedOperation: not allowed", AwsErrorDetails{"UnauthorizedOperation", 403, "r"});
}

// A nullopt `next` leaves the token absent, while "" makes it present but empty; the tests need
// both forms of a last page.
ListClustersResponse eksClusters(std::vector<std::string> names, std::optional<std::string> next) {
  ListClustersResponse response;
  response.Clusters = std::move(names);
  response.NextToken = std::move(next);
  return response;
}

// One reservation per entry, holding that many instances.
DescribeInstancesResponse reservations(std::vector<int> instancesPerReservation, std::optional<std::string> next) {
  // For example {3, 2} gives two reservations with 3 and 2 instances, so a count of 5 shows that
  // instances are summed, not reservations.
  DescribeInstancesResponse response;
  for (int instances : instancesPerReservation)
    response.Reservations.emplace_back().Instances.resize(static_cast<size_t>(instances));
  response.NextToken = std::move(next);
  return response;
}

class EksCounterTest : public ::testing::Test {
 protected:
  // Returned by reference so that the caller can chain WillOnce onto the expectation. A nullopt
  // token matches only a request without one, that is, a first page.
  auto& expectClusters(std::optional<std::string> token) {
    return EXPECT_CALL(*eks_, ListClusters(Field(&ListClustersRequest::NextToken, token)));
  }
  // The one filter names the cluster's Kubernetes tag key, and nothing else is asked for.
  auto& expectInstances(const std::string& tagKey, std::optional<std::string> token) {
    // ElementsAre with a single matcher demands exactly one filter holding exactly one value; a
    // further filter or tag key would not match.
    return EXPECT_CALL(
        *ec2_,
        DescribeInstances(AllOf(
            Field(&DescribeInstancesRequest::Filters,
                  ElementsAre(AllOf(Field(&Filter::Name, "tag-key"), Field(&Filter::Values, ElementsAre(tagKey))))),
            Field(&DescribeInstancesRequest::NextToken, token))));
  }
  CounterResult run() {
    auto counter = NewEksCounter(eks_, ec2_);
    // Checked before Call(), since the class has to be in the result from construction on.
    EXPECT_EQ(counter->GetResult().CounterClass, "AWS::EKS::Cluster");
    // Starts after construction, so the messages collected are those of Call(); they are copied to
    // the fixture because the capture ends with this function.
    testing::DiagCapture diag;
    counter->Call();
    diagMessages_ = diag.messages();
    return counter->GetResult();
  }

  // The counter shares ownership of the mocks, and the fixture's own pointers let expectations be
  // set before the counter exists.
  std::shared_ptr<StrictMock<testing::MockEKSClient>> eks_ = std::make_shared<StrictMock<testing::MockEKSClient>>();
  std::shared_ptr<StrictMock<testing::MockEC2Client>> ec2_ = std::make_shared<StrictMock<testing::MockEC2Client>>();
  std::vector<std::string> diagMessages_;
};

// No expectation is set on ec2_, so a single DescribeInstances call would fail the test.
TEST_F(EksCounterTest, NoClustersSendsNoInstanceRequest) {
  expectClusters(std::nullopt).WillOnce(Return(eksClusters({}, std::nullopt)));
  CounterResult result = run();
  EXPECT_EQ(result.Count, 0);
  EXPECT_FALSE(result.Error);
  EXPECT_THAT(diagMessages_, IsEmpty());
}

// Both listings stop at a present but empty token.
TEST_F(EksCounterTest, SumsTaggedInstancesOfEveryCluster) {
  // Fixes the order of the calls: both cluster pages come before the first instance request, and
  // one cluster's pages are finished before the next cluster is asked for.
  InSequence inOrder;
  expectClusters(std::nullopt).WillOnce(Return(eksClusters({"prod"}, "c2")));
  expectClusters("c2").WillOnce(Return(eksClusters({"dev", "empty"}, "")));
  expectInstances("kubernetes.io/cluster/prod", std::nullopt).WillOnce(Return(reservations({3, 2}, "p2")));
  expectInstances("kubernetes.io/cluster/prod", "p2").WillOnce(Return(reservations({1}, "")));
  expectInstances("kubernetes.io/cluster/dev", std::nullopt).WillOnce(Return(reservations({4}, std::nullopt)));
  expectInstances("kubernetes.io/cluster/empty", std::nullopt).WillOnce(Return(reservations({}, std::nullopt)));
  CounterResult result = run();
  // prod gives 5 on its first page and 1 on its second, dev gives 4 and the cluster without
  // reservations adds nothing: 10.
  EXPECT_EQ(result.Count, 3 + 2 + 1 + 4);
  EXPECT_FALSE(result.Error);
  EXPECT_EQ(result.PermissionSuggestion, "");
  EXPECT_THAT(diagMessages_, IsEmpty());
}

TEST_F(EksCounterTest, ClusterListingFailureIsWrapped) {
  expectClusters(std::nullopt).WillOnce(Return(std::unexpected(unauthorized())));
  CounterResult result = run();
  EXPECT_EQ(result.Count, 0);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->text(), "failed to list EKS clusters: UnauthorizedOperation: not allowed");
  EXPECT_EQ(result.PermissionSuggestion, kEksPermissionText);
  EXPECT_THAT(
      diagMessages_,
      ElementsAre("Error counting AWS::EKS::Cluster: failed to list EKS clusters: UnauthorizedOperation: not allowed"));
}

// By the time dev's second page fails, 5 instances of prod and 2 of dev have been seen, yet the
// count is 0 and not 7. The third cluster has no expectation, so the failure must also stop the
// requests.
TEST_F(EksCounterTest, InstancePageFailureDropsEarlierClustersAndNamesTheCluster) {
  InSequence inOrder;
  expectClusters(std::nullopt).WillOnce(Return(eksClusters({"prod", "dev", "never"}, std::nullopt)));
  expectInstances("kubernetes.io/cluster/prod", std::nullopt).WillOnce(Return(reservations({5}, std::nullopt)));
  expectInstances("kubernetes.io/cluster/dev", std::nullopt).WillOnce(Return(reservations({2}, "d2")));
  expectInstances("kubernetes.io/cluster/dev", "d2").WillOnce(Return(std::unexpected(unauthorized())));
  CounterResult result = run();
  const std::string error = "failed to describe instances for cluster dev: UnauthorizedOperation: not allowed";
  EXPECT_EQ(result.Count, 0);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->text(), error);
  EXPECT_EQ(result.Error->awsCode(), "UnauthorizedOperation");
  EXPECT_EQ(result.PermissionSuggestion, kEksPermissionText);
  EXPECT_THAT(diagMessages_, ElementsAre("Error counting AWS::EKS::Cluster: " + error));
}

// The instance listing of one cluster hands back an earlier token (A, B, A): the count fails like
// any failed count, naming the cluster, the service and the operation.
TEST_F(EksCounterTest, InstanceTokenThatComesBackFailsTheCount) {
  InSequence inOrder;
  expectClusters(std::nullopt).WillOnce(Return(eksClusters({"prod"}, std::nullopt)));
  expectInstances("kubernetes.io/cluster/prod", std::nullopt).WillOnce(Return(reservations({1}, "a")));
  expectInstances("kubernetes.io/cluster/prod", "a").WillOnce(Return(reservations({1}, "b")));
  // Token "a" was already returned by the first page, so no fourth request may follow; the three
  // instances seen so far are dropped.
  expectInstances("kubernetes.io/cluster/prod", "b").WillOnce(Return(reservations({1}, "a")));
  CounterResult result = run();
  const std::string error =
      "failed to describe instances for cluster prod: EC2 DescribeInstances returned a page token it had returned before";
  EXPECT_EQ(result.Count, 0);
  ASSERT_TRUE(result.Error);
  EXPECT_EQ(result.Error->text(), error);
  EXPECT_EQ(result.PermissionSuggestion, kEksPermissionText);
  EXPECT_THAT(diagMessages_, ElementsAre("Error counting AWS::EKS::Cluster: " + error));
}

}  // namespace
}  // namespace tv
