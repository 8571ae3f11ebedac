// Which credential source a configuration selects, and which broken configurations fail the load.
#include "aws/config/loaded_config.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "aws/config/credential_chain.h"
#include "aws/config_test_support.h"
#include "aws/http/http_client.h"

namespace tv::aws {
namespace {

using testing::TempHome;
using Env = std::map<std::string, std::string, std::less<>>;

// One row of the table below: the two files' text, the variables to set, and the outcome that
// loading them must give.
struct SelectionCase {
  // Also becomes the test's name once other characters are replaced by underscores, so two titles
  // must not differ in punctuation or spacing alone.
  const char* title;
  // In this file a named profile is headed [profile dev] and the default one just [default]; SSO
  // sessions have their own [sso-session corp] sections.
  const char* config;
  const char* credentials;
  // Applied over the variables the test sets itself, so a row can override them.
  Env env;
  const char* expected;  // the chosen source, or "!" and part of the load error
};

class CredentialSelection : public ::testing::TestWithParam<SelectionCase> {};

// Loads a complete configuration from a temporary home and compares either the reported source or
// the load error. No credentials are resolved, so rows may name token files, commands and hosts
// that do not exist.
TEST_P(CredentialSelection, ChoosesTheSource) {
  const auto& c = GetParam();
  TempHome home;
  home.config(c.config);
  home.credentials(c.credentials);
  // Instance metadata is the last source and needs no setup, so left enabled it would be chosen
  // wherever a row expects "none". Set before the row's own variables so that the imds rows can
  // turn it back on with "false".
  home.env().set("AWS_EC2_METADATA_DISABLED", "true");
  for (const auto& [name, value] : c.env) home.env().set(name, value);
  auto loaded = loadConfigWithSource("us-east-1", home.env());
  const std::string expected = c.expected;
  // The mark is dropped with substr(1) before searching. Errors are matched by a fragment, which
  // leaves room for text around it.
  if (expected.starts_with("!")) {
    ASSERT_FALSE(loaded) << "chose " << loaded->credential_source;
    EXPECT_NE(loaded.error().text().find(expected.substr(1)), std::string::npos) << loaded.error().text();
  } else {
    ASSERT_TRUE(loaded) << loaded.error().text();
    // Compared in full, unlike errors, so a change in the wording or nesting of a source's
    // description shows up here.
    EXPECT_EQ(loaded->credential_source, expected);
  }
}

// Paired with a credentials file that holds keys as well, so that row shows the environment
// winning over the default profile.
const Env kEnvKeys = {{"AWS_ACCESS_KEY_ID", "AKIDENV"}, {"AWS_SECRET_ACCESS_KEY", "s"}};

// Rows follow the order in which sources are tried. Several pin down precedence or the line
// between "absent" and "broken": half the environment keys falls through to "none", while half a
// pair in a profile fails the load; a source profile with both keys and a role is used for its
// keys; a profile may be its own source if it has keys. A new source or check belongs here with
// one row for success and one for each way it can fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialSelection,
    ::testing::Values(
        SelectionCase{"nothing", "", "", {}, "none"},
        SelectionCase{"environment keys", "", "[default]\naws_access_key_id = A\naws_secret_access_key = s\n", kEnvKeys,
                      "environment variables"},
        SelectionCase{"environment keys beat AWS_PROFILE", "[profile dev]\nregion = us-east-1\n", "",
                      {{"AWS_ACCESS_KEY_ID", "A"}, {"AWS_SECRET_ACCESS_KEY", "s"}, {"AWS_PROFILE", "dev"}},
                      "environment variables"},
        SelectionCase{"half the environment keys", "", "", {{"AWS_ACCESS_KEY_ID", "A"}}, "none"},
        SelectionCase{"environment web identity", "", "",
                      {{"AWS_WEB_IDENTITY_TOKEN_FILE", "/t"}, {"AWS_ROLE_ARN", "arn:aws:iam::1:role/r"}},
                      "web identity from the environment"},
        SelectionCase{"web identity without role", "", "", {{"AWS_WEB_IDENTITY_TOKEN_FILE", "/t"}},
                      "!AWS_WEB_IDENTITY_TOKEN_FILE is set but AWS_ROLE_ARN is not"},
        SelectionCase{"static keys in credentials", "", "[default]\naws_access_key_id = A\naws_secret_access_key = s\n",
                      {}, "shared profile \"default\" (static keys)"},
        SelectionCase{"static keys in config", "[profile dev]\naws_access_key_id = A\naws_secret_access_key = s\n", "",
                      {{"AWS_PROFILE", "dev"}}, "shared profile \"dev\" (static keys)"},
        SelectionCase{"keys split across files", "[default]\naws_access_key_id = A\n", "[default]\naws_secret_access_key = s\n",
                      {}, "shared profile \"default\" (static keys)"},
        SelectionCase{"partial keys", "", "[default]\naws_access_key_id = A\n", {}, "!has partial credentials"},
        SelectionCase{"role over source profile",
                      "[profile base]\naws_access_key_id = A\naws_secret_access_key = s\n"
                      "[profile role]\nrole_arn = arn:aws:iam::1:role/r\nsource_profile = base\n",
                      "", {{"AWS_PROFILE", "role"}},
                      "shared profile \"role\" (assume role via source_profile \"base\" (static keys))"},
        SelectionCase{"source profile keys win over its role",
                      "[profile base]\naws_access_key_id = A\naws_secret_access_key = s\nrole_arn = arn:aws:iam::1:role/b\n"
                      "[profile role]\nrole_arn = arn:aws:iam::1:role/r\nsource_profile = base\n",
                      "", {{"AWS_PROFILE", "role"}},
                      "shared profile \"role\" (assume role via source_profile \"base\" (static keys))"},
        SelectionCase{"role chain ending in unset environment",
                      "[profile a]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = b\n"
                      "[profile b]\nrole_arn = arn:aws:iam::1:role/b\ncredential_source = Environment\n",
                      "", {{"AWS_PROFILE", "a"}, {"AWS_ACCESS_KEY_ID", ""}},
                      "!credential_source Environment, but AWS_ACCESS_KEY_ID"},
        SelectionCase{"role on its own keys",
                      "[profile self]\naws_access_key_id = A\naws_secret_access_key = s\n"
                      "role_arn = arn:aws:iam::1:role/r\nsource_profile = self\n",
                      "", {{"AWS_PROFILE", "self"}},
                      "shared profile \"self\" (assume role via source_profile \"self\" (static keys))"},
        SelectionCase{"source profile loop",
                      "[profile a]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = b\n"
                      "[profile b]\nrole_arn = arn:aws:iam::1:role/b\nsource_profile = a\n",
                      "", {{"AWS_PROFILE", "a"}}, "!forms a source_profile loop: a -> b -> a"},
        SelectionCase{"self without keys", "[profile a]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = a\n", "",
                      {{"AWS_PROFILE", "a"}}, "!names itself as source_profile but has no static keys"},
        SelectionCase{"missing source profile", "[profile a]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = gone\n",
                      "", {{"AWS_PROFILE", "a"}}, "!names source_profile \"gone\", which does not exist"},
        SelectionCase{"role without source", "[default]\nrole_arn = arn:aws:iam::1:role/a\n", "", {},
                      "!has role_arn but neither source_profile nor credential_source"},
        SelectionCase{"both sources",
                      "[default]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = x\ncredential_source = Environment\n",
                      "", {}, "!has both source_profile and credential_source"},
        SelectionCase{"mfa", "[default]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = b\nmfa_serial = arn:mfa\n"
                      "[profile b]\naws_access_key_id = A\naws_secret_access_key = s\n",
                      "", {}, "!requires an MFA code (mfa_serial)"},
        SelectionCase{"credential source environment", "[default]\nrole_arn = arn:aws:iam::1:role/a\ncredential_source = Environment\n",
                      "", {}, "!credential_source Environment, but"},
        SelectionCase{"credential source ecs",
                      "[default]\nrole_arn = arn:aws:iam::1:role/a\ncredential_source = EcsContainer\n", "",
                      {{"AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "/v2/creds"}},
                      "shared profile \"default\" (assume role via credential_source EcsContainer)"},
        SelectionCase{"credential source imds disabled",
                      "[default]\nrole_arn = arn:aws:iam::1:role/a\ncredential_source = Ec2InstanceMetadata\n", "", {},
                      "!but AWS_EC2_METADATA_DISABLED is true"},
        SelectionCase{"credential source misspelt",
                      "[default]\nrole_arn = arn:aws:iam::1:role/a\ncredential_source = environment\n", "", {},
                      "!unknown credential_source \"environment\""},
        SelectionCase{"duration out of range",
                      "[default]\nrole_arn = arn:aws:iam::1:role/a\ncredential_source = EcsContainer\nduration_seconds = 60\n",
                      "", {{"AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "/x"}}, "!invalid value \"60\" for duration_seconds"},
        SelectionCase{"profile web identity", "[default]\nrole_arn = arn:aws:iam::1:role/a\nweb_identity_token_file = /t\n",
                      "", {}, "shared profile \"default\" (web identity)"},
        SelectionCase{"web identity file without role", "[default]\nweb_identity_token_file = /t\n", "", {},
                      "!has web_identity_token_file but no role_arn"},
        SelectionCase{"sso session",
                      "[default]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Audit\n"
                      "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n",
                      "", {}, "shared profile \"default\" (SSO session \"corp\")"},
        SelectionCase{"sso session missing",
                      "[default]\nsso_session = corp\nsso_account_id = 1\nsso_role_name = Audit\n", "", {},
                      "!names sso_session \"corp\", which the config file does not have"},
        SelectionCase{"sso session mismatch",
                      "[default]\nsso_session = corp\nsso_region = us-east-1\nsso_account_id = 1\nsso_role_name = A\n"
                      "[sso-session corp]\nsso_start_url = https://x\nsso_region = eu-west-1\n",
                      "", {}, "!has sso_region \"us-east-1\", which differs from sso-session \"corp\""},
        SelectionCase{"legacy sso",
                      "[default]\nsso_start_url = https://x\nsso_region = eu-west-1\nsso_account_id = 1\nsso_role_name = A\n",
                      "", {}, "shared profile \"default\" (legacy SSO)"},
        SelectionCase{"legacy sso incomplete", "[default]\nsso_start_url = https://x\nsso_account_id = 1\nsso_role_name = A\n",
                      "", {}, "!is missing sso_region for single sign-on"},
        SelectionCase{"credential process", "[default]\ncredential_process = /bin/echo hi\n", "", {},
                      "shared profile \"default\" (credential_process)"},
        SelectionCase{"container relative", "", "", {{"AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "/v2/c"}},
                      "container credentials"},
        SelectionCase{"container full loopback", "", "",
                      {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://127.0.0.1:9/c"}}, "container credentials"},
        SelectionCase{"container full pod identity", "", "",
                      {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://[fd00:ec2::23]/v1/credentials"}},
                      "container credentials"},
        SelectionCase{"container full https", "", "",
                      {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "https://creds.example.com/c"}}, "container credentials"},
        SelectionCase{"container full remote http", "", "",
                      {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://creds.example.com/c"}},
                      "!uses http to host creds.example.com"},
        SelectionCase{"container token with newline", "", "",
                      {{"AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "/c"}, {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "a\nb"}},
                      "!contains a line break"},
        SelectionCase{"imds", "", "", {{"AWS_EC2_METADATA_DISABLED", "false"}}, "EC2 instance metadata"},
        SelectionCase{"imds bad mode", "[default]\nec2_metadata_service_endpoint_mode = IPv5\n", "",
                      {{"AWS_EC2_METADATA_DISABLED", "false"}}, "!invalid value \"IPv5\" for ec2_metadata_service_endpoint_mode"}),
    [](const auto& param_info) {
      // GoogleTest accepts just letters, digits and underscores in parameter names, so "half the
      // environment keys" becomes half_the_environment_keys.
      std::string name = param_info.param.title;
      // The cast matters because std::isalnum is undefined for a negative char value other than
      // EOF.
      for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Finding no source is not a load failure: the error comes from resolve(), and must carry the
// notes that the builder gathered on its way through the sources.
TEST(CredentialChain, NothingFoundListsWhatWasTried) {
  TempHome home;
  // Turns instance metadata into a note; otherwise it would be selected and the chain would not be
  // empty.
  home.env().set("AWS_EC2_METADATA_DISABLED", "true");
  // The section exists but holds just a region, which gives the note "no credentials in it"
  // instead of the one for a profile that is not in the files.
  home.config("[default]\nregion = us-east-1\n");
  auto loaded = loadConfigWithSource("", home.env());
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_FALSE(credentials);
  const auto text = credentials.error().text();
  // One fragment for each of the five places build() can pass over, so dropping a note there fails
  // this test with the missing fragment named.
  for (const char* tried : {"environment variables: AWS_ACCESS_KEY_ID", "web identity from the environment",
                            "shared profile \"default\": no credentials in it", "container credentials:",
                            "EC2 instance metadata: disabled"})
    EXPECT_NE(text.find(tried), std::string::npos) << tried << " missing from: " << text;
}

// Counterpart of the test above with the last source enabled: it is selected at load, and its
// failure comes to light when credentials are resolved.
TEST(CredentialChain, UnreachableInstanceMetadataIsReportedAtFirstUse) {
  TempHome home;
  // A loopback port where nothing is expected to listen, so the connection fails quickly and
  // without leaving the machine.
  home.env().set("AWS_EC2_METADATA_SERVICE_ENDPOINT", "http://127.0.0.1:1");
  auto loaded = loadConfigWithSource("", home.env());
  // Passes because building the metadata provider sends no request.
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_FALSE(credentials);
  // The failure of this optional source is folded into the general "no credentials" message, and
  // the next check makes sure that its own reason is kept there too.
  EXPECT_NE(credentials.error().text().find("no AWS credentials found; tried"), std::string::npos);
  EXPECT_NE(credentials.error().text().find("EC2 instance metadata: instance metadata at http://127.0.0.1:1"),
            std::string::npos)
      << credentials.error().text();
}

// Follows a static key pair from the file to the resolved credentials, and checks that the
// description of the source does not give the secret away.
TEST(CredentialChain, StaticKeysResolveWithoutASecretInAnyMessage) {
  TempHome home;
  // The secret contains the word "secret", which the expected description does not, so the search
  // at the end can tell a leak from normal text.
  home.credentials("[default]\naws_access_key_id = AKIDPROFILE\naws_secret_access_key = profile-secret\n"
                   "aws_session_token = profile-token\n");
  auto loaded = loadConfigWithSource("", home.env());
  ASSERT_TRUE(loaded);
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->AccessKeyId, "AKIDPROFILE");
  EXPECT_EQ(credentials->SecretAccessKey, "profile-secret");
  EXPECT_EQ(credentials->SessionToken, "profile-token");
  // Static keys have no expiry, even when a session token comes with them.
  EXPECT_FALSE(credentials->CanExpire);
  EXPECT_EQ(loaded->credential_source.find("secret"), std::string::npos);
}

// Profiles p0 ... p<roles>: each of the first `roles` assumes a role over the next one as its
// source_profile; the last has static keys, or for a cycle takes p0 as its source_profile.
std::string roleChain(int roles, bool cycle) {
  std::string text;
  for (int i = 0; i < roles; ++i)
    text += fmt::format("[profile p{}]\nrole_arn = arn:aws:iam::1:role/r{}\nsource_profile = p{}\n", i, i, i + 1);
  // Closing the ring through an extra profile puts the repeat at the far end, so a loop is found
  // after the walk has passed through the whole chain.
  if (cycle) text += fmt::format("[profile p{}]\nrole_arn = arn:aws:iam::1:role/last\nsource_profile = p0\n", roles);
  else text += fmt::format("[profile p{}]\naws_access_key_id = A\naws_secret_access_key = s\n", roles);
  return text;
}

// Uses the same " -> " separator as the builder's messages: profileList(2) gives p0 -> p1 -> p2.
std::string profileList(int last) {
  std::string list = "p0";
  for (int i = 1; i <= last; ++i) list += fmt::format(" -> p{}", i);
  return list;
}

// Checks both sides of the limit on chained roles, and that a very long loop is reported as a loop
// rather than as too many roles.
TEST(CredentialChain, LongSourceProfileChainsAreBoundedAndLoopsOfAnyLengthFound) {
  struct Case {
    int roles;
    bool cycle;
    std::string expected;  // the source, or "!" and the load error
  };
  std::string hundred = "shared profile \"p0\" (";
  // One opening per role: p0 names p1 as its source, and so on up to p99, which names p100.
  for (int i = 1; i <= 100; ++i) hundred += fmt::format("assume role via source_profile \"p{}\" (", i);
  // 101 brackets: one for each of the 100 source_profile entries and one for the outer bracket
  // after shared profile "p0".
  hundred += "static keys" + std::string(101, ')');
  // The limit itself passes and one more fails. At 101 roles the listed path has 102 names, since
  // p101 with the keys is included. The loop of 5000 holds 5001 roles, far over the limit, yet the
  // loop error must win because it is raised during the walk and the count is checked afterwards.
  const Case cases[] = {
      {100, false, hundred},
      {101, false, "!shared profile \"p0\" chains 101 roles through source_profile, more than the 100 allowed: " +
                       profileList(101)},
      {1000, false, "!shared profile \"p0\" chains 1000 roles through source_profile"},
      {5000, true, "!shared profile \"p5000\" forms a source_profile loop: " + profileList(5000) + " -> p0"},
  };
  for (const auto& c : cases) {
    // Adds the role count to a failure, which would not otherwise say which case it belongs to.
    SCOPED_TRACE(c.roles);
    TempHome home;
    home.config(roleChain(c.roles, c.cycle));
    // Starts at the top of the chain, so all the roles below are walked.
    home.env().set("AWS_PROFILE", "p0");
    auto loaded = loadConfigWithSource("us-east-1", home.env());
    if (c.expected.starts_with("!")) {
      // Cut short because the description of a long chain runs to thousands of characters.
      ASSERT_FALSE(loaded) << "chose " << loaded->credential_source.substr(0, 200);
      EXPECT_NE(loaded.error().text().find(c.expected.substr(1)), std::string::npos) << loaded.error().text();
    } else {
      ASSERT_TRUE(loaded) << loaded.error().text();
      EXPECT_EQ(loaded->credential_source, c.expected);
    }
  }
}

// Answers every request with the same AssumeRole result.
class AssumeRoleAnswers final : public HttpClient {
 public:
  // Ignores the request, so it does not check which role is asked for or who signed; the counter
  // is what shows how many layers made a call.
  std::expected<HttpResponse, TransportError> send(const HttpRequest&) override {
    ++requests;
    // The expiry is far ahead, because credentials close to expiring could make a cache ask again
    // and upset the request count.
    return HttpResponse{200, {{"Content-Type", "text/xml"}},
                        "<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>ASIA</AccessKeyId>"
                        "<SecretAccessKey>s</SecretAccessKey><SessionToken>t</SessionToken>"
                        "<Expiration>2099-01-01T00:00:00Z</Expiration></Credentials></AssumeRoleResult>"
                        "</AssumeRoleResponse>"};
  }
  // Atomic so that counting stays correct if requests come from more than one thread.
  std::atomic<int> requests = 0;
};

// Complements the length test, which stops at loading: here the 100 nested providers are resolved
// for real, against a fake transport. It calls makeDefaultCredentialChain directly so that
// transport and clock can be supplied.
TEST(CredentialChain, TheLongestAllowedChainResolves) {
  auto config = parseConfigFile(roleChain(100, false), "config", ConfigFileKind::Config);
  ASSERT_TRUE(config) << config.error().text();
  // The second argument stands for a credentials file without entries, so the keys at the end of
  // the chain come from the config text.
  const SharedConfig shared(std::move(*config), ConfigFile{});
  // Made-up names are enough: the builder uses the paths for messages and the SSO cache directory,
  // and this chain reaches neither.
  const SharedConfigPaths paths{"config", "credentials", "sso", "config", "credentials"};
  // Holds no keys and no token file, so the search moves past the environment to profile p0.
  const MapEnvironment env(Env{{"AWS_EC2_METADATA_DISABLED", "true"}});
  auto http = std::make_shared<AssumeRoleAnswers>();
  // The builder copies this for each AssumeRole call and swaps in the credentials of the layer
  // below, so the one fake transport serves the whole chain.
  ClientConfig base;
  base.region = "us-east-1";
  base.http = http;
  base.clock = std::make_shared<testing::ManualClock>();
  // The inputs keep references to env, shared, paths and base, so these are named locals that
  // outlive the call.
  auto chain = makeDefaultCredentialChain({.env = env, .shared = shared, .paths = paths, .profile_name = "p0", .base = base});
  ASSERT_TRUE(chain) << chain.error().text();
  // Sets off the nested calls: p0 needs p1's credentials, and so on down to p99, whose call is
  // signed with the static keys of p100.
  auto credentials = chain->provider->resolve();
  ASSERT_TRUE(credentials) << credentials.error().text();
  // The fake's answer, not the key "A" stored in p100, so the result comes from an assumed role.
  EXPECT_EQ(credentials->AccessKeyId, "ASIA");
  // One request per role, p0 to p99; p100 has static keys and needs none. A higher count would
  // mean that a lower layer was assumed more than once.
  EXPECT_EQ(http->requests, 100);
}

}  // namespace
}  // namespace tv::aws
