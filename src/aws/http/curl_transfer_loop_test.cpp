#include "aws/http/curl_transfer_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "aws/http/local_server_for_tests.h"

namespace tv::aws {
namespace {

using namespace std::chrono_literals;
using testing::LocalServer;

// The failing calls' behaviour, set by each test (the seam takes plain function pointers).
std::atomic<int> failingErrno = 0;
std::atomic<int> epollWaits = 0;
std::atomic<int> waitsBeforeFailing = 0;
std::atomic<bool> refuseSockets = false;

int failingEpollCreate(int) { return errno = failingErrno, -1; }
int failingEventfd(unsigned int, int) { return errno = failingErrno, -1; }
int failingEpollCtl(int, int, int, epoll_event*) { return errno = failingErrno, -1; }
int epollCtlRefusingSockets(int epoll, int operation, int fd, epoll_event* event) {
  if (refuseSockets && operation != EPOLL_CTL_DEL) return errno = ENOSPC, -1;
  return ::epoll_ctl(epoll, operation, fd, event);
}
std::atomic<int> refusedEpollCtls = 0;
int epollCtlCountingRefusals(int epoll, int operation, int fd, epoll_event* event) {
  int result = ::epoll_ctl(epoll, operation, fd, event);
  if (result != 0 && operation != EPOLL_CTL_DEL) ++refusedEpollCtls;
  return result;
}
int epollWaitFailingLater(int epoll, epoll_event* events, int capacity, int milliseconds) {
  if (++epollWaits > waitsBeforeFailing) return errno = EBADF, -1;
  return ::epoll_wait(epoll, events, capacity, milliseconds);
}

struct EasyHandle {
  CURL* easy = curl_easy_init();
  explicit EasyHandle(const std::string& url) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  }
  ~EasyHandle() { curl_easy_cleanup(easy); }
};

const std::string kHost = "http://127.0.0.1";

TEST(CurlTransferLoopTest, ASetUpThatFailsIsEveryTransfersError) {
  struct Case {
    LoopSystemCalls calls;
    int error;
    std::string expected;
  };
  const Case cases[] = {
      {{.epoll_create1 = failingEpollCreate}, EMFILE, "the transfer loop could not start: epoll_create1: Too many open files"},
      {{.eventfd = failingEventfd}, ENFILE, "the transfer loop could not start: eventfd: Too many open files in system"},
      {{.epoll_ctl = failingEpollCtl}, ENOMEM, "the transfer loop could not start: epoll_ctl: Cannot allocate memory"},
  };
  for (const auto& c : cases) {
    failingErrno = c.error;
    CurlTransferLoop loop(50s, 100, c.calls);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EasyHandle handle(kHost + ":9/");
      auto result = loop.perform(handle.easy, kHost);
      ASSERT_FALSE(result) << c.expected;
      EXPECT_EQ(result.error(), c.expected);
    }
    EasyHandle first(kHost + ":9/");
    EasyHandle second(kHost + ":9/");
    const CurlTransferLoop::Order orders[] = {{first.easy, &kHost}, {second.easy, &kHost}};
    for (const auto& result : loop.performAll(orders)) {
      ASSERT_FALSE(result) << c.expected;
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

TEST(CurlTransferLoopTest, AFailedWaitEndsTheTransfersInFlightAndLaterOnesWithoutSpinning) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  epollWaits = 0;
  waitsBeforeFailing = 3;  // the transfer has started; /slow answers after 300 ms
  CurlTransferLoop loop(50s, 100, {.epoll_wait = epollWaitFailingLater});
  EasyHandle inFlight(server.url("/slow"));
  auto result = loop.perform(inFlight.easy, kHost);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the transfer loop stopped: epoll_wait: Bad file descriptor");

  EasyHandle later(server.url("/hello"));
  auto laterResult = loop.perform(later.easy, kHost);
  ASSERT_FALSE(laterResult);
  EXPECT_EQ(laterResult.error(), result.error());
  // The loop stopped at the failure instead of calling epoll_wait again and again.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(epollWaits.load(), 4);
}

TEST(CurlTransferLoopTest, AFailedWaitEndsEveryTransferOfABatch) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  epollWaits = 0;
  waitsBeforeFailing = 3;  // the transfers have started; /slow answers after 300 ms
  CurlTransferLoop loop(50s, 100, {.epoll_wait = epollWaitFailingLater});
  EasyHandle first(server.url("/slow"));
  EasyHandle second(server.url("/slow"));
  EasyHandle third(server.url("/slow"));
  const CurlTransferLoop::Order orders[] = {{first.easy, &kHost}, {second.easy, &kHost}, {third.easy, &kHost}};
  auto results = loop.performAll(orders);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the transfer loop stopped: epoll_wait: Bad file descriptor");
  }
}

TEST(CurlTransferLoopTest, ASocketThatCannotBeWatchedEndsItsTransferOnly) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlTransferLoop loop(50s, 100, {.epoll_ctl = epollCtlRefusingSockets});
  refuseSockets = true;
  EasyHandle refused(server.url("/hello"));
  auto result = loop.perform(refused.easy, kHost);
  refuseSockets = false;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the transfer loop could not watch its socket: epoll_ctl: No space left on device");

  EasyHandle next(server.url("/hello"));
  auto nextResult = loop.perform(next.easy, kHost);
  ASSERT_TRUE(nextResult) << nextResult.error();
  EXPECT_EQ(*nextResult, CURLE_OK);
}

// A connection's socket leaves epoll when its transfer ends and comes back with the next: each
// time it is added or changed with the right call at once, never after a refused one.
TEST(CurlTransferLoopTest, AReusedConnectionIsWatchedWithoutARefusedCall) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlTransferLoop loop(50s, 100, {.epoll_ctl = epollCtlCountingRefusals});
  refusedEpollCtls = 0;
  for (int i = 0; i < 5; ++i) {
    EasyHandle request(server.url("/hello"));
    auto result = loop.perform(request.easy, kHost);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, CURLE_OK);
  }
  EXPECT_EQ(refusedEpollCtls.load(), 0);
}

}  // namespace
}  // namespace tv::aws
