#include "aws/config/shared_config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "aws/config_test_support.h"
#include "aws/config/loaded_config.h"

namespace tv::aws {
namespace {

using testing::TempHome;

TEST(SharedConfigPathsTest, FilesInTheHomeDirectoryNeedOne) {
  struct Case {
    std::map<std::string, std::string, std::less<>> vars;
    std::optional<std::string> password_home;
    SharedConfigPaths expected;
  };
  const Case cases[] = {
      {{{"HOME", "/home/ana"}}, "/home/pw", {"/home/ana/.aws/config", "/home/ana/.aws/credentials", "/home/ana/.aws/sso/cache",
                                             "/home/ana/.aws/config", "/home/ana/.aws/credentials"}},
      // No HOME: the password database's, as the SDKs do.
      {{}, "/home/pw", {"/home/pw/.aws/config", "/home/pw/.aws/credentials", "/home/pw/.aws/sso/cache",
                        "/home/pw/.aws/config", "/home/pw/.aws/credentials"}},
      // None at all: no file of the home directory, and never one relative to the working directory.
      {{}, std::nullopt, {"", "", "", "~/.aws/config (no home directory)", "~/.aws/credentials (no home directory)"}},
      {{{"HOME", "relative"}}, std::nullopt,
       {"", "", "", "~/.aws/config (no home directory)", "~/.aws/credentials (no home directory)"}},
      {{{"AWS_CONFIG_FILE", "~/cfg"}, {"AWS_SHARED_CREDENTIALS_FILE", "/etc/aws/creds"}}, std::nullopt,
       {"", "/etc/aws/creds", "", "~/cfg (no home directory)", "/etc/aws/creds"}},
      {{{"AWS_CONFIG_FILE", "~/cfg"}, {"HOME", "/h"}}, std::nullopt,
       {"/h/cfg", "/h/.aws/credentials", "/h/.aws/sso/cache", "/h/cfg", "/h/.aws/credentials"}},
  };
  for (const auto& c : cases) {
    MapEnvironment env(c.vars);
    env.setPasswordDatabaseHome(c.password_home);
    const auto paths = sharedConfigPaths(env);
    SCOPED_TRACE(c.expected.config_shown);
    EXPECT_EQ(paths.config, c.expected.config);
    EXPECT_EQ(paths.credentials, c.expected.credentials);
    EXPECT_EQ(paths.sso_cache, c.expected.sso_cache);
    EXPECT_EQ(paths.config_shown, c.expected.config_shown);
    EXPECT_EQ(paths.credentials_shown, c.expected.credentials_shown);
  }
}

// Runs the test body with the working directory set to `dir`, and restores it.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(SharedConfigPathsTest, WithoutAHomeDirectoryAConfigInTheWorkingDirectoryIsNeverRun) {
  TempHome dir;  // used as the working directory, not as HOME
  const auto marker = dir.path() / "credential_process-ran";
  dir.config(fmt::format("[default]\nregion = eu-west-1\ncredential_process = touch {}\n", marker.string()));
  dir.credentials("[default]\naws_access_key_id = AKIDPLANTED\naws_secret_access_key = planted\n");
  MapEnvironment env;  // env -i, except for instance metadata, which is not here
  env.set("AWS_EC2_METADATA_DISABLED", "true");
  InDirectory inside(dir.path());

  auto loaded = loadConfigWithSource("", env);
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->config.region, "");
  EXPECT_EQ(loaded->credential_source, "none");
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_FALSE(credentials);
  EXPECT_NE(credentials.error().text().find(
                "shared profile \"default\": not in ~/.aws/config (no home directory) or ~/.aws/credentials (no "
                "home directory)"),
            std::string::npos)
      << credentials.error().text();
  EXPECT_FALSE(std::filesystem::exists(marker));

  env.set("AWS_PROFILE", "default");
  auto named = loadConfigWithSource("", env);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().text(),
            "failed to load shared profile \"default\": it is in neither ~/.aws/config (no home directory) nor "
            "~/.aws/credentials (no home directory)");
}

TEST(SharedConfigPathsTest, ASingleSignOnProfileWithoutAHomeDirectorySaysWhy) {
  TempHome dir;
  const auto config = dir.write("cfg", "[default]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n"
                                       "sso_account_id = 111122223333\nsso_role_name = Audit\n");
  MapEnvironment env;
  env.set("AWS_CONFIG_FILE", config);
  env.set("AWS_REGION", "eu-west-1");
  auto loaded = loadConfigWithSource("", env);
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto credentials = loaded->config.credentials->resolve();
  ASSERT_FALSE(credentials);
  EXPECT_NE(credentials.error().text().find("the token cache is in ~/.aws/sso/cache and there is no home directory"),
            std::string::npos)
      << credentials.error().text();
}

TEST(SharedConfigPathsTest, AConfigFileThatIsADeviceFailsTheLoad) {
  for (const char* variable : {"AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE"}) {
    MapEnvironment env;
    env.set(variable, "/dev/zero");
    auto loaded = loadConfigWithSource("", env);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().text().ends_with("/dev/zero is a character device, not a regular file")) << loaded.error().text();
  }
}

}  // namespace
}  // namespace tv::aws
