// What the credential sources read from outside: credential_process output, the container
// credential endpoint's and the instance metadata service's answers, and single sign-on (the
// cached token file, the SSO-OIDC refresh answer and the portal's role credentials).

#include <fstream>

#include "aws/config_test_support.h"
#include "aws/credentials/container_provider.h"
#include "aws/credentials/imds_provider.h"
#include "aws/credentials/process_provider.h"
#include "aws/credentials/sso_provider.h"
#include "aws/credentials/sso_token_cache.h"
#include "aws/protocol/timestamp.h"
#include "support/fuzz_input.h"
#include "support/scripted_http.h"

using namespace tv::aws;

namespace {

// 2026-12-15T03:13:25Z, the time every source sees.
std::shared_ptr<testing::ManualClock> fixedClock() {
  return std::make_shared<testing::ManualClock>(*parseIso8601("2026-12-15T03:13:25Z"));
}

// Piece 0 is the cached token file of sso-session "corp"; the pieces after it are the transport's
// answers (CreateToken when the token is due for a refresh, then GetRoleCredentials).
void singleSignOn(const tv::fuzz::FuzzInput& input) {
  static testing::TempHome home;
  const auto cache_dir = (home.path() / ".aws/sso/cache").string();
  std::filesystem::create_directories(cache_dir);
  const auto cache_file = ssoTokenCachePath(cache_dir, "corp");
  std::ofstream(cache_file, std::ios::binary | std::ios::trunc) << input.piece(0);
  ClientConfig base;
  base.http = std::make_shared<tv::fuzz::ScriptedHttp>(input.piecesFrom(1));
  base.clock = fixedClock();
  (void)makeSsoProvider(SsoSettings{.start_url = "https://corp.awsapps.com/start",
                                    .region = "eu-west-1",
                                    .account_id = "111122223333",
                                    .role_name = "Audit",
                                    .session_name = "corp",
                                    .cache_dir = cache_dir,
                                    .profile = "default"},
                        std::move(base))
      ->resolve();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tv::fuzz::FuzzInput input(data, size);
  switch (input.choose(4)) {
    case 0: (void)parseProcessOutput(input.piece(0)); break;
    case 1: {
      auto http = std::make_shared<tv::fuzz::ScriptedHttp>(input.piecesFrom(0));
      (void)makeContainerProvider(ContainerSettings{.url = "http://169.254.170.2/v2/credentials/x", .token = "t"}, http,
                                  fixedClock())
          ->resolve();
      break;
    }
    case 2: {
      // The token, the role name and the role's credentials, in that order.
      auto http = std::make_shared<tv::fuzz::ScriptedHttp>(input.piecesFrom(0));
      (void)makeImdsProvider(ImdsSettings{}, http, fixedClock())->resolve();
      break;
    }
    default: singleSignOn(input); break;
  }
  return 0;
}
