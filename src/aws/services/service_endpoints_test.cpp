// Every service this layer calls, in every region of the partitions data, with and without FIPS,
// dual-stack and a configured endpoint URL (and STS's and S3's global-endpoint settings), resolved by botocore's
// EndpointProvider at test time (src/aws/endpoints/testdata/botocore_endpoints.py) and by our
// resolver: the same URL and signing region, or a failure on both sides.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "aws/endpoints/endpoint_resolver.h"
#include "aws/endpoints/partition.h"
#include "aws/services/cloudcontrol_codec.h"
#include "aws/services/cloudtrail_codec.h"
#include "aws/services/cloudwatch_codec.h"
#include "aws/services/dynamodb_codec.h"
#include "aws/services/ec2_codec.h"
#include "aws/services/ecr_codec.h"
#include "aws/services/ecrpublic_codec.h"
#include "aws/services/ecs_codec.h"
#include "aws/services/efs_codec.h"
#include "aws/services/eks_codec.h"
#include "aws/services/organizations_codec.h"
#include "aws/services/rds_codec.h"
#include "aws/services/s3_codec.h"
#include "aws/services/sts_codec.h"
#include "source_root.h"

namespace tv::aws {
namespace {

// botocore's service name -> the ServiceInfo our clients use.
const std::map<std::string, ServiceInfo>& servicesCalled() {
  // The keys go to the Python script and come back as each case's "service", so they must be
  // botocore's spellings; the values are what the resolver is given.
  static const std::map<std::string, ServiceInfo> services = {
      {"sts", sts::serviceInfo()},
      {"ec2", ec2::serviceInfo()},
      {"organizations", organizations::serviceInfo()},
      {"cloudtrail", cloudtrail::serviceInfo()},
      {"s3", s3::serviceInfo()},
      {"cloudcontrol", cloudcontrol::serviceInfo()},
      {"ecr", ecr::serviceInfo()},
      {"ecr-public", ecrpublic::serviceInfo()},
      {"ecs", ecs::serviceInfo()},
      {"eks", eks::serviceInfo()},
      // The sizes of -CAPACITY.
      {"cloudwatch", cloudwatch::serviceInfo()},
      {"rds", rds::serviceInfo()},
      {"efs", efs::serviceInfo()},
      {"dynamodb", dynamodb::serviceInfo()},
      // The SSO provider's two services (aws/credentials/sso_provider.cpp).
      {"sso", ServiceInfo{"SSO", "portal.sso", "awsssoportal", Protocol::RestJson1}},
      {"sso-oidc", ServiceInfo{"SSO OIDC", "oidc", "sso-oauth", Protocol::RestJson1}},
  };
  return services;
}

// Asks the Python script for the reference data and returns its JSON. popen gives a pipe in one
// direction only, so the request goes in through a temporary file and the answer is read from the
// pipe. Failures yield a value that is not an object, which the tests check first.
nlohmann::json botocoreGrid() {
  nlohmann::json request = {{"services", nlohmann::json::array()},
                            // Regions no partition lists yet: placed by the partitions' patterns.
                            {"extra_regions", {"us-gov-north-9", "cn-southwest-7", "eu-central-3", "us-isob-west-9"}}};
  for (const auto& [name, info] : servicesCalled()) request["services"].push_back(name);
  // The process id keeps test processes running in parallel from overwriting each other's request.
  auto path = std::filesystem::temp_directory_path() / ("tv-endpoint-grid-" + std::to_string(::getpid()) + ".json");
  std::FILE* input = std::fopen(path.c_str(), "w");
  // Returns a JSON null, so each test stops at its is_object() assertion.
  if (input == nullptr) return {};
  std::fputs(request.dump().c_str(), input);
  // Closing flushes the buffered text, so it has to happen before the script opens the file.
  std::fclose(input);
  const std::string command =
      "python3 " + tv::testing::sourceRoot() + "/src/aws/endpoints/testdata/botocore_endpoints.py < " + path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[65536];
  // Reads until end of output, in blocks of up to 64 KiB; a pipe that failed to open skips the
  // loop. The output is drained before pclose, which waits for the script to exit.
  while (pipe != nullptr) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
    if (n == 0) break;
    output.append(buffer, n);
  }
  // The -1 makes a failed popen trip the expectation below just as a failing script does.
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  std::filesystem::remove(path);
  // ASSERT_EQ cannot be used here, since it returns without a value and this function returns
  // JSON.
  EXPECT_EQ(status, 0) << "botocore's endpoint provider failed";
  // The last argument turns exceptions off: broken output becomes a discarded value, for which
  // is_object() is false.
  return nlohmann::json::parse(output, nullptr, false);
}

// Translates one grid case into the client settings under test. The region, FIPS and dual-stack
// keys are required, and at() throws without them; the others may be absent and then leave the
// legacy flags false and the endpoint unset.
ClientConfig configOf(const nlohmann::json& c) {
  ClientConfig config;
  config.region = c.at("region").get<std::string>();
  config.use_fips_endpoint = c.at("fips").get<bool>();
  config.use_dualstack_endpoint = c.at("dual").get<bool>();
  config.sts_regional_endpoints_legacy = c.value("sts_legacy", false);
  config.s3_us_east_1_legacy = c.value("s3_legacy", false);
  if (c.contains("endpoint")) config.endpoints.all = c.at("endpoint").get<std::string>();
  return config;
}

// Names a case in the failure message, adding only the settings that are on, for example "sts in
// us-east-1, FIPS, legacy STS".
std::string describe(const nlohmann::json& c) {
  std::string text = c.at("service").get<std::string>() + " in " + c.at("region").get<std::string>();
  if (c.at("fips").get<bool>()) text += ", FIPS";
  if (c.at("dual").get<bool>()) text += ", dual-stack";
  if (c.value("sts_legacy", false)) text += ", legacy STS";
  if (c.value("s3_legacy", false)) text += ", legacy S3 us-east-1";
  if (c.contains("bucket")) text += ", bucket " + c.at("bucket").get<std::string>();
  if (c.contains("endpoint")) text += ", endpoint URL " + c.at("endpoint").get<std::string>();
  return text;
}

// Keeps one reference grid for all tests of the suite, so the Python script runs once and not per
// test.
class EndpointGridTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { reference_ = new nlohmann::json(botocoreGrid()); }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }
  // Valid only between suite setup and teardown, as it dereferences the pointer unchecked.
  static const nlohmann::json& reference() { return *reference_; }

 private:
  static nlohmann::json* reference_;
};

nlohmann::json* EndpointGridTest::reference_ = nullptr;

TEST_F(EndpointGridTest, PartitionsMatchBotocoresData) {
  ASSERT_TRUE(reference().is_object());
  const auto& partitions = reference().at("partitions");
  // Without this an empty partition list would pass, because the loops would compare nothing.
  ASSERT_FALSE(partitions.empty());
  for (const auto& listed : partitions) {
    const auto& outputs = listed.at("outputs");
    for (const auto& region : listed.at("regions")) {
      // Adds the region to the message of each expectation that fails in this iteration.
      SCOPED_TRACE(region.get<std::string>());
      const Partition& ours = partitionOf(region.get<std::string>());
      EXPECT_EQ(ours.name, listed.at("id").get<std::string>());
      EXPECT_EQ(ours.dns_suffix, outputs.at("dnsSuffix").get<std::string>());
      EXPECT_EQ(ours.dualstack_suffix, outputs.at("dualStackDnsSuffix").get<std::string>());
      EXPECT_EQ(ours.global_region, outputs.at("implicitGlobalRegion").get<std::string>());
      EXPECT_EQ(ours.supports_fips, outputs.at("supportsFIPS").get<bool>());
      EXPECT_EQ(ours.supports_dualstack, outputs.at("supportsDualStack").get<bool>());
    }
  }
}

TEST_F(EndpointGridTest, AgreesWithBotocoreForEveryServiceRegionAndVariant) {
  ASSERT_TRUE(reference().is_object());
  const auto& grid = reference().at("cases");
  // A lower bound that catches a grid cut short, which could otherwise agree with few cases
  // compared.
  ASSERT_GT(grid.size(), 3000u);
  // One line per disagreement, so that a rule that went wrong shows as the list of its cases.
  std::vector<std::string> disagreements;
  for (const auto& c : grid) {
    const ServiceInfo& service = servicesCalled().at(c.at("service").get<std::string>());
    auto endpoint = resolveEndpoint(service, configOf(c));
    // The expected outcome becomes one string, either the error or the URL with its signing
    // region, so a single comparison covers both.
    std::string expected = c.contains("error") ? "error (" + c.at("error").get<std::string>() + ")"
                                               : c.at("url").get<std::string>() + " signed for " +
                                                     c.at("signing_region").get<std::string>();
    std::string ours;
    if (!endpoint) {
      // When both sides fail, our text is set to the expected one, since the wording of errors may
      // differ. If only our resolver fails, the error text stands against a URL and counts as a
      // disagreement.
      ours = c.contains("error") ? expected : "error (" + endpoint.error().text() + ")";
    } else {
      // S3 puts the bucket into the host or the path, as the rules' URL does.
      auto url = c.contains("bucket") ? requestUrl(*endpoint, service, c.at("bucket").get<std::string>(), "", "")
                                      : Result<std::string>(endpoint->base_url);
      ours = (url ? *url : "error (" + url.error().text() + ")") + " signed for " + endpoint->signing_region;
    }
    if (ours != expected) disagreements.push_back(describe(c) + ": botocore " + expected + ", ours " + ours);
  }
  std::string shown;
  // Prints at most 40 cases to keep the output readable; the count below is still the full one, so
  // 100 disagreements show as 100 with 40 lines.
  for (std::size_t i = 0; i < disagreements.size() && i < 40; ++i) shown += disagreements[i] + "\n";
  EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " of " << grid.size() << " cases disagree:\n"
                                     << shown;
}

}  // namespace
}  // namespace tv::aws
