/*
 * Exchanges a token file for role credentials through STS. Each resolve() reads the file, strips
 * its line ends, sends the token with the role and a session name, and converts the answer.
 * Nothing is kept between calls, and a failure at any of these steps leaves through wrap(), which
 * adds the role and where the settings came from.
 */
#include "aws/credentials/web_identity_provider.h"

#include <utility>

#include "aws/credentials/role_credentials.h"
#include "aws/services/sts_client.h"
#include "base/bounded_file.h"

namespace tv::aws {
namespace {

// STS takes a web identity token of at most 20,000 characters; a file far larger is no token.
constexpr std::size_t kMaxWebIdentityTokenBytes = 64 * 1024;

class WebIdentityProvider final : public CredentialsProvider {
 public:
  // clock_ is declared before sts_, so it reads the config before the last initialiser moves it
  // away.
  WebIdentityProvider(WebIdentitySettings settings, ClientConfig sts_config)
      : settings_(std::move(settings)),
        clock_(sts_config.clock ? sts_config.clock : systemClock()),
        sts_(std::move(sts_config)) {}

  Result<Credentials> resolve() override {
    auto token = readBoundedFile(settings_.token_file, kMaxWebIdentityTokenBytes, "web identity token file");
    if (!token) return std::unexpected(wrap(std::move(token).error()));
    while (!token->empty() && (token->back() == '\n' || token->back() == '\r')) token->pop_back();
    // Only line ends at the end are stripped: "abc\r\n" becomes "abc" and a file holding just a
    // newline is empty, while spaces stay part of the token.
    if (token->empty()) return std::unexpected(wrap(Error(fmt::format("the token file {} is empty", settings_.token_file))));

    sts::AssumeRoleWithWebIdentityRequest request;
    request.RoleArn = settings_.role_arn;
    // The default is computed anew on each call, so its time is that of the request and not of the
    // provider's creation.
    request.RoleSessionName =
        settings_.session_name.empty() ? defaultSessionName(clock_->now()) : settings_.session_name;
    request.WebIdentityToken = std::move(*token);
    auto response = sts_.AssumeRoleWithWebIdentity(request);
    if (!response) return std::unexpected(wrap(std::move(response).error()));
    // A successful call can still lack a field of the record, which makes this a second point of
    // failure.
    auto credentials = fromStsCredentials(response->Credentials);
    if (!credentials) return std::unexpected(wrap(std::move(credentials).error()));
    return credentials;
  }

 private:
  Error wrap(Error cause) const {
    return Error::wrap(std::move(cause), "failed to assume role {} with a web identity ({})", settings_.role_arn,
                       settings_.source);
  }

  const WebIdentitySettings settings_;
  const std::shared_ptr<const Clock> clock_;
  StsClient sts_;
};

}  // namespace

std::shared_ptr<CredentialsProvider> makeWebIdentityProvider(WebIdentitySettings settings, ClientConfig sts_config) {
  return std::make_shared<WebIdentityProvider>(std::move(settings), std::move(sts_config));
}

}  // namespace tv::aws
