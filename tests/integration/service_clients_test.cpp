// Every operation of the ten service clients against the emulated AWS, with signature and
// permission checks on: the clients must sign correctly, page where the services page, decode
// real answers, report refusals with their AWS error, and ride out throttling, server errors and
// dropped connections through the pipeline's retries.
//
// One emulator serves the whole suite, populated once: the single-account scenario with a small
// layout (pages of 2 items), the trail scenario, and an organization of three members.

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "aws/client_config.h"
#include "aws/services/sts_client.h"
#include "clients/aws_clients.h"
#include "emulator.h"

namespace tv {
namespace {

using nlohmann::json;

// Real time, but backoff never waits: the retries still happen, only faster.
class NoWaitClock final : public Clock {
 public:
  // Requests are dated when signed and temporary credentials expire, so the time has to be the
  // real one even though the waits are skipped.
  TimePoint now() const override { return std::chrono::system_clock::now(); }
  void sleepFor(std::chrono::milliseconds) const override {}
};

// One set of AWS credentials. An empty token means long-term keys, as the operator has;
// credentials from AssumeRole carry a session token as well.
struct Keys {
  std::string id, secret, token;
};

// The two keys are required and at() throws when either is missing. A session token that is absent
// or null becomes an empty string, because value() falls back to a null json and is_string()
// rejects it.
Keys keysOf(const json& credentials) {
  return {credentials.at("access_key_id").get<std::string>(), credentials.at("secret_access_key").get<std::string>(),
          credentials.value("session_token", json()).is_string() ? credentials.at("session_token").get<std::string>()
                                                                 : std::string()};
}

// Runs a command and returns its standard output, or an error naming it.
Result<std::string> runCommand(const std::string& command) {
  // The pointer closes the pipe with pclose on any early exit. The pipe carries standard output
  // only, so what the command writes to standard error goes wherever the test's own does.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return failf("cannot run {}", command);
  std::string out;
  // Output is gathered in chunks of up to 4096 bytes until fread returns 0, so its length has no
  // limit here: 10000 bytes could arrive as 4096, 4096 and 1808.
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  // pclose is called by hand because its result tells whether the command succeeded. release()
  // gives up ownership first; otherwise the deleter would close the same pipe a second time.
  if (pclose(pipe.release()) != 0) return failf("{} failed: {}", command, out);
  return out;
}

// Fixture around one emulator and its resources, shared through static pointers because GoogleTest
// makes a new fixture object for each test. SetUp puts back the injected rules and request counts
// between tests; the resources themselves stay, so the expected totals rely on tests not adding or
// removing any.
class ServiceClientsTest : public ::testing::Test {
 protected:
  // Starts the emulator first, then fills it. A failed ASSERT leaves this function only; if the
  // emulator did not start, emulator_ stays null and SetUp fails each test before it can be used.
  static void SetUpTestSuite() {
    testing::Emulator::Options options;
    // With pages of 2, three items are enough to force a second page: 2 + 1.
    options.page_size = 2;
    auto started = testing::Emulator::start(options);
    ASSERT_TRUE(started) << started.error().text();
    emulator_ = std::move(*started).release();

    // The figures here are what the tests below expect: 3 buckets, 3 images in "app", 3 EKS
    // clusters. Two of the instances belong to the "prod" cluster, and one more stands outside it
    // so that a tag filter has something to leave out. A change here must be matched in those
    // assertions.
    json layout = {{"us-east-1",
                    {{"buckets", 3},
                     {"instances", 1},
                     {"ecr", {{"app", 3}, {"empty", 0}}},
                     {"ecr_public", {{"pub-a", 3}, {"pub-b", 1}}},
                     {"ecs",
                      {{"web",
                        {json::array({"frontend", 2, 1, json::array({json::array({1, 3})})}),
                         json::array({"jobs-0", 1, 1, json::array()}), json::array({"jobs-1", 1, 1, json::array()})}}}},
                     {"eks", {{"prod", 2}, {"dev", 0}, {"qa", 0}}}}}};
    auto single = emulator_->scenario("single_account", {{"layout", layout}});
    ASSERT_TRUE(single) << single.error().text();
    // The scenario's answer is local to this function, so the parts that the tests need are copied
    // to the heap and kept until TearDownTestSuite.
    operatorKeys_ = new Keys(keysOf(single->at("credentials")));
    roleArn_ = new std::string(single->at("role_arn").get<std::string>());

    // This scenario brings buckets of its own into the same account, which is why bucket totals
    // are expected as 3 plus the size of its "buckets" list.
    auto trails = emulator_->scenario("trails");
    ASSERT_TRUE(trails) << trails.error().text();
    trailScenario_ = new json(*trails);

    // The checks are switched off while the script below creates the organization, and switched on
    // again once its output has been read. Organization listings have a page size of their own,
    // set to 2 here.
    ASSERT_TRUE(emulator_->configure({{"checks", false}, {"org_page_size", 2}}));
    // A TV_SOURCE_DIR in the environment takes precedence over the one compiled in. The script
    // gets the emulator's address and the number of members to create.
    auto listed = runCommand(fmt::format("python3 {}/tests/integration/populate_organization.py {} 3",
                                         std::getenv("TV_SOURCE_DIR") ? std::getenv("TV_SOURCE_DIR") : TV_SOURCE_DIR,
                                         emulator_->url()));
    ASSERT_TRUE(listed) << listed.error().text();
    // The script's standard output is parsed whole, so it must print nothing but the JSON array of
    // account ids. The order counts too: the listing test compares the ids in sequence.
    accountIds_ = new json(json::parse(*listed));
    ASSERT_TRUE(emulator_->configure({{"checks", true}}));
  }

  // Deleting a null pointer does nothing, so this also works after a set-up that stopped halfway.
  static void TearDownTestSuite() {
    delete emulator_;
    delete operatorKeys_;
    delete roleArn_;
    delete trailScenario_;
    delete accountIds_;
    emulator_ = nullptr;
  }

  // Runs before each test, so that faults injected by one test cannot reach the next and
  // requests() counts from zero. The null check comes first because the following lines
  // dereference the pointer, and a fatal failure here makes GoogleTest skip the test body.
  void SetUp() override {
    ASSERT_NE(emulator_, nullptr) << "the emulator did not start";
    ASSERT_TRUE(emulator_->configure({{"rules", json::array()}}));
    ASSERT_TRUE(emulator_->resetRequestCounts());
  }

  // Builds the configuration the clients here share: the emulator as endpoint for all services, a
  // clock that does not wait, and fixed credentials. Pass an empty token for long-term keys.
  static ClientConfig configWith(const Keys& keys, std::string region = "us-east-1") {
    ClientConfig config;
    config.region = std::move(region);
    config.endpoints.all = emulator_->url();
    config.clock = std::make_shared<NoWaitClock>();
    return aws::withFixedCredentials(std::move(config), keys.id, keys.secret, keys.token);
  }

  // The operator may assume the role, read trails and describe the organization, but is refused
  // ECS and EC2 instance listings, as RefusalsCarryTheAwsError checks. Scanning calls need
  // roleConfig.
  static ClientConfig operatorConfig(std::string region = "us-east-1") { return configWith(*operatorKeys_, region); }

  // The scanning role's credentials, assumed by the operator as the tool does.
  static ClientConfig roleConfig(std::string region = "us-east-1") {
    // Each call sends its own AssumeRole request, which shows up in requests("sts.AssumeRole") and
    // meets any rule set for that operation. STS is called in us-east-1; the region argument
    // affects the session name and the returned configuration.
    aws::sts::AssumeRoleRequest request;
    request.RoleArn = *roleArn_;
    request.RoleSessionName = "qd-aws-scan-123456789012-" + region;
    auto assumed = NewSTSClient(operatorConfig())->AssumeRole(request);
    EXPECT_TRUE(assumed) << assumed.error().text();
    // The EXPECT above has already recorded the failure. An empty configuration is returned
    // because a function with a return value cannot use ASSERT.
    if (!assumed || !assumed->Credentials) return ClientConfig{};
    const auto& c = *assumed->Credentials;
    return configWith({*c.AccessKeyId, *c.SecretAccessKey, *c.SessionToken}, region);
  }

  // Number of requests the emulator has seen since SetUp for a key such as "ecs.ListClusters",
  // retries included. An operation never called has no entry and counts 0; if the counts cannot be
  // read the result is -1, which no expected count equals.
  static long long requests(const std::string& key) {
    auto counts = emulator_->requestCounts();
    EXPECT_TRUE(counts) << counts.error().text();
    if (!counts) return -1;
    auto it = counts->find(key);
    return it == counts->end() ? 0 : it->second;
  }

  // Sends the list under the same "rules" setting that SetUp empties, so the rules last until the
  // next test begins.
  static void addRules(json rules) { ASSERT_TRUE(emulator_->configure({{"rules", std::move(rules)}})); }

  // Set in SetUpTestSuite and released in TearDownTestSuite; the fixture objects never own them.
  static testing::Emulator* emulator_;
  static Keys* operatorKeys_;
  static std::string* roleArn_;
  static json* trailScenario_;
  static json* accountIds_;
};

testing::Emulator* ServiceClientsTest::emulator_ = nullptr;
Keys* ServiceClientsTest::operatorKeys_ = nullptr;
std::string* ServiceClientsTest::roleArn_ = nullptr;
json* ServiceClientsTest::trailScenario_ = nullptr;
json* ServiceClientsTest::accountIds_ = nullptr;

// Pages with `call(token)` until the token is absent or empty, and sums `size(page)`.
template <typename Call, typename Size>
Result<std::size_t> pageAll(Call call, Size size, int* pages = nullptr) {
  // Starts absent, so the first request carries no token at all.
  std::optional<std::string> token;
  std::size_t total = 0;
  int count = 0;
  // The first page is always requested. The limit of 100 pages keeps a service that goes on
  // handing out tokens from hanging the suite. With 5 items in pages of 2 the loop adds 2 + 2 + 1
  // and stops with count at 3.
  do {
    auto page = call(token);
    // An error on any page drops the partial total and leaves *pages as it was, so check the
    // result before reading the page count.
    if (!page) return std::unexpected(page.error());
    total += size(*page);
    ++count;
    token = page->NextToken;
  } while (token && !token->empty() && count < 100);
  if (pages) *pages = count;
  return total;
}

TEST_F(ServiceClientsTest, AssumeRoleGivesExpiringCredentialsThatSign) {
  aws::sts::AssumeRoleRequest request;
  request.RoleArn = *roleArn_;
  request.RoleSessionName = "qd-aws-scan-123456789012-us-east-1";
  auto assumed = NewSTSClient(operatorConfig())->AssumeRole(request);
  ASSERT_TRUE(assumed) << assumed.error().text();
  ASSERT_TRUE(assumed->Credentials);
  // AWS gives temporary access keys the prefix ASIA, while long-term ones start with AKIA.
  EXPECT_TRUE(assumed->Credentials->AccessKeyId->starts_with("ASIA"));
  EXPECT_FALSE(assumed->Credentials->SessionToken->empty());
  EXPECT_GT(*assumed->Credentials->Expiration, std::chrono::system_clock::now());

  const auto& c = *assumed->Credentials;
  // Using the credentials proves more than inspecting them: the emulator checks the signature, and
  // the operation must be one the role is allowed.
  auto clusters = NewEKSClient(configWith({*c.AccessKeyId, *c.SecretAccessKey, *c.SessionToken}))->ListClusters({});
  EXPECT_TRUE(clusters) << clusters.error().text();
}

TEST_F(ServiceClientsTest, WebIdentityIsAssumedWithoutSigning) {
  // No credentials are set, so the client has nothing to sign with. The call can succeed only if
  // this operation goes out unsigned, with the web identity token as its proof.
  ClientConfig noCredentials;
  noCredentials.region = "us-east-1";
  noCredentials.endpoints.all = emulator_->url();
  aws::StsClient sts(noCredentials);
  aws::sts::AssumeRoleWithWebIdentityRequest request;
  request.RoleArn = *roleArn_;
  request.RoleSessionName = "web";
  request.WebIdentityToken = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ0diJ9.c2ln";
  auto assumed = sts.AssumeRoleWithWebIdentity(request);
  ASSERT_TRUE(assumed) << assumed.error().text();
  ASSERT_TRUE(assumed->Credentials);
  EXPECT_TRUE(assumed->Credentials->AccessKeyId->starts_with("ASIA"));
}

TEST_F(ServiceClientsTest, ListOperationsPageToTheEnd) {
  // One role configuration serves all the listings below except the organization's, which runs as
  // the operator.
  ClientConfig role = roleConfig();

  int pages = 0;
  auto cloudControl = NewCloudControlClient(role);
  // The lambda copies the token into a fresh request for each page, and pageAll decides when to
  // stop. The client stays the same across pages.
  auto buckets = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::cloudcontrol::ListResourcesRequest request;
        request.TypeName = "AWS::S3::Bucket";
        request.NextToken = token;
        return cloudControl->ListResources(request);
      },
      [](const auto& page) { return page.ResourceDescriptions.size(); }, &pages);
  ASSERT_TRUE(buckets) << buckets.error().text();
  EXPECT_EQ(*buckets, 3u + trailScenario_->at("buckets").size());
  // Rounds up to whole pages of 2: 5 buckets would give (5 + 1) / 2 = 3 pages, and 4 would give 2.
  EXPECT_EQ(pages, static_cast<int>((*buckets + 1) / 2));

  auto ecr = NewECRClient(role);
  std::vector<std::string> repositories;
  // pageAll only adds up sizes, so the names are collected on the way. A failed page is returned
  // untouched for pageAll to report.
  auto repositoryCount = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::ecr::DescribeRepositoriesRequest request;
        request.NextToken = token;
        auto page = ecr->DescribeRepositories(request);
        if (page)
          for (const auto& r : page->Repositories) repositories.push_back(r.RepositoryName.value_or(""));
        return page;
      },
      [](const auto& page) { return page.Repositories.size(); });
  ASSERT_TRUE(repositoryCount) << repositoryCount.error().text();
  // Compared as sets, so the order of the answer does not matter. A repository without images must
  // still be listed.
  EXPECT_EQ(std::set<std::string>(repositories.begin(), repositories.end()), (std::set<std::string>{"app", "empty"}));
  auto images = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::ecr::ListImagesRequest request;
        request.RepositoryName = "app";
        request.NextToken = token;
        return ecr->ListImages(request);
      },
      [](const auto& page) { return page.ImageIds.size(); }, &pages);
  ASSERT_TRUE(images) << images.error().text();
  EXPECT_EQ(*images, 3u);
  // Three images in pages of 2. pages is reused between listings, and a successful pageAll that
  // receives it overwrites the earlier value.
  EXPECT_EQ(pages, 2);

  auto ecrPublic = NewECRPublicClient(role);
  auto publicRepositories = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::ecrpublic::DescribeRepositoriesRequest request;
        request.NextToken = token;
        return ecrPublic->DescribeRepositories(request);
      },
      [](const auto& page) { return page.Repositories.size(); });
  ASSERT_TRUE(publicRepositories) << publicRepositories.error().text();
  EXPECT_EQ(*publicRepositories, 2u);
  auto publicImages = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::ecrpublic::DescribeImagesRequest request;
        request.RepositoryName = "pub-a";
        request.NextToken = token;
        return ecrPublic->DescribeImages(request);
      },
      [](const auto& page) { return page.ImageDetails.size(); });
  ASSERT_TRUE(publicImages) << publicImages.error().text();
  // Images of "pub-a" alone; the single image of "pub-b" must not be counted.
  EXPECT_EQ(*publicImages, 3u);

  auto eks = NewEKSClient(role);
  auto clusters = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::eks::ListClustersRequest request;
        request.NextToken = token;
        return eks->ListClusters(request);
      },
      [](const auto& page) { return page.Clusters.size(); });
  ASSERT_TRUE(clusters) << clusters.error().text();
  // Clusters without nodes count as well: "dev" and "qa" have 0 and are listed next to "prod".
  EXPECT_EQ(*clusters, 3u);

  auto ec2 = NewEC2Client(role);
  auto tagged = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::ec2::DescribeInstancesRequest request;
        // Matches instances by the presence of the tag key, whatever its value. The layout's
        // standalone instance lacks the tag, so 2 of the 3 remain.
        request.Filters.push_back({"tag-key", {"kubernetes.io/cluster/prod"}});
        request.NextToken = token;
        return ec2->DescribeInstances(request);
      },
      [](const auto& page) {
        // EC2 groups instances into reservations, and one reservation can hold several, so the
        // instances are summed rather than the reservations.
        std::size_t n = 0;
        for (const auto& reservation : page.Reservations) n += reservation.Instances.size();
        return n;
      });
  ASSERT_TRUE(tagged) << tagged.error().text();
  EXPECT_EQ(*tagged, 2u);

  auto organizations = NewOrganizationsClient(operatorConfig());
  std::vector<std::string> accounts;
  auto accountCount = pageAll(
      [&](const std::optional<std::string>& token) {
        aws::organizations::ListAccountsRequest request;
        request.NextToken = token;
        auto page = organizations->ListAccounts(request);
        if (page)
          for (const auto& a : page->Accounts) accounts.push_back(a.Id.value_or(""));
        return page;
      },
      [](const auto& page) { return page.Accounts.size(); }, &pages);
  ASSERT_TRUE(accountCount) << accountCount.error().text();
  // Compared as lists, so a missing, repeated or reordered account across the page boundary fails
  // here.
  EXPECT_EQ(accounts, accountIds_->get<std::vector<std::string>>());
  EXPECT_EQ(pages, 2);
}

TEST_F(ServiceClientsTest, EcsServicesDeploymentsAndTaskDefinitions) {
  // Follows the chain needed to count running containers: clusters, then pages of services, then
  // each service's deployments, then the task definition each deployment runs.
  auto ecs = NewECSClient(roleConfig());
  auto clusters = ecs->ListClusters({});
  ASSERT_TRUE(clusters) << clusters.error().text();
  ASSERT_EQ(clusters->ClusterArns.size(), 1u);
  const std::string cluster = clusters->ClusterArns[0];

  long long containers = 0;
  int servicePages = 0;
  std::optional<std::string> token;
  // Each page of service ARNs feeds one DescribeServices call before the next page is fetched.
  // Three services in pages of 2 make two rounds.
  do {
    aws::ecs::ListServicesRequest list;
    list.Cluster = cluster;
    list.NextToken = token;
    auto page = ecs->ListServices(list);
    ASSERT_TRUE(page) << page.error().text();
    ++servicePages;
    aws::ecs::DescribeServicesRequest describe;
    describe.Cluster = cluster;
    describe.Services = page->ServiceArns;
    auto described = ecs->DescribeServices(describe);
    ASSERT_TRUE(described) << described.error().text();
    for (const auto& service : described->Services) {
      // Counted by deployment, because a service in the middle of a rollout runs tasks from more
      // than one task definition, each with its own number of containers.
      for (const auto& deployment : service.Deployments) {
        aws::ecs::DescribeTaskDefinitionRequest definition;
        definition.TaskDefinition = deployment.TaskDefinition.value_or("");
        auto task = ecs->DescribeTaskDefinition(definition);
        ASSERT_TRUE(task) << task.error().text();
        ASSERT_TRUE(task->TaskDefinition);
        // A task runs one container for each definition it lists, so 2 running tasks with 3
        // definitions would add 6.
        containers +=
            deployment.RunningCount * static_cast<long long>(task->TaskDefinition->ContainerDefinitions.size());
      }
    }
    token = page->NextToken;
  } while (token && !token->empty());
  EXPECT_EQ(servicePages, 2);
  // "frontend" gives 2 * 1 from one deployment and 1 * 3 from the other, and the two jobs give 1
  // each: 7 in total.
  EXPECT_EQ(containers, 2 * 1 + 1 * 3 + 1 + 1);
}

TEST_F(ServiceClientsTest, StartUpIdentityOperations) {
  auto regions = NewEC2Client(operatorConfig())->DescribeRegions({});
  ASSERT_TRUE(regions) << regions.error().text();
  std::vector<std::string> names;
  for (const auto& region : regions->Regions) names.push_back(region.RegionName.value_or(""));
  // The order is part of the expectation.
  EXPECT_EQ(names, (std::vector<std::string>{"us-east-1", "eu-west-1"}));

  auto trails = NewCloudTrailClient(operatorConfig())->DescribeTrails({});
  ASSERT_TRUE(trails) << trails.error().text();
  // Fatal, because the loop below indexes both lists with the same i. It also expects the trails
  // in the order in which the scenario made them.
  ASSERT_EQ(trails->TrailList.size(), trailScenario_->at("trails").size());
  for (std::size_t i = 0; i < trails->TrailList.size(); ++i) {
    const json& made = trailScenario_->at("trails")[i];
    EXPECT_EQ(trails->TrailList[i].TrailARN, made.at("trail_arn").get<std::string>());
    // The answer names the bucket while the scenario keeps its ARN, so the S3 prefix is added
    // before comparing.
    EXPECT_EQ("arn:aws:s3:::" + trails->TrailList[i].S3BucketName.value_or(""),
              made.at("bucket_arn").get<std::string>());
  }

  auto s3 = NewS3Client(operatorConfig());
  aws::s3::GetBucketLocationRequest location;
  location.Bucket = "tv-trail-main";
  // S3 reports us-east-1 as an empty location constraint, so callers must read the empty string as
  // that region. Other regions come back by name, as the next check shows.
  EXPECT_EQ(s3->GetBucketLocation(location).value().LocationConstraint, "");
  location.Bucket = "tv-trail-eu";
  EXPECT_EQ(s3->GetBucketLocation(location).value().LocationConstraint, "eu-west-1");

  // Asks through a client in the bucket's own region. A failed call also returns an empty list,
  // but the EXPECT inside has then already failed the test.
  auto topicsOf = [&](const std::string& bucket, const std::string& region) {
    aws::s3::GetBucketNotificationConfigurationRequest request;
    request.Bucket = bucket;
    auto answer = NewS3Client(operatorConfig(), region)->GetBucketNotificationConfiguration(request);
    EXPECT_TRUE(answer) << answer.error().text();
    std::vector<std::string> topics;
    if (answer)
      for (const auto& t : answer->TopicConfigurations) topics.push_back(t.TopicArn.value_or(""));
    return topics;
  };
  EXPECT_EQ(topicsOf("tv-trail-main", "us-east-1").size(), 2u);
  EXPECT_EQ(topicsOf("tv-trail-main", "us-east-1").front(),
            trailScenario_->at("trails")[0].at("topic_arn").get<std::string>());
  EXPECT_EQ(topicsOf("tv-trail-eu", "eu-west-1"),
            (std::vector<std::string>{trailScenario_->at("trails")[1].at("topic_arn")}));
  // Only topic configurations are collected, so a bucket that has none yields an empty list and
  // not an error.
  EXPECT_TRUE(topicsOf("tv-trail-queue-only", "us-east-1").empty());
  // A bucket never configured: moto answers an empty <GetBucketNotificationResponse/>.
  EXPECT_TRUE(topicsOf("tv-123456789012-us-east-1-0", "us-east-1").empty());

  auto organizations = NewOrganizationsClient(operatorConfig());
  aws::organizations::DescribeAccountRequest describe;
  // Any id from the script would do; the answer must echo the one asked for.
  describe.AccountId = accountIds_->at(1).get<std::string>();
  auto account = organizations->DescribeAccount(describe);
  ASSERT_TRUE(account) << account.error().text();
  ASSERT_TRUE(account->Account);
  EXPECT_EQ(account->Account->Id, describe.AccountId);
  EXPECT_EQ(account->Account->Status, "ACTIVE");
  EXPECT_TRUE(account->Account->JoinedTimestamp);
}

// Organizations answers the account's State today and the retired Status only from older
// endpoints; the listing and the description decode either shape.
TEST_F(ServiceClientsTest, OrganizationsAccountsInTodaysAndTheRetiredShape) {
  // One way the service may describe an account: the emulator setting that selects it, and the
  // values the decoded account must then hold. nullopt requires the field to be absent, not merely
  // empty.
  struct Shape {
    const char* fields;
    std::optional<std::string> state, status;
  };
  auto organizations = NewOrganizationsClient(operatorConfig());
  for (const Shape& shape : {Shape{"state", "ACTIVE", std::nullopt}, Shape{"status", std::nullopt, "ACTIVE"}}) {
    SCOPED_TRACE(shape.fields);
    // This setting belongs to the whole emulator and outlives the loop pass, so both the listing
    // and the description below see the same shape.
    ASSERT_TRUE(emulator_->configure({{"org_account_fields", shape.fields}}));
    std::vector<aws::organizations::Account> listed;
    auto listing = pageAll(
        [&](const std::optional<std::string>& token) {
          aws::organizations::ListAccountsRequest request;
          request.NextToken = token;
          auto page = organizations->ListAccounts(request);
          if (page) listed.insert(listed.end(), page->Accounts.begin(), page->Accounts.end());
          return page;
        },
        [](const auto& page) { return page.Accounts.size(); });
    ASSERT_TRUE(listing) << listing.error().text();
    // Without this check an empty listing would pass, since the loop below would have nothing to
    // compare.
    ASSERT_EQ(listed.size(), accountIds_->size());
    for (const auto& account : listed) {
      EXPECT_EQ(account.State, shape.state);
      EXPECT_EQ(account.Status, shape.status);
    }
    aws::organizations::DescribeAccountRequest describe;
    describe.AccountId = accountIds_->at(1).get<std::string>();
    auto described = organizations->DescribeAccount(describe);
    ASSERT_TRUE(described) << described.error().text();
    ASSERT_TRUE(described->Account);
    EXPECT_EQ(described->Account->State, shape.state);
    EXPECT_EQ(described->Account->Status, shape.status);
  }
  // SetUp resets rules and counts but not this setting, so the test puts it back itself.
  // StartUpIdentityOperations, for one, expects Status to be present.
  ASSERT_TRUE(emulator_->configure({{"org_account_fields", "both"}}));
}

TEST_F(ServiceClientsTest, RefusalsCarryTheAwsError) {
  // The outcome is reduced to success or error so that calls with different answer types fit into
  // one table.
  struct Refusal {
    Result<bool> outcome;
    const char* prefix;
    const char* code;
    int status;
  };
  // Drops the answer and keeps the error unchanged, details included.
  auto done = [](const auto& result) -> Result<bool> {
    if (!result) return std::unexpected(result.error());
    return true;
  };
  aws::sts::AssumeRoleRequest missingRole;
  missingRole.RoleArn = "arn:aws:iam::123456789012:role/does-not-exist";
  missingRole.RoleSessionName = "qd-aws-scan-123456789012-us-east-1";
  aws::organizations::DescribeAccountRequest unknownAccount;
  unknownAccount.AccountId = "999999999999";
  aws::s3::GetBucketLocationRequest missingBucket;
  missingBucket.Bucket = "tv-no-such-bucket";
  // A valid key id with a wrong secret: the emulator can look up the key, but the signature does
  // not match. The same text is searched for in the error messages below.
  ClientConfig wrongSecret = configWith({operatorKeys_->id, "not-the-secret", ""});

  // All six calls run while this list is being built, before the first check. They cover missing
  // permissions, unknown resources and a bad signature, over services that report errors with
  // different statuses: a refusal is 400 from ECS but 403 from EC2.
  for (const Refusal& r : {
           Refusal{done(NewECSClient(operatorConfig())->ListClusters({})),
                   "operation error ECS: ListClusters, https response error StatusCode: 400, RequestID: ",
                   "AccessDeniedException", 400},
           Refusal{done(NewEC2Client(operatorConfig())->DescribeInstances({})),
                   "operation error EC2: DescribeInstances, https response error StatusCode: 403, RequestID: ",
                   "UnauthorizedOperation", 403},
           Refusal{done(NewSTSClient(operatorConfig())->AssumeRole(missingRole)),
                   "operation error STS: AssumeRole, https response error StatusCode: 403, RequestID: ", "AccessDenied",
                   403},
           Refusal{done(NewOrganizationsClient(operatorConfig())->DescribeAccount(unknownAccount)),
                   "operation error Organizations: DescribeAccount, https response error StatusCode: 400, RequestID: ",
                   "AccountNotFoundException", 400},
           Refusal{done(NewS3Client(operatorConfig())->GetBucketLocation(missingBucket)),
                   "operation error S3: GetBucketLocation, https response error StatusCode: 404, RequestID: ",
                   "NoSuchBucket", 404},
           Refusal{done(NewCloudTrailClient(wrongSecret)->DescribeTrails({})),
                   "operation error CloudTrail: DescribeTrails, https response error StatusCode: 400, RequestID: ",
                   "InvalidSignatureException", 400},
       }) {
    ASSERT_FALSE(r.outcome) << r.prefix;
    const Error& error = r.outcome.error();
    // The prefix stops at "RequestID: " because the id that follows differs from request to
    // request.
    EXPECT_TRUE(error.text().starts_with(r.prefix)) << error.text();
    EXPECT_NE(error.text().find(std::string("api error ") + r.code), std::string::npos) << error.text();
    // Fatal, because the next checks dereference the details.
    ASSERT_NE(error.awsDetails(), nullptr) << error.text();
    EXPECT_EQ(error.awsCode(), r.code);
    EXPECT_EQ(error.awsDetails()->http_status, r.status);
    EXPECT_FALSE(error.awsDetails()->request_id.empty()) << error.text();
    EXPECT_EQ(error.text().find("not-the-secret"), std::string::npos);
  }
}

TEST_F(ServiceClientsTest, RetriesRecoverThrottlingServerErrorsAndDroppedConnections) {
  // "times" limits how often a rule fires, so an operation that fails n times should be requested
  // n + 1 times. The rules must be in place before roleConfig, whose AssumeRole call is itself one
  // of the cases.
  addRules(json::array({
      {{"match", "ecs.ListClusters"}, {"kind", "throttle"}, {"times", 2}},
      {{"match", "cloudtrail.DescribeTrails"}, {"kind", "500"}, {"times", 1}},
      {{"match", "ec2.DescribeRegions"}, {"kind", "503"}, {"times", 2}},
      {{"match", "eks.ListClusters"}, {"kind", "drop"}, {"times", 1}},
      {{"match", "sts.AssumeRole"}, {"kind", "throttle"}, {"times", 1}},
      {{"match", "s3.GetBucketLocation"}, {"kind", "503"}, {"times", 1}},
  }));
  ClientConfig role = roleConfig();
  // One throttled attempt and one that succeeds. The role configuration is reused below, so no
  // further AssumeRole is sent.
  EXPECT_EQ(requests("sts.AssumeRole"), 2);

  auto clusters = NewECSClient(role)->ListClusters({});
  EXPECT_TRUE(clusters) << clusters.error().text();
  // Two throttled attempts and a successful third, which is the last one the default limit allows.
  EXPECT_EQ(requests("ecs.ListClusters"), 3);

  auto trails = NewCloudTrailClient(operatorConfig())->DescribeTrails({});
  EXPECT_TRUE(trails) << trails.error().text();
  EXPECT_EQ(requests("cloudtrail.DescribeTrails"), 2);

  auto regions = NewEC2Client(operatorConfig())->DescribeRegions({});
  EXPECT_TRUE(regions) << regions.error().text();
  EXPECT_EQ(requests("ec2.DescribeRegions"), 3);

  // A dropped connection leaves no HTTP status to judge by, so the retry must follow from the
  // transport failure alone.
  auto eks = NewEKSClient(role)->ListClusters({});
  EXPECT_TRUE(eks) << eks.error().text();
  EXPECT_EQ(requests("eks.ListClusters"), 2);

  aws::s3::GetBucketLocationRequest location;
  location.Bucket = "tv-trail-eu";
  auto bucket = NewS3Client(operatorConfig())->GetBucketLocation(location);
  ASSERT_TRUE(bucket) << bucket.error().text();
  // Checks the value as well as the success: the answer must be decoded from the second attempt,
  // not from the failed first.
  EXPECT_EQ(bucket->LocationConstraint, "eu-west-1");
  EXPECT_EQ(requests("s3.GetBucketLocation"), 2);
}

TEST_F(ServiceClientsTest, RetriesGiveUpAfterTheDefaultAttempts) {
  // No "times" here, so the throttling does not let up and the attempts run out.
  addRules(json::array({{{"match", "cloudcontrolapi.ListResources"}, {"kind", "throttle"}}}));
  aws::cloudcontrol::ListResourcesRequest request;
  request.TypeName = "AWS::S3::Bucket";
  auto answer = NewCloudControlClient(roleConfig())->ListResources(request);
  ASSERT_FALSE(answer);
  // The caller gets the service's own error code, not just word that the retries ran out.
  EXPECT_EQ(answer.error().awsCode(), "ThrottlingException");
  EXPECT_TRUE(answer.error().text().starts_with("operation error CloudControl: ListResources, "))
      << answer.error().text();
  // The first attempt and two retries.
  EXPECT_EQ(requests("cloudcontrolapi.ListResources"), 3);
}

TEST_F(ServiceClientsTest, AnErrorBodyWithStatus200IsNoAnswer) {
  // The HTTP status says success while the body is an error, so a client that looks at the status
  // alone would go on to decode it.
  addRules(json::array({{{"match", "ecs.ListClusters"},
                         {"kind", "error"},
                         {"status", 200},
                         {"code", "InternalFailure"},
                         {"message", "half a cluster list"}}}));
  auto clusters = NewECSClient(roleConfig())->ListClusters({});
  ASSERT_FALSE(clusters);
  // Had the body been taken for an answer, the result could pass for an account with no clusters.
  // The whole text is compared, so the message must name the decoding step and keep the service's
  // code and message.
  EXPECT_EQ(clusters.error().text(),
            "operation error ECS: ListClusters, failed to decode response: the body is an error: InternalFailure: half a "
            "cluster list");
}

TEST_F(ServiceClientsTest, OneClientServesConcurrentCallers) {
  // A single client is shared by all the threads; the page token is local to each pageAll call, so
  // the callers do not disturb each other's paging.
  auto cloudControl = NewCloudControlClient(roleConfig());
  constexpr int kCallers = 7;
  // Each thread writes to its own slot, so no lock is needed.
  std::array<Result<std::size_t>, kCallers> results{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    // i is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and must outlive them.
    threads.emplace_back([&, i] {
      results[i] = pageAll(
          [&](const std::optional<std::string>& token) {
            aws::cloudcontrol::ListResourcesRequest request;
            request.TypeName = "AWS::S3::Bucket";
            request.NextToken = token;
            return cloudControl->ListResources(request);
          },
          [](const auto& page) { return page.ResourceDescriptions.size(); });
    });
  }
  // Every thread must end before the results are read and before the client and the array go out
  // of scope.
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, 3u + trailScenario_->at("buckets").size());
  }
}

}  // namespace
}  // namespace tv
