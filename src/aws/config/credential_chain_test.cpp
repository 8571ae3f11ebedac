// Which credential source a configuration selects, and which broken configurations fail the load.
#include "aws/config/loaded_config.h"

#include <gtest/gtest.h>

#include "aws/config_test_support.h"

namespace tv::aws {
namespace {

using testing::TempHome;
using Env = std::map<std::string, std::string, std::less<>>;

struct SelectionCase {
  const char* title;
  const char* config;
  const char* credentials;
  Env env;
  const char* expected;  // the chosen source, or "!" and part of the load error
};

class CredentialSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(CredentialSelection, ChoosesTheSource) {
  const auto& c = GetParam();
  TempHome home;
  home.config(c.config);
  home.credentials(c.credentials);
  home.env().set("AWS_EC2_METADATA_DISABLED", "true");
  for (const auto& [name, value] : c.env) home.env().set(name, value);
  auto loaded = loadConfigWithSource("us-east-1", home.env());
  const std::string expected = c.expected;
  if (expected.starts_with("!")) {
    ASSERT_FALSE(loaded) << "chose " << loaded->credential_source;
    EXPECT_NE(loaded.error().text().find(expected.substr(1)), std::string::npos) << loaded.error().text();
  } else {
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->credential_source, expected);
  }
}

const Env kEnvKeys = {{"AWS_ACCESS_KEY_ID", "AKIDENV"}, {"AWS_SECRET_ACCESS_KEY", "s"}};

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
      std::string name = param_info.param.title;
      for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(CredentialChain, NothingFoundListsWhatWasTried) {
  TempHome home;
  home.env().set("AWS_EC2_METADATA_DISABLED", "true");
  home.config("[default]\nregion = us-east-1\n");
  auto loaded = loadConfigWithSource("", home.env());
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_FALSE(credentials);
  const auto text = credentials.error().text();
  for (const char* tried : {"environment variables: AWS_ACCESS_KEY_ID", "web identity from the environment",
                            "shared profile \"default\": no credentials in it", "container credentials:",
                            "EC2 instance metadata: disabled"})
    EXPECT_NE(text.find(tried), std::string::npos) << tried << " missing from: " << text;
}

TEST(CredentialChain, UnreachableInstanceMetadataIsReportedAtFirstUse) {
  TempHome home;
  home.env().set("AWS_EC2_METADATA_SERVICE_ENDPOINT", "http://127.0.0.1:1");
  auto loaded = loadConfigWithSource("", home.env());
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_FALSE(credentials);
  EXPECT_NE(credentials.error().text().find("no AWS credentials found; tried"), std::string::npos);
  EXPECT_NE(credentials.error().text().find("EC2 instance metadata: instance metadata at http://127.0.0.1:1"),
            std::string::npos)
      << credentials.error().text();
}

TEST(CredentialChain, StaticKeysResolveWithoutASecretInAnyMessage) {
  TempHome home;
  home.credentials("[default]\naws_access_key_id = AKIDPROFILE\naws_secret_access_key = profile-secret\n"
                   "aws_session_token = profile-token\n");
  auto loaded = loadConfigWithSource("", home.env());
  ASSERT_TRUE(loaded);
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->AccessKeyId, "AKIDPROFILE");
  EXPECT_EQ(credentials->SecretAccessKey, "profile-secret");
  EXPECT_EQ(credentials->SessionToken, "profile-token");
  EXPECT_FALSE(credentials->CanExpire);
  EXPECT_EQ(loaded->credential_source.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace tv::aws
