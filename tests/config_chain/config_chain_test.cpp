// Every credential source of the configuration chain, run for real: instance metadata, container
// credentials and single sign-on against local stand-in endpoints, role profiles and web identity
// against the emulated STS.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "aws/config/config_test_support.h"
#include "aws/config/loaded_config.h"
#include "aws/credentials/sso_token_cache.h"
#include "emulator.h"
#include "local_endpoints.h"

namespace tv {
namespace {

using aws::testing::TempHome;
using nlohmann::json;

// The outcome of one load and resolve. The source is known from loading, so it is set even when
// resolving then fails; it is empty when loading itself failed.
struct Resolved {
  std::string source;
  Result<aws::Credentials> credentials;
};

// Loads the configuration anew on each call, so a test can change a variable or a file and call
// again to see the effect. A load error is placed in `credentials`, which gives the tests one
// place to look for both kinds of failure.
Resolved resolveWith(TempHome& home, std::string_view region = "us-east-1") {
  auto loaded = aws::loadConfigWithSource(region, home.env());
  if (!loaded) return {"", std::unexpected(loaded.error())};
  return {loaded->credential_source, loaded->config.credentials->resolve()};
}

// One stand-in server per suite, reset before every test.
class LocalEndpointsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = testing::LocalEndpoints::start();
    ASSERT_TRUE(started) << started.error().text();
    // The static pointer takes over ownership from the unique_ptr; TearDownTestSuite deletes the
    // server, which also stops its process.
    server_ = std::move(*started).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    // Several suites use this static in turn, through aliases and a subclass. Without the reset, a
    // failed start in a later suite would leave a dangling pointer that passes the null check in
    // SetUp.
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "the local endpoints did not start";
    endpoints = server_;
    // Settings and logged requests of the previous test would otherwise remain, and the tests that
    // count requests would see too many.
    ASSERT_TRUE(endpoints->reset());
  }
  static testing::LocalEndpoints* server_;
  testing::LocalEndpoints* endpoints = nullptr;
  // gtest builds a new fixture object for each test, so this home belongs to one test, while the
  // server is shared by the suite.
  TempHome home;
};
testing::LocalEndpoints* LocalEndpointsTest::server_ = nullptr;

using InstanceMetadata = LocalEndpointsTest;

TEST_F(InstanceMetadata, UsesASessionToken) {
  home.env().set("AWS_EC2_METADATA_SERVICE_ENDPOINT", endpoints->url());
  auto resolved = resolveWith(home);
  ASSERT_TRUE(resolved.credentials) << resolved.credentials.error().text();
  EXPECT_EQ(resolved.source, "EC2 instance metadata");
  EXPECT_EQ(resolved.credentials->AccessKeyId, "ASIAIMDS");
  EXPECT_EQ(resolved.credentials->SessionToken, "imds-token");
  EXPECT_TRUE(resolved.credentials->CanExpire);

  const auto log = endpoints->log();
  // The three requests are the PUT for a session token, the lookup of the role's name and the
  // fetch of that role's credentials. The first and last are checked in detail below.
  ASSERT_EQ(log.size(), 3u) << log.dump();
  EXPECT_EQ(log[0]["method"], "PUT");
  EXPECT_EQ(log[0]["x-aws-ec2-metadata-token-ttl-seconds"], "21600");
  EXPECT_EQ(log[2]["path"], "/latest/meta-data/iam/security-credentials/tallyvane-instance-role");
  // The token handed out for the PUT must come back as a header on the later requests.
  EXPECT_EQ(log[2]["x-aws-ec2-metadata-token"], "imds-session-token");
}

TEST_F(InstanceMetadata, AnOversizedAnswerIsAnError) {
  // 70000 bytes are more than the limit of 64 KiB, which is 65536. The error is matched in two
  // pieces, its beginning and its end, so the port number after "port " need not be spelled out.
  ASSERT_TRUE(endpoints->configure({{"imds_token", std::string(70000, 't')}}));
  home.env().set("AWS_EC2_METADATA_SERVICE_ENDPOINT", endpoints->url());
  auto resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find(
                fmt::format("instance metadata at {}: the answer from 127.0.0.1 port ", endpoints->url())),
            std::string::npos)
      << resolved.credentials.error().text();
  EXPECT_TRUE(resolved.credentials.error().text().ends_with(" is larger than 64 KiB"))
      << resolved.credentials.error().text();
}

TEST_F(InstanceMetadata, FallsBackToV1UnlessDisabled) {
  ASSERT_TRUE(endpoints->configure({{"imds_mode", "v1_only"}}));
  // Here the endpoint comes from the profile instead of the environment, and its trailing slash
  // must not spoil the request paths.
  home.config(fmt::format("[default]\nec2_metadata_service_endpoint = {}/\n", endpoints->url()));
  auto resolved = resolveWith(home);
  ASSERT_TRUE(resolved.credentials) << resolved.credentials.error().text();
  EXPECT_EQ(resolved.credentials->AccessKeyId, "ASIAIMDS");

  // The server and the profile stay as they were, so the variable alone turns the success above
  // into a failure.
  home.env().set("AWS_EC2_METADATA_V1_DISABLED", "true");
  resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("no session token and IMDSv1 is disabled"), std::string::npos)
      << resolved.credentials.error().text();
}

TEST_F(InstanceMetadata, NoInstanceProfileEndsInNoCredentialsFound) {
  ASSERT_TRUE(endpoints->configure({{"imds_mode", "no_role"}}));
  home.env().set("AWS_EC2_METADATA_SERVICE_ENDPOINT", endpoints->url());
  auto resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  const auto text = resolved.credentials.error().text();
  // The message has to carry both parts: the summary that the chain found nothing, and the reason
  // why instance metadata gave nothing.
  EXPECT_NE(text.find("no AWS credentials found; tried"), std::string::npos) << text;
  EXPECT_NE(text.find("no instance profile is attached"), std::string::npos) << text;
}

TEST_F(InstanceMetadata, BacksARoleProfile) {
  // credential_source Ec2InstanceMetadata: the role is assumed with the instance's credentials;
  // here STS is unreachable, so the failure must name the role and the cause.
  home.env().set("AWS_EC2_METADATA_SERVICE_ENDPOINT", endpoints->url());
  home.env().set("AWS_ENDPOINT_URL_STS", "http://127.0.0.1:1");
  // One attempt keeps the unreachable STS from costing the test a round of retries.
  home.env().set("AWS_MAX_ATTEMPTS", "1");
  home.config("[default]\nrole_arn = arn:aws:iam::123456789012:role/Audit\ncredential_source = Ec2InstanceMetadata\n");
  auto resolved = resolveWith(home);
  // The source names the profile and how its role is reached, not the metadata service alone. It
  // can be checked before the failure because loading succeeded.
  EXPECT_EQ(resolved.source, "shared profile \"default\" (assume role via credential_source Ec2InstanceMetadata)");
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("failed to assume role arn:aws:iam::123456789012:role/Audit"),
            std::string::npos)
      << resolved.credentials.error().text();
  // The same three requests as in UsesASessionToken. They show that the failure came after the
  // instance credentials had been obtained, not before.
  EXPECT_EQ(endpoints->log().size(), 3u) << "the instance credentials were fetched to sign the call";
}

using ContainerCredentials = LocalEndpointsTest;

TEST_F(ContainerCredentials, SendsTheTokenFromTheTokenFile) {
  ASSERT_TRUE(endpoints->configure({{"container_token", "pod-identity-token"}}));
  home.env().set("AWS_CONTAINER_CREDENTIALS_FULL_URI", endpoints->url() + "/container/credentials");
  // Both token variables are set, and the server accepts only the file's token. Success therefore
  // means that the file wins over the variable.
  home.env().set("AWS_CONTAINER_AUTHORIZATION_TOKEN", "stale-token");
  // The file ends in a line feed that must be stripped: the header checked below holds the bare
  // token.
  home.env().set("AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", home.write("token", "pod-identity-token\n"));
  auto resolved = resolveWith(home);
  ASSERT_TRUE(resolved.credentials) << resolved.credentials.error().text();
  EXPECT_EQ(resolved.source, "container credentials");
  EXPECT_EQ(resolved.credentials->AccessKeyId, "ASIACONTAINER");
  EXPECT_EQ(endpoints->log().back()["authorization"], "pod-identity-token");
  EXPECT_EQ(endpoints->log().back()["accept"], "application/json");
}

TEST_F(ContainerCredentials, FailuresNameTheCause) {
  ASSERT_TRUE(endpoints->configure({{"container_token", "right"}}));
  home.env().set("AWS_CONTAINER_CREDENTIALS_FULL_URI", endpoints->url() + "/container/credentials");
  // The server was told to expect "right", so it answers 401, and its own error code and message
  // must reach the caller.
  home.env().set("AWS_CONTAINER_AUTHORIZATION_TOKEN", "wrong");
  auto resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("HTTP status 401: AccessDenied: bad authorization token"),
            std::string::npos)
      << resolved.credentials.error().text();

  // The plain variable still holds a token. An unreadable file must be an error of its own and not
  // a silent return to that variable.
  home.env().set("AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", (home.path() / "missing-token").string());
  resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("container authorization token file"), std::string::npos)
      << resolved.credentials.error().text();
}

// Two profiles reach the same account and role: the default one through a named sso-session,
// "legacy" with the start URL in the profile itself. They differ in the key of the cache file and
// in whether the token can be refreshed.
class SingleSignOn : public LocalEndpointsTest {
 protected:
  void SetUp() override {
    LocalEndpointsTest::SetUp();
    home.env().set("AWS_ENDPOINT_URL_SSO", endpoints->url());
    home.env().set("AWS_ENDPOINT_URL_SSO_OIDC", endpoints->url());
    // Keeps the chain from going on to instance metadata when a login is missing or refused.
    home.env().set("AWS_EC2_METADATA_DISABLED", "true");
    home.config(
        "[default]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Audit\nregion = eu-west-1\n"
        "[profile legacy]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n"
        "sso_account_id = 111122223333\nsso_role_name = Audit\n"
        "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n");
  }

  // `key` is the session name for an sso-session profile and the start URL for a legacy one. A
  // token written under the wrong kind of key is not found.
  std::string cachePath(const std::string& key) {
    return aws::ssoTokenCachePath((home.path() / ".aws/sso/cache").string(), key);
  }

  // Writes the cache file that a login would leave, expiring `valid_for` from now; a negative
  // duration gives a token that has already expired. `refreshable` adds what a refresh needs: the
  // refresh token and a client registration that is valid for 30 more days.
  void writeToken(const std::string& key, std::chrono::system_clock::duration valid_for, bool refreshable) {
    json token = {{"startUrl", "https://corp.awsapps.com/start"},
                  {"region", "eu-west-1"},
                  {"accessToken", "cached-access-token"},
                  {"expiresAt", aws::formatRfc3339(std::chrono::system_clock::now() + valid_for)}};
    if (refreshable) {
      token["refreshToken"] = "the-refresh-token";
      token["clientId"] = "client-id";
      token["clientSecret"] = "client-secret";
      token["registrationExpiresAt"] = aws::formatRfc3339(std::chrono::system_clock::now() + std::chrono::hours(24 * 30));
    }
    // An ofstream creates the file but not its directories, so they have to exist first.
    std::filesystem::create_directories(home.path() / ".aws/sso/cache");
    // The stream is a temporary, closed at the end of the statement, so the content is on file
    // before the mode is set and before a test loads it.
    std::ofstream(cachePath(key)) << token.dump();
    // A new file's mode depends on the umask. Setting it here gives the refresh test a known mode
    // to compare with after the rewrite.
    std::filesystem::permissions(cachePath(key), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
};

TEST_F(SingleSignOn, ExchangesTheCachedToken) {
  // Where "aws sso login" puts the token: the SHA-1 of the session name, or of a legacy start URL.
  EXPECT_TRUE(cachePath("corp").ends_with("/.aws/sso/cache/ee0bfd2552fbd840c02cc48b6e823320543c450f.json"));
  EXPECT_TRUE(cachePath("https://corp.awsapps.com/start").ends_with("/a51746d4aa793ae07b25e90c3a5db96fc7832bd7.json"));
  writeToken("corp", std::chrono::hours(4), false);
  // No region is passed, unlike in the other tests, so the one in the profile has to do.
  auto resolved = resolveWith(home, "");
  ASSERT_TRUE(resolved.credentials) << resolved.credentials.error().text();
  EXPECT_EQ(resolved.source, "shared profile \"default\" (SSO session \"corp\")");
  EXPECT_EQ(resolved.credentials->AccessKeyId, "ASIASSO");
  EXPECT_EQ(resolved.credentials->Expires, std::chrono::system_clock::time_point(std::chrono::seconds(4070908800)));
  const auto request = endpoints->log().back();
  EXPECT_EQ(request["path"], "/federation/credentials?role_name=Audit&account_id=111122223333");
  EXPECT_EQ(request["x-amz-sso_bearer_token"], "cached-access-token");
  EXPECT_FALSE(request.contains("authorization")) << "the portal call is unsigned";
}

TEST_F(SingleSignOn, RefreshesATokenNearExpiryAndWritesItBack) {
  // Three minutes are left, so the token is still valid. The refresh has to happen ahead of the
  // expiry, not after it.
  writeToken("corp", std::chrono::minutes(3), true);
  auto resolved = resolveWith(home);
  ASSERT_TRUE(resolved.credentials) << resolved.credentials.error().text();
  const auto log = endpoints->log();
  ASSERT_GE(log.size(), 2u);
  // Counted from the end: the refresh comes directly before the portal call, and that call must
  // already use the new token.
  EXPECT_EQ(log[log.size() - 2]["path"], "/token");
  EXPECT_EQ(log.back()["x-amz-sso_bearer_token"], "refreshed-access-token");

  auto cached = aws::readSsoToken(cachePath("corp"));
  ASSERT_TRUE(cached) << cached.error().text();
  EXPECT_EQ(cached->access_token, "refreshed-access-token");
  // The token service replaced the refresh token as well. Keeping the old one in the cache could
  // make the next refresh fail.
  EXPECT_EQ(cached->refresh_token, "rotated-refresh-token");
  EXPECT_EQ(cached->client_id, "client-id") << "fields the refresh does not change are kept";
  // The cached token had three minutes left, so an expiry more than seven hours away can only come
  // from the refresh.
  EXPECT_GT(cached->expires_at, std::chrono::system_clock::now() + std::chrono::hours(7));
  EXPECT_EQ(std::filesystem::status(cachePath("corp")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the rewritten cache keeps its private mode";
}

TEST_F(SingleSignOn, AnExpiredOrMissingLoginAsksForAwsSsoLogin) {
  home.env().set("AWS_PROFILE", "legacy");
  // No cache file has been written yet, so this is the missing login. The three stages of this
  // test share one home, and each later stage overwrites the token file.
  auto resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("run aws sso login --profile legacy"), std::string::npos)
      << resolved.credentials.error().text();

  // A legacy login cannot refresh, even with refresh fields in the cache.
  writeToken("https://corp.awsapps.com/start", -std::chrono::minutes(1), true);
  resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("the SSO login has expired; run aws sso login --profile legacy"),
            std::string::npos)
      << resolved.credentials.error().text();

  // A token the portal rejects.
  writeToken("https://corp.awsapps.com/start", std::chrono::hours(1), false);
  // The cached token looks valid by its date, but the server now expects a different one, so the
  // refusal comes from the portal and not from the local expiry check.
  ASSERT_TRUE(endpoints->configure({{"sso_access_token", "another-token"}}));
  resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("the SSO login is no longer valid"), std::string::npos)
      << resolved.credentials.error().text();
  // An error message must not reveal the token that was refused.
  EXPECT_EQ(resolved.credentials.error().text().find("cached-access-token"), std::string::npos);
}

// Role profiles and web identity against the emulated STS, signature checks on.
class EmulatedSts : public ::testing::Test {
 protected:
  // One emulator and one scenario serve the whole suite; the scenario's JSON supplies the key pair
  // and the role that the tests write into their profiles. When the emulator does not start, both
  // pointers stay null: SetUp then skips the tests, and deleting null does nothing.
  static void SetUpTestSuite() {
    auto started = testing::Emulator::start();
    ASSERT_TRUE(started) << started.error().text();
    emulator_ = std::move(*started).release();
    auto made = emulator_->scenario("single_account", {{"layout", {{"us-east-1", {{"buckets", 1}}}}}});
    ASSERT_TRUE(made) << made.error().text();
    scenario_ = new json(std::move(*made));
  }
  static void TearDownTestSuite() {
    delete emulator_;
    delete scenario_;
  }
  void SetUp() override {
    if (emulator_ == nullptr) GTEST_SKIP() << "the emulator did not start";
    home.env().set("AWS_ENDPOINT_URL", emulator_->url());
    home.env().set("AWS_EC2_METADATA_DISABLED", "true");
    // The emulator outlives each test, so the counts must start from zero for stsCalls to see this
    // test's calls alone.
    ASSERT_TRUE(emulator_->resetRequestCounts());
  }
  std::string key(const char* name) const { return (*scenario_)["credentials"][name].get<std::string>(); }
  std::string roleArn() const { return (*scenario_)["role_arn"].get<std::string>(); }
  // Returns -1 when the counts cannot be fetched, which matches no expected count, so the
  // comparison fails instead of passing by chance.
  long long stsCalls(const std::string& operation) const {
    auto counts = emulator_->requestCounts();
    return counts ? (*counts)["sts." + operation] : -1;
  }

  static testing::Emulator* emulator_;
  static json* scenario_;
  TempHome home;
};
testing::Emulator* EmulatedSts::emulator_ = nullptr;
json* EmulatedSts::scenario_ = nullptr;

TEST_F(EmulatedSts, AssumesTheRoleOfASourceProfileChainOnce) {
  home.credentials(fmt::format("[operator]\naws_access_key_id = {}\naws_secret_access_key = {}\n", key("access_key_id"),
                               key("secret_access_key")));
  home.config(fmt::format("[profile scan]\nrole_arn = {}\nsource_profile = operator\nrole_session_name = chain-test\n"
                          "duration_seconds = 1800\nexternal_id = ext-1\n",
                          roleArn()));
  home.env().set("AWS_PROFILE", "scan");
  // Loaded directly and not through resolveWith, which would load anew for each call: the cache
  // under test belongs to this one credentials object.
  auto loaded = aws::loadConfigWithSource("us-east-1", home.env());
  ASSERT_TRUE(loaded) << loaded.error().text();
  // The first round calls STS; the other two must be answered from the cache, which the count
  // after the loop proves.
  for (int i = 0; i < 3; ++i) {
    auto credentials = loaded->config.credentials->resolve();
    ASSERT_TRUE(credentials) << credentials.error().text();
    EXPECT_TRUE(credentials->AccessKeyId.starts_with("ASIA")) << credentials->AccessKeyId;
    EXPECT_FALSE(credentials->SessionToken.empty());
    EXPECT_TRUE(credentials->CanExpire);
    ASSERT_TRUE(credentials->Expires);
  }
  EXPECT_EQ(stsCalls("AssumeRole"), 1) << "the role's credentials are cached";
}

TEST_F(EmulatedSts, ARefusedAssumeRoleNamesTheRoleAndTheAwsError) {
  // The emulator does not know this key id, so it refuses the call. The secret is a recognizable
  // text, so the last check can show that it stays out of the message.
  home.credentials("[operator]\naws_access_key_id = AKIAUNKNOWNUNKNOWN00\naws_secret_access_key = wrong-secret\n");
  home.config(fmt::format("[default]\nrole_arn = {}\nsource_profile = operator\n", roleArn()));
  auto resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  const auto text = resolved.credentials.error().text();
  EXPECT_NE(text.find(fmt::format("failed to assume role {} for shared profile \"default\"", roleArn())),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("wrong-secret"), std::string::npos) << text;
}

TEST_F(EmulatedSts, WebIdentityFromTheEnvironment) {
  // The token file ends in a line feed, as files written by tools often do.
  home.env().set("AWS_WEB_IDENTITY_TOKEN_FILE", home.write("oidc-token", "eyJhbGciOiJSUzI1NiJ9.e30.sig\n"));
  home.env().set("AWS_ROLE_ARN", roleArn());
  home.env().set("AWS_ROLE_SESSION_NAME", "pod-session");
  auto resolved = resolveWith(home);
  ASSERT_TRUE(resolved.credentials) << resolved.credentials.error().text();
  EXPECT_EQ(resolved.source, "web identity from the environment");
  EXPECT_TRUE(resolved.credentials->AccessKeyId.starts_with("ASIA"));
  EXPECT_EQ(stsCalls("AssumeRoleWithWebIdentity"), 1);

  // Only the path changes, to a file that does not exist. The error must speak of the token file
  // and not of a chain that found nothing.
  home.env().set("AWS_WEB_IDENTITY_TOKEN_FILE", (home.path() / "gone").string());
  resolved = resolveWith(home);
  ASSERT_FALSE(resolved.credentials);
  EXPECT_NE(resolved.credentials.error().text().find("failed to read web identity token file"), std::string::npos)
      << resolved.credentials.error().text();
}

TEST_F(EmulatedSts, WebIdentityProfileSignsTheNextRoleInTheChain) {
  // {0} is used twice, so both profiles name the same role: "web" takes it on with the token file,
  // and "scan" then asks for it again with the credentials of "web".
  home.config(fmt::format("[profile web]\nrole_arn = {0}\nweb_identity_token_file = {1}\n"
                          "[profile scan]\nrole_arn = {0}\nsource_profile = web\n",
                          roleArn(), home.write("oidc-token", "token-text")));
  home.env().set("AWS_PROFILE", "scan");
  auto resolved = resolveWith(home);
  EXPECT_EQ(resolved.source,
            "shared profile \"scan\" (assume role via source_profile \"web\" (web identity))");
  // The emulated role may not assume itself; the refusal shows that the AssumeRole call was signed
  // with the web identity's credentials.
  ASSERT_FALSE(resolved.credentials);
  // STS describes a caller that holds role credentials with an ARN containing "assumed-role/", so
  // this text identifies who signed the refused call.
  EXPECT_NE(resolved.credentials.error().text().find("assumed-role/"), std::string::npos)
      << resolved.credentials.error().text();
  EXPECT_EQ(stsCalls("AssumeRoleWithWebIdentity"), 1);
  // The refused call is counted once, so a refusal is not retried.
  EXPECT_EQ(stsCalls("AssumeRole"), 1);
}

}  // namespace
}  // namespace tv
