// tv-config-probe [region]: loads the AWS configuration the way aws-tallyvane does and reports
// what it found, to check a profile end to end. Prints no credential, only the access key id's
// last four characters.
//
//   region: eu-west-1
//   profile: dev
//   credential source: shared profile "dev" (SSO session "corp")
//   credentials: resolved (key ...WXYZ, expires 2026-12-15T10:00:00Z)
//
// Exit status 0 when credentials resolve, 1 otherwise.

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "aws/config/loaded_config.h"
#include "aws/credentials/sso_token_cache.h"

int main(int argc, char** argv) {
  const std::string region = argc > 1 ? argv[1] : "";
  auto loaded = tv::aws::loadConfigWithSource(region, tv::processEnvironment());
  if (!loaded) {
    fmt::print("load: failed: {}\n", loaded.error());
    return 1;
  }
  fmt::print("region: {}\n", loaded->config.region.empty() ? "(none)" : loaded->config.region);
  fmt::print("profile: {}\n", loaded->config.profile);
  fmt::print("credential source: {}\n", loaded->credential_source);
  auto credentials = loaded->config.credentials->resolve();
  if (!credentials) {
    fmt::print("credentials: failed: {}\n", credentials.error());
    return 1;
  }
  const auto& key = credentials->AccessKeyId;
  const std::string tail = key.size() > 4 ? key.substr(key.size() - 4) : std::string();
  const std::string expiry =
      credentials->Expires ? "expires " + tv::aws::formatRfc3339(*credentials->Expires) : std::string("no expiry");
  fmt::print("credentials: resolved (key ...{}, {})\n", tail, expiry);
  return 0;
}
