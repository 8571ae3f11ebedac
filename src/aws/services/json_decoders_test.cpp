// Decoding of recorded JSON answers (shapes as the services and moto 5.2.1 send them), and the
// malformed answers that must fail rather than give a wrong count.

#include <gtest/gtest.h>

#include "aws/services/cloudcontrol_codec.h"
#include "aws/services/cloudtrail_codec.h"
#include "aws/services/codec_test_support.h"
#include "aws/services/dynamodb_codec.h"
#include "aws/services/ecr_codec.h"
#include "aws/services/ecrpublic_codec.h"
#include "aws/services/ecs_codec.h"
#include "aws/services/eks_codec.h"
#include "aws/services/organizations_codec.h"

namespace tv::aws {
namespace {

using namespace std::chrono;
using testing::answer;

// The body is JSON although its content type says HTML, so decoding must not depend on that
// header. The adjacent raw literals join into one body.
TEST(OrganizationsDecodeTest, ListAccountsFromMotoWithHtmlContentTypeAndNullToken) {
  auto decoded = organizations::decodeListAccounts(answer(
      R"({"Accounts": [{"Id": "123456789012", "Arn": "arn:aws:organizations::123456789012:account/o-x/123456789012",)"
      R"( "Email": "a@example.com", "Name": "main", "Status": "ACTIVE", "State": "ACTIVE", "JoinedMethod": "CREATED",)"
      R"( "JoinedTimestamp": 1797304422.748}, {"Id": "210987654321", "Status": "SUSPENDED", "Paths": ["o-x/r-1/"]}],)"
      R"( "NextToken": null})",
      "text/html; charset=utf-8"));
  // The message is evaluated only when the assertion fails, so error() is not read from a
  // successful result. The fatal form also stops the test before the response is used.
  ASSERT_TRUE(decoded) << decoded.error().text();
  // Fatal, because the lines below index both elements.
  ASSERT_EQ(decoded->Accounts.size(), 2u);
  const organizations::Account& first = decoded->Accounts[0];
  EXPECT_EQ(first.Id, "123456789012");
  EXPECT_EQ(first.Arn, "arn:aws:organizations::123456789012:account/o-x/123456789012");
  EXPECT_EQ(first.Email, "a@example.com");
  EXPECT_EQ(first.Name, "main");
  EXPECT_EQ(first.Status, "ACTIVE");
  EXPECT_EQ(first.State, "ACTIVE");
  EXPECT_EQ(first.JoinedMethod, "CREATED");
  // The number 1797304422.748 gives whole seconds plus 748 milliseconds. A double cannot hold .748
  // exactly, so the decoder has to arrive at the exact millisecond for this to be equal.
  EXPECT_EQ(first.JoinedTimestamp, Timestamp(seconds(1797304422) + milliseconds(748)));
  EXPECT_EQ(decoded->Accounts[1].Status, "SUSPENDED");
  // The second account leaves out State and Name, which must stay unset instead of failing the
  // page or turning into empty strings.
  EXPECT_FALSE(decoded->Accounts[1].State);
  EXPECT_FALSE(decoded->Accounts[1].Name);
  // An explicit null reads the same as a missing token: there is no further page.
  EXPECT_FALSE(decoded->NextToken);
}

// A page may hold no accounts and still have a successor. A caller that stopped on an empty list
// would miss the rest, so the token has to survive.
TEST(OrganizationsDecodeTest, EmptyPageKeepsItsToken) {
  auto decoded = organizations::decodeListAccounts(answer(R"({"Accounts": [], "NextToken": "page-2"})"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_TRUE(decoded->Accounts.empty());
  EXPECT_EQ(decoded->NextToken, "page-2");
}

// Covers three shapes of answer: an account with Status alone, one with State alone, and no
// account at all.
TEST(OrganizationsDecodeTest, DescribeAccount) {
  auto decoded =
      organizations::decodeDescribeAccount(answer(R"({"Account": {"Id": "123456789012", "Status": "ACTIVE"}})"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_TRUE(decoded->Account);
  EXPECT_EQ(decoded->Account->Status, "ACTIVE");
  EXPECT_FALSE(decoded->Account->State);
  // Today's answer: State without the retired Status.
  auto today = organizations::decodeDescribeAccount(
      answer(R"({"Account": {"Id": "123456789012", "State": "PENDING_CLOSURE"}})"));
  ASSERT_TRUE(today) << today.error().text();
  EXPECT_EQ(today->Account->State, "PENDING_CLOSURE");
  EXPECT_FALSE(today->Account->Status);
  // A body without the member decodes successfully with Account unset; it is not an error.
  EXPECT_FALSE(organizations::decodeDescribeAccount(answer("{}"))->Account);
}

// The tree's listings as moto and AWS answer them: the root with its policy types, OUs with the
// names as sent (escaped or not), accounts as ListAccounts gives them.
TEST(OrganizationsDecodeTest, TreeListings) {
  // The Arn and the nested PolicyTypes list are in the body to show that richer elements still
  // decode; only Id, Name and the token are checked.
  auto roots = organizations::decodeListRoots(answer(
      R"({"Roots": [{"Id": "r-ab12", "Arn": "arn:aws:organizations::111111111111:root/o-x/r-ab12", "Name": "Root",)"
      R"( "PolicyTypes": [{"Type": "SERVICE_CONTROL_POLICY", "Status": "ENABLED"}]}]})"));
  ASSERT_TRUE(roots) << roots.error().text();
  ASSERT_EQ(roots->Roots.size(), 1u);
  EXPECT_EQ(roots->Roots[0].Id, "r-ab12");
  EXPECT_EQ(roots->Roots[0].Name, "Root");
  EXPECT_FALSE(roots->NextToken);

  // The second part is an ordinary literal, not a raw one, because it needs the bytes \xc3\x85 in
  // the body itself. Its doubled backslash leaves the two characters \n for the JSON parser.
  auto units = organizations::decodeListOrganizationalUnitsForParent(answer(
      R"({"OrganizationalUnits": [{"Id": "ou-ab12-11111111", "Arn": "arn:ou/1", "Name": "Sales, \"EMEA\" / Z\u00fcrich"},)"
      "{\"Id\": \"ou-ab12-22222222\", \"Name\": \"\xc3\x85lborg\\n\"}], \"NextToken\": \"n2\"}"));
  ASSERT_TRUE(units) << units.error().text();
  ASSERT_EQ(units->OrganizationalUnits.size(), 2u);
  EXPECT_EQ(units->OrganizationalUnits[0].Name, "Sales, \"EMEA\" / Z\xc3\xbcrich");
  // Here the name is sent as raw UTF-8, which must pass through unchanged, while the escaped
  // newline becomes a real one.
  EXPECT_EQ(units->OrganizationalUnits[1].Name, "\xc3\x85lborg\n");
  EXPECT_EQ(units->OrganizationalUnits[1].Id, "ou-ab12-22222222");
  EXPECT_EQ(units->NextToken, "n2");

  // Uses the account shape of ListAccounts under a different operation, with a null token for the
  // last page.
  auto accounts = organizations::decodeListAccountsForParent(
      answer(R"({"Accounts": [{"Id": "222222222222", "Name": "ops", "State": "ACTIVE"}], "NextToken": null})"));
  ASSERT_TRUE(accounts) << accounts.error().text();
  ASSERT_EQ(accounts->Accounts.size(), 1u);
  EXPECT_EQ(accounts->Accounts[0].Id, "222222222222");
  EXPECT_EQ(accounts->Accounts[0].Name, "ops");
  EXPECT_FALSE(accounts->NextToken);
}

// Properties is a string that itself contains JSON; its inner quotes must not disturb the parsing
// around it.
TEST(CloudControlDecodeTest, ListResourcesKeepsIdentifiersAndToken) {
  auto decoded = cloudcontrol::decodeListResources(answer(
      R"({"TypeName": "AWS::S3::Bucket", "ResourceDescriptions": [{"Identifier": "b1", "Properties": "{\"BucketName\":\"b1\"}"},)"
      R"( {"Identifier": "b2", "Properties": "{}"}, {"Properties": "{}"}], "NextToken": "next"})",
      "application/x-amz-json-1.0"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_EQ(decoded->ResourceDescriptions.size(), 3u);
  EXPECT_EQ(decoded->ResourceDescriptions[0].Identifier, "b1");
  // The third resource has no Identifier. It is kept with the member unset, so the list still has
  // 3 elements and the count stays right.
  EXPECT_FALSE(decoded->ResourceDescriptions[2].Identifier);
  EXPECT_EQ(decoded->NextToken, "next");
}

// Extra members such as registryId and createdAt must not disturb the fields that are checked.
TEST(EcrDecodeTest, RepositoriesAndImageIds) {
  auto repositories = ecr::decodeDescribeRepositories(
      answer(R"({"repositories": [{"repositoryArn": "arn:aws:ecr:us-east-1:1:repository/app", "registryId": "1",)"
             R"( "repositoryName": "app", "createdAt": 1797304422.5}], "nextToken": "n"})"));
  ASSERT_TRUE(repositories) << repositories.error().text();
  ASSERT_EQ(repositories->Repositories.size(), 1u);
  EXPECT_EQ(repositories->Repositories[0].RepositoryName, "app");
  EXPECT_EQ(repositories->NextToken, "n");

  auto images = ecr::decodeListImages(
      answer(R"({"imageIds": [{"imageDigest": "sha256:aa", "imageTag": "v1"}, {"imageDigest": "sha256:bb"}]})"));
  ASSERT_TRUE(images) << images.error().text();
  ASSERT_EQ(images->ImageIds.size(), 2u);
  EXPECT_EQ(images->ImageIds[0].ImageTag, "v1");
  // An image without a tag keeps its place in the list with ImageTag unset.
  EXPECT_FALSE(images->ImageIds[1].ImageTag);
  EXPECT_FALSE(images->NextToken);
}

TEST(EcrPublicDecodeTest, RepositoriesAndImageDetails) {
  auto repositories = ecrpublic::decodeDescribeRepositories(answer(R"({"repositories": [{"repositoryName": "pub"}]})"));
  ASSERT_TRUE(repositories) << repositories.error().text();
  // at() throws on an empty list, which fails the test, so no size check is needed before it.
  EXPECT_EQ(repositories->Repositories.at(0).RepositoryName, "pub");

  auto images = ecrpublic::decodeDescribeImages(
      answer(R"({"imageDetails": [{"imageDigest": "sha256:aa", "imageTags": ["latest"], "imageSizeInBytes": 123,)"
             R"( "imagePushedAt": 1797304422}], "nextToken": ""})"));
  ASSERT_TRUE(images) << images.error().text();
  ASSERT_EQ(images->ImageDetails.size(), 1u);
  EXPECT_EQ(images->ImageDetails[0].ImageDigest, "sha256:aa");
  // An empty token is kept as "" and not turned into unset; an unset optional would not compare
  // equal to "". Whoever follows the pages has to deal with both forms.
  EXPECT_EQ(images->NextToken, "");
}

// Follows the four ECS decoders in the order in which their answers lead to each other: clusters,
// services, deployments, containers.
TEST(EcsDecodeTest, ListsServicesDeploymentsAndContainerDefinitions) {
  auto clusters = ecs::decodeListClusters(answer(R"({"clusterArns": ["arn:aws:ecs:us-east-1:1:cluster/a"]})"));
  ASSERT_TRUE(clusters) << clusters.error().text();
  EXPECT_EQ(clusters->ClusterArns, (std::vector<std::string>{"arn:aws:ecs:us-east-1:1:cluster/a"}));
  auto services = ecs::decodeListServices(answer(R"({"serviceArns": [], "nextToken": "t"})"));
  ASSERT_TRUE(services) << services.error().text();
  // As with the account listing, an empty page must keep its token "t".
  EXPECT_TRUE(services->ServiceArns.empty());
  EXPECT_EQ(services->NextToken, "t");

  // The service has a runningCount of 3 and its first deployment one of 2, so the two levels
  // cannot be mixed up unnoticed.
  auto described = ecs::decodeDescribeServices(answer(
      R"({"services": [{"serviceName": "web", "runningCount": 3, "deployments": [)"
      R"({"id": "ecs-svc/1", "status": "PRIMARY", "taskDefinition": "arn:aws:ecs:us-east-1:1:task-definition/web:2",)"
      R"( "desiredCount": 3, "runningCount": 2, "createdAt": 1797304422.1},)"
      R"( {"status": "ACTIVE", "taskDefinition": "arn:aws:ecs:us-east-1:1:task-definition/web:1"}]}], "failures": []})"));
  ASSERT_TRUE(described) << described.error().text();
  ASSERT_EQ(described->Services.size(), 1u);
  const auto& deployments = described->Services[0].Deployments;
  ASSERT_EQ(deployments.size(), 2u);
  // The 2 comes from the deployment itself, neither from the service's runningCount of 3 nor from
  // desiredCount, which is also 3.
  EXPECT_EQ(deployments[0].RunningCount, 2);
  EXPECT_EQ(deployments[0].TaskDefinition, "arn:aws:ecs:us-east-1:1:task-definition/web:2");
  // The second deployment sends no runningCount and must decode as 0.
  EXPECT_EQ(deployments[1].RunningCount, 0);

  auto definition = ecs::decodeDescribeTaskDefinition(
      answer(R"({"taskDefinition": {"family": "web", "revision": 2, "cpu": "256", "containerDefinitions": [)"
             R"({"name": "app", "image": "nginx", "essential": true}, {"name": "sidecar"}]}, "tags": []})"));
  ASSERT_TRUE(definition) << definition.error().text();
  ASSERT_TRUE(definition->TaskDefinition);
  EXPECT_EQ(definition->TaskDefinition->ContainerDefinitions.size(), 2u);
  // A null task definition is a successful answer with nothing set, unlike a value of another
  // type, which fails.
  EXPECT_FALSE(ecs::decodeDescribeTaskDefinition(answer(R"({"taskDefinition": null})"))->TaskDefinition);
}

// The next token comes from the body, although the request sends it in the query.
TEST(EksDecodeTest, ClustersAndToken) {
  auto decoded =
      eks::decodeListClusters(answer(R"({"clusters": ["prod", "dev"], "nextToken": "dev"})", "application/json"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  // The order of the names must be kept. The parentheses protect the comma between them from the
  // macro.
  EXPECT_EQ(decoded->Clusters, (std::vector<std::string>{"prod", "dev"}));
  EXPECT_EQ(decoded->NextToken, "dev");
}

// Another JSON body labelled as HTML, this time with one full trail and one that has only a Name.
TEST(CloudTrailDecodeTest, TrailFieldsThatAreRead) {
  auto decoded = cloudtrail::decodeDescribeTrails(answer(
      R"({"trailList": [{"Name": "main", "S3BucketName": "trail-logs", "IsMultiRegionTrail": true, "HomeRegion": "us-east-1",)"
      R"( "TrailARN": "arn:aws:cloudtrail:us-east-1:1:trail/main", "IsOrganizationTrail": false, "SnsTopicARN": "arn:x"},)"
      R"( {"Name": "bare"}]})",
      "text/html; charset=utf-8"));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_EQ(decoded->TrailList.size(), 2u);
  EXPECT_EQ(decoded->TrailList[0].TrailARN, "arn:aws:cloudtrail:us-east-1:1:trail/main");
  EXPECT_EQ(decoded->TrailList[0].S3BucketName, "trail-logs");
  EXPECT_EQ(decoded->TrailList[0].IsOrganizationTrail, false);
  // Members missing from the second trail must not take over values from the first.
  EXPECT_FALSE(decoded->TrailList[1].S3BucketName);
  EXPECT_FALSE(decoded->TrailList[1].IsOrganizationTrail);
}

// Each case expects the exact error text, including the path to the faulty member. A wrong type
// must fail and not be converted or skipped, since a shortened list would look like a valid,
// smaller count.
TEST(JsonDecodeTest, MalformedAnswersFailWithTheirCause) {
  // Result<bool> stands in for the different response types, so that cases of all services fit in
  // one list.
  struct Case {
    Result<bool> outcome;
    // The full expected text; it also identifies the case when decoding succeeds unexpectedly.
    const char* error;
  };
  // Drops the decoded value and keeps the error. The true it returns on success only means that
  // decoding worked.
  auto ok = [](const auto& result) -> Result<bool> {
    if (!result) return std::unexpected(result.error());
    return true;
  };
  // Error paths read from the outside in: a count of "2" gives element 0 of "services", then
  // element 0 of "deployments", then the member "runningCount". All the decodes run while this
  // list is built, before the first check.
  for (const Case& c : {
           // Case is written out on each entry because the loop needs a list of one known type.
           // Parser positions count from 1: the truncated imageDetails body is 44 characters long,
           // so its error is at column 45, just past the end. An empty body has its own message
           // and no parser text, and a body with "__type" is reported as an error instead of as a
           // missing trail list.
           Case{ok(ecs::decodeListClusters(answer("<html><body>Bad Gateway</body></html>", "text/html"))),
                "invalid JSON: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
                "last read: '<'"},
           Case{ok(ecs::decodeListClusters(answer(R"({"clusterArns": "arn:a"})"))),
                "member \"clusterArns\" is not a list"},
           Case{ok(ecs::decodeDescribeServices(answer(R"({"services": [{"deployments": [{"runningCount": "2"}]}]})"))),
                "element 0 of \"services\": element 0 of \"deployments\": member \"runningCount\" is not an integer"},
           Case{ok(ecs::decodeDescribeServices(answer(R"({"services": [{"deployments": [{"runningCount": 1.5}]}]})"))),
                "element 0 of \"services\": element 0 of \"deployments\": member \"runningCount\" is not an integer"},
           Case{ok(cloudcontrol::decodeListResources(answer(R"({"ResourceDescriptions": [{"Identifier": "a"}, 7]})"))),
                "element 1 of \"ResourceDescriptions\" is not an object"},
           Case{ok(organizations::decodeListAccounts(answer(R"({"Accounts": [{"JoinedTimestamp": "yesterday"}]})"))),
                "element 0 of \"Accounts\": member \"JoinedTimestamp\": invalid timestamp \"yesterday\""},
           Case{ok(organizations::decodeDescribeAccount(answer(R"({"Account": "123456789012"})"))),
                "member \"Account\" is not an object"},
           Case{ok(organizations::decodeListOrganizationalUnitsForParent(
                    answer(R"({"OrganizationalUnits": [{"Id": "ou-1", "Name": 7}]})"))),
                "element 0 of \"OrganizationalUnits\": member \"Name\" is not a string"},
           Case{ok(organizations::decodeListRoots(answer(R"({"Roots": {"Id": "r-1"}})"))),
                "member \"Roots\" is not a list"},
           Case{ok(eks::decodeListClusters(answer(R"({"clusters": ["a", null]})"))),
                "element 1 of \"clusters\" is not a string"},
           Case{ok(ecr::decodeListImages(answer(R"({"imageIds": [], "nextToken": 5})"))),
                "member \"nextToken\" is not a string"},
           Case{ok(cloudtrail::decodeDescribeTrails(answer(R"({"__type": "InternalFailure", "message": "oops"})"))),
                "the body is an error: InternalFailure: oops"},
           Case{ok(ecrpublic::decodeDescribeImages(answer(R"({"imageDetails": [{"imageDigest": "sha256:a")"))),
                "invalid JSON: parse error at line 1, column 45: syntax error while parsing object - unexpected end of "
                "input; expected '}'"},
           Case{ok(ecrpublic::decodeDescribeRepositories(answer(""))), "empty response body"},
       }) {
    // Fatal, because the next line reads error(), which is valid only on a failed result. It ends
    // the whole test, so later cases are not checked after an unexpected success.
    ASSERT_FALSE(c.outcome) << c.error;
    EXPECT_EQ(c.outcome.error().text(), c.error);
  }
}

// The local index with its size of 9 is in the body to show that it stays out of the list of
// global index sizes.
TEST(DynamoDbDecoderTest, ReadsTheTableSizeAndEachGlobalIndexSize) {
  auto described = dynamodb::decodeDescribeTable(answer(
      R"({"Table":{"TableName":"orders","TableSizeBytes":5000,"GlobalSecondaryIndexes":[)"
      R"({"IndexName":"by-c","IndexSizeBytes":1234},{"IndexName":"building"}],"LocalSecondaryIndexes":[{"IndexSizeBytes":9}]}})",
      "application/x-amz-json-1.0"));
  ASSERT_TRUE(described) << described.error().text();
  EXPECT_EQ(described->TableSizeBytes, 5000);
  // An index without a size holds its place as nullopt, so it is neither dropped nor counted as 0.
  EXPECT_EQ(described->GlobalSecondaryIndexSizes, (std::vector<std::optional<std::int64_t>>{1234, std::nullopt}));
  // A body without "Table" is an error here, while a missing account or task definition decodes as
  // unset.
  EXPECT_FALSE(dynamodb::decodeDescribeTable(answer(R"({"TableNames":[]})", "application/x-amz-json-1.0")));
  // A size sent as the string "5000" is refused and not converted to a number.
  EXPECT_FALSE(dynamodb::decodeDescribeTable(answer(R"({"Table":{"TableSizeBytes":"5000"}})", "application/x-amz-json-1.0")));
}

}  // namespace
}  // namespace tv::aws
