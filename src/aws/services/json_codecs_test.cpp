// Request encodings of the awsJson and restJson1 operations, compared with what botocore 1.43
// serializes for the same input (JSON bodies compared compactly; botocore adds spaces).

#include <gtest/gtest.h>

#include "aws/services/cloudcontrol_codec.h"
#include "aws/services/cloudtrail_codec.h"
#include "aws/services/codec_test_support.h"
#include "aws/services/ecr_codec.h"
#include "aws/services/ecrpublic_codec.h"
#include "aws/services/ecs_codec.h"
#include "aws/services/eks_codec.h"
#include "aws/services/organizations_codec.h"

namespace tv::aws {
namespace {

using testing::jsonHeaders;

// One row of the table: the encoded request next to the name, headers and body it must have. The
// encoding has already happened when the row is built, and the pointers refer to string literals,
// so rows can be copied freely.
struct EncodeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  OperationRequest actual;
  const char* name;
  HttpHeaders headers;
  const char* body;
};

// Shared by every row except ListResources, which spells out its own 1.0 content type.
constexpr const char* kJson11 = "application/x-amz-json-1.1";

// Prepares the requests that need input, then lists the rows. Operations called with {} show the
// body of a request with nothing set.
std::vector<EncodeCase> encodeCases() {
  organizations::ListAccountsRequest firstAccounts;
  organizations::ListAccountsRequest emptyToken;
  // Set but empty, unlike firstAccounts, where the token is unset. The first must give
  // {"NextToken":""} and the second {}, which catches an encoder that tests the text instead of
  // the presence.
  emptyToken.NextToken = "";
  organizations::DescribeAccountRequest describeAccount;
  describeAccount.AccountId = "123456789012";
  organizations::ListOrganizationalUnitsForParentRequest units;
  units.ParentId = "r-ab12";
  // Must appear in the body as the JSON number 20, not as the string "20".
  units.MaxResults = 20;
  // All three members are set because bodies are compared as text: ParentId, NextToken and
  // MaxResults must come out in exactly this order.
  organizations::ListAccountsForParentRequest parentAccounts;
  parentAccounts.ParentId = "ou-ab12-cdef3456";
  parentAccounts.NextToken = "p2";
  parentAccounts.MaxResults = 20;
  cloudcontrol::ListResourcesRequest resources;
  resources.TypeName = "AWS::S3::Bucket";
  resources.NextToken = "tok";
  ecr::ListImagesRequest images;
  images.RepositoryName = "app";
  images.NextToken = "t";
  ecrpublic::DescribeImagesRequest publicImages;
  publicImages.RepositoryName = "app";
  ecrpublic::DescribeRepositoriesRequest publicRepositories;
  publicRepositories.NextToken = "x";
  // Services is left empty on purpose: the body must still contain "services":[] instead of
  // leaving the member out.
  ecs::DescribeServicesRequest noServices;
  noServices.Cluster = "arn:c";
  // Copied from noServices, so the two rows differ in the list alone and the cluster stays
  // "arn:c".
  ecs::DescribeServicesRequest twoServices = noServices;
  twoServices.Services = {"a", "b"};
  ecs::ListServicesRequest services;
  services.Cluster = "arn:c";
  services.NextToken = "n";
  ecs::DescribeTaskDefinitionRequest taskDefinition;
  taskDefinition.TaskDefinition = "fam:3";

  // To cover another operation, add a row with the expected text written out by hand; building it
  // with the encoder's own helpers would hide a mistake in them.
  return {
      {"ListAccountsFirstPage", organizations::encodeListAccounts(firstAccounts), "ListAccounts",
       jsonHeaders(kJson11, "AWSOrganizationsV20161128.ListAccounts"), "{}"},
      {"ListAccountsEmptyTokenIsSent", organizations::encodeListAccounts(emptyToken), "ListAccounts",
       jsonHeaders(kJson11, "AWSOrganizationsV20161128.ListAccounts"), R"({"NextToken":""})"},
      {"DescribeAccount", organizations::encodeDescribeAccount(describeAccount), "DescribeAccount",
       jsonHeaders(kJson11, "AWSOrganizationsV20161128.DescribeAccount"), R"({"AccountId":"123456789012"})"},
      {"ListRoots", organizations::encodeListRoots({}), "ListRoots",
       jsonHeaders(kJson11, "AWSOrganizationsV20161128.ListRoots"), "{}"},
      {"ListOrganizationalUnitsForParent", organizations::encodeListOrganizationalUnitsForParent(units),
       "ListOrganizationalUnitsForParent",
       jsonHeaders(kJson11, "AWSOrganizationsV20161128.ListOrganizationalUnitsForParent"),
       R"({"ParentId":"r-ab12","MaxResults":20})"},
      {"ListAccountsForParentNextPage", organizations::encodeListAccountsForParent(parentAccounts),
       "ListAccountsForParent", jsonHeaders(kJson11, "AWSOrganizationsV20161128.ListAccountsForParent"),
       R"({"ParentId":"ou-ab12-cdef3456","NextToken":"p2","MaxResults":20})"},
      {"ListResources", cloudcontrol::encodeListResources(resources), "ListResources",
       jsonHeaders("application/x-amz-json-1.0", "CloudApiService.ListResources"),
       R"({"TypeName":"AWS::S3::Bucket","NextToken":"tok"})"},
      {"EcrDescribeRepositories", ecr::encodeDescribeRepositories({}), "DescribeRepositories",
       jsonHeaders(kJson11, "AmazonEC2ContainerRegistry_V20150921.DescribeRepositories"), "{}"},
      {"EcrListImages", ecr::encodeListImages(images), "ListImages",
       jsonHeaders(kJson11, "AmazonEC2ContainerRegistry_V20150921.ListImages"),
       R"({"repositoryName":"app","nextToken":"t"})"},
      {"EcrPublicDescribeImages", ecrpublic::encodeDescribeImages(publicImages), "DescribeImages",
       jsonHeaders(kJson11, "SpencerFrontendService.DescribeImages"), R"({"repositoryName":"app"})"},
      {"EcrPublicDescribeRepositories", ecrpublic::encodeDescribeRepositories(publicRepositories),
       "DescribeRepositories", jsonHeaders(kJson11, "SpencerFrontendService.DescribeRepositories"),
       R"({"nextToken":"x"})"},
      {"EcsListClusters", ecs::encodeListClusters({}), "ListClusters",
       jsonHeaders(kJson11, "AmazonEC2ContainerServiceV20141113.ListClusters"), "{}"},
      {"EcsDescribeServicesEmptyList", ecs::encodeDescribeServices(noServices), "DescribeServices",
       jsonHeaders(kJson11, "AmazonEC2ContainerServiceV20141113.DescribeServices"),
       R"({"cluster":"arn:c","services":[]})"},
      {"EcsDescribeServices", ecs::encodeDescribeServices(twoServices), "DescribeServices",
       jsonHeaders(kJson11, "AmazonEC2ContainerServiceV20141113.DescribeServices"),
       R"({"cluster":"arn:c","services":["a","b"]})"},
      {"EcsListServices", ecs::encodeListServices(services), "ListServices",
       jsonHeaders(kJson11, "AmazonEC2ContainerServiceV20141113.ListServices"),
       R"({"cluster":"arn:c","nextToken":"n"})"},
      {"EcsDescribeTaskDefinition", ecs::encodeDescribeTaskDefinition(taskDefinition), "DescribeTaskDefinition",
       jsonHeaders(kJson11, "AmazonEC2ContainerServiceV20141113.DescribeTaskDefinition"),
       R"({"taskDefinition":"fam:3"})"},
      {"CloudTrailDescribeTrails", cloudtrail::encodeDescribeTrails({}), "DescribeTrails",
       jsonHeaders(kJson11, "com.amazonaws.cloudtrail.v20131101.CloudTrail_20131101.DescribeTrails"), "{}"},
  };
}

// Takes one row as its parameter, so every row runs and fails as a test of its own.
class JsonEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

// Method, path and query are the same for all rows, so they are fixed here and not part of
// EncodeCase. An operation that uses GET or the query does not fit this table and needs its own
// test, as the EKS listing has below.
TEST_P(JsonEncodeTest, MatchesBotocore) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(c.actual.name, c.name);
  EXPECT_EQ(c.actual.method, "POST");
  EXPECT_EQ(c.actual.path, "/");
  EXPECT_TRUE(c.actual.query.empty());
  EXPECT_FALSE(c.actual.is_unsigned);
  // Compares the complete header collection, so a surplus header fails as well as a missing or
  // wrong one.
  EXPECT_EQ(c.actual.headers, c.headers);
  EXPECT_EQ(c.actual.body, c.body);
}

// The last argument names each test after its label instead of its index, so a failure shows as,
// for example, EcsListServices.
INSTANTIATE_TEST_SUITE_P(Operations, JsonEncodeTest, ::testing::ValuesIn(encodeCases()),
                         [](const ::testing::TestParamInfo<EncodeCase>& param) { return param.param.label; });

// The first page must carry nothing but method, path and name: query, headers and body are all
// empty.
TEST(EksCodecTest, ListClustersIsAGetWithTheTokenInTheQuery) {
  OperationRequest first = eks::encodeListClusters({});
  EXPECT_EQ(first.name, "ListClusters");
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.path, "/clusters");
  EXPECT_TRUE(first.query.empty());
  EXPECT_TRUE(first.headers.empty());
  EXPECT_TRUE(first.body.empty());

  eks::ListClustersRequest next;
  // Holds a space, a slash, a plus and equals signs, characters that URL escaping would change, so
  // an encoder that escapes the token itself fails here.
  next.NextToken = "a b/c+d==";
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(eks::encodeListClusters(next).query, (decltype(first.query){{"nextToken", "a b/c+d=="}}));
}

}  // namespace
}  // namespace tv::aws
