/*
 * Runs the SSO provider against a temporary home directory, a manual clock and a scripted HTTP
 * client, with no network. A test writes a cache file, resolves once through a new provider, and
 * then looks at three things: the result, the bearer token the portal was shown and what the cache
 * file now holds. The file is the only state carried from one provider to the next. Cached and
 * refreshed tokens have different texts, which tells the two paths apart.
 */
#include "aws/credentials/sso_provider.h"

#include <gtest/gtest.h>

#include <mutex>

#include "aws/config_test_support.h"
#include "aws/credentials/sso_token_cache.h"
#include "aws/http/http_client.h"

namespace tv::aws {
namespace {

using namespace std::chrono_literals;

// The SSO-OIDC CreateToken answer is scripted; the portal hands out role credentials and records
// the bearer token it was shown.
class SsoEndpoints final : public HttpClient {
 public:
  explicit SsoEndpoints(std::string create_token_body) : create_token_body_(std::move(create_token_body)) {}
  std::expected<HttpResponse, TransportError> send(const HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    // The method is enough to tell the calls apart: the provider sends CreateToken as a POST and
    // GetRoleCredentials as a GET.
    if (request.method == "POST") return HttpResponse{200, {{"Content-Type", "application/json"}}, create_token_body_};
    for (const auto& [name, value] : request.headers)
      if (name == "x-amz-sso_bearer_token") bearer_ = value;
    // The expiration is in milliseconds, as the provider expects, and lies in the year 2100.
    return HttpResponse{200, {{"Content-Type", "application/json"}},
                        R"({"roleCredentials":{"accessKeyId":"ASIASSO","secretAccessKey":"s","sessionToken":"t",)"
                        R"("expiration":4102444800000}})"};
  }
  std::string bearer() const {
    std::lock_guard lock(mutex_);
    return bearer_;
  }

 private:
  const std::string create_token_body_;
  mutable std::mutex mutex_;
  std::string bearer_;
};

class SsoProviderTest : public ::testing::Test {
 protected:
  // Uses the same directory and the same "corp" key as resolve() below; if they differed, the
  // provider would look for another file.
  std::string cachePath() const { return ssoTokenCachePath((home_.path() / ".aws/sso/cache").string(), "corp"); }

  // A refreshable token from "aws sso login" that expires `valid_for` from now, with `extra` members.
  void writeCache(std::chrono::seconds valid_for, const std::string& extra = "") {
    // `extra` is pasted straight after the last member, so it has to begin with a comma. The
    // expiry is taken from the manual clock that the provider also uses.
    home_.write(".aws/sso/cache/" + std::filesystem::path(cachePath()).filename().string(),
                R"({"accessToken":"cached","expiresAt":")" + formatRfc3339(clock_->now() + valid_for) +
                    R"(","refreshToken":"r","clientId":"c","clientSecret":"cs")" + extra + "}");
  }

  // Builds a new provider for each call, so nothing but the cache file links one call to the next.
  Result<Credentials> resolve(const std::shared_ptr<SsoEndpoints>& endpoints) {
    ClientConfig base;
    base.http = endpoints;
    base.clock = clock_;
    return makeSsoProvider(SsoSettings{.start_url = "https://corp.awsapps.com/start",
                                       .region = "eu-west-1",
                                       .account_id = "111122223333",
                                       .role_name = "Audit",
                                       .session_name = "corp",
                                       .cache_dir = (home_.path() / ".aws/sso/cache").string(),
                                       .profile = "default"},
                           base)
        ->resolve();
  }

  testing::TempHome home_;
  std::shared_ptr<testing::ManualClock> clock_ = std::make_shared<testing::ManualClock>();
};

TEST_F(SsoProviderTest, ARefreshIsBelievedOnlyForASaneLifetime) {
  struct Case {
    const char* expires_in;
    const char* bearer;  // the token shown to the portal afterwards
  };
  // The accepted value is eight hours. 7776001 is one second over the 90 day limit, 0 and -60 fall
  // below the minimum of 1, and the last case is a JSON string where a number is needed.
  for (const auto& c : {Case{"28800", "refreshed"}, Case{"10000000000", "cached"}, Case{"1e300", "cached"},
                        Case{"0", "cached"}, Case{"-60", "cached"}, Case{"7776001", "cached"}, Case{"\"3600\"", "cached"}}) {
    SCOPED_TRACE(c.expires_in);
    // Three minutes lies inside the 15 minute refresh window, so a refresh is tried, yet the
    // cached token still works when the answer is refused. Rewritten for each case, since a
    // believed refresh changes the file.
    writeCache(3min);
    auto endpoints = std::make_shared<SsoEndpoints>(fmt::format(R"({{"accessToken":"refreshed","expiresIn":{}}})", c.expires_in));
    auto credentials = resolve(endpoints);
    ASSERT_TRUE(credentials) << credentials.error().text();
    EXPECT_EQ(endpoints->bearer(), c.bearer);
    auto cached = readSsoToken(cachePath());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->access_token, c.bearer) << "only a believed refresh is written back";
  }
}

TEST_F(SsoProviderTest, AnUnreadableCacheAsksForALogin) {
  struct Case {
    std::string extra;
    std::string expected;
  };
  // The second case repeats expiresAt and relies on the later member being the one that is read.
  // Its year lies beyond April 2262, where a signed 64-bit count of nanoseconds since 1970 ends.
  const Case cases[] = {
      {R"(,"extra":)" + std::string(200000, '[') + std::string(200000, ']'), "holds JSON nested more than 512 levels deep"},
      {R"(,"expiresAt":"2263-01-01T00:00:00Z")", "has an invalid expiresAt"},
  };
  for (const auto& c : cases) {
    writeCache(3min, c.extra);
    // The scripted refresh would succeed, so the failure has to come from reading the cache,
    // before any request is made.
    auto credentials = resolve(std::make_shared<SsoEndpoints>(R"({"accessToken":"refreshed","expiresIn":3600})"));
    ASSERT_FALSE(credentials);
    EXPECT_NE(credentials.error().text().find(c.expected), std::string::npos) << credentials.error().text();
    EXPECT_NE(credentials.error().text().find("run aws sso login"), std::string::npos) << credentials.error().text();
  }
}

}  // namespace
}  // namespace tv::aws
