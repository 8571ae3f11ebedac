/*
 * Checks that a web identity provider rejects an unsuitable token file before it sends anything.
 * The HTTP client here fails and counts each request, so the test can tell a local error from a
 * transport error.
 */
#include "aws/credentials/web_identity_provider.h"

#include <gtest/gtest.h>

#include "aws/http/http_client.h"

namespace tv::aws {
namespace {

class NoNetwork final : public HttpClient {
 public:
  std::expected<HttpResponse, TransportError> send(const HttpRequest&) override {
    ++calls;
    return std::unexpected(TransportError{TransportErrorKind::Other, "no network in this test"});
  }
  int calls = 0;
};

TEST(WebIdentityProviderTest, ATokenFileThatIsADeviceEndsInAnErrorBeforeAnyCall) {
  auto http = std::make_shared<NoNetwork>();
  ClientConfig sts;
  sts.region = "us-east-1";
  sts.http = http;
  // /dev/zero never reaches end of file, so reading it to the end would not finish. The expected
  // text shows that the file's type is what gets it refused.
  auto provider = makeWebIdentityProvider({.token_file = "/dev/zero",
                                           .role_arn = "arn:aws:iam::111122223333:role/eks",
                                           .session_name = "",
                                           .source = "web identity from the environment"},
                                          sts);
  auto credentials = provider->resolve();
  ASSERT_FALSE(credentials);
  EXPECT_EQ(credentials.error().text(),
            "failed to assume role arn:aws:iam::111122223333:role/eks with a web identity (web identity from the "
            "environment): web identity token file /dev/zero is a character device, not a regular file");
  EXPECT_EQ(http->calls, 0);
}

}  // namespace
}  // namespace tv::aws
