/*
 * Checks the instance metadata provider against a canned transport, without a network. The fake
 * grants a token and names one role every time, so the cases differ only in the credentials
 * document. The expiry test also fixes the clock, which makes the extended time exact.
 */
#include "aws/credentials/imds_provider.h"

#include <gtest/gtest.h>

#include "aws/config_test_support.h"
#include "aws/protocol/timestamp.h"

namespace tv::aws {
namespace {

using namespace std::chrono_literals;

// Answers the token, role and credential requests of the metadata service.
class FakeMetadata final : public HttpClient {
 public:
  explicit FakeMetadata(std::string credentials_body) : body_(std::move(credentials_body)) {}
  std::expected<HttpResponse, TransportError> send(const HttpRequest& request) override {
    if (request.method == "PUT") return HttpResponse{200, {}, "token"};
    // The role listing ends in a slash, whereas the document's URL goes on with "role" and so
    // falls through to the body.
    if (request.url.ends_with("/security-credentials/")) return HttpResponse{200, {}, "role\n"};
    return HttpResponse{200, {}, body_};
  }

 private:
  std::string body_;
};

TEST(ImdsProvider, KeepsCredentialsHandedOutCloseToExpiry) {
  auto clock = std::make_shared<testing::ManualClock>(*parseIso8601("2026-12-15T10:00:00Z"));
  const auto body = [](const char* expiration) {
    return fmt::format(R"({{"Code":"Success","AccessKeyId":"ASIA1","SecretAccessKey":"s","Token":"t","Expiration":"{}"}})",
                       expiration);
  };
  auto fresh = makeImdsProvider({}, std::make_shared<FakeMetadata>(body("2026-12-15T16:00:00Z")), clock)->resolve();
  ASSERT_TRUE(fresh) << fresh.error().text();
  // Six hours ahead of the 10:00 clock is beyond the 15-minute window, so the expiry comes through
  // unchanged.
  EXPECT_EQ(fresh->Expires, *parseIso8601("2026-12-15T16:00:00Z"));

  // During an outage the service keeps handing out expired credentials: use them a while longer.
  auto stale = makeImdsProvider({}, std::make_shared<FakeMetadata>(body("2026-12-15T09:00:00Z")), clock)->resolve();
  ASSERT_TRUE(stale) << stale.error().text();
  // The answer expired at 09:00, an hour before the clock, so it is raised to 10:15.
  EXPECT_EQ(stale->Expires, clock->now() + 15min);
}

TEST(ImdsProvider, UnusableAnswersAreErrors) {
  struct Case {
    std::string body;
    const char* expected;
  };
  // The bodies fail at different points: absent keys with a Code, the parser's depth limit, and
  // the conversion of the expiry.
  const Case cases[] = {
      {R"({"Code":"AssumeRoleUnauthorizedAccess","Message":"denied"})", "answered AssumeRoleUnauthorizedAccess: denied"},
      {std::string(200000, '[') + std::string(200000, ']'), "the credentials answer is JSON nested more than 512 levels deep"},
      {R"({"AccessKeyId":"A","SecretAccessKey":"s","Token":"t","Expiration":"0208-01-01T00:00:00Z"})",
       "invalid Expiration"},
  };
  for (const auto& c : cases) {
    auto result = makeImdsProvider({}, std::make_shared<FakeMetadata>(c.body))->resolve();
    ASSERT_FALSE(result) << c.expected;
    // Searches for a part of the text because resolve() wraps the cause in a message naming the
    // endpoint.
    EXPECT_NE(result.error().text().find(c.expected), std::string::npos) << result.error().text();
  }
}

}  // namespace
}  // namespace tv::aws
