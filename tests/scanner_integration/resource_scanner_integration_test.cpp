// The resource scanner of one pair against the emulated AWS, through the real configuration
// chain and the real clients, with signature and permission checks on: the scanning role's
// credentials must reach every client, and every counter must count the scenario's resources.

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "aws/client_config.h"
#include "clients/aws_clients.h"
#include "emulator.h"
#include "mocks.h"
#include "scanner/resource_scanner.h"

namespace tv {
namespace {

using nlohmann::json;
using Record = std::vector<std::string>;

// The classes that give one count row in each region scanned.
constexpr const char* kRegionalClasses[] = {
    "AWS::EC2::Instance",   "AWS::DynamoDB::Table",  "AWS::EC2::Volume",     "AWS::ECR::Repository", "AWS::ECS::Cluster",
    "AWS::EFS::FileSystem", "AWS::EKS::Cluster",     "AWS::Lambda::Function", "AWS::RDS::DBInstance"};
// Rows for these are expected from us-east-1 alone, on top of the nine above.
constexpr const char* kUsEast1Classes[] = {"AWS::S3::Bucket", "AWS::ECR::PublicRepository"};

// Shares one emulator and one scenario among the tests. The scanner is handed credentials but
// finds its endpoint through the process environment, so SetUpTestSuite has to finish before any
// scanner is made.
class ResourceScannerIntegrationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = testing::Emulator::start();
    ASSERT_TRUE(started) << started.error().text();
    emulator_ = std::move(*started).release();
    auto made = emulator_->scenario("single_account");
    ASSERT_TRUE(made) << made.error().text();
    scenario_ = new json(*made);

    // The scanner loads its configuration from the process's chain: point it at the emulator
    // and keep it away from the operator's own files and identity.
    for (const char* name : {"AWS_PROFILE", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN",
                             "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ROLE_ARN", "AWS_WEB_IDENTITY_TOKEN_FILE",
                             "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "AWS_CONTAINER_CREDENTIALS_FULL_URI"})
      unsetenv(name);
    // The paths do not exist, so no profile can be read from them. The final 1 replaces a value
    // already set.
    setenv("AWS_CONFIG_FILE", "/nonexistent/tallyvane/config", 1);
    setenv("AWS_SHARED_CREDENTIALS_FILE", "/nonexistent/tallyvane/credentials", 1);
    // Keeps the AWS configuration chain from querying the instance metadata service when the tests
    // run on an EC2 machine.
    setenv("AWS_EC2_METADATA_DISABLED", "true", 1);
    // Set last because the address is known only once the emulator runs. AWS_ENDPOINT_URL applies
    // to all services, so each client the scanner makes ends up at the emulator.
    setenv("AWS_ENDPOINT_URL", emulator_->url().c_str(), 1);
  }

  static void TearDownTestSuite() {
    delete emulator_;
    delete scenario_;
    emulator_ = nullptr;
  }

  // Removes the refusal that one test injects, whatever order the tests run in.
  void SetUp() override {
    ASSERT_NE(emulator_, nullptr) << "the emulator did not start";
    ASSERT_TRUE(emulator_->configure({{"rules", json::array()}}));
  }

  // The scanning role's credentials, assumed by the scenario's operator as the tool does.
  static Credentials roleCredentials(const std::string& region) {
    const json& keys = scenario_->at("credentials");
    ClientConfig operatorConfig;
    operatorConfig.region = "us-east-1";
    operatorConfig.endpoints.all = emulator_->url();
    // The operator's keys are long-term, hence the empty session token.
    operatorConfig = aws::withFixedCredentials(std::move(operatorConfig), keys.at("access_key_id"),
                                               keys.at("secret_access_key"), "");
    aws::sts::AssumeRoleRequest request;
    request.RoleArn = scenario_->at("role_arn");
    request.RoleSessionName = "qd-aws-scan-" + accountId() + "-" + region;
    auto assumed = NewSTSClient(operatorConfig)->AssumeRole(request);
    EXPECT_TRUE(assumed) << assumed.error().text();
    Credentials credentials;
    // The failure is already recorded above; empty credentials let the test run on to its own
    // checks.
    if (!assumed || !assumed->Credentials) return credentials;
    credentials.AccessKeyId = assumed->Credentials->AccessKeyId.value_or("");
    credentials.SecretAccessKey = assumed->Credentials->SecretAccessKey.value_or("");
    credentials.SessionToken = assumed->Credentials->SessionToken.value_or("");
    // Marks the credentials as temporary, together with the expiry time that STS returned.
    credentials.CanExpire = true;
    credentials.Expires = assumed->Credentials->Expiration;
    return credentials;
  }

  static std::string accountId() { return scenario_->at("account_id"); }

  // The count rows the scenario promises for the region.
  static std::vector<Record> expectedRows(const std::string& region) {
    // A row is account, region, class and count, all as text. us-east-1 gives 9 + 2 = 11 rows and
    // other regions 9. at() throws if the scenario has no figure for a class.
    std::vector<std::string> classes(std::begin(kRegionalClasses), std::end(kRegionalClasses));
    if (region == "us-east-1") classes.insert(classes.end(), std::begin(kUsEast1Classes), std::end(kUsEast1Classes));
    std::vector<Record> rows;
    for (const std::string& counterClass : classes) {
      long long count = scenario_->at("expected").at(region).at(counterClass);
      rows.push_back({accountId(), region, counterClass, std::to_string(count)});
    }
    return rows;
  }

  static testing::Emulator* emulator_;
  static json* scenario_;
};

testing::Emulator* ResourceScannerIntegrationTest::emulator_ = nullptr;
json* ResourceScannerIntegrationTest::scenario_ = nullptr;

TEST_F(ResourceScannerIntegrationTest, CountsEveryKindInBothRegions) {
  // Declared outside the loop, so both scans add to the same totals, while each region gets a
  // fresh logger.
  ResourceTotals totals;
  for (const std::string region : {"us-east-1", "eu-west-1"}) {
    testing::RecordingLogger logger;
    NewResourceScanner(accountId(), region, roleCredentials(region), logger, totals)->Call();
    // Rows may come in any order, but a missing, extra or repeated one fails.
    EXPECT_THAT(logger.records, ::testing::UnorderedElementsAreArray(expectedRows(region))) << region;
  }
  long long virtualMachines = scenario_->at("expected").at("us-east-1").at("AWS::EC2::Instance").get<long long>() +
                              scenario_->at("expected").at("eu-west-1").at("AWS::EC2::Instance").get<long long>();
  EXPECT_EQ(totals.VirtualMachines, virtualMachines);
  // Only us-east-1 has a bucket count, so the second scan must leave this total as it was.
  EXPECT_EQ(totals.Buckets, scenario_->at("expected").at("us-east-1").at("AWS::S3::Bucket").get<long long>());
}

TEST_F(ResourceScannerIntegrationTest, RefusedCounterIsReportedAndCountsZero) {
  // Refuses one operation while the others keep working, to show that a failing counter does not
  // stop the rest.
  ASSERT_TRUE(emulator_->configure(
      {{"rules", json::array({{{"match", "ecs.ListClusters"},
                               {"kind", "error"},
                               {"status", 400},
                               {"code", "AccessDeniedException"},
                               {"message", "not authorized to perform ecs:ListClusters"}}})}}));
  testing::RecordingLogger logger;
  ResourceTotals totals;
  NewResourceScanner(accountId(), "eu-west-1", roleCredentials("eu-west-1"), logger, totals)->Call();

  // One record for the error message and nine count rows; the refused class still gets its row.
  ASSERT_EQ(logger.records.size(), 1u + 9u);
  // A message is a record with a single field, while a count row has four. It is expected before
  // the rows.
  ASSERT_EQ(logger.records[0].size(), 1u);
  const std::string& message = logger.records[0][0];
  EXPECT_THAT(message, ::testing::StartsWith("Failed to count AWS::ECS::Cluster in account " + accountId() +
                                             ", region eu-west-1: failed to list ECS clusters: "));
  EXPECT_THAT(message, ::testing::HasSubstr("not authorized to perform ecs:ListClusters"));
  // The message ends with the permissions the whole ECS count needs, not just the one refused.
  EXPECT_THAT(message, ::testing::EndsWith("\nTo scan ECS containers, the provided credentials must have the following "
                                           "permissions:\n- ecs:ListClusters\n- ecs:ListServices\n"
                                           "- ecs:DescribeServices\n- ecs:DescribeTaskDefinition\n"));
  // Starts from the full expectation and changes the refused class to "0", so the other eight
  // counts must be unaffected.
  std::vector<Record> rows = expectedRows("eu-west-1");
  for (Record& row : rows) {
    if (row[2] == "AWS::ECS::Cluster") row[3] = "0";
  }
  // Skips the message at index 0 and compares the rows alone.
  EXPECT_THAT(std::vector<Record>(logger.records.begin() + 1, logger.records.end()),
              ::testing::UnorderedElementsAreArray(rows));
  EXPECT_EQ(totals.ServerlessContainers, 0);
}

}  // namespace
}  // namespace tv
