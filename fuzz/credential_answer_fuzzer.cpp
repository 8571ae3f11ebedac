// What the credential sources read from outside: credential_process output, the container
// credential endpoint's answers and its authorization token file, the instance metadata service's
// answers, and single sign-on (the cached token file, the SSO-OIDC refresh answer and the portal's
// role credentials).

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

// Passes requests on to the scripted answers. Property: the token file's text reaches a request
// only as one header line.
class HeaderCheckingHttp final : public HttpClient {
 public:
  explicit HeaderCheckingHttp(const std::vector<std::string_view>& answers) : answers_(answers) {}
  std::expected<HttpResponse, TransportError> send(const HttpRequest& request) override {
    for (const auto& [name, value] : request.headers) {
      if (value.find_first_of("\r\n") != std::string::npos) tv::fuzz::propertyBroken();
    }
    return answers_.send(request);
  }

 private:
  tv::fuzz::ScriptedHttp answers_;
};

// Piece 0 is the container authorization token file; the pieces after it are the answers.
void containerTokenFile(const tv::fuzz::FuzzInput& input) {
  static testing::TempHome home;
  const auto token_file = (home.path() / "token").string();
  std::ofstream(token_file, std::ios::binary | std::ios::trunc) << input.piece(0);
  auto http = std::make_shared<HeaderCheckingHttp>(input.piecesFrom(1));
  (void)makeContainerProvider(
      ContainerSettings{.url = "http://169.254.170.23/v1/credentials", .token = {}, .token_file = token_file}, http,
      fixedClock())
      ->resolve();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tv::fuzz::FuzzInput input(data, size);
  switch (input.choose(5)) {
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
    case 3: singleSignOn(input); break;
    default: containerTokenFile(input); break;
  }
  return 0;
}
