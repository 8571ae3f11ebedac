/*
 * Checks two failures after which the container provider must not go on asking: a token file it
 * cannot use, and an answer that is too large. A fake transport fails the same way on every send
 * and counts the sends, so each test can check both the error text and how often the endpoint was
 * tried.
 */
#include "aws/credentials/container_provider.h"

#include <gtest/gtest.h>

#include "aws/config_test_support.h"

namespace tv::aws {
namespace {

class ScriptedTransport final : public HttpClient {
 public:
  explicit ScriptedTransport(TransportError failure) : failure_(std::move(failure)) {}
  std::expected<HttpResponse, TransportError> send(const HttpRequest&) override {
    ++calls;
    return std::unexpected(failure_);
  }
  int calls = 0;

 private:
  TransportError failure_;
};

TEST(ContainerProviderTest, ATokenFileThatIsADeviceEndsInAnErrorBeforeAnyCall) {
  auto http = std::make_shared<ScriptedTransport>(TransportError{TransportErrorKind::Connect, "refused"});
  // /dev/zero never reaches an end, so reading it to the end would never finish; the refusal has
  // to come before a request is sent.
  auto provider = makeContainerProvider({.url = "http://127.0.0.1:9/creds", .token = {}, .token_file = "/dev/zero"},
                                        http, std::make_shared<testing::ManualClock>());
  auto credentials = provider->resolve();
  ASSERT_FALSE(credentials);
  EXPECT_EQ(credentials.error().text(),
            "failed to get container credentials from http://127.0.0.1:9/creds: container authorization token file "
            "/dev/zero is a character device, not a regular file");
  EXPECT_EQ(http->calls, 0);
}

TEST(ContainerProviderTest, AnOversizedAnswerIsNotAskedForAgain) {
  auto http = std::make_shared<ScriptedTransport>(
      TransportError{TransportErrorKind::TooLarge, "the answer from 127.0.0.1 port 9 is larger than 64 KiB"});
  auto provider = makeContainerProvider({.url = "http://127.0.0.1:9/creds", .token = {}, .token_file = {}}, http,
                                        std::make_shared<testing::ManualClock>());
  auto credentials = provider->resolve();
  ASSERT_FALSE(credentials);
  EXPECT_EQ(credentials.error().text(), "failed to get container credentials from http://127.0.0.1:9/creds: the answer "
                                        "from 127.0.0.1 port 9 is larger than 64 KiB");
  // One send, where a transport error that is retried would give three.
  EXPECT_EQ(http->calls, 1);
}

}  // namespace
}  // namespace tv::aws
