#include "aws/config/load_config.h"

#include <gtest/gtest.h>

#include "aws/config_test_support.h"

namespace tv::aws {
namespace {

using testing::TempHome;

TEST(LoadConfig, RegionPrecedence) {
  struct Case {
    const char* option;
    std::map<std::string, std::string, std::less<>> env;
    const char* profile_region;
    const char* expected;
  };
  for (const auto& c : {
           Case{"ap-south-1", {{"AWS_REGION", "eu-west-1"}}, "us-west-2", "ap-south-1"},
           Case{"not-a-region", {}, nullptr, "not-a-region"},
           Case{"", {{"AWS_REGION", "eu-west-1"}, {"AWS_DEFAULT_REGION", "eu-west-2"}}, "us-west-2", "eu-west-1"},
           Case{"", {{"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", "eu-west-2"}}, "us-west-2", "eu-west-2"},
           Case{"", {}, "us-west-2", "us-west-2"},
           Case{"", {}, nullptr, ""},
       }) {
    TempHome home;
    for (const auto& [name, value] : c.env) home.env().set(name, value);
    if (c.profile_region) home.config(fmt::format("[default]\nregion = {}\n", c.profile_region));
    auto config = loadDefaultConfig(c.option, home.env());
    ASSERT_TRUE(config) << config.error().text();
    EXPECT_EQ(config->region, c.expected) << "option " << c.option;
  }
}

TEST(LoadConfig, RegionComesFromTheSelectedProfileOnly) {
  TempHome home;
  home.config("[default]\nregion = us-west-2\n[profile dev]\nregion = eu-north-1\n[profile bare]\n");
  home.env().set("AWS_PROFILE", "dev");
  EXPECT_EQ(loadDefaultConfig("", home.env())->region, "eu-north-1");
  home.env().set("AWS_PROFILE", "bare");
  EXPECT_EQ(loadDefaultConfig("", home.env())->region, "");
  home.env().set("AWS_PROFILE", "");
  home.env().set("AWS_DEFAULT_PROFILE", "dev");
  EXPECT_EQ(loadDefaultConfig("", home.env())->region, "eu-north-1");
}

TEST(LoadConfig, FileLocationsFollowTheEnvironment) {
  TempHome home;
  home.config("[default]\nregion = us-west-2\n");
  home.env().set("AWS_CONFIG_FILE", home.write("elsewhere/cfg", "[default]\nregion = sa-east-1\n"));
  EXPECT_EQ(loadDefaultConfig("", home.env())->region, "sa-east-1");

  // The credentials file overrides the config file key by key.
  home.env().set("AWS_SHARED_CREDENTIALS_FILE", "~/elsewhere/creds");
  home.write("elsewhere/creds", "[default]\nregion = me-south-1\n");
  EXPECT_EQ(loadDefaultConfig("", home.env())->region, "me-south-1");
}

TEST(LoadConfig, SettingsReachTheClientConfig) {
  TempHome home;
  home.config(
      "[default]\n"
      "max_attempts = 7\n"
      "retry_mode = legacy\n"
      "ca_bundle = /etc/profile-ca.pem\n"
      "use_fips_endpoint = true\n"
      "use_dualstack_endpoint = TRUE\n"
      "sts_regional_endpoints = legacy\n"
      "s3 =\n"
      "  us_east_1_regional_endpoint = legacy\n");
  auto from_profile = loadDefaultConfig("", home.env());
  ASSERT_TRUE(from_profile) << from_profile.error().text();
  EXPECT_EQ(from_profile->profile, "default");
  EXPECT_EQ(from_profile->max_attempts, 7);
  EXPECT_EQ(from_profile->retry_mode, RetryMode::Legacy);
  EXPECT_EQ(from_profile->ca_bundle, "/etc/profile-ca.pem");
  EXPECT_TRUE(from_profile->use_fips_endpoint);
  EXPECT_TRUE(from_profile->use_dualstack_endpoint);
  EXPECT_TRUE(from_profile->sts_regional_endpoints_legacy);
  EXPECT_TRUE(from_profile->s3_us_east_1_legacy);
  ASSERT_NE(from_profile->credentials, nullptr);

  // The environment wins over the profile, setting by setting.
  for (const auto& [name, value] : std::map<std::string, std::string>{{"AWS_MAX_ATTEMPTS", "2"},
                                                                        {"AWS_RETRY_MODE", "adaptive"},
                                                                        {"AWS_CA_BUNDLE", "/etc/env-ca.pem"},
                                                                        {"AWS_USE_FIPS_ENDPOINT", "false"},
                                                                        {"AWS_USE_DUALSTACK_ENDPOINT", "false"},
                                                                        {"AWS_STS_REGIONAL_ENDPOINTS", "regional"},
                                                                        {"AWS_S3_US_EAST_1_REGIONAL_ENDPOINT", "regional"}})
    home.env().set(name, value);
  auto from_env = loadDefaultConfig("", home.env());
  ASSERT_TRUE(from_env) << from_env.error().text();
  EXPECT_EQ(from_env->max_attempts, 2);
  EXPECT_EQ(from_env->retry_mode, RetryMode::Adaptive);
  EXPECT_EQ(from_env->ca_bundle, "/etc/env-ca.pem");
  EXPECT_FALSE(from_env->use_fips_endpoint);
  EXPECT_FALSE(from_env->use_dualstack_endpoint);
  EXPECT_FALSE(from_env->sts_regional_endpoints_legacy);
  EXPECT_FALSE(from_env->s3_us_east_1_legacy);
}

TEST(LoadConfig, DefaultsWithNothingConfigured) {
  TempHome home;
  auto config = loadDefaultConfig("", home.env());
  ASSERT_TRUE(config) << config.error().text();
  EXPECT_EQ(config->retry_mode, RetryMode::Standard);
  EXPECT_EQ(config->max_attempts, std::nullopt);
  EXPECT_FALSE(config->endpoints.all);
  EXPECT_TRUE(config->endpoints.per_service.empty());
  EXPECT_NE(config->credentials, nullptr);
}

TEST(LoadConfig, InvalidSettingValuesFailTheLoadAndNameTheSetting) {
  struct Case {
    const char* env_name;
    const char* profile_line;
    const char* expected;
  };
  for (const auto& c : {
           Case{"AWS_MAX_ATTEMPTS", nullptr, "invalid value \"0\" for AWS_MAX_ATTEMPTS"},
           Case{nullptr, "max_attempts = three", "invalid value \"three\" for max_attempts in profile \"default\""},
           Case{"AWS_RETRY_MODE", nullptr, "invalid value \"0\" for AWS_RETRY_MODE: expected standard, legacy"},
           Case{"AWS_USE_FIPS_ENDPOINT", nullptr, "invalid value \"0\" for AWS_USE_FIPS_ENDPOINT: expected true"},
           Case{nullptr, "use_dualstack_endpoint = yes", "invalid value \"yes\" for use_dualstack_endpoint in profile"},
           Case{"AWS_STS_REGIONAL_ENDPOINTS", nullptr, "invalid value \"0\" for AWS_STS_REGIONAL_ENDPOINTS"},
           Case{"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", nullptr, "invalid value \"0\" for AWS_IGNORE_CONFIGURED"},
       }) {
    TempHome home;
    if (c.env_name) home.env().set(c.env_name, "0");
    if (c.profile_line) home.config(fmt::format("[default]\n{}\n", c.profile_line));
    auto config = loadDefaultConfig("", home.env());
    ASSERT_FALSE(config) << c.expected;
    EXPECT_NE(config.error().text().find(c.expected), std::string::npos) << config.error().text();
  }
}

TEST(LoadConfig, EndpointPrecedence) {
  TempHome home;
  home.config(
      "[default]\n"
      "endpoint_url = http://profile\n"
      "services = local\n"
      "[services local]\n"
      "ec2 =\n"
      "  endpoint_url = http://services-ec2\n"
      "ecr_public =\n"
      "  endpoint_url = http://services-ecr-public\n"
      "sts =\n"
      "  endpoint_url = http://services-sts\n");
  home.env().set("AWS_ENDPOINT_URL_STS", "http://env-sts");

  auto config = loadDefaultConfig("", home.env());
  ASSERT_TRUE(config) << config.error().text();
  EXPECT_EQ(config->endpoints.all, "http://profile");
  EXPECT_EQ(config->endpoints.per_service,
            (std::map<std::string, std::string>{{"EC2", "http://services-ec2"},
                                                {"ECR_PUBLIC", "http://services-ecr-public"},
                                                {"STS", "http://env-sts"}}));

  // AWS_ENDPOINT_URL outranks everything from the profile, but not a service's own variable.
  home.env().set("AWS_ENDPOINT_URL", "http://env-all");
  config = loadDefaultConfig("", home.env());
  EXPECT_EQ(config->endpoints.all, "http://env-all");
  EXPECT_EQ(config->endpoints.per_service, (std::map<std::string, std::string>{{"STS", "http://env-sts"}}));

  // Ignoring configured endpoints drops them all.
  home.env().set("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true");
  config = loadDefaultConfig("", home.env());
  EXPECT_FALSE(config->endpoints.all);
  EXPECT_TRUE(config->endpoints.per_service.empty());
}

TEST(LoadConfig, ProfileErrorsFailTheLoad) {
  TempHome home;
  home.config("[default]\nregion = us-east-1\n[profile broken]\nservices = missing\n");
  home.credentials("[default]\naws_access_key_id = AKIDONLY\n");
  home.env().set("AWS_ACCESS_KEY_ID", "AKIDENV");
  home.env().set("AWS_SECRET_ACCESS_KEY", "env-secret");

  // A named profile that exists nowhere fails even when the environment holds keys.
  home.env().set("AWS_PROFILE", "nope");
  auto config = loadDefaultConfig("", home.env());
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().text().find("failed to load shared profile \"nope\""), std::string::npos);

  home.env().set("AWS_PROFILE", "broken");
  config = loadDefaultConfig("", home.env());
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().text().find("services section \"missing\""), std::string::npos) << config.error().text();

  // A malformed file fails the load with its name and line.
  home.env().set("AWS_PROFILE", "");
  const auto path = home.config("[default]\nregion = us-east-1\n[profile x\n");
  config = loadDefaultConfig("", home.env());
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().text().find(fmt::format("malformed file {} line 3", path)), std::string::npos)
      << config.error().text();
}

TEST(LoadConfig, MissingDefaultProfileIsNotAnError) {
  TempHome home;
  home.config("[profile other]\nregion = us-east-1\n");
  EXPECT_TRUE(loadDefaultConfig("", home.env()));
}

}  // namespace
}  // namespace tv::aws
