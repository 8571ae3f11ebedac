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
std::atomic<int> epollCtls = 0;
std::atomic<int> refusedEpollCtls = 0;
int epollCtlCounting(int epoll, int operation, int fd, epoll_event* event) {
  ++epollCtls;
  int result = ::epoll_ctl(epoll, operation, fd, event);
  if (result != 0 && operation != EPOLL_CTL_DEL) ++refusedEpollCtls;
  return result;
}
int epollWaitCounting(int epoll, epoll_event* events, int capacity, int milliseconds) {
  ++epollWaits;
  return ::epoll_wait(epoll, events, capacity, milliseconds);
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

std::expected<CURLcode, std::string> fetch(CurlTransferLoop& loop, const LocalServer& server, const std::string& path) {
  EasyHandle request(server.url(path));
  curl_easy_setopt(request.easy, CURLOPT_TIMEOUT_MS, 5000L);  // a socket left unwatched fails, not hangs
  return loop.perform(request.easy, kHost);
}

// A kept connection's socket stays in epoll from one transfer to the next: reusing it costs no
// epoll_ctl at all, and no call is ever refused.
TEST(CurlTransferLoopTest, AKeptConnectionStaysWatchedBetweenItsTransfers) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlTransferLoop loop(50s, 100, {.epoll_ctl = epollCtlCounting});
  refusedEpollCtls = 0;
  ASSERT_EQ(fetch(loop, server, "/hello"), CURLE_OK);
  epollCtls = 0;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(fetch(loop, server, "/hello"), CURLE_OK);
  EXPECT_EQ(epollCtls.load(), 0);
  EXPECT_EQ(refusedEpollCtls.load(), 0);
}

// The server closes a kept connection while it is idle: its socket, still in epoll, is readable
// for good. It must leave epoll instead of waking the loop again and again, and the next request
// goes through on a new connection.
TEST(CurlTransferLoopTest, AnIdleConnectionItsServerClosedDoesNotWakeTheLoop) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlTransferLoop loop(50s, 100, {.epoll_wait = epollWaitCounting});
  ASSERT_EQ(fetch(loop, server, "/then-close"), CURLE_OK);
  std::this_thread::sleep_for(50ms);  // the server's close arrives
  epollWaits = 0;
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(epollWaits.load(), 2);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(fetch(loop, server, "/then-close"), CURLE_OK);
  ASSERT_EQ(fetch(loop, server, "/hello"), CURLE_OK);
}

// libcurl closes a connection after its answer ("Connection: close"); the next connection's
// socket usually gets the same number, and is a new socket to epoll.
TEST(CurlTransferLoopTest, ANewSocketWithAClosedOnesNumberIsWatched) {
  LocalServer server;
  ASSERT_TRUE(server.ready());
  CurlTransferLoop loop(50s, 100, {.epoll_ctl = epollCtlCounting});
  refusedEpollCtls = 0;
  for (const char* path : {"/closing", "/closing", "/hello", "/closing", "/hello", "/hello"})
    ASSERT_EQ(fetch(loop, server, path), CURLE_OK) << path;
  EXPECT_EQ(refusedEpollCtls.load(), 0);
}

}  // namespace
}  // namespace tv::aws
