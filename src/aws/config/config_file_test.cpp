/*
 * Checks the parser through its public functions, mostly on text written inside the tests. A table
 * of cases covers single values and which section forms are kept or dropped; separate tests cover
 * sub-settings, the wording of errors and a missing file. Success is asserted before a result is
 * looked into, because a failed parse holds no ConfigFile.
 */
#include "aws/config/config_file.h"

#include <gtest/gtest.h>

namespace tv::aws {
namespace {

// One parse and one lookup. expected is nullopt both when the profile was not stored and when it
// lacks the key; an empty string instead means the key is there without a value.
struct ValueCase {
  const char* title;
  ConfigFileKind kind;
  const char* text;
  const char* profile;
  const char* key;
  std::optional<std::string> expected;
};

class ConfigFileValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ConfigFileValues, ReadsTheValue) {
  const auto& c = GetParam();
  auto file = parseConfigFile(c.text, "cfg", c.kind);
  ASSERT_TRUE(file) << file.error().text();
  auto profile = file->profiles.find(c.profile);
  std::optional<std::string> value;
  if (profile != file->profiles.end()) value = profile->second.get(c.key);
  EXPECT_EQ(value, c.expected);
}

constexpr auto kConfig = ConfigFileKind::Config;
constexpr auto kCredentials = ConfigFileKind::Credentials;

// Some cases pair up to mark a boundary: "a # note" reads as "a" but "a#b" is kept whole, and
// "[profile dev]" names a profile in the config file but is dropped in a credentials file. In
// "later wins" the second [default] reopens the same entry, so x goes from 1 to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileValues,
    ::testing::Values(
        ValueCase{"default", kConfig, "[default]\nregion = eu-west-1\n", "default", "region", "eu-west-1"},
        ValueCase{"named", kConfig, "[profile dev]\nregion=us-east-2", "dev", "region", "us-east-2"},
        ValueCase{"trimmed header", kConfig, "[  profile   dev  ]\nregion = a\n", "dev", "region", "a"},
        ValueCase{"profile default", kConfig, "[profile default]\nregion = a\n", "default", "region", "a"},
        ValueCase{"no prefix in config", kConfig, "[dev]\nregion = a\n", "dev", "region", std::nullopt},
        ValueCase{"name with space", kConfig, "[profile my dev]\nregion = a\n", "my dev", "region", std::nullopt},
        ValueCase{"credentials name", kCredentials, "[dev]\naws_access_key_id = AK\n", "dev", "aws_access_key_id", "AK"},
        ValueCase{"prefix in credentials", kCredentials, "[profile dev]\nx = 1\n", "profile dev", "x", std::nullopt},
        ValueCase{"keys lower-cased", kConfig, "[default]\nRegion = a\n", "default", "region", "a"},
        ValueCase{"colon separator", kConfig, "[default]\nregion: a\n", "default", "region", "a"},
        ValueCase{"value keeps '='", kConfig, "[default]\nx = a=b\n", "default", "x", "a=b"},
        ValueCase{"inline comment", kConfig, "[default]\nregion = a # note\n", "default", "region", "a"},
        ValueCase{"inline semicolon", kConfig, "[default]\nregion = a\t; note\n", "default", "region", "a"},
        ValueCase{"hash inside value", kConfig, "[default]\nx = a#b\n", "default", "x", "a#b"},
        ValueCase{"header comment", kConfig, "[default] # main\nregion = a\n", "default", "region", "a"},
        ValueCase{"comment lines", kConfig, "# top\n[default]\n  ; indented\nregion = a\n", "default", "region", "a"},
        ValueCase{"CRLF", kConfig, "[default]\r\nregion = a\r\n", "default", "region", "a"},
        ValueCase{"continuation", kConfig, "[default]\nx = one\n  two\n", "default", "x", "one\ntwo"},
        ValueCase{"empty value", kConfig, "[default]\nx =\nregion = a\n", "default", "x", ""},
        ValueCase{"later wins", kConfig, "[default]\nx = 1\n[profile b]\n[default]\nx = 2\n", "default", "x", "2"},
        ValueCase{"quotes kept", kConfig, "[default]\nx = \"a\"\n", "default", "x", "\"a\""},
        ValueCase{"dropped section", kConfig, "[plugins]\nx = 1\n[default]\n", "default", "x", std::nullopt},
        ValueCase{"sso-session not profile", kConfig, "[sso-session s]\nx = 1\n", "s", "x", std::nullopt}),
    [](const auto& param_info) {
      // GoogleTest needs unique names made of letters, digits and underscores, so titles must
      // still differ after the replacement: "inline comment" becomes "inline_comment".
      std::string name = param_info.param.title;
      // The cast is needed because std::isalnum is undefined for negative values other than EOF,
      // which a plain char can hold.
      for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The unindented "services = local" closes the s3 block, so it becomes a setting of dev rather
// than a sub-setting. A tab indents just as spaces do.
TEST(ConfigFile, ReadsSubPropertiesAndOtherSectionKinds) {
  auto file = parseConfigFile(
      "[profile dev]\n"
      "s3 =\n"
      "  US_East_1_Regional_Endpoint = legacy\n"
      "  addressing_style = path\n"
      "services = local\n"
      "[services local]\n"
      "ec2 =\n"
      "\tendpoint_url = http://127.0.0.1:5000\n"
      "[sso-session corp]\n"
      "sso_region = eu-west-1\n",
      "cfg", ConfigFileKind::Config);
  ASSERT_TRUE(file) << file.error().text();
  const auto& dev = file->profiles.at("dev");
  EXPECT_EQ(dev.getSub("s3", "us_east_1_regional_endpoint"), "legacy");
  EXPECT_EQ(dev.getSub("s3", "addressing_style"), "path");
  EXPECT_EQ(dev.get("services"), "local");
  EXPECT_EQ(file->services.at("local").getSub("ec2", "endpoint_url"), "http://127.0.0.1:5000");
  EXPECT_EQ(file->sso_sessions.at("corp").get("sso_region"), "eu-west-1");
}

// Each text breaks a different rule, and blank lines count: in "[default]\n\nnot a setting\n" the
// bad line is the third.
TEST(ConfigFile, MalformedFileNamesFileAndLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const auto& c : {
           Case{"region = a\n", "malformed file /x/config line 1: a setting appears before any section header"},
           Case{"[default]\n\nnot a setting\n", "malformed file /x/config line 3: expected \"key = value\""},
           Case{"[default\n", "malformed file /x/config line 1: a section header must end with ']'"},
           Case{"[ ]\n", "malformed file /x/config line 1: empty section name"},
           Case{"[default]\n = a\n", "malformed file /x/config line 2: a setting has no name"},
           Case{"[default]\ns3 =\n  nothing here\n", "malformed file /x/config line 3: expected an indented"},
       }) {
    auto file = parseConfigFile(c.text, "/x/config", ConfigFileKind::Config);
    ASSERT_FALSE(file) << c.text;
    // Compares the beginning only, so a case may leave out the rest of the message, as "expected
    // an indented" does.
    EXPECT_TRUE(file.error().text().starts_with(c.expected)) << file.error().text();
  }
}

// Depends on the path not existing; the result must be a success with no profiles, not an error.
TEST(ConfigFile, MissingFileReadsAsEmpty) {
  auto file = readConfigFile("/nonexistent/tv/config", ConfigFileKind::Config);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->profiles.empty());
}

}  // namespace
}  // namespace tv::aws
