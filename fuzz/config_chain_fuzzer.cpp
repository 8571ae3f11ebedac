// The configuration chain end to end: the shared config and credentials files and the AWS
// variables are loaded into a configuration, the credential chain is built from them and resolved.
// The calls the sources make (STS for roles and web identity, SSO, the container and metadata
// endpoints) are answered by a scripted transport, and time stands still.
//
// Pieces: 0 the config file, 1 the credentials file, 2 environment lines "NAME=value", 3 the web
// identity token file and the SSO token cache of sso-session "corp", then the answers. "$HOME" in
// the files and variables stands for the temporary home directory that holds them.

#include <fstream>
#include <set>

#include "aws/config/config_file.h"
#include "aws/config_test_support.h"
#include "aws/config/credential_chain.h"
#include "aws/config/loaded_config.h"
#include "aws/config/shared_config.h"
#include "aws/credentials/sso_token_cache.h"
#include "support/fuzz_input.h"
#include "support/scripted_http.h"

using namespace tv::aws;
namespace fz = tv::fuzz;

namespace {

// Variables the input may set: none of them names a file, so the chain reads only what the
// harness wrote.
const std::set<std::string, std::less<>> kVariables = {
    "AWS_PROFILE", "AWS_DEFAULT_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID",
    "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_ROLE_ARN", "AWS_ROLE_SESSION_NAME",
    "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "AWS_CONTAINER_CREDENTIALS_FULL_URI", "AWS_CONTAINER_AUTHORIZATION_TOKEN",
    "AWS_EC2_METADATA_DISABLED", "AWS_EC2_METADATA_SERVICE_ENDPOINT", "AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE",
    "AWS_EC2_METADATA_V1_DISABLED", "AWS_MAX_ATTEMPTS", "AWS_RETRY_MODE", "AWS_ENDPOINT_URL", "AWS_ENDPOINT_URL_STS",
    "AWS_ENDPOINT_URL_SSO", "AWS_ENDPOINT_URL_SSO_OIDC", "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "AWS_USE_FIPS_ENDPOINT",
    "AWS_USE_DUALSTACK_ENDPOINT", "AWS_STS_REGIONAL_ENDPOINTS", "AWS_S3_US_EAST_1_REGIONAL_ENDPOINT"};

std::string withHome(std::string_view text, const std::string& home) {
  std::string out;
  for (;;) {
    const auto at = text.find("$HOME");
    out += text.substr(0, at);
    if (at == std::string_view::npos) return out;
    out += home;
    text.remove_prefix(at + 5);
  }
}

// Resolving runs credential_process commands and reads web identity token files that the
// profiles name: only token files inside the home directory are read, and no command is run.
bool safeToResolve(const std::string& config, const std::string& credentials, const std::string& home) {
  for (const auto& [text, kind] : {std::pair{&config, ConfigFileKind::Config}, std::pair{&credentials, ConfigFileKind::Credentials}}) {
    auto file = parseConfigFile(*text, "file", kind);
    if (!file) continue;
    for (const auto& [name, section] : file->profiles) {
      if (section.has("credential_process")) return false;
      if (auto token_file = section.get("web_identity_token_file");
          token_file && (!token_file->starts_with(home + "/") || token_file->find("..") != std::string::npos))
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::TempHome home;
  const std::string home_dir = home.path().string();
  const fz::FuzzInput input(data, size);
  const std::string config = withHome(input.piece(0), home_dir);
  const std::string credentials = withHome(input.piece(1), home_dir);
  home.config(config);
  home.credentials(credentials);
  home.write("token", std::string(input.piece(3)));
  home.write(".aws/sso/cache/" + std::filesystem::path(ssoTokenCachePath("", "corp")).filename().string(),
             std::string(input.piece(3)));

  tv::MapEnvironment env;
  env.set("HOME", home_dir);
  env.set("AWS_EC2_METADATA_DISABLED", "true");
  for (auto line : fz::splitAt(input.piece(2), '\n')) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || !kVariables.contains(line.substr(0, equals))) continue;
    env.set(std::string(line.substr(0, equals)), withHome(line.substr(equals + 1), home_dir));
  }

  auto loaded = loadConfigWithSource("", env);
  if (!loaded || !safeToResolve(config, credentials, home_dir)) return 0;

  // The chain again, over the scripted transport and the manual clock.
  auto shared = SharedConfig::load(sharedConfigPaths(env));
  if (!shared) return 0;
  ClientConfig base = loaded->config;
  base.credentials = nullptr;
  base.http = std::make_shared<fz::ScriptedHttp>(input.piecesFrom(4));
  base.clock = std::make_shared<testing::ManualClock>();
  const auto paths = sharedConfigPaths(env);
  auto chain = makeDefaultCredentialChain(CredentialChainInputs{
      .env = env, .shared = *shared, .paths = paths, .profile_name = selectProfile(env).name, .base = base});
  if (!chain) return 0;
  (void)chain->provider->resolve();
  return 0;
}
