/*
 * Exchanges a cached single sign-on token for role credentials, refreshing the token first when it
 * is close to expiry. Each resolve() runs under one mutex: it reads the cache file, may call
 * CreateToken and write the result back, checks the expiry and then asks the portal for the role's
 * keys. The token is not kept in memory between calls, so a new login on disk is picked up by the
 * next resolve(). Errors from either stage leave with the role and account added.
 */
#include "aws/credentials/sso_provider.h"

#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "aws/client/request_pipeline.h"
#include "aws/credentials/sso_token_cache.h"
#include "aws/protocol/json_document.h"
#include "aws/protocol/timestamp.h"

namespace tv::aws {
namespace {

constexpr auto kRefreshWindow = std::chrono::minutes(15);
// SSO access tokens last hours, sessions at most 90 days; a refresh answer beyond that is not believed.
constexpr std::chrono::seconds kMaxTokenLifetime = std::chrono::days(90);

const ServiceInfo kPortal{"SSO", "portal.sso", "awsssoportal", Protocol::RestJson1};
const ServiceInfo kOidc{"SSO OIDC", "oidc", "sso-oauth", Protocol::RestJson1};

// Takes the config by value, so the caller's copy keeps its own region and credentials. The
// credentials are cleared because both calls made here are sent unsigned.
ClientConfig inRegion(ClientConfig config, const std::string& region) {
  config.region = region;
  config.credentials = nullptr;
  return config;
}

class SsoProvider final : public CredentialsProvider {
 public:
  // Members are initialised in declaration order, and the order matters here: clock_ and portal_
  // read or copy base, and only oidc_, the last one, moves it away. The region comes from
  // settings_, which is already filled in by then.
  SsoProvider(SsoSettings settings, ClientConfig base)
      : settings_(std::move(settings)),
        clock_(base.clock ? base.clock : systemClock()),
        portal_(kPortal, inRegion(base, settings_.region)),
        oidc_(kOidc, inRegion(std::move(base), settings_.region)) {}

  Result<Credentials> resolve() override {
    // The lock is held across the network calls too, so a second caller waits and then reads the
    // cache file the first one may have rewritten.
    std::lock_guard lock(mutex_);  // one token refresh and cache write at a time
    auto token = currentToken();
    if (!token) return std::unexpected(wrap(std::move(token).error()));
    auto credentials = roleCredentials(*token);
    if (!credentials) return std::unexpected(wrap(std::move(credentials).error()));
    return credentials;
  }

 private:
  // Must give the same text that the login command hashed for the file name: the session name when
  // there is one, otherwise the start URL.
  std::string cacheKey() const { return settings_.session_name.value_or(settings_.start_url); }

  std::string loginHint() const {
    return settings_.profile == "default" ? "run aws sso login"
                                          : fmt::format("run aws sso login --profile {}", settings_.profile);
  }

  // Yields an access token that has not expired by the clock. A refresh is tried first and the
  // expiry is tested afterwards, so a token that has already run out can still be rescued by its
  // refresh token.
  Result<std::string> currentToken() {
    if (settings_.cache_dir.empty())
      return failf("no SSO login can be found: the token cache is in ~/.aws/sso/cache and there is no home directory "
                   "(HOME is unset and the password database has none)");
    const auto path = ssoTokenCachePath(settings_.cache_dir, cacheKey());
    auto token = readSsoToken(path);
    if (!token) return std::unexpected(Error::wrap(std::move(token).error(), "no usable SSO login; {}", loginHint()));
    const auto now = clock_->now();
    // With the 15 minute window, at 12:00 a token that ends at 12:10 is refreshed and one that
    // ends at 12:20 is used as it is. A legacy profile has no session_name and skips this step.
    if (settings_.session_name && now + kRefreshWindow >= token->expires_at && canRefresh(*token, now)) {
      // A failed refresh is not fatal while the cached token still works.
      if (auto refreshed = refresh(*token, now)) {
        // A cache that cannot be written costs only another refresh next time.
        (void)writeSsoToken(path, *refreshed);
        // Moved only after the write above has used it. From here on the expiry test and the
        // returned token are those of the refreshed login.
        token = std::move(*refreshed);
      }
    }
    // Reached with the cached token when no refresh was possible or it failed. A token is refused
    // from the exact second of its expiry on.
    if (now >= token->expires_at) return failf("the SSO login has expired; {}", loginHint());
    return token->access_token;
  }

  // refresh() dereferences these three optionals without checking, so this has to be true before
  // it is called. A registration without a known end is taken as still valid.
  static bool canRefresh(const SsoToken& token, Clock::TimePoint now) {
    return token.refresh_token && token.client_id && token.client_secret &&
           (!token.registration_expires_at || now < *token.registration_expires_at);
  }

  Result<SsoToken> refresh(const SsoToken& token, Clock::TimePoint now) {
    nlohmann::json body = {{"clientId", *token.client_id},
                           {"clientSecret", *token.client_secret},
                           {"grantType", "refresh_token"},
                           {"refreshToken", *token.refresh_token}};
    OperationRequest request;
    request.name = "CreateToken";
    request.method = "POST";
    request.path = "/token";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    // The client id and secret travel in the body, so the request carries no signature.
    request.is_unsigned = true;
    TV_TRY_ASSIGN(auto response, oidc_.invoke(request));
    auto parsed = json::parseDocument(response.body);
    if (!parsed && parsed.error().failure == json::ParseFailure::TooDeep)
      return failf("the CreateToken answer is {}", json::tooDeepText());
    if (!parsed || !parsed->is_object()) return fail("the CreateToken answer is not a JSON object");
    const nlohmann::json& answer = *parsed;
    auto access = answer.find("accessToken");
    auto expires_in = answer.find("expiresIn");
    if (access == answer.end() || !access->is_string() || expires_in == answer.end() || !expires_in->is_number())
      return fail("the CreateToken answer lacks accessToken or expiresIn");
    // Compared as a number first: a huge or fractional value must not reach an integer conversion.
    const double lifetime = expires_in->get<double>();
    // The limit is 90 * 86400 = 7776000 seconds. Fractions inside the range pass and are cut
    // below, so 3600.9 counts as 3600, while 0.5 is refused.
    if (!(lifetime >= 1 && lifetime <= static_cast<double>(kMaxTokenLifetime.count())))
      return failf("the CreateToken answer has expiresIn {}, outside 1 to {} seconds", expires_in->dump(),
                   kMaxTokenLifetime.count());
    // Starts from a copy so that the client id, secret, registration end and the raw document
    // survive; writeSsoToken builds the new file from that document.
    SsoToken refreshed = token;
    refreshed.access_token = access->get<std::string>();
    // Counts from the time taken before the request was sent, cut to whole seconds, so the
    // computed expiry errs on the early side.
    refreshed.expires_at = std::chrono::time_point_cast<std::chrono::seconds>(now) +
                           std::chrono::seconds(static_cast<long long>(lifetime));
    // The answer may leave out a new refresh token; the old one, copied above, then stays in use.
    if (auto refresh_token = answer.find("refreshToken"); refresh_token != answer.end() && refresh_token->is_string())
      refreshed.refresh_token = refresh_token->get<std::string>();
    return refreshed;
  }

  // Trades the access token for the keys of the configured role. The token goes in a header of its
  // own, in place of a signature.
  Result<Credentials> roleCredentials(const std::string& access_token) {
    OperationRequest request;
    request.name = "GetRoleCredentials";
    request.method = "GET";
    request.path = "/federation/credentials";
    request.query = {{"role_name", settings_.role_name}, {"account_id", settings_.account_id}};
    request.headers = {{"x-amz-sso_bearer_token", access_token}};
    request.is_unsigned = true;
    auto response = portal_.invoke(request);
    if (!response) {
      // A rejected token can only be cured by a new login, so this one error gets the login hint;
      // the others pass through unchanged.
      if (response.error().awsCode() == "UnauthorizedException")
        return std::unexpected(Error::wrap(std::move(response).error(), "the SSO login is no longer valid; {}", loginHint()));
      return std::unexpected(std::move(response).error());
    }
    auto parsed = json::parseDocument(response->body);
    if (!parsed && parsed.error().failure == json::ParseFailure::TooDeep)
      return failf("the GetRoleCredentials answer is {}", json::tooDeepText());
    // A failed parse becomes a JSON null, so broken text and a non-object answer end in the same
    // error below. The value must outlive role, which points into it.
    const nlohmann::json answer = parsed ? std::move(*parsed) : nlohmann::json();
    const auto role = answer.is_object() ? answer.find("roleCredentials") : answer.end();
    if (!answer.is_object() || role == answer.end() || !role->is_object())
      return fail("the GetRoleCredentials answer has no roleCredentials");
    // A member that is absent or not a string reads as empty, which lets one emptiness test cover
    // both cases.
    auto field = [&](const char* name) {
      auto it = role->find(name);
      return it != role->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto expiration = role->find("expiration");
    if (field("accessKeyId").empty() || field("secretAccessKey").empty() || expiration == role->end() ||
        !expiration->is_number())
      return fail("the GetRoleCredentials answer lacks a key, secret or expiration");
    // The portal gives milliseconds, hence the division: 4102444800000 becomes 4102444800 seconds.
    auto expires = fromEpochSeconds(expiration->get<double>() / 1000.0);
    if (!expires) return fail("the GetRoleCredentials answer has an invalid expiration");
    Credentials credentials;
    credentials.AccessKeyId = field("accessKeyId");
    credentials.SecretAccessKey = field("secretAccessKey");
    // Not part of the check above: an answer without a session token gives an empty one here, not
    // an error.
    credentials.SessionToken = field("sessionToken");
    credentials.CanExpire = true;
    credentials.Expires = *expires;
    return credentials;
  }

  Error wrap(Error cause) const {
    return Error::wrap(std::move(cause), "failed to get SSO credentials for role {} in account {}",
                       settings_.role_name, settings_.account_id);
  }

  // The two constants come first because the pipelines below are built from settings_.
  const SsoSettings settings_;
  const std::shared_ptr<const Clock> clock_;
  RequestPipeline portal_;
  RequestPipeline oidc_;
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<CredentialsProvider> makeSsoProvider(SsoSettings settings, ClientConfig base) {
  return std::make_shared<SsoProvider>(std::move(settings), std::move(base));
}

}  // namespace tv::aws
