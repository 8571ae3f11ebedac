/*
 * Checks how a service, a region and the endpoint settings become a base URL, a signing region and
 * finally a request URL. Tables of cases drive most tests: a row's settings are turned into a
 * ClientConfig, passed to the resolver, and the result is compared with literal text. Separate
 * tests cover a missing region, configured URLs, refused configurations, S3 bucket addressing and
 * the choice of partition. No request is sent, so the cases depend only on their inputs and the
 * built-in tables.
 */
#include "aws/endpoints/endpoint_resolver.h"

#include <gtest/gtest.h>

#include "aws/endpoints/partition.h"

namespace tv::aws {
namespace {

// The protocol is the same for all services because endpoint resolution reads only the service id
// and the endpoint prefix.
ServiceInfo service(std::string id, std::string prefix, std::string signing) {
  return ServiceInfo{std::move(id), std::move(prefix), std::move(signing), Protocol::AwsJson1_1};
}

// The resolver compares ids in their environment form, so "Organizations" is matched as
// "ORGANIZATIONS". CloudControl becomes "CLOUDCONTROL", which has no exception of its own and so
// exercises the ordinary host rule.
const ServiceInfo kSts = service("STS", "sts", "sts");
const ServiceInfo kOrganizations = service("Organizations", "organizations", "organizations");
const ServiceInfo kEc2 = service("EC2", "ec2", "ec2");
const ServiceInfo kEcr = service("ECR", "api.ecr", "ecr");
const ServiceInfo kEcrPublic = service("ECR PUBLIC", "api.ecr-public", "ecr-public");
const ServiceInfo kEks = service("EKS", "eks", "eks");
const ServiceInfo kCloudControl = service("CloudControl", "cloudcontrolapi", "cloudcontrolapi");
const ServiceInfo kS3 = service("S3", "s3", "s3");
const ServiceInfo kSso = service("SSO", "portal.sso", "awsssoportal");

// Everything is off by default, so a row names only the settings it turns on and {} means the
// plain regional rules.
struct Setting {
  bool fips = false;
  bool dual = false;
  bool sts_legacy = false;
  bool s3_legacy = false;
};

// The signing region is kept apart from the requested one because global endpoints change it: STS
// in aws-global must sign for us-east-1.
struct EndpointCase {
  ServiceInfo service;
  std::string region;
  Setting setting;
  std::string url;
  std::string signing_region;
};

// Profile and endpoint URLs keep their defaults, so a config from here takes the rule path in
// resolveEndpoint until a test adds a URL.
ClientConfig configFor(const std::string& region, Setting setting) {
  ClientConfig config;
  config.region = region;
  config.use_fips_endpoint = setting.fips;
  config.use_dualstack_endpoint = setting.dual;
  config.sts_regional_endpoints_legacy = setting.sts_legacy;
  config.s3_us_east_1_legacy = setting.s3_legacy;
  return config;
}

// The exceptions by name; endpoint_grid_test.cpp holds every service, region and variant against
// botocore.
TEST(EndpointResolverTest, ResolvesHostsAndSigningRegionsFromTheRules) {
  const Setting fips{.fips = true};
  const Setting dual{.dual = true};
  const Setting both{.fips = true, .dual = true};
  // Some rows show where an exception stops. Organizations with FIPS in cn-north-1 skips the
  // aws-cn home, which has no FIPS, and gets the ordinary host in its own region. ECR Public with
  // both settings keeps the prefix "api.ecr-public", because the short "ecr-public" host applies
  // only without FIPS. STS with both settings in us-gov-west-1 gets "-fips", since the plain-host
  // exception for STS holds only without dual-stack. The region xx-new-9 matches no partition and
  // so takes the aws suffix.
  const std::vector<EndpointCase> cases = {
      {kEc2, "eu-west-1", {}, "https://ec2.eu-west-1.amazonaws.com", "eu-west-1"},
      {kEc2, "cn-north-1", {}, "https://ec2.cn-north-1.amazonaws.com.cn", "cn-north-1"},
      {kEc2, "us-gov-west-1", {}, "https://ec2.us-gov-west-1.amazonaws.com", "us-gov-west-1"},
      {kEc2, "xx-new-9", {}, "https://ec2.xx-new-9.amazonaws.com", "xx-new-9"},
      {kEc2, "us-east-1", fips, "https://ec2-fips.us-east-1.amazonaws.com", "us-east-1"},
      {kEc2, "us-gov-west-1", fips, "https://ec2.us-gov-west-1.amazonaws.com", "us-gov-west-1"},
      {kEc2, "eu-west-1", dual, "https://ec2.eu-west-1.api.aws", "eu-west-1"},
      {kEc2, "cn-north-1", dual, "https://ec2.cn-north-1.api.amazonwebservices.com.cn", "cn-north-1"},
      {kEc2, "us-east-1", both, "https://ec2-fips.us-east-1.api.aws", "us-east-1"},
      {kCloudControl, "us-gov-east-1", fips, "https://cloudcontrolapi-fips.us-gov-east-1.amazonaws.com", "us-gov-east-1"},
      // STS: regional by default, global for aws-global and for the legacy setting's regions.
      {kSts, "eu-west-1", {}, "https://sts.eu-west-1.amazonaws.com", "eu-west-1"},
      {kSts, "aws-global", {}, "https://sts.amazonaws.com", "us-east-1"},
      {kSts, "eu-west-1", {.sts_legacy = true}, "https://sts.amazonaws.com", "us-east-1"},
      {kSts, "af-south-1", {.sts_legacy = true}, "https://sts.af-south-1.amazonaws.com", "af-south-1"},
      {kSts, "cn-north-1", {.sts_legacy = true}, "https://sts.cn-north-1.amazonaws.com.cn", "cn-north-1"},
      {kSts, "us-gov-west-1", fips, "https://sts.us-gov-west-1.amazonaws.com", "us-gov-west-1"},
      {kSts, "us-east-1", fips, "https://sts-fips.us-east-1.amazonaws.com", "us-east-1"},
      {kSts, "us-gov-west-1", both, "https://sts-fips.us-gov-west-1.api.aws", "us-gov-west-1"},
      // Organizations: one endpoint per partition.
      {kOrganizations, "eu-west-1", {}, "https://organizations.us-east-1.amazonaws.com", "us-east-1"},
      {kOrganizations, "eu-west-1", fips, "https://organizations-fips.us-east-1.amazonaws.com", "us-east-1"},
      {kOrganizations, "cn-north-1", {}, "https://organizations.cn-northwest-1.amazonaws.com.cn", "cn-northwest-1"},
      {kOrganizations, "us-gov-east-1", fips, "https://organizations.us-gov-west-1.amazonaws.com", "us-gov-west-1"},
      {kOrganizations, "cn-north-1", fips, "https://organizations-fips.cn-north-1.amazonaws.com.cn", "cn-north-1"},
      {kOrganizations, "us-iso-west-1", {}, "https://organizations.us-iso-east-1.c2s.ic.gov", "us-iso-east-1"},
      {kOrganizations, "eu-west-1", dual, "https://organizations.eu-west-1.api.aws", "eu-west-1"},
      // ECR and ECR Public host shapes.
      {kEcr, "eu-west-1", {}, "https://api.ecr.eu-west-1.amazonaws.com", "eu-west-1"},
      {kEcr, "eu-west-1", fips, "https://api.ecr-fips.eu-west-1.amazonaws.com", "eu-west-1"},
      {kEcr, "eu-west-1", dual, "https://ecr.eu-west-1.api.aws", "eu-west-1"},
      {kEcrPublic, "us-east-1", {}, "https://api.ecr-public.us-east-1.amazonaws.com", "us-east-1"},
      {kEcrPublic, "eu-west-1", {}, "https://api.ecr-public.eu-west-1.amazonaws.com", "eu-west-1"},
      {kEcrPublic, "us-east-1", dual, "https://ecr-public.us-east-1.api.aws", "us-east-1"},
      {kEcrPublic, "us-east-1", both, "https://api.ecr-public-fips.us-east-1.api.aws", "us-east-1"},
      {kEcrPublic, "cn-north-1", {}, "https://api.ecr-public.cn-north-1.amazonaws.com.cn", "cn-north-1"},
      // EKS FIPS hosts differ per partition.
      {kEks, "us-east-1", fips, "https://fips.eks.us-east-1.amazonaws.com", "us-east-1"},
      {kEks, "cn-north-1", fips, "https://eks-fips.cn-north-1.amazonaws.com.cn", "cn-north-1"},
      {kEks, "us-gov-west-1", fips, "https://eks.us-gov-west-1.amazonaws.com", "us-gov-west-1"},
      // S3.
      {kS3, "us-east-1", {}, "https://s3.us-east-1.amazonaws.com", "us-east-1"},
      {kS3, "us-east-1", {.s3_legacy = true}, "https://s3.amazonaws.com", "us-east-1"},
      {kS3, "aws-global", {}, "https://s3.amazonaws.com", "us-east-1"},
      {kS3, "eu-west-1", fips, "https://s3-fips.eu-west-1.amazonaws.com", "eu-west-1"},
      {kS3, "eu-west-1", dual, "https://s3.dualstack.eu-west-1.amazonaws.com", "eu-west-1"},
      {kS3, "cn-north-1", {}, "https://s3.cn-north-1.amazonaws.com.cn", "cn-north-1"},
      {kSso, "eu-west-1", {}, "https://portal.sso.eu-west-1.amazonaws.com", "eu-west-1"},
      {kSso, "us-gov-west-1", fips, "https://portal.sso.us-gov-west-1.amazonaws.com", "us-gov-west-1"},
  };
  for (const auto& c : cases) {
    // The trace holds service and region but not the settings, so rows that differ only in
    // settings are told apart by the expected URL in the failure.
    SCOPED_TRACE(c.service.service_id + " in " + c.region);
    auto endpoint = resolveEndpoint(c.service, configFor(c.region, c.setting));
    // A failed ASSERT leaves the whole test, so later rows do not run; it also keeps the lines
    // below from reading an endpoint that is not there.
    ASSERT_TRUE(endpoint) << endpoint.error().text();
    EXPECT_EQ(endpoint->base_url, c.url);
    EXPECT_EQ(endpoint->signing_region, c.signing_region);
    // False shows that the host came from the rules and not from an endpoint URL setting.
    EXPECT_FALSE(endpoint->configured);
  }
}

// An empty region is replaced before the rules run: STS takes aws-global, which gives the global
// host, and Organizations takes us-east-1. Other services have no such substitute and fail.
TEST(EndpointResolverTest, WithoutARegionOnlyGlobalServicesResolve) {
  auto sts = resolveEndpoint(kSts, ClientConfig{});
  ASSERT_TRUE(sts);
  EXPECT_EQ(sts->base_url, "https://sts.amazonaws.com");
  EXPECT_EQ(sts->signing_region, "us-east-1");
  auto organizations = resolveEndpoint(kOrganizations, ClientConfig{});
  ASSERT_TRUE(organizations);
  EXPECT_EQ(organizations->base_url, "https://organizations.us-east-1.amazonaws.com");

  // The message names only the settings that reach a configuration's region.
  auto ec2 = resolveEndpoint(kEc2, ClientConfig{});
  ASSERT_FALSE(ec2);
  EXPECT_EQ(ec2.error().text(),
            "no AWS region is configured for EC2: set AWS_REGION or AWS_DEFAULT_REGION, or region in the AWS profile "
            "\"default\"");
  // An empty profile name is reported as "default", so a named profile is needed to show that the
  // message follows the configuration.
  ClientConfig inProfile;
  inProfile.profile = "inventory";
  EXPECT_EQ(resolveEndpoint(kEc2, inProfile).error().text(),
            "no AWS region is configured for EC2: set AWS_REGION or AWS_DEFAULT_REGION, or region in the AWS profile "
            "\"inventory\"");
}

// A per-service URL is looked up before the one for all services, so EC2 gets the general URL here
// and ECR Public its own.
TEST(EndpointResolverTest, ConfiguredUrlsWinPerServiceFirst) {
  ClientConfig config = configFor("eu-west-1", {});
  // The trailing slash must go from the base URL, because requestUrl appends paths that start with
  // one: "/clusters" would otherwise follow a double slash.
  config.endpoints.all = "http://127.0.0.1:5000/";
  // The map key has to be the form serviceEnvironmentKey returns. Under "ECR PUBLIC", with a
  // space, the entry would not be found and the general URL would be used.
  config.endpoints.per_service["ECR_PUBLIC"] = "https://LocalHost:8443/prefix/";

  auto ec2 = resolveEndpoint(kEc2, config);
  ASSERT_TRUE(ec2);
  EXPECT_EQ(ec2->base_url, "http://127.0.0.1:5000");
  EXPECT_EQ(ec2->signing_region, "eu-west-1");
  EXPECT_TRUE(ec2->configured);
  EXPECT_TRUE(ec2->s3_force_path_style);

  auto ecrPublic = resolveEndpoint(kEcrPublic, config);
  ASSERT_TRUE(ecrPublic);
  EXPECT_EQ(ecrPublic->base_url, "https://localhost:8443/prefix");

  // Without a region, a configured endpoint still signs STS and Organizations for us-east-1.
  config.region.clear();
  auto sts = resolveEndpoint(kSts, config);
  ASSERT_TRUE(sts);
  EXPECT_EQ(sts->signing_region, "us-east-1");
  // A configured URL supplies the host but not a region to sign for, so EC2 still fails.
  EXPECT_FALSE(resolveEndpoint(kEc2, config));
}

// The rows fail at different stages. A URL combined with FIPS or dual-stack is refused before the
// URL is parsed. S3 with FIPS in cn-north-1 passes the general partition check, as aws-cn offers
// FIPS, and is refused by the S3 rules. The region with dots and a slash is refused before it can
// become part of a host name.
TEST(EndpointResolverTest, RejectsConfigurationsWithoutAnEndpoint) {
  struct Bad {
    std::string name;
    ServiceInfo service;
    ClientConfig config;
    std::string text;
  };
  ClientConfig fipsAndUrl = configFor("us-east-1", {.fips = true});
  fipsAndUrl.endpoints.all = "http://127.0.0.1:5000";
  ClientConfig dualAndUrl = configFor("us-east-1", {.dual = true});
  // This uses the per-service map where the case above uses the general URL, so both ways into the
  // configured path are covered.
  dualAndUrl.endpoints.per_service["EC2"] = "http://127.0.0.1:5000";
  ClientConfig badUrl = configFor("us-east-1", {});
  badUrl.endpoints.all = "127.0.0.1:5000";
  const std::vector<Bad> cases = {
      {"fips with url", kEc2, fipsAndUrl, "FIPS endpoints cannot be used with the configured endpoint URL"},
      {"dual-stack with url", kEc2, dualAndUrl, "dual-stack endpoints cannot be used"},
      {"url without scheme", kEc2, badUrl, "invalid endpoint URL for EC2"},
      {"s3 fips in china", kS3, configFor("cn-north-1", {.fips = true}), "S3 has no FIPS endpoints in partition aws-cn"},
      {"region not a host label", kEc2, configFor("eu-west-1.evil.example/x", {}), "invalid AWS region"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto endpoint = resolveEndpoint(c.service, c.config);
    ASSERT_FALSE(endpoint);
    // Only a part of the message is compared; the full text is printed when that part is missing.
    EXPECT_NE(endpoint.error().text().find(c.text), std::string::npos) << endpoint.error().text();
  }
}

TEST(EndpointResolverTest, AddressesS3BucketsByHostOnlyWhenTheNameAllows) {
  // The first endpoint leaves the path-style flag false, as the rules do; the second sets it, as a
  // configured URL does.
  Endpoint rules{"https://s3.eu-west-1.amazonaws.com", "eu-west-1"};
  Endpoint configured{"http://127.0.0.1:5000", "eu-west-1", true, true};
  struct UrlCase {
    Endpoint endpoint;
    std::string bucket, path, query, url;
  };
  // "ab" is below the three-character minimum, and a dot or an upper-case letter also forces the
  // bucket into the path. In path style a lone "/" is dropped, giving "/my.bucket?location", while
  // in host style it stays, giving "/?location". An empty bucket leaves the endpoint's own host.
  const std::vector<UrlCase> cases = {
      {rules, "my-bucket", "/", "location", "https://my-bucket.s3.eu-west-1.amazonaws.com/?location"},
      {rules, "my.bucket", "/", "location", "https://s3.eu-west-1.amazonaws.com/my.bucket?location"},
      {rules, "MyBucket", "/", "notification", "https://s3.eu-west-1.amazonaws.com/MyBucket?notification"},
      {rules, "ab", "/", "", "https://s3.eu-west-1.amazonaws.com/ab"},
      {rules, "my-bucket", "/key", "", "https://my-bucket.s3.eu-west-1.amazonaws.com/key"},
      {configured, "my-bucket", "/", "location", "http://127.0.0.1:5000/my-bucket?location"},
      {rules, "", "/", "", "https://s3.eu-west-1.amazonaws.com/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bucket);
    EXPECT_EQ(requestUrl(c.endpoint, kS3, c.bucket, c.path, c.query).value(), c.url);
  }
  // For services other than S3 the bucket plays no part; the path and the encoded query are simply
  // appended.
  EXPECT_EQ(requestUrl(Endpoint{"https://eks.eu-west-1.amazonaws.com", "eu-west-1"}, kEks, "", "/clusters", "maxResults=5")
                .value(),
            "https://eks.eu-west-1.amazonaws.com/clusters?maxResults=5");
}

// us-gov-north-9 is in no list, but it matches the aws-us-gov pattern. The aws pattern does not
// take it, because \w excludes hyphens and "gov-north" cannot fill one \w+. aws-cn-global matches
// no pattern and is found only through the list. mars-north-1 matches neither and falls back to
// aws.
TEST(PartitionTest, ListedRegionsThenPatternsThenAws) {
  EXPECT_EQ(partitionOf("us-gov-east-1").name, "aws-us-gov");
  EXPECT_EQ(partitionOf("us-gov-north-9").name, "aws-us-gov");
  EXPECT_EQ(partitionOf("cn-southwest-7").name, "aws-cn");
  EXPECT_EQ(partitionOf("aws-cn-global").name, "aws-cn");
  EXPECT_EQ(partitionOf("us-isob-east-1").dns_suffix, "sc2s.sgov.gov");
  EXPECT_EQ(partitionOf("eu-central-3").name, "aws");
  EXPECT_EQ(partitionOf("mars-north-1").name, "aws");
  // Only spaces become underscores; a change of case adds none, so CloudTrail stays one word.
  EXPECT_EQ(serviceEnvironmentKey("ECR PUBLIC"), "ECR_PUBLIC");
  EXPECT_EQ(serviceEnvironmentKey("CloudTrail"), "CLOUDTRAIL");
}

}  // namespace
}  // namespace tv::aws
