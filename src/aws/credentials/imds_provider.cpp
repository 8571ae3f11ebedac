/*
 * Fetches role credentials over HTTP from the metadata endpoint. Each resolve() runs the whole
 * chain: obtain a token, read the role name with it, request that role's document and parse it;
 * the first step that fails ends the chain with its error. The provider caches no token, role or
 * credentials between calls. Afterwards resolve() adds the endpoint to an error, or adjusts the
 * expiry on success.
 */
#include "aws/credentials/imds_provider.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "aws/credentials/metadata_http.h"
#include "aws/credentials/role_credentials.h"
#include "aws/protocol/json_document.h"
#include "base/text.h"

namespace tv::aws {
namespace {

constexpr const char* kTokenPath = "/latest/api/token";
constexpr const char* kRolePath = "/latest/meta-data/iam/security-credentials/";
constexpr auto kStabilityExtension = std::chrono::minutes(15);

class ImdsProvider final : public CredentialsProvider {
 public:
  // Trailing slashes are dropped because the request paths begin with one: an endpoint ending in
  // "host//" is cut back to "host".
  ImdsProvider(ImdsSettings settings, std::shared_ptr<HttpClient> http, std::shared_ptr<const Clock> clock)
      : settings_(std::move(settings)),
        http_(http ? std::move(http) : metadataHttpClient()),
        clock_(clock ? std::move(clock) : systemClock()) {
    while (!settings_.endpoint.empty() && settings_.endpoint.back() == '/') settings_.endpoint.pop_back();
  }

  Result<Credentials> resolve() override {
    auto credentials = fetch();
    if (!credentials) return std::unexpected(Error::wrap(std::move(credentials).error(), "instance metadata at {}",
                                                         settings_.endpoint));
    const auto now = clock_->now();
    // An expiry already past and one merely near are treated alike: at 10:00, both 09:00 and 10:10
    // become 10:15, while 10:15 or later stays. Credentials without an expiry are left alone.
    if (credentials->Expires && *credentials->Expires < now + kStabilityExtension)
      credentials->Expires = now + kStabilityExtension;
    return credentials;
  }

 private:
  Result<Credentials> fetch() const {
    TV_TRY_ASSIGN(auto token, sessionToken());
    TV_TRY_ASSIGN(auto roles, get(kRolePath, token));
    // Takes the first line only, so "role\n" gives "role"; without a newline, find returns npos
    // and substr keeps the whole text.
    const auto role = std::string(trim(roles.substr(0, roles.find('\n'))));
    if (role.empty()) return fail("no instance profile is attached to this instance");
    TV_TRY_ASSIGN(auto body, get(kRolePath + role, token));
    return parse(body);
  }

  // The IMDSv2 token, or nothing when falling back to IMDSv1.
  Result<std::optional<std::string>> sessionToken() const {
    HttpRequest request{"PUT", settings_.endpoint + kTokenPath, {{"X-aws-ec2-metadata-token-ttl-seconds", "21600"}}, ""};
    auto response = http_->send(request);
    bool refused = false;
    if (!response) {
      // A timeout counts as a refusal and may lead to IMDSv1; other transport errors end the
      // lookup here.
      if (response.error().kind != TransportErrorKind::Timeout) return failed(response.error());
      refused = true;
    } else if (response->status == 200) {
      return std::optional<std::string>(response->body);
    } else if (response->status == 403 || response->status == 404 || response->status == 405) {
      refused = true;
    } else {
      return failf("the metadata token request failed with HTTP status {}", response->status);
    }
    if (refused && settings_.v1_disabled)
      return fail("the metadata service gave no session token and IMDSv1 is disabled");
    // An empty optional is a success that tells get() to leave out the token header, unlike the
    // errors returned above.
    return std::optional<std::string>();
  }

  Result<std::string> get(const std::string& path, const std::optional<std::string>& token) const {
    HttpRequest request{"GET", settings_.endpoint + path, {}, ""};
    if (token) request.headers.emplace_back("X-aws-ec2-metadata-token", *token);
    auto response = http_->send(request);
    if (!response) return failed(response.error());
    // A 404 for a particular role's document does not match here and is reported with its path and
    // status below.
    if (response->status == 404 && path == kRolePath) return fail("no instance profile is attached to this instance");
    if (response->status != 200) return failf("GET {} failed with HTTP status {}", path, response->status);
    return response->body;
  }

  static std::unexpected<Error> failed(const TransportError& error) {
    if (error.kind == TransportErrorKind::TooLarge) return fail(error.message);
    return failf("the metadata service is not reachable: {}", error.message);
  }

  static Result<Credentials> parse(const std::string& body) {
    auto parsed = json::parseDocument(body);
    // Tested before the general check, which would otherwise report too deep a document as not
    // being a JSON object.
    if (!parsed && parsed.error().failure == json::ParseFailure::TooDeep)
      return failf("the credentials answer is {}", json::tooDeepText());
    if (!parsed || !parsed->is_object()) return fail("the credentials answer is not a JSON object");
    const nlohmann::json& document = *parsed;
    // A missing member and one that is not a string both read as empty, so callers need a single
    // test.
    auto field = [&](const char* name) {
      auto it = document.find(name);
      return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // The two keys decide, not Code: an answer holding both is accepted whatever its Code says,
    // and Code and Message only explain why keys are absent.
    if (field("AccessKeyId").empty() || field("SecretAccessKey").empty()) {
      if (!field("Code").empty()) return failf("the metadata service answered {}: {}", field("Code"), field("Message"));
      return fail("the credentials answer lacks AccessKeyId or SecretAccessKey");
    }
    return temporaryCredentials(field("AccessKeyId"), field("SecretAccessKey"), field("Token"), field("Expiration"));
  }

  // Not const like its neighbours, since the constructor still trims the endpoint after
  // initialization.
  ImdsSettings settings_;
  const std::shared_ptr<HttpClient> http_;
  const std::shared_ptr<const Clock> clock_;
};

}  // namespace

std::shared_ptr<CredentialsProvider> makeImdsProvider(ImdsSettings settings, std::shared_ptr<HttpClient> http,
                                                      std::shared_ptr<const Clock> clock) {
  return std::make_shared<ImdsProvider>(std::move(settings), std::move(http), std::move(clock));
}

}  // namespace tv::aws
